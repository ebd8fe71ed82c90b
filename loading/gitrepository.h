#pragma once

// A data folder's git history read as versions of the game: the public
// game-data mirror keeps one commit per build, so a clone of it holds every
// build since the first. Read through libgit2, whose headers stay in the .cpp.

#include "base/safefile.h"
#include "gamefolder/datafolder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Keeps the git library started while it lives. The library starts with the
// first repository opened and stops with the last one closed, and reads the
// system's TLS certificates at every start, which costs more than reading a
// build's files; a program holds one of these from before it first resolves
// a path that MayLieInRepository, so the certificates are read once. A
// folder that lies in no repository never starts the library, nor even
// loads it. Any thread may make one.
class GitLibrarySession
{
public:
    GitLibrarySession();
    ~GitLibrarySession();
    GitLibrarySession(const GitLibrarySession &) = delete;
    GitLibrarySession &operator=(const GitLibrarySession &) = delete;
    bool Started() const { return started_; }
    // Why the library did not start.
    const QString &Problem() const { return problem_; }

private:
    bool started_ = false;
    QString problem_;
};

// Whether libgit2 could find a repository at path or above it: a ".git"
// there, or the folder of a bare repository. Cheap, and asked before the
// library starts, so that a plain folder or file never starts it.
bool MayLieInRepository(const QString &path);

// What stands behind a folder, as far as its history goes.
enum class RepositoryStatus {
    NoRepository, // the folder lies in no git repository
    CannotOpen,   // libgit2 cannot open the repository, or cannot read HEAD
    Shallow,      // a shallow clone: its history is cut off
    NotTracked,   // the folder is not tracked in HEAD
    FilesMissing, // HEAD holds no TriggerLibs folder there, or no commit at all
    Usable,
};

// One version: a commit whose build label differs from its parent's.
struct RepositoryVersion
{
    QString Label;  // the build label, "B65895"
    QString Date;   // the commit's author date in the author's time zone, "2018-06-21"
    QString Commit; // the commit id, 40 lower-case hex digits
};

struct RepositoryVersions
{
    std::vector<RepositoryVersion> Versions; // oldest to newest
    // Empty, or why the history ends early: a commit that cannot be read
    // ends the walk, and the versions after it are kept.
    QString Failure;
};

// The files of one commit seen as the data folder: paths relative to the
// data folder, every component matched ignoring case (the exact name
// first), so that every rule of data folders applies (FindTriggerLibs,
// BuildLabelOf, DataFolderGroupFiles). Files are at most 64 MiB whatever
// maxBytes asks. The first damaged object ends the reading: it and every
// file read after it come back Unreadable, and Damage() says what was met.
// Lives no longer than the repository it came from.
class CommitDataFiles : public DataFiles
{
public:
    ~CommitDataFiles() override;
    std::optional<QString> Find(const QString &relative, EntryWanted wanted) override;
    FileBytes Read(const QString &relative, qint64 maxBytes) override;
    std::optional<QByteArray> ReadFirstLine(const QString &relative, qint64 maxBytes) override;
    QString ParentName(const QString &relative) override;

    // Empty, or the damaged object met: "<relative path>: damaged (<why>)".
    QString Damage() const;

    // A file to be read, as Find gives its path, with the cap it will be read with.
    struct FileAhead
    {
        QString Relative;
        qint64 MaxBytes = 0;
    };
    // Starts inflating these files on a thread of its own, for reads to
    // come, mostly in this order; Read hands each over as it is asked for,
    // with what it would have given. The thread holds at most maxHeld bytes
    // not yet asked for, besides the file in hand. Once for the life of
    // these files.
    void ReadAhead(const QList<FileAhead> &files, qint64 maxHeld);

private:
    friend class GitRepository;
    struct Impl;
    explicit CommitDataFiles(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The files of one group at one commit.
struct RepositoryGroup
{
    QStringList Names;      // relative to the TriggerLibs folder, as DataFolderGroupFiles gives them
    QList<FileBytes> Files; // one per name: read, missing, too large or unreadable
    QString Failure;        // the damaged object that ended the reading, as Damage() words it
};

// The repository that holds a data folder. Opening never fails loudly: the
// status says what was found and Problem() why it cannot be used. A
// GitRepository is used by one thread at a time; a thread of its own opens
// its own. A moved-from one may only be assigned to or destroyed.
class GitRepository
{
public:
    // Opens the git repository that holds folder: a work tree whose HEAD
    // tracks the folder's path, or a bare repository (the folder itself, or
    // a folder inside it), whose tracked path is then relative to it.
    static GitRepository Open(const QString &folder);

    GitRepository(GitRepository &&) noexcept;
    GitRepository &operator=(GitRepository &&) noexcept;
    ~GitRepository();

    RepositoryStatus Status() const;
    // One line saying why the history cannot be used; empty when it can,
    // and when the folder lies in no repository at all.
    QString Problem() const;
    bool IsBare() const;
    // The folder's path in the repository, "/"-separated, "" for its root.
    QString TrackedPath() const;
    // HEAD's commit id; empty when there is none.
    QString HeadCommit() const;

    // HEAD's first-parent history as versions, oldest to newest. A commit
    // whose tree holds no TriggerLibs folder at the tracked path is no
    // version. Nothing unless Usable.
    RepositoryVersions Versions() const;

    // The files of commit as the data folder. A commit that is not one, or
    // cannot be read, gives files that are all damaged.
    std::unique_ptr<CommitDataFiles> FilesAt(const QString &commit) const;

    // The build label at commit (BuildLabelOf). Nothing when the commit
    // cannot be read or holds no TriggerLibs folder.
    std::optional<QString> BuildLabelAt(const QString &commit) const;

    // Group n at commit: its files found by the rules of data folders in
    // that commit's TriggerLibs folder, and read. A commit without one gives
    // the names with every file missing.
    RepositoryGroup ReadGroupFiles(const QString &commit, int n) const;

private:
    struct Impl;
    explicit GitRepository(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The version that labelOrCommit names: the newest version with that build
// label, else the newest whose commit id is it or starts with it (at least
// four hex digits, naming one commit only). Nothing when none does.
std::optional<std::size_t> FindVersion(const std::vector<RepositoryVersion> &versions, const QString &labelOrCommit);
