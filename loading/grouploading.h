#pragma once

#include "loading/loadbudget.h"
#include "loading/source.h"
#include "parser/declparser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct GFile;
class TriggerTextsCache;
class CommitCache;

// What every load of one run shares.
struct LoadContext
{
    QString ReaderProgram; // the program that reads archives
    QString LogFolder;     // where the parse logs go, an absolute path
    LoadBudget *Budget = nullptr; // the run's deadline and byte budget; a fresh one when null
    // The locale of the trigger texts read with the group ("deDE");
    // empty for enUS.
    QString Locale = QString();
    // Where the loads keep the trigger texts they share, read once; each
    // load reads them for itself when null.
    TriggerTextsCache *TextsCache = nullptr;
    // Where the loads keep the commit they read open; each load of a
    // commit opens its repository for itself when null.
    CommitCache *Commits = nullptr;
    // Whether the trigger texts are linked to the functions; a caller that
    // only compares declarations spares their reading.
    bool LinkTexts = true;
};

class CommitFiles;

// The repository of a commit opened once for the loads of its groups:
// opening it and finding the commit's data folder costs as much as reading
// a group's files. Holds one commit at a time. Owned by the caller for as
// long as it loads groups, and used by one thread at a time.
class CommitCache
{
public:
    CommitCache();
    ~CommitCache();
    CommitCache(const CommitCache &) = delete;
    CommitCache &operator=(const CommitCache &) = delete;

    // The files of the source's commit, opened unless they were for the
    // last load. When they are opened, the files of groupsAhead (the groups
    // about to be loaded, in their order) and, when the loads link them, the
    // trigger texts are inflated on a second thread as the loads go on:
    // inflating is most of what reading a commit costs.
    CommitFiles &FilesOf(const GroupSource &source, const LoadContext &context, const QList<int> &groupsAhead);

private:
    QString key_;
    std::unique_ptr<CommitFiles> files_;
};

// A source that could not be read, as the user is told:
// `Reading "<path>" failed: <cause>; <n> of <m> files were read.`
struct ReadFailure
{
    QString SourcePath;
    QString Cause;   // "the reader crashed (signal 11) at natives.galaxy", "natives.galaxy: damaged (0 of 265707 bytes)"
    int FilesRead = 0;
    int FilesTotal = 0;

    QString Line() const;
};

// What one load found, beside the records it filled.
struct GroupLoadResult
{
    // Files the source does not hold (catalogue or data-folder names, the
    // paths of loose files); the group is read without them, as the game's
    // files have always been.
    QStringList FilesMissing;
    // Set when the source failed: the files it did not deliver are named by
    // the cause and left out of the group.
    std::optional<ReadFailure> Failure;
};

// Reads group n's files out of the source into the group's Lines, each under
// its marker line, parses them once, writes the parse log "<Name>.log" into
// the context's log folder in one write, links a data folder's trigger texts
// to the functions, and marks the group loaded. Does
// nothing for a group that is already loaded. A file the source lacks or
// could not deliver leaves its marker line alone; a commit's first damaged
// object ends the reading, as a damaged archive does. The parser's error (the
// log cannot be created) passes to the caller with the group left unloaded.
GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const LoadContext &context,
                          const ProgressSink &progress);

// Loads the groups ns, in that order, into groups (one for each), as
// LoadGroup loads each, but links the trigger texts once all are parsed: a
// repository's texts are then inflated while the groups are parsed. Gives
// one result for each group; a group already loaded is left as it is. When
// a group's parser error passes to the caller, the groups parsed before it
// have their texts linked.
std::vector<GroupLoadResult> LoadGroups(const std::vector<GFile *> &groups, const QList<int> &ns,
                                        const GroupSource &source, const LoadContext &context,
                                        const ProgressSink &progress);

// The same for named files, relative to the source's inner folder; loose
// files are the source's own Files, and names is not used.
GroupLoadResult LoadFiles(GFile &group, const GroupSource &source, const QStringList &names,
                          const LoadContext &context, const ProgressSink &progress);

// The files of group n in the source, in reading order: the catalogue's for
// an archive, the data folder's own list for a data folder and for a commit.
QStringList GroupFilesIn(const GroupSource &source, int n);
