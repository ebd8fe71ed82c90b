#include "reader/archivereading.h"

#include "reader/readerstream.h"

#include <StormLib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <cwchar>
#else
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
constexpr std::int64_t kHeaderStep = 0x200;
constexpr std::int64_t kHeaderSearchEnd = 0x08000000;
constexpr std::uint32_t kHeaderId = 0x1A51504D;   // "MPQ\x1A"
constexpr std::uint32_t kUserDataId = 0x1B51504D; // "MPQ\x1B"
constexpr std::uint32_t kMpkId = 0x1A4B504D;      // "MPK\x1A", another format StormLib accepts
constexpr std::uint32_t kMinHeaderSize = 32;
constexpr std::uint32_t kHeaderSizeV2 = 44;           // from here on a header places the hi-block table
constexpr std::uint16_t kMaxSectorShift = 16;         // sectors of 32 MB at most; the game's are 4 KB
constexpr std::uint32_t kTableIndexMask = 0x0FFFFFFF; // StormLib keeps only these bits of a count
constexpr std::uint32_t kMaxTableEntries = 1u << 22;  // 64 MB of table, far above any game archive
constexpr std::int64_t kTableEntrySize = 16;
constexpr std::uint32_t kPackedTablesHeaderSize = 208; // from this header on, tables may be compressed

std::uint32_t Word32(const unsigned char *at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16
        | std::uint32_t(at[3]) << 24;
}

std::uint16_t Word16(const unsigned char *at)
{
    return std::uint16_t(at[0] | at[1] << 8);
}

std::uint64_t Word64(const unsigned char *at)
{
    return std::uint64_t(Word32(at)) | std::uint64_t(Word32(at + 4)) << 32;
}

enum class Candidate { None, Sound, Unsafe };

// What a header at this position (its first kHeaderSizeV2 bytes, zeros past
// the file's end) would mean to StormLib, in a file of that size.
Candidate HeaderAt(const unsigned char *header, std::int64_t fileSize)
{
    if (Word32(header) == kMpkId)
        return Candidate::Unsafe;
    const std::uint32_t headerSize = Word32(header + 4);
    if (Word32(header) != kHeaderId || headerSize < kMinHeaderSize)
        return Candidate::None;
    if (Word16(header + 14) > kMaxSectorShift)
        return Candidate::Unsafe;
    for (const int at : {24, 28}) {
        const std::uint32_t count = Word32(header + at) & kTableIndexMask;
        if (count > kMaxTableEntries)
            return Candidate::Unsafe;
        // Stored as they are, the tables must fit in the file.
        if (headerSize < kPackedTablesHeaderSize && std::int64_t(count) * kTableEntrySize > fileSize)
            return Candidate::Unsafe;
    }
    // From format 2 on, StormLib takes the distance from the block table to
    // the hi-block table as the block table's packed size, and reads that
    // many bytes into a buffer of the table's size: a distance that wraps
    // around or passes the table overruns the buffer.
    if (Word16(header + 12) >= 1 && headerSize >= kHeaderSizeV2) {
        const std::uint64_t hiBlock = Word64(header + 32);
        const std::uint64_t block = std::uint64_t(Word16(header + 42)) << 32 | Word32(header + 20);
        const std::uint64_t blockBytes = std::uint64_t(Word32(header + 28) & kTableIndexMask) * kTableEntrySize;
        if (hiBlock != 0 && (hiBlock < block || hiBlock - block > blockBytes))
            return Candidate::Unsafe;
    }
    return Candidate::Sound;
}

// An open file read at offsets; closed with the object.
class PositionedFile
{
public:
    explicit PositionedFile(std::FILE *file) : file_(file) {}
    PositionedFile(const PositionedFile &) = delete;
    PositionedFile &operator=(const PositionedFile &) = delete;
    ~PositionedFile()
    {
        if (file_)
            std::fclose(file_);
    }

    explicit operator bool() const { return file_ != nullptr; }

    std::int64_t Size()
    {
        if (!Seek(0, SEEK_END))
            return -1;
#ifdef _WIN32
        return _ftelli64(file_);
#else
        return ftello(file_);
#endif
    }

    // Whether `size` bytes could be read at `offset`.
    bool ReadAt(std::int64_t offset, unsigned char *into, std::size_t size)
    {
        return Seek(offset, SEEK_SET) && std::fread(into, 1, size, file_) == size;
    }

private:
    bool Seek(std::int64_t offset, int whence)
    {
#ifdef _WIN32
        return _fseeki64(file_, offset, whence) == 0;
#else
        return fseeko(file_, off_t(offset), whence) == 0;
#endif
    }

    std::FILE *file_;
};

// The path opened for reading only if it is a regular file. On POSIX it is
// opened without blocking and checked again by its handle, so that a FIFO or
// a device, or a path changed in between, is never read.
PositionedFile OpenRegularFile(const std::filesystem::path &path)
{
#ifdef _WIN32
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return PositionedFile(nullptr);
    return PositionedFile(_wfopen(path.c_str(), L"rb"));
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return PositionedFile(nullptr);
    struct stat status = {};
    std::FILE *file = nullptr;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !(file = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return PositionedFile(nullptr);
    }
    return PositionedFile(file);
#endif
}

// False when StormLib could take a header of the open file that would bring
// it down; true otherwise, also for files that hold no header at all.
bool HeadersSound(PositionedFile &file)
{
    const std::int64_t size = file.Size();
    if (size < 0)
        return false;
    const std::int64_t end = std::min(size, kHeaderSearchEnd);
    for (std::int64_t offset = 0; offset < end; offset += kHeaderStep) {
        unsigned char header[kHeaderSizeV2] = {};
        // A header cut off by the end of the file reads as zeros, as before.
        const std::size_t available = std::size_t(std::min<std::int64_t>(kHeaderSizeV2, size - offset));
        if (!file.ReadAt(offset, header, available))
            return true;

        if (Word32(header) == kUserDataId) {
            // Where the user data points, when it is laid out as StormLib
            // accepts it. Not a stopping point: a map of another game has
            // its user data ignored and the search goes on.
            const std::uint32_t userDataSize = Word32(header + 4);
            const std::uint32_t headerOffset = Word32(header + 8);
            const std::uint32_t userDataHeader = Word32(header + 12);
            const std::int64_t target = offset + std::int64_t(headerOffset);
            if (userDataHeader <= userDataSize && userDataSize <= headerOffset && target + kMinHeaderSize < size) {
                unsigned char pointed[kHeaderSizeV2] = {};
                const std::size_t there = std::size_t(std::min<std::int64_t>(kHeaderSizeV2, size - target));
                if (file.ReadAt(target, pointed, there) && HeaderAt(pointed, size) == Candidate::Unsafe)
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

// StormLib's table of one kind, as it holds it (decrypted), or nothing when it
// has none.
template <typename Entry>
std::vector<Entry> TableOf(HANDLE archive, SFileInfoClass kind)
{
    DWORD needed = 0;
    SFileGetFileInfo(archive, kind, nullptr, 0, &needed);
    std::vector<Entry> table(needed / sizeof(Entry));
    if (table.empty() || !SFileGetFileInfo(archive, kind, table.data(), DWORD(table.size() * sizeof(Entry)), &needed))
        return {};
    return table;
}

// The two hashes of the name "(attributes)" that the hash table keeps for it
// (MPQ name hashes A and B, the same in every archive).
constexpr DWORD kAttributesName1 = 0xD38437CB;
constexpr DWORD kAttributesName2 = 0x07DFEAEC;

bool InUse(const TMPQHash &hash)
{
    return hash.dwBlockIndex != HASH_ENTRY_FREE && hash.dwBlockIndex != HASH_ENTRY_DELETED;
}

// Whether the hash and block tables agree with each other. Neither carries a
// checksum, and both are encrypted so that one damaged byte scrambles the
// entries after it: a name can then lead to another file's block, whose sums
// in (attributes) match. In a sound archive every name in the hash table
// leads to a block of its own that holds a file with known flags; scrambled
// entries break that almost always.
bool TablesAgree(const std::vector<TMPQHash> &hashes, const std::vector<TMPQBlock> &blocks)
{
    std::vector<bool> named(blocks.size(), false);
    for (const TMPQHash &hash : hashes) {
        if (!InUse(hash))
            continue;
        if (hash.dwBlockIndex >= blocks.size() || named[hash.dwBlockIndex])
            return false;
        named[hash.dwBlockIndex] = true;
        const DWORD flags = blocks[hash.dwBlockIndex].dwFlags;
        if (!(flags & MPQ_FILE_EXISTS) || (flags & ~DWORD(MPQ_FILE_VALID_FLAGS)))
            return false;
    }
    return true;
}

// What the archive lets the reading check, found once per archive.
struct ArchiveChecksums
{
    bool TablesDisagree = false; // see TablesAgree: nothing is delivered
    // The archive holds an (attributes) that StormLib could not find or load
    // (a damaged hash of its name, a size that does not fit the block table,
    // an unknown version or flag, a short read): the sums it carries cannot
    // be checked, so nothing is delivered.
    bool AttributesUnreadable = false;
    bool Crc32 = false; // (attributes) keeps a CRC32 for every file
    bool Md5 = false;   // and an MD5
};

// Whether the hash table names (attributes), also where StormLib no longer
// finds it: one damaged byte changes one hash of its name, or the top byte of
// both (the encryption carries a change into the next word), while the entry
// still agrees with the block table.
bool AttributesNamed(HANDLE archive, const std::vector<TMPQHash> &hashes)
{
    constexpr DWORD kLow24 = 0x00FFFFFF;
    if (SFileHasFile(archive, ATTRIBUTES_NAME))
        return true;
    return std::any_of(hashes.begin(), hashes.end(), [](const TMPQHash &hash) {
        return InUse(hash)
            && (hash.dwName1 == kAttributesName1 || hash.dwName2 == kAttributesName2
                || (((hash.dwName1 ^ kAttributesName1) & kLow24) == 0 && ((hash.dwName2 ^ kAttributesName2) & kLow24) == 0));
    });
}

ArchiveChecksums ChecksumsOf(HANDLE archive)
{
    ArchiveChecksums checksums;
    const std::vector<TMPQHash> hashes = TableOf<TMPQHash>(archive, SFileMpqHashTable);
    const std::vector<TMPQBlock> blocks = TableOf<TMPQBlock>(archive, SFileMpqBlockTable);
    checksums.TablesDisagree = !TablesAgree(hashes, blocks);
    // StormLib leaves the flags at 0 when it did not load (attributes).
    const DWORD flags = SFileGetAttributes(archive);
    if (flags == 0 || flags == SFILE_INVALID_ATTRIBUTES) {
        checksums.AttributesUnreadable = AttributesNamed(archive, hashes);
        return checksums;
    }
    checksums.Crc32 = (flags & MPQ_ATTRIBUTE_CRC32) != 0;
    checksums.Md5 = (flags & MPQ_ATTRIBUTE_MD5) != 0;
    return checksums;
}

// The check that a file read whole fails, if any: its sector checksums when
// its block says it has them, the CRC32 and MD5 of (attributes) when it
// keeps them. StormLib reads the file again for it: it keeps the sums where
// a caller cannot take them. Where a sum is kept, a file with bytes must
// have it (StormLib keeps none for an empty file): a damaged table can lead
// the name to a block without sums, such as (attributes) itself, or make
// StormLib pass over a sector checksum table it cannot make sense of.
std::optional<ReaderStream::Check> FailedCheck(HANDLE archive, HANDLE file, const std::string &innerName,
                                               std::uint64_t size, const ArchiveChecksums &checksums)
{
    using ReaderStream::Check;
    DWORD flags = 0;
    SFileGetFileInfo(file, SFileInfoFlags, &flags, sizeof flags, nullptr);
    const bool sectors = (flags & MPQ_FILE_SECTOR_CRC) != 0;
    if (!sectors && !checksums.Crc32 && !checksums.Md5)
        return std::nullopt;
    const DWORD result =
        SFileVerifyFile(archive, innerName.c_str(), SFILE_VERIFY_SECTOR_CRC | SFILE_VERIFY_FILE_CRC | SFILE_VERIFY_FILE_MD5);
    if (result & VERIFY_FILE_SECTOR_CRC_ERROR)
        return Check::SectorChecksum;
    if (result & VERIFY_FILE_MD5_ERROR)
        return Check::Md5;
    if (result & VERIFY_FILE_CHECKSUM_ERROR)
        return Check::Crc32;
    if (result & VERIFY_FILE_ERROR_MASK)
        return Check::Unverified;
    if (size > 0
        && ((sectors && !(result & VERIFY_FILE_HAS_SECTOR_CRC)) || (checksums.Md5 && !(result & VERIFY_FILE_HAS_MD5))
            || (checksums.Crc32 && !(result & VERIFY_FILE_HAS_CHECKSUM))))
        return Check::ChecksumMissing;
    return std::nullopt;
}

// One file of an open archive. Reads go by the delivered count alone: a call
// that reports a failure but delivered bytes has them kept, and one that
// delivers none ends the file; a file that then falls short of its size is
// damaged, whatever StormLib said. Sector checksums are checked as the file
// is read (the archive is opened so), and all of its sums once it was read
// whole.
EntryRead ReadEntry(HANDLE archive, const std::string &innerName, const ArchiveChecksums &checksums)
{
    EntryRead entry;
    if (checksums.TablesDisagree) {
        // Whether the name is there at all is the tables' word.
        entry.State = EntryRead::Status::FailedCheck;
        entry.Failed = ReaderStream::Check::TablesDisagree;
        return entry;
    }
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(archive, innerName.c_str(), SFILE_OPEN_FROM_MPQ, &file))
        return entry;
    DWORD high = 0;
    const DWORD low = SFileGetFileSize(file, &high);
    const std::uint64_t size = low == SFILE_INVALID_SIZE ? 0 : (std::uint64_t(high) << 32 | low);
    entry.Size = size;
    const auto failed = [&entry](ReaderStream::Check check) {
        entry.State = EntryRead::Status::FailedCheck;
        entry.Failed = check;
    };
    if (low == SFILE_INVALID_SIZE) {
        entry.State = EntryRead::Status::Damaged;
    } else if (size > std::uint64_t(ReaderStream::MaxFileBytes)) {
        // The tables of a hostile archive can claim gigabytes: not read.
        entry.State = EntryRead::Status::TooLarge;
    } else if (checksums.AttributesUnreadable) {
        failed(ReaderStream::Check::AttributesUnreadable);
    } else {
        std::string bytes;
        bytes.reserve(std::size_t(size));
        char piece[PieceSize];
        bool sectorFailed = false;
        while (bytes.size() < size) {
            DWORD delivered = 0;
            SetLastError(ERROR_SUCCESS);
            SFileReadFile(file, piece, PieceSize, &delivered, nullptr);
            if (delivered == 0) {
                sectorFailed = GetLastError() == ERROR_CHECKSUM_ERROR;
                break;
            }
            // Never trust the count beyond what the buffer holds, nor read
            // past the size the archive gave.
            const std::size_t got = std::min<std::size_t>(delivered, PieceSize);
            bytes.append(piece, std::min<std::size_t>(got, std::size_t(size) - bytes.size()));
        }
        entry.ReadBytes = bytes.size();
        if (sectorFailed) {
            failed(ReaderStream::Check::SectorChecksum);
        } else if (bytes.size() != size) {
            entry.State = EntryRead::Status::Damaged;
        } else if (const auto check = FailedCheck(archive, file, innerName, size, checksums)) {
            failed(*check);
        } else {
            entry.State = EntryRead::Status::Delivered;
            entry.Bytes = std::move(bytes);
        }
    }
    SFileCloseFile(file);
    return entry;
}

void PutNumber(std::string &frame, std::uint64_t value)
{
    for (int i = 0; i < ReaderStream::LengthSize; ++i, value >>= 8)
        frame += char(value & 0xFF);
}

} // namespace

bool ArchiveWorthOpening(const std::filesystem::path &archivePath)
{
    PositionedFile file = OpenRegularFile(archivePath);
    return file && HeadersSound(file);
}

bool ReadArchiveEntries(const std::filesystem::path &archivePath, const std::vector<std::string> &innerNames,
                        const ArchiveReadSink &sink)
{
    if (!ArchiveWorthOpening(archivePath))
        return false;
    // path::c_str() is wide text on Windows, where StormLib takes TCHAR as
    // wchar_t (UNICODE), and the file system's bytes elsewhere. (attributes)
    // is loaded for its sums: StormLib reads it at the size the block table
    // gives, which may be wrong, but touches no more memory than the archive
    // holds, and sums it cannot load keep every file from being delivered.
    HANDLE archive = nullptr;
    if (!SFileOpenArchive(archivePath.c_str(), 0, MPQ_OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_CHECK_SECTOR_CRC,
                          &archive))
        return false;
    sink.ArchiveOpened();
    const ArchiveChecksums checksums = ChecksumsOf(archive);
    for (std::size_t i = 0; i < innerNames.size(); ++i)
        sink.File(i, ReadEntry(archive, innerNames[i], checksums));
    SFileCloseArchive(archive);
    return true;
}

std::string ArchiveStatusFrame(bool opened)
{
    std::string frame(ReaderStream::Magic, ReaderStream::MagicSize);
    frame += char(opened ? 1 : 0);
    return frame;
}

std::string FileFrame(const EntryRead &entry)
{
    using Status = EntryRead::Status;
    std::string frame;
    switch (entry.State) {
    case Status::Missing:
        frame += ReaderStream::FileMissing;
        break;
    case Status::Delivered:
        frame += ReaderStream::FileDelivered;
        PutNumber(frame, entry.Bytes.size());
        frame += entry.Bytes;
        break;
    case Status::Damaged:
        frame += ReaderStream::FileDamaged;
        PutNumber(frame, entry.ReadBytes);
        PutNumber(frame, entry.Size);
        break;
    case Status::FailedCheck:
        frame += ReaderStream::FileFailedCheck;
        frame += char(entry.Failed);
        break;
    case Status::TooLarge:
        frame += ReaderStream::FileTooLarge;
        PutNumber(frame, entry.Size);
        break;
    }
    return frame;
}

std::vector<std::string> SplitRequest(const std::string &request)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = request.find('\0', start)) != std::string::npos; start = end + 1)
        names.emplace_back(request, start, end - start);
    return names;
}

std::string ReadAll(std::FILE *in)
{
    std::string request;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;)
        request.append(piece, got);
    return request;
}

bool WriteReaderStream(const std::filesystem::path &archivePath, const std::vector<std::string> &innerNames,
                       std::FILE *out, const BeforeFrame &beforeFile)
{
    auto write = [out](const std::string &frame) {
        std::fwrite(frame.data(), 1, frame.size(), out);
        // Out at once: a crash on a later file must not take this one along.
        std::fflush(out);
    };
    bool stopped = false;
    std::size_t written = 0;
    const bool opened = ReadArchiveEntries(archivePath, innerNames,
                                           {[&] { write(ArchiveStatusFrame(true)); },
                                            [&](std::size_t, const EntryRead &entry) {
                                                if (stopped)
                                                    return;
                                                if (beforeFile && beforeFile(written, entry)) {
                                                    stopped = true;
                                                    return;
                                                }
                                                write(FileFrame(entry));
                                                ++written;
                                            }});
    if (!opened)
        write(ArchiveStatusFrame(false));
    return std::fflush(out) == 0 && !std::ferror(out);
}
