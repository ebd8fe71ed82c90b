#include "mpqwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <StormLib.h>

#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Room in the hash table for the archive's own (listfile) and (attributes)
// entries on top of the caller's files.
constexpr DWORD kSpareEntries = 8;

bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString LastError()
{
    return QStringLiteral("StormLib error %1").arg(GetLastError());
}

// The names the game uses are plain ASCII; anything else could come out
// differently from the way the reader encodes the name it looks for.
bool IsPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool WriteEntry(HANDLE archive, const MpqEntry &entry, QString *error)
{
    const QByteArray name = entry.InnerName.toLatin1();
    if (entry.Bytes.size() > qsizetype(std::numeric_limits<DWORD>::max()))
        return Fail(error, QStringLiteral("%1: too large for an MPQ entry").arg(entry.InnerName));
    const DWORD size = DWORD(entry.Bytes.size());
    const DWORD flags = (entry.Compressed ? MPQ_FILE_COMPRESS : 0) | (entry.SectorChecksums ? MPQ_FILE_SECTOR_CRC : 0);

    HANDLE file = nullptr;
    if (!SFileCreateFile(archive, name.constData(), 0, size, 0, flags, &file))
        return Fail(error, QStringLiteral("%1: cannot add (%2)").arg(entry.InnerName, LastError()));

    // An empty file takes no write at all: StormLib finishes it with size 0.
    bool ok = true;
    if (size > 0) {
        const DWORD method = entry.Method == MpqCompression::Bzip2 ? MPQ_COMPRESSION_BZIP2 : MPQ_COMPRESSION_ZLIB;
        ok = SFileWriteFile(file, entry.Bytes.constData(), size, entry.Compressed ? method : 0);
        if (!ok)
            Fail(error, QStringLiteral("%1: cannot write (%2)").arg(entry.InnerName, LastError()));
    }
    // Finishing also releases the handle, so it runs after a failed write too.
    const bool finished = SFileFinishFile(file);
    if (ok && !finished)
        return Fail(error, QStringLiteral("%1: cannot finish (%2)").arg(entry.InnerName, LastError()));
    return ok;
}

#ifdef Q_OS_UNIX
// StormLib 9.22's SFileCreateArchive closes descriptor 0 when its look for an
// existing archive fails, and the archive then takes that descriptor. The
// process's standard input, which the archive reader's request goes through
// in the processes it starts, is put back once the archive is closed.
class StandardInputKept
{
public:
    StandardInputKept() : saved_(::fcntl(0, F_DUPFD_CLOEXEC, 3)) {}
    StandardInputKept(const StandardInputKept &) = delete;
    StandardInputKept &operator=(const StandardInputKept &) = delete;
    ~StandardInputKept()
    {
        if (saved_ < 0)
            return;
        ::dup2(saved_, 0);
        ::close(saved_);
    }

private:
    int saved_;
};
#else
struct StandardInputKept
{
};
#endif

} // namespace

bool WriteMpqArchive(const QString &path, const QVector<MpqEntry> &entries, QString *error)
{
    return WriteMpqArchive(path, entries, MpqArchiveOptions(), error);
}

bool WriteMpqArchive(const QString &path, const QVector<MpqEntry> &entries, const MpqArchiveOptions &options,
                     QString *error)
{
    QSet<QString> seen;
    for (const MpqEntry &entry : entries) {
        if (!IsPlainName(entry.InnerName))
            return Fail(error, QStringLiteral("\"%1\": inner names must be printable ASCII").arg(entry.InnerName));
        // MPQ names are looked up without regard to case.
        const QString key = entry.InnerName.toUpper();
        if (seen.contains(key))
            return Fail(error, QStringLiteral("\"%1\": named twice").arg(entry.InnerName));
        seen.insert(key);
    }
    if (entries.size() > qsizetype(HASH_TABLE_SIZE_MAX - kSpareEntries))
        return Fail(error, QStringLiteral("too many entries: %1").arg(entries.size()));

    // StormLib refuses to create over an existing archive; replace it instead.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return Fail(error, QStringLiteral("cannot replace %1").arg(path));

    // As SFileCreateArchive makes a format 1 archive, but with the sums asked for.
    const DWORD attributes = (options.Crc32 ? MPQ_ATTRIBUTE_CRC32 : 0) | (options.Md5 ? MPQ_ATTRIBUTE_MD5 : 0);
    SFILE_CREATE_MPQ create = {};
    create.cbSize = sizeof create;
    create.dwMpqVersion = MPQ_FORMAT_VERSION_1;
    create.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
    create.dwFileFlags1 = MPQ_FILE_DEFAULT_INTERNAL;
    create.dwFileFlags2 = attributes ? MPQ_FILE_DEFAULT_INTERNAL : 0;
    create.dwAttrFlags = attributes ? attributes | MPQ_ATTRIBUTE_FILETIME : 0;
    create.dwSectorSize = 0x1000;
    create.dwMaxFileCount = DWORD(entries.size()) + kSpareEntries;

    const StandardInputKept standardInput;
    HANDLE archive = nullptr;
    if (!SFileCreateArchive2(QFile::encodeName(path).constData(), &create, &archive))
        return Fail(error, QStringLiteral("cannot create %1 (%2)").arg(path, LastError()));

    bool ok = true;
    for (const MpqEntry &entry : entries) {
        if (!WriteEntry(archive, entry, error)) {
            ok = false;
            break;
        }
    }
    // Closing writes the tables; without it the archive is not readable.
    if (!SFileCloseArchive(archive) && ok)
        ok = Fail(error, QStringLiteral("cannot close %1 (%2)").arg(path, LastError()));
    if (!ok)
        QFile::remove(path);
    return ok;
}
