/*
 * Reads and writes files while refusing anything but regular files. On Unix, paths are opened with
 * system calls so that O_NONBLOCK and O_NOFOLLOW apply and fstat checks what was really opened
 * before the descriptor goes to QFile; elsewhere, QFileInfo checks come first. Reading goes
 * through OpenRegularFileForReading and then ReadRegularFile or ReadFirstLine. Writing goes
 * through ClearWayForNewFile and then CreateFileAnew or SaveFileReplacing, with EntryAt telling
 * what stands at a path without following links. Failures come back as a FileBytes problem or an
 * empty optional, or are thrown as the file-creation error.
 */
#include "base/safefile.h"

#include "base/errors.h"
#include "base/hugepages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// The path as the system takes it; empty when it cannot name a file (a NUL
// would cut it short).
QByteArray NativePath(const QString &path)
{
    // An empty result doubles as the refusal, for an empty path and for one holding NUL alike.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return {};
    return QFile::encodeName(path);
}

// Blocking reads and writes again on a descriptor opened without blocking.
void MakeBlocking(int fd)
{
    // If F_GETFL fails, the flags are left as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
#endif

} // namespace

bool OpenRegularFileForReading(QFile &file, const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = NativePath(path);
    if (native.isEmpty())
        return false;
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status;
    // fstat looks at the descriptor actually opened, not at the path again; open follows links, so
    // a link to a regular file passes.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // Blocking again, so QFile reads wait for data as usual.
    MakeBlocking(fd);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    // isFile() follows links, so here too a link to a regular file passes.
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

QString FileBytes::Why() const
{
    switch (Problem) {
    case ReadProblem::None:
        break;
    case ReadProblem::Missing:
        return QStringLiteral("no such file");
    case ReadProblem::NotRegular:
        return QStringLiteral("not a regular file");
    // For example, a refused size of 70000000 gives "too large (70000000 bytes)".
    case ReadProblem::TooLarge:
        return QStringLiteral("too large (%1 bytes)").arg(Size);
    case ReadProblem::Unreadable:
        return QStringLiteral("unreadable (%1)").arg(Cause);
    }
    return {};
}

namespace {

// Why a path that OpenRegularFileForReading refused was refused.
ReadProblem RefusedBecause(const QString &path)
{
    // EntryAt does not follow links, so a link comes back as Other and is looked at again below
    // through QFileInfo, which does follow them.
    switch (EntryAt(path)) {
    case EntryKind::Missing:
        return ReadProblem::Missing;
    case EntryKind::RegularFile:
        return ReadProblem::Unreadable;
    case EntryKind::Folder:
    case EntryKind::Other:
        break;
    }
    // A link to a regular file that could not be opened is unreadable.
    const QFileInfo info(path);
    // A link whose target is gone counts as a missing file.
    if (info.isSymLink() && !info.exists())
        return ReadProblem::Missing;
    return info.isFile() ? ReadProblem::Unreadable : ReadProblem::NotRegular;
}

} // namespace

FileBytes ReadRegularFile(const QString &path, qint64 maxBytes)
{
    FileBytes result;
    QFile file;
    if (!OpenRegularFileForReading(file, path)) {
        result.Problem = RefusedBecause(path);
        if (result.Problem == ReadProblem::Unreadable) {
            // Only for the system's words: the path holds a regular file,
            // whose open cannot block.
            QFile probe(path);
            // If the probe opens the file, the first refusal has no system error to report, so the
            // change between the two opens is named instead.
            result.Cause = probe.open(QIODevice::ReadOnly) ? QStringLiteral("it changed while it was opened")
                                                           : probe.errorString();
        }
        return result;
    }
    // Drops any bytes already read and returns the result with the size that crossed the limit.
    auto refuse = [&result](qint64 size) {
        result.Bytes.clear();
        result.Problem = ReadProblem::TooLarge;
        result.Size = size;
        return result;
    };
    const qint64 size = file.size();
    if (size > maxBytes)
        return refuse(size);
    // The buffer of the file's size, advised for huge pages before anything
    // is written to it (the resize's terminating zero included); a file that
    // grows meanwhile is read on in small pieces.
    result.Bytes.reserve(qsizetype(HugePageRoom(size_t(size))));
    PrepareHugePages(result.Bytes.data(), size_t(result.Bytes.capacity()));
    result.Bytes.resize(qsizetype(size));
    // A file reporting size 0 skips this read; any bytes it has come from the loop below.
    qint64 got = size > 0 ? file.read(result.Bytes.data(), size) : 0;
    // After a short read, from a file that shrank meanwhile, the tail the resize added but the
    // read did not fill is dropped.
    if (got >= 0 && got < size)
        result.Bytes.truncate(qsizetype(got));
    while (got >= 0 && !file.atEnd()) {
        // Asks for no more than maxBytes + 1 bytes in total, so a file growing past the limit is
        // caught one byte over; with maxBytes 100 and 90 bytes read, it asks for 11.
        const QByteArray more = file.read(qMin<qint64>(64 * 1024, maxBytes + 1 - result.Bytes.size()));
        // An empty read means the end or an error; the error is checked after the loop.
        if (more.isEmpty())
            break;
        result.Bytes += more;
        if (result.Bytes.size() > maxBytes)
            return refuse(result.Bytes.size());
    }
    if (got < 0 || file.error() != QFileDevice::NoError) {
        result.Bytes.clear();
        result.Problem = ReadProblem::Unreadable;
        result.Cause = file.errorString();
        return result;
    }
    // Size is what was actually read, which may differ from what file.size() reported.
    result.Size = result.Bytes.size();
    return result;
}

std::optional<QByteArray> ReadFirstLine(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (!OpenRegularFileForReading(file, path))
        return std::nullopt;
    // At most maxBytes are read, so a long file without a line break costs no more than that.
    const QByteArray start = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return FirstLineOf(start, maxBytes);
}

QByteArray FirstLineOf(QByteArrayView bytes, qint64 maxBytes)
{
    // Cut to maxBytes first, so a longer line comes back cut at maxBytes. For example, "ab\r\ncd"
    // gives "ab".
    QByteArrayView line = bytes.first(qMin(bytes.size(), qsizetype(maxBytes)));
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    // A CR right at the cut end is dropped as well, so "ab\r" cut there also gives "ab".
    if (line.endsWith('\r'))
        line.chop(1);
    return line.toByteArray();
}

EntryKind EntryAt(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = NativePath(path);
    struct stat status;
    // lstat does not follow links, so a link is Other even when it points to a regular file.
    if (native.isEmpty() || ::lstat(native.constData(), &status) != 0)
        return EntryKind::Missing;
    if (S_ISREG(status.st_mode))
        return EntryKind::RegularFile;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
#else
    const QFileInfo info(path);
    // isSymLink() would also take a shell shortcut (.lnk) for a link.
    if (info.isSymbolicLink() || info.isJunction())
        return EntryKind::Other;
    if (!info.exists())
        return EntryKind::Missing;
    if (info.isDir())
        return EntryKind::Folder;
    return info.isFile() ? EntryKind::RegularFile : EntryKind::Other;
#endif
}

bool MarkedWritable(const QString &path)
{
    const QFileInfo info(path);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Both must hold: isWritable() reports what the process may do, and the permission bits what
    // the file is marked.
    return info.isWritable() && (info.permissions() & writeBits);
}

void RequireRealFolder(const QString &folder, const QString &filePath)
{
    switch (EntryAt(folder)) {
    case EntryKind::Folder:
        return;
    case EntryKind::Missing:
        // mkdir creates only the last level, so the parent must exist; checking again afterwards
        // refuses anything other than a folder found there.
        if (!QDir().mkdir(folder) || EntryAt(folder) != EntryKind::Folder)
            throw CannotCreateFile(filePath, QStringLiteral("The folder \"%1\" cannot be created").arg(folder));
        return;
    case EntryKind::RegularFile:
    case EntryKind::Other:
        break;
    }
    // Only chooses the wording of the message; either way nothing is created.
    const bool link = QFileInfo(folder).isSymLink();
    throw CannotCreateFile(filePath, link ? QStringLiteral("\"%1\" is a link, not a folder").arg(folder)
                                          : QStringLiteral("\"%1\" is not a folder").arg(folder));
}

void ClearWayForNewFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = NativePath(path);
    if (native.isEmpty())
        throw CannotCreateFile(path, QStringLiteral("Invalid file name"));
    struct stat status;
    // When lstat fails, the way is taken as clear.
    if (::lstat(native.constData(), &status) != 0)
        return;
    // A regular file stays and is truncated in place, unless it has more than one name: then this
    // name is unlinked, so the new file is separate and the other names keep the old text.
    if (S_ISREG(status.st_mode)) {
        if (!MarkedWritable(path))
            throw CannotCreateFile(path, qt_error_string(EACCES));
        // A second name of the same file would see the new text too.
        if (status.st_nlink > 1 && ::unlink(native.constData()) != 0)
            throw CannotCreateFile(path, qt_error_string(errno));
        return;
    }
    // A folder may hold the user's files: it is never removed.
    if (S_ISDIR(status.st_mode))
        throw CannotCreateFile(path, qt_error_string(EISDIR));
    // unlink() removes a link itself, never what it points to.
    if (::unlink(native.constData()) != 0)
        throw CannotCreateFile(path, qt_error_string(errno));
#else
    switch (EntryAt(path)) {
    case EntryKind::Missing:
        return;
    case EntryKind::RegularFile:
        if (!MarkedWritable(path))
            throw CannotCreateFile(path, QStringLiteral("Access is denied"));
        return;
    case EntryKind::Folder:
        throw CannotCreateFile(path, QStringLiteral("A folder stands at this path"));
    // On this path, links and junctions count as Other, as do any entries that are neither regular
    // files nor folders.
    case EntryKind::Other: {
        QFile entry(path);
        if (!entry.remove())
            throw CannotCreateFile(path, entry.errorString());
        return;
    }
    }
#endif
}

void CreateFileAnew(QFile &file, const QString &path, QIODevice::OpenMode extraMode)
{
    ClearWayForNewFile(path);
#ifdef Q_OS_UNIX
    const QByteArray native = NativePath(path);
    // O_NOFOLLOW and the check below catch an entry planted since the way was
    // cleared; O_NONBLOCK keeps a FIFO from holding the open.
    const int fd = ::open(native.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        throw CannotCreateFile(path, qt_error_string(errno));
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw CannotCreateFile(path, QStringLiteral("Not a regular file"));
    }
    // The descriptor only reaches QFile after fstat has confirmed a regular file.
    MakeBlocking(fd);
    file.setFileName(path);
    // extraMode adds to write-only; O_TRUNC has already emptied the file.
    if (!file.open(fd, QIODevice::WriteOnly | extraMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw CannotCreateFile(path, file.errorString());
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | extraMode))
        throw CannotCreateFile(path, file.errorString());
#endif
}

QString WriteAndCommit(QSaveFile &save, const QByteArray &bytes)
{
    if (save.write(bytes) != bytes.size() || !save.flush() || save.error() != QFileDevice::NoError) {
        QString cause = save.errorString();
        save.cancelWriting();
        // Callers read an empty string as success, so a failure without the system's words still
        // returns a text.
        return cause.isEmpty() ? QStringLiteral("Write error") : cause;
    }
    // Only reached after the bytes were written and flushed without error.
    if (!save.commit()) {
        const QString cause = save.errorString();
        return cause.isEmpty() ? QStringLiteral("Write error") : cause;
    }
    return {};
}

void SaveFileReplacing(const QString &path, const QByteArray &bytes)
{
    ClearWayForNewFile(path);
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly))
        throw CannotCreateFile(path, save.errorString());
    // QSaveFile renames onto a link's target: a link planted since the way
    // was cleared must stop the write.
    const EntryKind now = EntryAt(path);
    // Missing is allowed because the file may be new; a regular file is what gets replaced.
    if (now != EntryKind::Missing && now != EntryKind::RegularFile) {
        save.cancelWriting();
        throw CannotCreateFile(path, QStringLiteral("The file was replaced while it was being written"));
    }
    const QString cause = WriteAndCommit(save, bytes);
    if (!cause.isEmpty())
        throw CannotCreateFile(path, cause);
}
