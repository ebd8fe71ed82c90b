#include "sources/archivereading.h"

#include "sources/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <StormLib.h>

#ifdef Q_OS_WIN
#include <string>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr DWORD PieceSize = 4096;

// StormLib 9.22 looks for the archive's header at every multiple of 512 bytes
// within the first 128 MB, takes the first one it finds (directly, or where
// a user-data block points) and trusts what it says. A sector size shift that
// makes the sector size 0 crashes it with a division by zero; a large shift
// or table count makes it allocate and decrypt gigabytes, which takes minutes.
// Every header it could take is checked here first.
constexpr qint64 kHeaderStep = 0x200;
constexpr qint64 kHeaderSearchEnd = 0x08000000;
constexpr quint32 kHeaderId = 0x1A51504D;   // "MPQ\x1A"
constexpr quint32 kUserDataId = 0x1B51504D; // "MPQ\x1B"
constexpr quint32 kMpkId = 0x1A4B504D;      // "MPK\x1A", another format StormLib accepts
constexpr quint32 kMinHeaderSize = 32;
constexpr quint16 kMaxSectorShift = 16;     // sectors of 32 MB at most; the game's are 4 KB
constexpr quint32 kTableIndexMask = 0x0FFFFFFF;  // StormLib keeps only these bits of a count
constexpr quint32 kMaxTableEntries = 1u << 22;   // 64 MB of table, far above any game archive
constexpr qint64 kTableEntrySize = 16;
constexpr quint32 kPackedTablesHeaderSize = 208; // from this header on, tables may be compressed

quint32 Word32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

enum class Candidate { None, Sound, Unsafe };

// What a header at this position would mean to StormLib, in a file of that size.
Candidate HeaderAt(const char *header, qint64 fileSize)
{
    if (Word32(header) == kMpkId)
        return Candidate::Unsafe;
    const quint32 headerSize = Word32(header + 4);
    if (Word32(header) != kHeaderId || headerSize < kMinHeaderSize)
        return Candidate::None;
    const quint16 sectorShift = qFromLittleEndian<quint16>(header + 14);
    if (sectorShift > kMaxSectorShift)
        return Candidate::Unsafe;
    for (const qint64 at : {24, 28}) {
        const quint32 count = Word32(header + at) & kTableIndexMask;
        if (count > kMaxTableEntries)
            return Candidate::Unsafe;
        // Stored as they are, the tables must fit in the file.
        if (headerSize < kPackedTablesHeaderSize && count * kTableEntrySize > fileSize)
            return Candidate::Unsafe;
    }
    return Candidate::Sound;
}

// False when StormLib could take a header of the open file that would bring
// it down; true otherwise, also for files that hold no header at all.
bool HeadersSound(QFile &file)
{
    const qint64 size = file.size();
    const qint64 end = qMin(size, kHeaderSearchEnd);
    for (qint64 offset = 0; offset < end; offset += kHeaderStep) {
        char header[kMinHeaderSize] = {};
        if (!file.seek(offset) || file.read(header, sizeof header) <= 0)
            return true;

        if (Word32(header) == kUserDataId) {
            // Where the user data points, when it is laid out as StormLib
            // accepts it. Not a stopping point: a map of another game has
            // its user data ignored and the search goes on.
            const quint32 userDataSize = Word32(header + 4);
            const quint32 headerOffset = Word32(header + 8);
            const quint32 userDataHeader = Word32(header + 12);
            const qint64 target = offset + qint64(headerOffset);
            if (userDataHeader <= userDataSize && userDataSize <= headerOffset
                && target + kMinHeaderSize < size) {
                char pointed[kMinHeaderSize] = {};
                if (file.seek(target) && file.read(pointed, sizeof pointed) == sizeof pointed
                    && HeaderAt(pointed, size) == Candidate::Unsafe)
                    return false;
            }
            continue;
        }
        switch (HeaderAt(header, size)) {
        case Candidate::None:
            break;
        case Candidate::Sound:
            return true; // the search stops at the first header
        case Candidate::Unsafe:
            return false;
        }
    }
    return true;
}

// The archive's path as StormLib takes it: wide text when Windows builds it
// with UNICODE (TCHAR is then wchar_t), the file system's encoding elsewhere.
#if defined(Q_OS_WIN) && defined(UNICODE)
using NativePath = std::wstring;
NativePath ToNativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
const TCHAR *PathText(const NativePath &path)
{
    return path.c_str();
}
#else
using NativePath = QByteArray;
NativePath ToNativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toLocal8Bit();
#else
    return QFile::encodeName(path);
#endif
}
const TCHAR *PathText(const NativePath &path)
{
    return path.constData();
}
#endif

// One file of an open archive, or nullopt when it is not there. Reads go by
// the delivered count alone: a call that reports a failure but delivered
// bytes has them kept, and one that delivers none ends the file.
std::optional<QByteArray> ReadEntry(HANDLE archive, const QByteArray &innerName)
{
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(archive, innerName.constData(), SFILE_OPEN_FROM_MPQ, &file))
        return std::nullopt;
    QByteArray bytes;
    char piece[PieceSize];
    for (;;) {
        DWORD delivered = 0;
        SFileReadFile(file, piece, PieceSize, &delivered, nullptr);
        if (delivered == 0)
            break;
        // Never trust the count beyond what the buffer holds, and stop at the
        // cap: the tables of a hostile archive can claim gigabytes.
        const qsizetype size = qMin<qsizetype>(delivered, PieceSize);
        const qsizetype room = MaxArchiveFileBytes - bytes.size();
        bytes.append(piece, qMin(size, room));
        if (size >= room)
            break;
    }
    SFileCloseFile(file);
    return bytes;
}

} // namespace

bool ArchiveWorthOpening(const QString &archivePath)
{
    // Only a regular file (possibly behind a link) is an archive; opening a
    // FIFO or a device could block for good.
    if (!QFileInfo(archivePath).isFile())
        return false;
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without blocking and checked again by its handle, in case the
    // path changed since.
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
#else
    file.setFileName(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
#endif
    return HeadersSound(file);
}

bool ReadArchiveEntries(const QString &archivePath, const QStringList &innerNames, const ArchiveReadSink &sink)
{
    if (!ArchiveWorthOpening(archivePath))
        return false;
    const NativePath path = ToNativePath(archivePath);
    HANDLE archive = nullptr;
    if (!SFileOpenArchive(PathText(path), 0, MPQ_OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_NO_ATTRIBUTES,
                          &archive))
        return false;
    sink.ArchiveOpened();
    for (qsizetype i = 0; i < innerNames.size(); ++i)
        sink.File(i, ReadEntry(archive, EncodeAnsi(innerNames[i])));
    SFileCloseArchive(archive);
    return true;
}
