#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Reading files out of the game's MPQ archive. StormLib crashes or loops on
// some damaged archives, so it never runs in this process: the program
// quillmark-reader does the reading and hands the bytes back on its output.

struct ArchiveFiles
{
    bool ArchiveOpened = false;                   // false: archive missing, not a regular file, or refused (header checks / StormLib)
    std::vector<std::optional<QByteArray>> Files; // one per inner name, in order; nullopt = not delivered
};

// The one time limit of a request, for all its files together.
inline constexpr int ReaderTimeLimitMs = 10000;

// Reads the inner names (folders separated by "\") out of the archive through
// the reader program, with the archive opened once. Files[i] holds the whole
// bytes of file i as read, at most 64 MiB; cutting at NUL and decoding is the
// caller's job. A reader that crashes, exits with a failure, outlasts the
// time limit or writes anything but its stream delivers the files before
// that point and no others: the rest are nullopt, as a missing file is, and
// nothing is reported. An archive path that is not a regular file (a FIFO,
// a device, a folder) is never opened.
// Throws QuillmarkError(`Cannot start "<path>": <cause>`) when the reader
// cannot be started (missing, not executable).
ArchiveFiles ReadArchiveFiles(const QString &readerProgram, const QString &archivePath,
                              const QStringList &innerNames, int timeLimitMs = ReaderTimeLimitMs);

// dir + "/quillmark-reader" (".exe" on Windows)
QString ReaderProgramIn(const QString &dir);
