#pragma once

#include "groupdata/catalogue.h"
#include "parser/declparser.h"

#include <QString>
#include <QStringList>

struct GFile;
class TextLines;
class TriggerTextsCache;

// Where a group's files come from.
struct GroupSource
{
    QString ArchivePath;       // the archive on disk
    QString TriggerLibsPath;   // folder of the files inside it, ending with "\"
    QString ReaderProgram;     // the program that reads the archive
    // A data folder's TriggerLibs folder; when set, the group's files are
    // read from it, file by file, and the archive is not used.
    QString DataFolder;
    // The locale of the trigger texts read beside a data folder ("deDE");
    // empty for enUS.
    QString Locale = QString();
    // Where the loads of several groups of the source keep the trigger texts
    // they share, or nullptr: each load then reads them for itself.
    TriggerTextsCache *TextsCache = nullptr;
};

// What one load found: whether the archive (or data folder) could be opened, and the files
// (catalogue names, as GroupFiles gives them) that were not read.
struct GroupLoadResult
{
    bool ArchiveOpened = false;
    QStringList FilesNotRead;
};

// Reads group n's files (GroupFiles(n)) out of the source into the group's
// Lines, each under its marker line, parses them once, writing the parse log
// into logFolder (the current directory when empty), links the trigger texts
// of a data folder to its functions, and marks the group loaded. Does nothing for a group that is already loaded (and reports
// nothing missing). A missing archive
// or file leaves only marker lines and is reported in the result; the
// parser's error (the log cannot be created) passes to the caller with the
// group left unloaded.
GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const QString &logFolder,
                          const ProgressSink &progress);

// Reads the named files (relative to source.TriggerLibsPath) into lines, each
// under its marker line, in order: the reading step of LoadGroup.
GroupLoadResult ReadGroupText(TextLines &lines, const GroupSource &source, const QStringList &files);
