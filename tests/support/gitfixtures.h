#pragma once

// Git repositories written through libgit2 at test time: commit by commit on
// HEAD's branch, each commit holding the whole tree it is given.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// A tree as paths ("/"-separated, letter case as written) and file bytes.
using GitFiles = QMap<QString, QByteArray>;

class GitFixture
{
public:
    // A new repository at path: bare, or a work tree with .git inside it.
    // Ok() tells whether it could be made.
    GitFixture(const QString &path, bool bare);
    ~GitFixture();
    GitFixture(const GitFixture &) = delete;
    GitFixture &operator=(const GitFixture &) = delete;

    bool Ok() const;
    // libgit2's message for the last step that failed.
    QString Error() const;
    // The repository's own folder (the bare repository, or the .git folder).
    QString GitDir() const;

    // Commits files on HEAD's branch, its parent the previous commit (then
    // mergedParents, as a merge has), with the author date at time (seconds
    // since the epoch) in a zone offsetMinutes ahead of UTC. The commit id;
    // empty on failure.
    QString Commit(const GitFiles &files, qint64 time, int offsetMinutes = 0,
                   const QStringList &mergedParents = QStringList());
    // A commit of files whose only parent is parent, on no branch: the tip of
    // a side branch to merge.
    QString SideCommit(const GitFiles &files, qint64 time, const QString &parent);
    // The id a file with these bytes has.
    QString BlobId(const QByteArray &bytes) const;
    // The ids of the commit's tree and of the folder at path in it ("/"-separated).
    QString TreeId(const QString &commit, const QString &path = QString()) const;
    // Where a loose object lies (every object this fixture writes is loose
    // until Pack()).
    QString LooseObjectPath(const QString &id) const;
    // Puts every object of every commit into one pack and removes the loose
    // ones, as a clone holds them. False on failure.
    bool Pack();
    // Marks the repository as a shallow clone cut at commit, as
    // `git clone --depth` leaves it.
    bool MakeShallow(const QString &commit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Replaces an object's file by bytes (a loose object's files are read-only).
bool DamageObjectFile(const QString &path, const QByteArray &bytes);

// Writes the files under folder, as a checkout puts a commit's tree on disk.
bool WriteFiles(const QString &folder, const GitFiles &files);

// The data folder of the game-data mirror's layout, from its root.
inline const QString MirrorDataFolder = QStringLiteral("mods/core.sc2mod/base.sc2data");

// One build in the mirror's layout under prefix: BuildId.txt holding label,
// natives.galaxy with the native N<tag>, NativeLib.galaxy with the function
// L<tag>, and Game Data's include list of A, B and C with the constants
// c_a<tag>, c_b<tag>, c_c<tag>, where tag is label and revision: no two
// builds share a file.
GitFiles MirrorBuild(const QString &label, const QString &revision = QString(),
                     const QString &prefix = MirrorDataFolder);
