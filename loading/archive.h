#pragma once

#include "loading/loadbudget.h"
#include "loading/sourcefile.h"

#include <QString>
#include <QStringList>

#include <vector>

// Reading files out of the game's MPQ archive. StormLib crashes or loops on
// some damaged archives, so it never runs in this process: the program
// quillmark-reader does the reading and hands the bytes back on its output.

struct ArchiveFiles
{
    bool ArchiveOpened = false;    // the reader opened the archive
    std::vector<SourceFile> Files; // one per inner name, in order
    // Why the reading stopped short, empty when it did not: "no such file",
    // "not an MPQ archive", "the reader crashed (signal 11)", "the reader
    // failed (exit status 3)", "the reader wrote something unreadable", the
    // budget's own words. The files it did not come to are NotRead.
    QString Failure;
};

// Reads the inner names (folders separated by "\") out of the archive through
// the reader program, with the archive opened once. A file is Read only as
// the archive describes it (whole, at most 64 MiB); the reader names the
// others missing, damaged or too large. Whatever else goes wrong (the
// archive is missing or no archive, the reader cannot be started, crashes,
// fails, writes anything but its stream, or the load's deadline or byte
// budget runs out while it reads) keeps the files delivered before and
// gives the cause in Failure; a reader past the budget is ended with every
// process it started. An archive path that is not a regular file (a FIFO,
// a device, a folder) is never opened.
ArchiveFiles ReadArchiveFiles(const QString &readerProgram, const QString &archivePath,
                              const QStringList &innerNames, LoadBudget &budget);

// dir + "/quillmark-reader" (".exe" on Windows)
QString ReaderProgramIn(const QString &dir);
