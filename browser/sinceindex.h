#pragma once

// Since when each declaration exists, and in which versions it changed,
// across the versions of a repository's history; and the file it is kept in
// between runs.

#include "browser/apidiff.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct GFile;

struct SinceVersion
{
    QString Label;
    QString Commit;
};

// One name's history, as indexes into the index's versions.
struct SinceEntry
{
    int Since = -1;           // the oldest version whose groups hold it
    std::vector<int> Changed; // the versions where its declaration changed, oldest first
};

struct SinceIndex
{
    std::vector<SinceVersion> Versions; // oldest to newest
    QHash<QString, SinceEntry> Functions;
    QHash<QString, SinceEntry> Constants;
};

// A name's declaration as compared, when it was last seen.
struct SinceLastSeen
{
    QByteArray Compared;
    int Version = -1;
};

// An index being built a version at a time, oldest first, so that only one
// version's groups need be held at once: the index so far, and each name as
// last seen.
struct SinceIndexBuild
{
    SinceIndex Index;
    QHash<QString, SinceLastSeen> LastFunctions;
    QHash<QString, SinceLastSeen> LastConstants;
};

// Adds the next version, newer than those added before, with its groups in
// group order. A name counts from the first version whose groups hold it;
// its declaration changed in a version where it differs from the one it had
// when last seen, compared as the diff compares (SameDeclaration): a value
// change counts, a move to another group does not. Of a name held twice in
// one version, the first group's first record counts.
void AddSinceVersion(SinceIndexBuild &build, const SinceVersion &version, const std::vector<const GFile *> &groups);

// The entry of a name of that kind; null when no version holds it.
const SinceEntry *FindSince(const SinceIndex &index, ApiRecordKind kind, const QString &name);

// What the detail view adds for a name: "Since B59729" ("In every version
// here" when that is the oldest version), then "Changed in B62347, B80949"
// when it changed. Nothing for a name no version holds.
QStringList SinceLines(const SinceIndex &index, ApiRecordKind kind, const QString &name);

// The index's cache file, one per history: HEAD's commit id and the data
// folder's path in the repository name it.
QString SinceCacheFileName(const QString &headCommit, const QString &trackedPath);

// The index kept at path for that HEAD; nothing when there is no such file,
// or it is kept for another HEAD, of another format, or damaged in any way.
std::optional<SinceIndex> LoadSinceIndex(const QString &path, const QString &headCommit);

// Keeps the index at path for that HEAD, creating the folders on the way,
// through a temporary file and a rename. Raises the file-creation error.
void SaveSinceIndex(const QString &path, const QString &headCommit, const SinceIndex &index);

// How far a build of the index has come: versions done of total, told
// after each. Returning false stops the build.
using SinceProgress = std::function<bool(int done, int total)>;

// What building or loading the index of a history gave.
struct SinceIndexBuilt
{
    std::optional<SinceIndex> Index; // none when the history cannot be read or the build was stopped
    QString Head;                    // the commit id of HEAD the index is for
    // One line for each version left out because an object of it is damaged:
    // "Since and changed leave out B59729: <the read failure>".
    QStringList LeftOut;
    QString Failure;                 // why there is no index
};

// The index of the history of the repository that holds folder (a data
// folder tracked in its work tree, or a bare repository): each version's
// groups read out of the repository's objects and parsed, oldest first.
// Opens the repository for itself, so it may run on a thread of its own.
SinceIndexBuilt BuildSinceIndex(const QString &folder, const SinceProgress &progress);

// The index for folder out of cacheFolder when it is kept there for its
// HEAD; else built and kept there, unless a version was left out. A cache
// that cannot be written costs the next run a build, nothing more; without
// an absolute cacheFolder the index is only built.
SinceIndexBuilt SinceIndexFor(const QString &folder, const QString &cacheFolder, const SinceProgress &progress);
