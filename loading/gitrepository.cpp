#include "loading/gitrepository.h"

#include "base/errors.h"
#include "base/safefile.h"
#include "loading/gitlibrary.h"
#include "gamefolder/datafolder.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// No object is inflated beyond the cap of a data folder's files.
constexpr quint64 MaxFileSize = quint64(MaxDataFileBytes);
// A pack index takes 28 bytes or so an object: this is millions of objects.
constexpr qint64 MaxIndexSize = qint64(512) * 1024 * 1024;

quint64 Cap(qint64 maxBytes)
{
    return std::min<quint64>(quint64(std::max<qint64>(maxBytes, 0)), MaxFileSize);
}

template <auto Free>
struct GitFree
{
    template <typename T>
    void operator()(T *handle) const { (Git().*Free)(handle); }
};
using RepositoryHandle = std::unique_ptr<git_repository, GitFree<&GitApi::repository_free>>;
using OdbHandle = std::unique_ptr<git_odb, GitFree<&GitApi::odb_free>>;
using CommitHandle = std::unique_ptr<git_commit, GitFree<&GitApi::commit_free>>;
using TreeHandle = std::unique_ptr<git_tree, GitFree<&GitApi::tree_free>>;
using OdbObjectHandle = std::unique_ptr<git_odb_object, GitFree<&GitApi::odb_object_free>>;

// libgit2's own message for the call that just failed.
QString LastGitMessage()
{
    const git_error *error = Git().error_last();
    if (error && error->message && *error->message)
        return QString::fromUtf8(error->message);
    return QStringLiteral("libgit2 gave no reason");
}

// A failed call inside this file: raised with libgit2's message, caught at
// the public functions and turned into a status or a Failure.
void Check(int code)
{
    if (code < 0)
        throw QuillmarkError(LastGitMessage());
}

// libgit2 takes and gives paths in UTF-8 on Windows, in the local encoding
// elsewhere.
QByteArray ToGitPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString FromGitPath(const char *path)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(path);
#else
    return QFile::decodeName(path);
#endif
}

QString Join(const QString &folder, const QString &relative)
{
    if (folder.isEmpty())
        return relative;
    if (relative.isEmpty())
        return folder;
    return folder + u'/' + relative;
}

QString OidText(const git_oid &id)
{
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char *>(id.id), GIT_OID_RAWSZ).toHex());
}

std::optional<git_oid> ParseCommitId(const QString &commit)
{
    if (commit.size() != GIT_OID_HEXSZ)
        return std::nullopt;
    for (const QChar c : commit) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(commit.toLatin1());
    git_oid id;
    std::memcpy(id.id, bytes.constData(), GIT_OID_RAWSZ);
    return id;
}

// The author date as the author's own calendar showed it.
QString AuthorDate(const git_commit *commit)
{
    const git_signature *author = Git().commit_author(commit);
    if (!author)
        return QString();
    const qint64 local = qint64(author->when.time) + qint64(author->when.offset) * 60;
    qint64 days = local / 86400;
    if (local % 86400 < 0)
        --days;
    return QDate(1970, 1, 1).addDays(days).toString(Qt::ISODate);
}

bool IsBlobMode(git_filemode_t mode)
{
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE || mode == GIT_FILEMODE_LINK;
}

bool Fits(const git_tree_entry *entry, EntryWanted wanted)
{
    const bool folder = Git().tree_entry_type(entry) == GIT_OBJECT_TREE;
    const bool file = IsBlobMode(Git().tree_entry_filemode(entry));
    switch (wanted) {
    case EntryWanted::File: return file;
    case EntryWanted::Folder: return folder;
    case EntryWanted::Any: return file || folder;
    }
    return false;
}

// The entry of tree called name ignoring case (the exact name first, else
// the first match in the tree's order), of the kind wanted. A link counts as
// a file, as on disk, and is refused when read; a submodule is neither.
const git_tree_entry *FindEntry(const git_tree *tree, const QString &name, EntryWanted wanted)
{
    if (name.isEmpty())
        return nullptr;
    const QByteArray exact = name.toUtf8();
    if (const git_tree_entry *entry = Git().tree_entry_byname(tree, exact.constData()); entry && Fits(entry, wanted))
        return entry;
    const size_t count = Git().tree_entrycount(tree);
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry *entry = Git().tree_entry_byindex(tree, i);
        if (entry && Fits(entry, wanted)
            && QString::fromUtf8(Git().tree_entry_name(entry)).compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

// libgit2 1.5 loops for ever on a truncated loose object, writes past its
// buffer when a loose object's header gives fewer bytes than it holds, and
// reads past its maps when a pack index is damaged. A loose object is
// therefore inflated here first, and handed to libgit2 only when it is whole;
// a pack index is checked against its checksum once. Packed objects are
// checked by the checksum zlib keeps of each one's bytes and libgit2's checks
// of their sizes and deltas; hashing each object again against its id, as
// libgit2 does by default, cost a third of reading a build.
class ObjectFolders
{
public:
    enum class State { NotLoose, Whole, TooLarge };

    // The repository's object folder and the folders its alternates file names.
    explicit ObjectFolders(const QString &objects)
    {
        folders_ << objects;
        QFile alternates;
        if (!OpenRegularFileForReading(alternates, objects + QStringLiteral("/info/alternates")))
            return;
        const QList<QByteArray> lines = alternates.read(64 * 1024).split('\n');
        for (const QByteArray &line : lines) {
            const QString folder = QFile::decodeName(line.trimmed());
            if (!folder.isEmpty() && !folder.startsWith(u'#'))
                folders_ << QDir(objects).absoluteFilePath(folder);
        }
    }

    // The repository's own object folder.
    const QString &Main() const { return folders_.first(); }

    // Raises when a pack index (or multi-pack index) of these folders does
    // not match the checksum it ends with.
    void CheckPackIndexes() const
    {
        for (const QString &folder : folders_) {
            const QDir packs(folder + QStringLiteral("/pack"));
            const QStringList names = packs.entryList({QStringLiteral("*.idx"), QStringLiteral("multi-pack-index")},
                                                      QDir::Files | QDir::Hidden, QDir::Name);
            for (const QString &name : names) {
                auto damaged = [&name] { return QuillmarkError(QStringLiteral("the pack index %1 is damaged").arg(name)); };
                const FileBytes file = ReadRegularFile(packs.filePath(name), MaxIndexSize);
                if (!file.Read())
                    throw damaged();
                const QByteArray &bytes = file.Bytes;
                const qsizetype hashSize = QCryptographicHash::hashLength(QCryptographicHash::Sha1);
                if (bytes.size() < hashSize
                    || QCryptographicHash::hash(QByteArrayView(bytes).chopped(hashSize), QCryptographicHash::Sha1)
                           != QByteArrayView(bytes).last(hashSize))
                    throw damaged();
            }
        }
    }

    // Whether id lies loose and whole (with the size its header gives), or
    // too large to be read. Raises when it is damaged.
    State Check(const git_oid &id, quint64 &size) const
    {
        const QString hex = OidText(id);
        if (const auto known = checked_.find(hex); known != checked_.end()) {
            size = known->second.second;
            return known->second.first;
        }
        State state = State::NotLoose;
        for (const QString &folder : folders_) {
            const QString path = folder + u'/' + hex.left(2) + u'/' + hex.mid(2);
            const EntryKind kind = EntryAt(path);
            if (kind == EntryKind::Missing)
                continue;
            if (kind != EntryKind::RegularFile)
                throw QuillmarkError(QStringLiteral("object %1 is not a regular file").arg(hex));
            state = Inflate(path, hex, size);
            break;
        }
        checked_.emplace(hex, std::make_pair(state, size));
        return state;
    }

private:
    static State Inflate(const QString &path, const QString &hex, quint64 &size)
    {
        auto damaged = [&hex](const QString &why) {
            return QuillmarkError(QStringLiteral("object %1 is damaged: %2").arg(hex, why));
        };
        QFile file;
        if (!OpenRegularFileForReading(file, path))
            throw damaged(QStringLiteral("it cannot be opened"));
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK)
            throw QuillmarkError(QStringLiteral("zlib cannot start"));
        const std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, inflateEnd);

        static constexpr qsizetype Chunk = 64 * 1024;
        QByteArray in(Chunk, Qt::Uninitialized);
        QByteArray out(Chunk, Qt::Uninitialized);
        QByteArray header;   // "blob 123", up to its NUL
        bool inHeader = true;
        quint64 body = 0;
        for (;;) {
            if (stream.avail_in == 0) {
                const qint64 read = file.read(in.data(), Chunk);
                if (read < 0)
                    throw damaged(file.errorString());
                if (read == 0)
                    throw damaged(QStringLiteral("it ends early"));
                stream.next_in = reinterpret_cast<Bytef *>(in.data());
                stream.avail_in = uInt(read);
            }
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(Chunk);
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throw damaged(QString::fromLatin1(stream.msg ? stream.msg : "zlib cannot inflate it"));
            qsizetype produced = Chunk - qsizetype(stream.avail_out);
            const char *bytes = out.constData();
            if (inHeader && produced > 0) {
                const qsizetype nul = QByteArrayView(bytes, produced).indexOf('\0');
                const qsizetype taken = nul < 0 ? produced : nul;
                header.append(bytes, taken);
                if (header.size() > 32)
                    throw damaged(QStringLiteral("its header is too long"));
                if (nul >= 0) {
                    size = ParseHeader(header, damaged);
                    inHeader = false;
                    bytes += nul + 1;
                    produced -= nul + 1;
                }
            }
            if (!inHeader) {
                body += quint64(produced);
                if (body > size)
                    throw damaged(QStringLiteral("it holds more than its header says"));
                if (size > MaxFileSize)
                    return State::TooLarge;
            }
            if (status == Z_STREAM_END)
                break;
            // With fresh room for output, no progress means the input is spoilt.
            if (status == Z_BUF_ERROR && stream.avail_in != 0)
                throw damaged(QStringLiteral("zlib makes no progress"));
        }
        if (inHeader || body != size)
            throw damaged(QStringLiteral("it ends early"));
        return State::Whole;
    }

    template <typename Damaged>
    static quint64 ParseHeader(const QByteArray &header, const Damaged &damaged)
    {
        const qsizetype space = header.indexOf(' ');
        const QByteArray type = header.left(space);
        const QByteArray digits = header.mid(space + 1);
        bool ok = space > 0 && !digits.isEmpty() && digits.size() <= 19;
        for (const char c : digits)
            ok = ok && c >= '0' && c <= '9';
        if (!ok || (type != "blob" && type != "tree" && type != "commit" && type != "tag"))
            throw damaged(QStringLiteral("its header is not an object's"));
        return digits.toULongLong();
    }

    QStringList folders_;
    mutable std::map<QString, std::pair<State, quint64>> checked_;
};

struct BlobRead
{
    std::optional<QByteArray> Bytes; // nothing when over the cap
    quint64 Size = 0;
};

// Every object is read through here, so that no damaged loose object
// reaches libgit2. A damaged object raises with libgit2's message or ours.
struct ObjectReader
{
    git_repository *Repository = nullptr;
    git_odb *Odb = nullptr;
    const ObjectFolders *Objects = nullptr;

    CommitHandle Commit(const git_oid &id) const
    {
        RequireReadable(id);
        git_commit *raw = nullptr;
        Check(Git().commit_lookup(&raw, Repository, &id));
        return CommitHandle(raw);
    }

    TreeHandle Tree(const git_oid &id) const
    {
        RequireReadable(id);
        git_tree *raw = nullptr;
        Check(Git().tree_lookup(&raw, Repository, &id));
        return TreeHandle(raw);
    }

    // A file's bytes, when it holds at most maxBytes; its size is asked
    // first, so a file over the cap is never inflated.
    BlobRead Blob(const git_oid &id, quint64 maxBytes) const
    {
        quint64 looseSize = 0;
        if (Objects->Check(id, looseSize) == ObjectFolders::State::TooLarge)
            return {std::nullopt, looseSize};
        size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        Check(Git().odb_read_header(&size, &type, Odb, &id));
        if (type != GIT_OBJECT_BLOB) {
            throw QuillmarkError(QStringLiteral("a file entry names a %1")
                                     .arg(QString::fromLatin1(Git().object_type2string(type))));
        }
        if (size > maxBytes)
            return {std::nullopt, size};
        // Read from the object database alone: a blob needs no parsing, and
        // a thread reading ahead has no repository.
        git_odb_object *raw = nullptr;
        Check(Git().odb_read(&raw, Odb, &id));
        const OdbObjectHandle object(raw);
        if (Git().odb_object_type(object.get()) != GIT_OBJECT_BLOB)
            throw QuillmarkError(QStringLiteral("a file entry's object changed its type"));
        const size_t rawSize = Git().odb_object_size(object.get());
        if (rawSize > maxBytes)
            return {std::nullopt, rawSize};
        return {QByteArray(static_cast<const char *>(Git().odb_object_data(object.get())), qsizetype(rawSize)), rawSize};
    }

private:
    void RequireReadable(const git_oid &id) const
    {
        quint64 size = 0;
        if (Objects->Check(id, size) == ObjectFolders::State::TooLarge)
            throw QuillmarkError(QStringLiteral("object %1 is too large (%2 bytes)").arg(OidText(id)).arg(size));
    }
};

// One commit's tree, keeping the folders looked up so far: a group's files
// mostly share one folder.
class Snapshot
{
public:
    Snapshot(const ObjectReader &reader, const git_oid &commit) : reader_(reader)
    {
        const CommitHandle owner = reader.Commit(commit);
        folders_.emplace(QString(), reader.Tree(*Git().commit_tree_id(owner.get())));
    }

    struct Found
    {
        QString Path;              // as the tree spells it, from the root
        std::optional<git_oid> Id; // none for the root
        git_filemode_t Mode = GIT_FILEMODE_TREE;
    };

    // The entry at parts (components from the root), each matched ignoring
    // case, the last of the kind wanted. Raises when an object on the way
    // is damaged.
    std::optional<Found> Resolve(const QStringList &parts, EntryWanted wanted)
    {
        if (parts.isEmpty()) {
            if (wanted == EntryWanted::File)
                return std::nullopt;
            return Found{};
        }
        QString path;
        const git_tree *tree = folders_.at(QString()).get();
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const git_tree_entry *entry = FindEntry(tree, parts[i], EntryWanted::Folder);
            if (!entry)
                return std::nullopt;
            path = Join(path, QString::fromUtf8(Git().tree_entry_name(entry)));
            tree = Folder(path, *Git().tree_entry_id(entry));
        }
        const git_tree_entry *entry = FindEntry(tree, parts.last(), wanted);
        if (!entry)
            return std::nullopt;
        return Found{Join(path, QString::fromUtf8(Git().tree_entry_name(entry))), *Git().tree_entry_id(entry),
                     Git().tree_entry_filemode(entry)};
    }

private:
    const git_tree *Folder(const QString &path, const git_oid &id)
    {
        auto known = folders_.find(path);
        if (known == folders_.end())
            known = folders_.emplace(path, reader_.Tree(id)).first;
        return known->second.get();
    }

    ObjectReader reader_;
    std::map<QString, TreeHandle> folders_;
};

QStringList Components(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// What reading one object gave: its bytes (none over the cap), or why it
// is damaged.
struct ObjectOutcome
{
    BlobRead Read;
    QString Damage; // empty unless the object is damaged
};

ObjectOutcome InflateObject(const ObjectReader &reader, const git_oid &id, quint64 maxBytes)
{
    ObjectOutcome outcome;
    try {
        outcome.Read = reader.Blob(id, maxBytes);
    } catch (const QuillmarkError &e) {
        outcome.Damage = e.Message();
    }
    return outcome;
}

// A commit's files inflated ahead of their reading, by a thread with an
// object database of its own: inflating is most of what reading a commit
// costs, and this way it runs while the reader parses. The thread takes
// files from the back of the list, the reader from the front; a reader that
// must wait for a file the thread holds inflates files still pending
// meanwhile. Each outcome is handed over when the reader asks for its file,
// in the reader's order, so a damaged object ends the reading where it
// would without the thread.
class AheadReader
{
public:
    struct File
    {
        QString Relative;
        git_oid Id;
        quint64 MaxBytes;
    };

    // Holds at most maxHeld bytes inflated and not yet taken, besides the
    // file in hand: a load's files together never hold more than its budget.
    AheadReader(std::vector<File> files, const ObjectFolders &objects, quint64 maxHeld)
        : objects_(objects), maxHeld_(maxHeld)
    {
        jobs_.reserve(files.size());
        for (File &file : files)
            jobs_.push_back({std::move(file), State::Pending, {}});
        thread_ = std::thread([this] { Work(); });
    }

    // Stops after the file in hand, and waits for it.
    ~AheadReader()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }

    AheadReader(const AheadReader &) = delete;
    AheadReader &operator=(const AheadReader &) = delete;

    // The outcome of the file read ahead; nothing when it was not among
    // them, or not yet begun, and the caller reads it itself.
    std::optional<ObjectOutcome> Take(const QString &relative, quint64 maxBytes, const ObjectReader &own)
    {
        std::unique_lock lock(mutex_);
        Job *job = nullptr;
        for (Job &candidate : jobs_) {
            if (candidate.Now != State::Taken && candidate.What.Relative == relative
                && candidate.What.MaxBytes == maxBytes) {
                job = &candidate;
                break;
            }
        }
        if (!job)
            return std::nullopt;
        for (;;) {
            switch (job->Now) {
            case State::Done:
                job->Now = State::Taken;
                held_ -= BytesOf(job->Outcome);
                ready_.notify_all();
                return std::move(job->Outcome);
            case State::Pending:
                job->Now = State::Taken;
                return std::nullopt;
            case State::Taken:
                return std::nullopt;
            case State::Inflating:
                break;
            }
            // The thread holds it: inflate one still pending meanwhile.
            if (Job *pending = Claim(false)) {
                lock.unlock();
                ObjectOutcome outcome;
                try {
                    outcome = InflateObject(own, pending->What.Id, pending->What.MaxBytes);
                } catch (...) {
                    lock.lock();
                    pending->Now = State::Pending;
                    throw;
                }
                lock.lock();
                Finish(*pending, std::move(outcome));
                continue;
            }
            ready_.wait(lock);
        }
    }

private:
    enum class State { Pending, Inflating, Done, Taken };
    struct Job
    {
        File What;
        State Now;
        ObjectOutcome Outcome;
    };

    // The first pending job from the front or from the back, now inflating.
    Job *Claim(bool fromBack)
    {
        const size_t count = jobs_.size();
        for (size_t i = 0; i < count; ++i) {
            Job &job = jobs_[fromBack ? count - 1 - i : i];
            if (job.Now == State::Pending) {
                job.Now = State::Inflating;
                return &job;
            }
        }
        return nullptr;
    }

    static quint64 BytesOf(const ObjectOutcome &outcome)
    {
        return outcome.Read.Bytes ? quint64(outcome.Read.Bytes->size()) : 0;
    }

    void Finish(Job &job, ObjectOutcome outcome)
    {
        held_ += BytesOf(outcome);
        job.Outcome = std::move(outcome);
        job.Now = State::Done;
        ready_.notify_all();
    }

    void Work()
    {
        git_odb *raw = nullptr;
        if (Git().odb_open(&raw, ToGitPath(objects_.Main()).constData()) < 0)
            return; // the reader reads every file itself
        const OdbHandle odb(raw);
        const ObjectReader reader{nullptr, odb.get(), &objects_};
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (held_ >= maxHeld_) {
                ready_.wait(lock);
                continue;
            }
            Job *job = Claim(true);
            if (!job)
                return;
            lock.unlock();
            try {
                ObjectOutcome outcome = InflateObject(reader, job->What.Id, job->What.MaxBytes);
                lock.lock();
                Finish(*job, std::move(outcome));
            } catch (...) {
                // Out of memory: the reader reads it itself, and meets the
                // same shortage there.
                lock.lock();
                job->Now = State::Pending;
                ready_.notify_all();
                return;
            }
        }
    }

    ObjectFolders objects_; // the thread's own: it keeps what it checked
    std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable ready_;
    quint64 maxHeld_;
    quint64 held_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

bool MayLieInRepository(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QDir dir(canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical);
    for (;;) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral(".git")))
            || (QFileInfo::exists(dir.filePath(QStringLiteral("HEAD")))
                && QFileInfo(dir.filePath(QStringLiteral("objects"))).isDir()
                && QFileInfo(dir.filePath(QStringLiteral("refs"))).isDir()))
            return true;
        if (!dir.cdUp())
            return false;
    }
}

GitLibrarySession::GitLibrarySession()
{
    const GitApi *git = LoadGitApi(&problem_);
    if (!git)
        return;
    started_ = git->libgit2_init() > 0;
    if (!started_) {
        problem_ = LastGitMessage();
        return;
    }
    // Objects are checked as they are read (ObjectFolders), not hashed again.
    git->libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
}

GitLibrarySession::~GitLibrarySession()
{
    if (started_)
        Git().libgit2_shutdown();
}

struct CommitDataFiles::Impl
{
    ObjectReader Reader;
    std::optional<Snapshot> Tree; // none when the commit cannot be read
    QString Tracked;              // the data folder, from the repository's root
    QString Folder;               // the data folder on disk
    QString Damage;
    // Last, so that its thread stops before the rest goes.
    std::unique_ptr<AheadReader> Ahead;

    // The components from the root of a path relative to the data folder;
    // nothing when it leaves the repository.
    std::optional<QStringList> FromRoot(const QString &relative) const
    {
        QStringList parts = Components(Tracked);
        for (const QString &part : Components(relative)) {
            if (part == u".")
                continue;
            if (part == u"..") {
                if (parts.isEmpty())
                    return std::nullopt;
                parts.removeLast();
            } else {
                parts << part;
            }
        }
        return parts;
    }

    // A path from the root made relative to the data folder.
    QString ToRelative(const QString &fromRoot) const
    {
        const QStringList base = Components(Tracked);
        const QStringList path = Components(fromRoot);
        qsizetype common = 0;
        while (common < base.size() && common < path.size()
               && base[common].compare(path[common], Qt::CaseInsensitive) == 0)
            ++common;
        QStringList relative;
        for (qsizetype i = common; i < base.size(); ++i)
            relative << QStringLiteral("..");
        return (relative + path.mid(common)).join(u'/');
    }

    void Damaged(const QString &relative, const QString &why)
    {
        if (Damage.isEmpty())
            Damage = QStringLiteral("%1: damaged (%2)").arg(relative.isEmpty() ? QStringLiteral(".") : relative, why);
    }
};

CommitDataFiles::CommitDataFiles(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CommitDataFiles::~CommitDataFiles() = default;

QString CommitDataFiles::Damage() const { return impl_->Damage; }

std::optional<QString> CommitDataFiles::Find(const QString &relative, EntryWanted wanted)
{
    Impl &d = *impl_;
    // Once an object is damaged, nothing passes for missing: the read that
    // follows fails instead.
    if (!d.Damage.isEmpty())
        return relative;
    const auto parts = d.FromRoot(relative);
    if (!parts)
        return std::nullopt;
    try {
        const auto found = d.Tree->Resolve(*parts, wanted);
        if (!found)
            return std::nullopt;
        return d.ToRelative(found->Path);
    } catch (const QuillmarkError &e) {
        d.Damaged(relative, e.Message());
        return relative;
    }
}

void CommitDataFiles::ReadAhead(const QList<FileAhead> &files, qint64 maxHeld)
{
    Impl &d = *impl_;
    if (d.Ahead || !d.Damage.isEmpty())
        return;
    std::vector<AheadReader::File> found;
    for (const FileAhead &file : files) {
        const auto parts = d.FromRoot(file.Relative);
        std::optional<Snapshot::Found> entry;
        try {
            entry = parts ? d.Tree->Resolve(*parts, EntryWanted::File) : std::nullopt;
        } catch (const QuillmarkError &) {
            break; // the reading meets the damage in its turn
        }
        // Missing files and links are the reading's to report.
        if (entry && entry->Id && entry->Mode != GIT_FILEMODE_LINK)
            found.push_back({file.Relative, *entry->Id, Cap(file.MaxBytes)});
    }
    if (found.empty())
        return;
    try {
        d.Ahead = std::make_unique<AheadReader>(std::move(found), *d.Reader.Objects, quint64(std::max<qint64>(maxHeld, 0)));
    } catch (const std::system_error &) {
        // No thread to be had: the reading inflates every file itself.
    }
}

FileBytes CommitDataFiles::Read(const QString &relative, qint64 maxBytes)
{
    Impl &d = *impl_;
    FileBytes read;
    if (!d.Damage.isEmpty()) {
        read.Problem = ReadProblem::Unreadable;
        read.Cause = QStringLiteral("not read after a damaged object");
        return read;
    }
    auto take = [&](ObjectOutcome outcome) {
        if (!outcome.Damage.isEmpty()) {
            d.Damaged(relative, outcome.Damage);
            read.Problem = ReadProblem::Unreadable;
            read.Cause = QStringLiteral("damaged (%1)").arg(outcome.Damage);
            return;
        }
        read.Size = qint64(outcome.Read.Size);
        if (!outcome.Read.Bytes)
            read.Problem = ReadProblem::TooLarge;
        else
            read.Bytes = std::move(*outcome.Read.Bytes);
    };
    if (d.Ahead) {
        if (auto outcome = d.Ahead->Take(relative, Cap(maxBytes), d.Reader)) {
            take(std::move(*outcome));
            return read;
        }
    }
    const auto parts = d.FromRoot(relative);
    try {
        const auto found = parts ? d.Tree->Resolve(*parts, EntryWanted::File) : std::nullopt;
        if (!found || !found->Id) {
            read.Problem = ReadProblem::Missing;
            return read;
        }
        if (found->Mode == GIT_FILEMODE_LINK) {
            read.Problem = ReadProblem::NotRegular;
            return read;
        }
        take(InflateObject(d.Reader, *found->Id, Cap(maxBytes)));
    } catch (const QuillmarkError &e) {
        take({{}, e.Message()});
    }
    return read;
}

std::optional<QByteArray> CommitDataFiles::ReadFirstLine(const QString &relative, qint64 maxBytes)
{
    // A file's object is inflated whole whatever part of it is wanted.
    const FileBytes read = Read(relative, qint64(MaxFileSize));
    if (!read.Read())
        return std::nullopt;
    return FirstLineOf(read.Bytes, maxBytes);
}

QString CommitDataFiles::ParentName(const QString &relative)
{
    return QFileInfo(QDir::cleanPath(Join(impl_->Folder, relative))).dir().dirName();
}

struct GitRepository::Impl
{
    // First in, last out: the handles below go before libgit2 stops. Only a
    // folder that may lie in a repository starts it.
    std::optional<GitLibrarySession> Library;
    RepositoryHandle Repository;
    OdbHandle Odb;
    RepositoryStatus Status = RepositoryStatus::NoRepository;
    QString Problem;
    QString Folder; // as given
    QString CanonicalFolder;
    QString Root;
    QString Tracked;
    bool Bare = false;
    std::optional<git_oid> Head;
    std::optional<ObjectFolders> Objects;

    ObjectReader Reader() const { return {Repository.get(), Odb.get(), &*Objects}; }

    std::unique_ptr<CommitDataFiles> FilesAt(const std::optional<git_oid> &commit, const QString &named) const
    {
        auto files = std::make_unique<CommitDataFiles::Impl>();
        files->Tracked = Tracked;
        files->Folder = CanonicalFolder;
        if (!Objects || !commit) {
            files->Damage = QStringLiteral("%1 is no commit of this repository").arg(named);
        } else {
            files->Reader = Reader();
            try {
                files->Tree.emplace(files->Reader, *commit);
            } catch (const QuillmarkError &e) {
                files->Damage = QStringLiteral("commit %1: damaged (%2)").arg(named.left(12), e.Message());
            }
        }
        return std::unique_ptr<CommitDataFiles>(new CommitDataFiles(std::move(files)));
    }

    // The build label of a commit's files; nothing without TriggerLibs.
    // Raises when a damaged object is met.
    static std::optional<QString> LabelOf(CommitDataFiles &files)
    {
        const auto triggerLibs = FindTriggerLibs(files);
        const QString label = triggerLibs ? BuildLabelOf(files, *triggerLibs) : QString();
        if (!files.Damage().isEmpty())
            throw QuillmarkError(files.Damage());
        return triggerLibs ? std::optional<QString>(label) : std::nullopt;
    }
};

GitRepository::GitRepository(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GitRepository::GitRepository(GitRepository &&) noexcept = default;
GitRepository &GitRepository::operator=(GitRepository &&) noexcept = default;
GitRepository::~GitRepository() = default;

GitRepository GitRepository::Open(const QString &folder)
{
    auto impl = std::make_unique<Impl>();
    Impl &d = *impl;
    d.Folder = folder;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return GitRepository(std::move(impl));
    d.CanonicalFolder = canonical;
    auto cannotOpen = [&d](const QString &cause) {
        d.Status = RepositoryStatus::CannotOpen;
        d.Problem = QStringLiteral("Cannot read the git history of \"%1\": %2").arg(QDir::toNativeSeparators(d.Folder), cause);
    };
    if (!MayLieInRepository(canonical))
        return GitRepository(std::move(impl));
    d.Library.emplace();
    if (!d.Library->Started()) {
        cannotOpen(d.Library->Problem());
        return GitRepository(std::move(impl));
    }

    git_repository *raw = nullptr;
    const int opened = Git().repository_open_ext(&raw, ToGitPath(canonical).constData(), 0, nullptr);
    if (opened == GIT_ENOTFOUND)
        return GitRepository(std::move(impl));
    if (opened < 0) {
        cannotOpen(LastGitMessage());
        return GitRepository(std::move(impl));
    }
    d.Repository.reset(raw);
    d.Bare = Git().repository_is_bare(raw) == 1;
    const char *root = d.Bare ? Git().repository_path(raw) : Git().repository_workdir(raw);
    d.Root = QFileInfo(FromGitPath(root ? root : "")).canonicalFilePath();
    const QString displayRoot = QDir::toNativeSeparators(d.Root);

    QString tracked = QDir(d.Root).relativeFilePath(canonical);
    if (tracked == u".")
        tracked.clear();
    d.Tracked = tracked;

    try {
        git_odb *odb = nullptr;
        Check(Git().repository_odb(&odb, raw));
        d.Odb.reset(odb);
        const char *common = Git().repository_commondir(raw);
        d.Objects.emplace(QDir::cleanPath(FromGitPath(common ? common : "") + QStringLiteral("/objects")));
        d.Objects->CheckPackIndexes();
        const int shallow = Git().repository_is_shallow(raw);
        Check(shallow);
        if (shallow == 1) {
            d.Status = RepositoryStatus::Shallow;
            d.Problem = QStringLiteral("\"%1\" is a shallow clone and holds no history; clone it without --depth "
                                       "to choose earlier builds")
                            .arg(displayRoot);
            return GitRepository(std::move(impl));
        }
        git_oid head;
        const int found = Git().reference_name_to_id(&head, raw, "HEAD");
        if (found == GIT_ENOTFOUND || found == GIT_EUNBORNBRANCH) {
            d.Status = RepositoryStatus::FilesMissing;
            d.Problem = QStringLiteral("The git repository \"%1\" has no commit yet").arg(displayRoot);
            return GitRepository(std::move(impl));
        }
        Check(found);
        d.Head = head;
        const auto files = d.FilesAt(head, OidText(head));
        const bool tracked = !d.Tracked.startsWith(QStringLiteral("../")) && d.Tracked != u".."
                             && files->Find(QString(), EntryWanted::Folder);
        const auto triggerLibs = tracked ? FindTriggerLibs(*files) : std::nullopt;
        if (!files->Damage().isEmpty())
            throw QuillmarkError(files->Damage());
        if (!tracked) {
            d.Status = RepositoryStatus::NotTracked;
            d.Problem = QStringLiteral("\"%1\" is not tracked in HEAD of the git repository \"%2\"")
                            .arg(QDir::toNativeSeparators(folder), displayRoot);
            return GitRepository(std::move(impl));
        }
        if (!triggerLibs) {
            d.Status = RepositoryStatus::FilesMissing;
            d.Problem = QStringLiteral("HEAD of the git repository \"%1\" holds no TriggerLibs folder with "
                                       "natives.galaxy or NativeLib.galaxy in \"%2\"")
                            .arg(displayRoot, QDir::toNativeSeparators(folder));
            return GitRepository(std::move(impl));
        }
    } catch (const QuillmarkError &e) {
        cannotOpen(e.Message());
        return GitRepository(std::move(impl));
    }
    d.Status = RepositoryStatus::Usable;
    return GitRepository(std::move(impl));
}

RepositoryStatus GitRepository::Status() const { return impl_->Status; }
QString GitRepository::Problem() const { return impl_->Problem; }
bool GitRepository::IsBare() const { return impl_->Bare; }
QString GitRepository::TrackedPath() const { return impl_->Tracked; }
QString GitRepository::HeadCommit() const { return impl_->Head ? OidText(*impl_->Head) : QString(); }

RepositoryVersions GitRepository::Versions() const
{
    RepositoryVersions result;
    const Impl &d = *impl_;
    if (d.Status != RepositoryStatus::Usable)
        return result;

    // Walked from HEAD back along first parents, then read forwards.
    struct Step
    {
        QString Commit;
        QString Date;
        std::optional<QString> Label;
    };
    std::vector<Step> steps;
    git_oid id = *d.Head;
    for (;;) {
        try {
            const CommitHandle commit = d.Reader().Commit(id);
            const git_commit *raw = commit.get();
            const auto files = d.FilesAt(id, OidText(id));
            steps.push_back({OidText(id), AuthorDate(raw), Impl::LabelOf(*files)});
            if (Git().commit_parentcount(raw) == 0)
                break;
            const git_oid *parent = Git().commit_parent_id(raw, 0);
            if (!parent)
                throw QuillmarkError(LastGitMessage());
            id = *parent;
        } catch (const QuillmarkError &e) {
            result.Failure = QStringLiteral("The history of \"%1\" ends at commit %2, which cannot be read: %3")
                                 .arg(QDir::toNativeSeparators(d.Root), OidText(id).left(12), e.Message());
            break;
        }
    }

    std::optional<QString> previous;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->Label && step->Label != previous)
            result.Versions.push_back({*step->Label, step->Date, step->Commit});
        previous = step->Label;
    }
    return result;
}

std::unique_ptr<CommitDataFiles> GitRepository::FilesAt(const QString &commit) const
{
    return impl_->FilesAt(ParseCommitId(commit), commit);
}

std::optional<QString> GitRepository::BuildLabelAt(const QString &commit) const
{
    try {
        return Impl::LabelOf(*FilesAt(commit));
    } catch (const QuillmarkError &) {
        return std::nullopt;
    }
}

RepositoryGroup GitRepository::ReadGroupFiles(const QString &commit, int n) const
{
    const auto files = FilesAt(commit);
    RepositoryGroup group;
    const QString triggerLibs = FindTriggerLibs(*files).value_or(QString());
    group.Names = DataFolderGroupFiles(*files, triggerLibs, n);
    for (const QString &name : group.Names) {
        const QString relative = Join(triggerLibs, name);
        const auto found = files->Find(relative, EntryWanted::File);
        group.Files << (found ? files->Read(*found, MaxDataFileBytes) : FileBytes{{}, ReadProblem::Missing, 0, {}});
    }
    group.Failure = files->Damage();
    return group;
}

std::optional<std::size_t> FindVersion(const std::vector<RepositoryVersion> &versions, const QString &labelOrCommit)
{
    for (std::size_t i = versions.size(); i-- > 0;) {
        if (versions[i].Label == labelOrCommit)
            return i;
    }
    static constexpr qsizetype ShortestPrefix = 4;
    if (labelOrCommit.size() < ShortestPrefix)
        return std::nullopt;
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (versions[i].Commit.startsWith(labelOrCommit, Qt::CaseInsensitive)) {
            if (match && versions[*match].Commit != versions[i].Commit)
                return std::nullopt;
            match = i;
        }
    }
    return match;
}
