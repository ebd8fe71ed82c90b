/*
 * Builds small git repositories on disk through libgit2 for tests. A GitFixture starts the library
 * and a repository, then turns each map of paths to bytes into nested Folder trees and writes
 * their blobs and trees bottom-up before committing them. Commit chains each new commit onto the
 * one before it and moves HEAD, while SideCommit writes a commit that no reference points to.
 * Failures while setting up, committing or packing store the library's last message, which Ok and
 * Error report. Further helpers compute object ids and paths, repack the repository, mark a
 * shallow commit and write or overwrite plain files.
 */
#include "support/gitfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <git2.h>

#include <map>
#include <vector>

namespace {

// A deleter that calls the libgit2 free function given as template argument, so each handle alias
// below frees its object with the matching function.
template <auto Free>
struct GitFree
{
    template <typename T>
    void operator()(T *handle) const { Free(handle); }
};
using RepositoryHandle = std::unique_ptr<git_repository, GitFree<git_repository_free>>;
using TreeBuilderHandle = std::unique_ptr<git_treebuilder, GitFree<git_treebuilder_free>>;
using TreeHandle = std::unique_ptr<git_tree, GitFree<git_tree_free>>;
using CommitHandle = std::unique_ptr<git_commit, GitFree<git_commit_free>>;
using SignatureHandle = std::unique_ptr<git_signature, GitFree<git_signature_free>>;
using PackBuilderHandle = std::unique_ptr<git_packbuilder, GitFree<git_packbuilder_free>>;
using TreeEntryHandle = std::unique_ptr<git_tree_entry, GitFree<git_tree_entry_free>>;

QString LastMessage()
{
    // Falls back to fixed text when libgit2 has no error recorded or the error has no message.
    const git_error *error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown libgit2 error");
}

QString OidText(const git_oid &id)
{
    // One more than the hex length leaves room for the terminating NUL that git_oid_tostr writes.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    return QString::fromLatin1(hex);
}

bool ParseOid(git_oid &id, const QString &text)
{
    const QByteArray hex = text.toLatin1();
    return git_oid_fromstrn(&id, hex.constData(), size_t(hex.size())) == 0;
}

// A folder of the tree to write: files and subfolders by name.
struct Folder
{
    // Keyed by UTF-8 name; a path such as a/b/c.txt ends up as folder a holding folder b holding
    // file c.txt.
    std::map<QByteArray, Folder> folders;
    std::map<QByteArray, QByteArray> files;
};

} // namespace

struct GitFixture::Impl
{
    // Lets the destructor call shutdown only to balance an init that succeeded.
    bool initialized = false;
    RepositoryHandle repository;
    // Nothing here clears this message once a failure has set it, so Ok stays false afterwards.
    QString error;
    // Ids from Commit only, oldest first: the last one is the next commit's first parent, and Pack
    // inserts all of them.
    std::vector<git_oid> commits;

    // Returns false so that callers can record the error and fail in one return statement.
    bool Fail()
    {
        error = LastMessage();
        return false;
    }

    QString WriteCommit(const GitFiles &files, qint64 time, int offsetMinutes, const QStringList &parentIds,
                        const char *updateRef)
    {
        if (!repository)
            return QString();
        // Paths are split on '/' with empty parts dropped, so a doubled slash makes no empty
        // folder name; each part but the last names a nested folder, created on first use.
        Folder root;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            const QStringList parts = file.key().split(u'/', Qt::SkipEmptyParts);
            Folder *folder = &root;
            for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                folder = &folder->folders[parts[i].toUtf8()];
            folder->files[parts.last().toUtf8()] = file.value();
        }
        git_oid treeId;
        if (!WriteTree(treeId, root))
            return QString();
        git_tree *rawTree = nullptr;
        if (git_tree_lookup(&rawTree, repository.get(), &treeId) < 0) {
            Fail();
            return QString();
        }
        const TreeHandle tree(rawTree);
        git_signature *rawSignature = nullptr;
        // The same signature serves as author and committer, so the same files, time, parents and
        // message give the same commit id on every run.
        if (git_signature_new(&rawSignature, "Quillmark Test", "test@quillmark.invalid", time, offsetMinutes) < 0) {
            Fail();
            return QString();
        }
        const SignatureHandle signature(rawSignature);
        std::vector<CommitHandle> parents;
        std::vector<const git_commit *> parentPointers;
        // The handles in parents free each looked-up commit on return, while parentPointers gives
        // git_commit_create the plain pointer array it expects.
        for (const QString &parentId : parentIds) {
            git_oid id;
            git_commit *rawParent = nullptr;
            if (!ParseOid(id, parentId) || git_commit_lookup(&rawParent, repository.get(), &id) < 0) {
                Fail();
                return QString();
            }
            parents.emplace_back(rawParent);
            parentPointers.push_back(rawParent);
        }
        // Commits are numbered by how many Commit has recorded so far, so the first message is
        // commit 0.
        const QByteArray message = QStringLiteral("commit %1\n").arg(commits.size()).toUtf8();
        git_oid id;
        // With updateRef set to HEAD the new commit also moves HEAD; nullptr leaves every
        // reference as it was.
        if (git_commit_create(&id, repository.get(), updateRef, signature.get(), signature.get(), nullptr,
                              message.constData(), tree.get(), parentPointers.size(), parentPointers.data()) < 0) {
            Fail();
            return QString();
        }
        return OidText(id);
    }

    bool WriteTree(git_oid &out, const Folder &folder)
    {
        git_treebuilder *raw = nullptr;
        if (git_treebuilder_new(&raw, repository.get(), nullptr) < 0)
            return Fail();
        const TreeBuilderHandle builder(raw);
        // Each file becomes a blob and an entry in this folder's tree.
        for (const auto &[name, bytes] : folder.files) {
            git_oid blob;
            if (git_blob_create_from_buffer(&blob, repository.get(), bytes.constData(), size_t(bytes.size())) < 0
                || git_treebuilder_insert(nullptr, builder.get(), name.constData(), &blob, GIT_FILEMODE_BLOB) < 0)
                return Fail();
        }
        for (const auto &[name, sub] : folder.folders) {
            git_oid tree;
            // A failed recursive call has already stored its message, so Fail runs only while the
            // error is still empty, keeping the deepest message.
            if (!WriteTree(tree, sub)
                || git_treebuilder_insert(nullptr, builder.get(), name.constData(), &tree, GIT_FILEMODE_TREE) < 0)
                return error.isEmpty() ? Fail() : false;
        }
        // Fail returns false, so a failed write gives false with its message stored.
        return git_treebuilder_write(&out, builder.get()) == 0 || Fail();
    }
};

GitFixture::GitFixture(const QString &path, bool bare) : impl_(std::make_unique<Impl>())
{
    // git_libgit2_init returns the count of initializations on success, so only a positive value
    // means the library is ready.
    impl_->initialized = git_libgit2_init() > 0;
    if (!impl_->initialized) {
        impl_->Fail();
        return;
    }
    QDir().mkpath(path);
    git_repository *raw = nullptr;
    if (git_repository_init(&raw, QFile::encodeName(path).constData(), bare ? 1 : 0) < 0) {
        impl_->Fail();
        return;
    }
    impl_->repository.reset(raw);
}

GitFixture::~GitFixture()
{
    // The repository is freed before shutdown, while the library is still initialized.
    impl_->repository.reset();
    if (impl_->initialized)
        git_libgit2_shutdown();
}

bool GitFixture::Ok() const { return impl_->repository && impl_->error.isEmpty(); }
QString GitFixture::Error() const { return impl_->error; }

QString GitFixture::GitDir() const
{
    // cleanPath normalizes the path libgit2 returns, so paths built by appending /objects or
    // /shallow get one separator.
    return impl_->repository ? QDir::cleanPath(QFile::decodeName(git_repository_path(impl_->repository.get())))
                             : QString();
}

QString GitFixture::Commit(const GitFiles &files, qint64 time, int offsetMinutes, const QStringList &mergedParents)
{
    QStringList parents;
    // Chains onto the last Commit if there is one, and mergedParents follow it as further parents.
    if (!impl_->commits.empty())
        parents << OidText(impl_->commits.back());
    const QString id = impl_->WriteCommit(files, time, offsetMinutes, parents + mergedParents, "HEAD");
    git_oid oid;
    // Only a commit that was written is recorded, so a failed one leaves the chain as it was.
    if (!id.isEmpty() && ParseOid(oid, id))
        impl_->commits.push_back(oid);
    return id;
}

QString GitFixture::SideCommit(const GitFiles &files, qint64 time, const QString &parent)
{
    // The id is not recorded, so the next Commit still chains onto the last Commit and not onto
    // this one.
    return impl_->WriteCommit(files, time, 0, {parent}, nullptr);
}

QString GitFixture::BlobId(const QByteArray &bytes) const
{
    git_oid id;
    // Hashes the bytes as a blob without storing them, giving the id git would assign.
    if (git_odb_hash(&id, bytes.constData(), size_t(bytes.size()), GIT_OBJECT_BLOB) < 0)
        return QString();
    return OidText(id);
}

QString GitFixture::TreeId(const QString &commit, const QString &path) const
{
    git_oid commitId;
    git_commit *rawCommit = nullptr;
    if (!ParseOid(commitId, commit) || git_commit_lookup(&rawCommit, impl_->repository.get(), &commitId) < 0)
        return QString();
    const CommitHandle owner(rawCommit);
    // An empty path means the commit's root tree.
    if (path.isEmpty())
        return OidText(*git_commit_tree_id(rawCommit));
    git_tree *rawTree = nullptr;
    if (git_commit_tree(&rawTree, rawCommit) < 0)
        return QString();
    const TreeHandle tree(rawTree);
    git_tree_entry *rawEntry = nullptr;
    if (git_tree_entry_bypath(&rawEntry, tree.get(), path.toUtf8().constData()) < 0)
        return QString();
    const TreeEntryHandle entry(rawEntry);
    return OidText(*git_tree_entry_id(entry.get()));
}

QString GitFixture::LooseObjectPath(const QString &id) const
{
    // A loose object is stored in a folder named by its first two hex digits, in a file named by
    // the rest: id ab12 gives objects/ab/12.
    return GitDir() + QStringLiteral("/objects/") + id.left(2) + u'/' + id.mid(2);
}

bool GitFixture::Pack()
{
    git_packbuilder *raw = nullptr;
    if (git_packbuilder_new(&raw, impl_->repository.get()) < 0)
        return impl_->Fail();
    const PackBuilderHandle builder(raw);
    for (const git_oid &commit : impl_->commits) {
        if (git_packbuilder_insert_commit(builder.get(), &commit) < 0)
            return impl_->Fail();
    }
    if (git_packbuilder_write(builder.get(), nullptr, 0, nullptr, nullptr) < 0)
        return impl_->Fail();
    QDir objects(GitDir() + QStringLiteral("/objects"));
    for (const QString &folder : objects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only two-character folders hold loose objects; the pack and info folders have longer
        // names and stay.
        if (folder.size() == 2 && !QDir(objects.filePath(folder)).removeRecursively())
            return false;
    }
    // The fixture's own handle has the loose objects cached: open again.
    git_repository *reopened = nullptr;
    if (git_repository_open(&reopened, QFile::encodeName(GitDir()).constData()) < 0)
        return impl_->Fail();
    impl_->repository.reset(reopened);
    return true;
}

bool GitFixture::MakeShallow(const QString &commit) const
{
    QFile shallow(GitDir() + QStringLiteral("/shallow"));
    // The write must store every character of the id plus the newline.
    return shallow.open(QIODevice::WriteOnly) && shallow.write(commit.toLatin1() + '\n') == commit.size() + 1;
}

bool DamageObjectFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Owner read and write are granted first so that a read-only object file can be overwritten.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool WriteFiles(const QString &folder, const GitFiles &files)
{
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString path = folder + u'/' + file.key();
        QFile out(path);
        // Parent folders are created as needed, and the loop stops at the first file that cannot
        // be written in full.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(file.value()) != file.value().size())
            return false;
    }
    return true;
}

GitFiles MirrorBuild(const QString &label, const QString &revision, const QString &prefix)
{
    // Label and revision are joined into every declared name, so different builds give different
    // file contents and therefore different blobs.
    const QByteArray tag = (label + revision).toUtf8();
    const QString t = prefix + QStringLiteral("/TriggerLibs/");
    return {{prefix + QStringLiteral("/BuildId.txt"), label.toUtf8() + "\n"},
            {t + "natives.galaxy", "native void N" + tag + " ();\r\n"},
            {t + "NativeLib.galaxy", "void L" + tag + " () {\r\n}\r\n"},
            {t + "GameData/GameDataAllNatives.galaxy",
             "include \"TriggerLibs/GameData/A.galaxy\"\r\ninclude \"TriggerLibs/GameData/B.galaxy\"\r\n"
             "include \"TriggerLibs/GameData/C.galaxy\"\r\n"},
            {t + "GameData/A.galaxy", "const int c_a" + tag + " = 1;\r\n"},
            {t + "GameData/B.galaxy", "const int c_b" + tag + " = 2;\r\n"},
            {t + "GameData/C.galaxy", "const int c_c" + tag + " = 3;\r\n"}};
}
