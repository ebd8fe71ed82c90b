#include "sources/archive.h"

#include "sources/textlines.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <StormLib.h>

namespace {

constexpr DWORD kPieceSize = 4096;

// StormLib delivers as many bytes as the archive's tables claim the file has,
// up to 4 GB, and a damaged or hostile archive can claim that much from a few
// bytes of compressed data. The real declaration files are well under 1 MB,
// so stop collecting far above that instead of exhausting memory.
constexpr qsizetype kMaxCollected = qsizetype(64) * 1024 * 1024;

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

// False when StormLib could take a header of this file that would bring it
// down; true otherwise, also for files that hold no header at all.
bool HeadersAreSafe(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // StormLib will fail to open it as well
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

} // namespace

bool ReadArchiveFile(QStringList &Target, const QString &ArchivePath, const QString &InnerName)
{
    bool result = false;
    HANDLE archive = nullptr;
    HANDLE file = nullptr;
    QByteArray collected;

    // StormLib takes the path as narrow text here, in the file system's encoding.
    const QByteArray archivePath = QFile::encodeName(ArchivePath);
    if (HeadersAreSafe(ArchivePath) && SFileOpenArchive(archivePath.constData(), 0, MPQ_OPEN_READ_ONLY, &archive)) {
        const QByteArray innerName = EncodeAnsi(InnerName);
        if (SFileOpenFileEx(archive, innerName.constData(), SFILE_OPEN_FROM_MPQ, &file)) {
            result = true;
            char piece[kPieceSize];
            for (;;) {
                DWORD delivered = 0;
                // Whether the call reports success does not matter: the bytes
                // it delivered count, and a call that delivers none ends the file.
                SFileReadFile(file, piece, kPieceSize, &delivered, nullptr);
                if (delivered == 0)
                    break;
                // Never trust the count beyond what the buffer can hold.
                const qsizetype take = qMin<qsizetype>(delivered, kPieceSize);
                if (collected.size() + take >= kMaxCollected) {
                    collected.append(piece, kMaxCollected - collected.size());
                    break;
                }
                collected.append(piece, take);
            }
            // Decoded once, after the last piece, so a line that spans two
            // pieces stays whole.
            SetListText(Target, DecodeAnsi(collected));
        }
    }

    if (file)
        SFileCloseFile(file);
    if (archive)
        SFileCloseArchive(archive);
    collected = QByteArray();

    Target.insert(0, MarkerLine(InnerName));
    return result;
}
