#include "sources/archive.h"

#include "sources/textlines.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <StormLib.h>

#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// False when the file cannot be read (StormLib could not open it either, and
// a missing archive then costs no reading process) or when StormLib could
// take a header of it that would bring it down; true otherwise, also for
// files that hold no header at all.
bool WorthOpening(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(path).isDir())
        return false;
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

// Receives what StormLib hands out: Opened once both handles are obtained,
// then each piece read. A piece returns false to stop reading.
struct ReadSink
{
    std::function<void()> Opened;
    std::function<bool(const char *bytes, qsizetype size)> Piece;
};

// The five StormLib calls: opens the archive read-only and the file inside
// it, reads the file in pieces through one reused buffer, and closes each
// handle that was obtained, the file's before the archive's.
void ReadWithStormLib(const QByteArray &archivePath, const QByteArray &innerName, const ReadSink &sink)
{
    HANDLE archive = nullptr;
    HANDLE file = nullptr;
    if (SFileOpenArchive(archivePath.constData(), 0, MPQ_OPEN_READ_ONLY, &archive)
        && SFileOpenFileEx(archive, innerName.constData(), SFILE_OPEN_FROM_MPQ, &file)) {
        sink.Opened();
        char piece[kPieceSize];
        for (;;) {
            DWORD delivered = 0;
            // Whether the call reports success does not matter: the bytes it
            // delivered count, and a call that delivers none ends the file.
            SFileReadFile(file, piece, kPieceSize, &delivered, nullptr);
            if (delivered == 0)
                break;
            // Never trust the count beyond what the buffer holds.
            if (!sink.Piece(piece, qMin<qsizetype>(delivered, kPieceSize)))
                break;
        }
    }
    if (file)
        SFileCloseFile(file);
    if (archive)
        SFileCloseArchive(archive);
}

// What a read gave: whether both handles were obtained, and the bytes.
struct Delivered
{
    bool opened = false;
    QByteArray bytes;
};

// Appends a piece, stopping at the cap. False once the cap is reached.
bool Collect(QByteArray &bytes, const char *piece, qsizetype size)
{
    const qsizetype room = kMaxCollected - bytes.size();
    bytes.append(piece, qMin(size, room));
    return size < room;
}

Delivered ReadInProcess(const QByteArray &archivePath, const QByteArray &innerName)
{
    Delivered result;
    ReadWithStormLib(archivePath, innerName,
                     {[&] { result.opened = true; },
                      [&](const char *piece, qsizetype size) { return Collect(result.bytes, piece, size); }});
    return result;
}

#ifdef Q_OS_UNIX

// StormLib 9.22 is not safe on every damaged archive: besides the headers
// checked above, it aborts on failed assertions (Debian builds it with them
// on) and overruns buffers on some broken tables. So the reading happens in
// a child process, which puts the bytes into memory shared with this one: a
// crash there costs only the file being read (the archive reads as unopened,
// or the file as cut short where the child died), and a child that stalls is
// stopped. One child reads all the files of a group in turn, so a group costs
// one process, not one per file.
constexpr int kChildTimeoutMs = 30000;

// What the child reports of one file. Each field grows only after what it
// describes is in place, so a child that dies part-way leaves a consistent
// picture: a file begun and not finished is the one it died in.
struct SharedFile
{
    std::atomic<int> started{0};
    std::atomic<int> opened{0};
    std::atomic<int> finished{0};
    std::atomic<qint64> offset{0};
    std::atomic<qint64> size{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<qint64>::is_always_lock_free);

// The files' reports, then one area of kMaxCollected bytes the files share.
struct SharedArea
{
    void *memory = MAP_FAILED;
    size_t length = 0;
    SharedFile *files = nullptr;
    char *bytes = nullptr;
};

[[noreturn]] void RunChild(const SharedArea &area, const QByteArray &archivePath,
                           const QList<QByteArray> &innerNames, qsizetype first)
{
    // A crash here is expected on broken archives: let it end this process
    // quietly instead of running the parent's crash handlers.
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, SIG_DFL);
    qint64 cursor = 0;
    for (qsizetype i = first; i < innerNames.size(); ++i) {
        SharedFile &report = area.files[i];
        report.offset.store(cursor, std::memory_order_relaxed);
        report.started.store(1, std::memory_order_release);
        bool full = false;
        ReadWithStormLib(archivePath, innerNames[i],
                         {[&] { report.opened.store(1, std::memory_order_release); },
                          [&](const char *piece, qsizetype size) {
                              const qint64 at = cursor + report.size.load(std::memory_order_relaxed);
                              const qint64 take = qMin<qint64>(size, kMaxCollected - at);
                              std::memcpy(area.bytes + at, piece, size_t(take));
                              report.size.store(at + take - cursor, std::memory_order_release);
                              full = at + take >= kMaxCollected;
                              return !full;
                          }});
        if (full && i > first) {
            // The area is full of earlier files: a fresh child reads this
            // one again with the whole area to itself.
            report.started.store(0, std::memory_order_release);
            break;
        }
        cursor += report.size.load(std::memory_order_relaxed);
        report.finished.store(1, std::memory_order_release);
    }
    // Straight out: no exit handlers or destructors of the parent's objects.
    ::_exit(0);
}

// Waits until the child closes its end of the pipe (it has ended) or the
// time is up.
void WaitForChild(int fd)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = kChildTimeoutMs - clock.elapsed();
        if (left <= 0)
            return;
        pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        char ignored;
        const ssize_t got = ::read(fd, &ignored, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return; // end of file: the child is gone
    }
}

// Reads innerNames from first on in one child and settles results for the
// files it finished and the one it died in. Returns the position of the first
// file still unread, or nothing when no child could be started.
std::optional<qsizetype> ReadInChild(const QByteArray &archivePath, const QList<QByteArray> &innerNames,
                                     qsizetype first, std::vector<Delivered> &results)
{
    SharedArea area;
    const size_t reports = sizeof(SharedFile) * size_t(innerNames.size());
    area.length = reports + size_t(kMaxCollected);
    // Reserved, not committed: only the pages the child writes take memory.
    area.memory = ::mmap(nullptr, area.length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
    if (area.memory == MAP_FAILED)
        return std::nullopt;
    area.files = static_cast<SharedFile *>(area.memory);
    for (qsizetype i = 0; i < innerNames.size(); ++i)
        new (area.files + i) SharedFile;
    area.bytes = static_cast<char *>(area.memory) + reports;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::munmap(area.memory, area.length);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        RunChild(area, archivePath, innerNames, first);
    }
    ::close(fds[1]);
    if (child > 0) {
        WaitForChild(fds[0]);
        // Whatever state the child is in, it has nothing more to give.
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);

    std::optional<qsizetype> next;
    if (child > 0) {
        qsizetype i = first;
        for (; i < innerNames.size(); ++i) {
            const SharedFile &report = area.files[i];
            const bool finished = report.finished.load(std::memory_order_acquire) != 0;
            if (!finished && report.started.load(std::memory_order_acquire) == 0 && i > first)
                break; // not reached: the next child goes on from here
            Delivered &result = results[size_t(i)];
            result.opened = report.opened.load(std::memory_order_acquire) != 0;
            if (result.opened) {
                const qint64 offset = qBound<qint64>(0, report.offset.load(std::memory_order_acquire), kMaxCollected);
                const qint64 size = qBound<qint64>(0, report.size.load(std::memory_order_acquire),
                                                   kMaxCollected - offset);
                result.bytes = QByteArray(area.bytes + offset, qsizetype(size));
            }
            if (!finished) {
                ++i; // the child died in this file: it counts as read this far
                break;
            }
        }
        next = i;
    }
    for (qsizetype i = 0; i < innerNames.size(); ++i)
        area.files[i].~SharedFile();
    ::munmap(area.memory, area.length);
    return next;
}

#endif

} // namespace

namespace {

// What StormLib delivers for each name, read in as few processes as the
// archive allows.
std::vector<Delivered> ReadAll(const QString &ArchivePath, const QStringList &InnerNames)
{
    std::vector<Delivered> results(size_t(InnerNames.size()));
    if (InnerNames.isEmpty() || !WorthOpening(ArchivePath))
        return results;
    // StormLib takes the path as narrow text here, in the file system's encoding.
    const QByteArray archivePath = QFile::encodeName(ArchivePath);
    QList<QByteArray> innerNames;
    for (const QString &name : InnerNames)
        innerNames.append(EncodeAnsi(name));

    qsizetype next = 0;
#ifdef Q_OS_UNIX
    while (next < innerNames.size()) {
        const std::optional<qsizetype> reached = ReadInChild(archivePath, innerNames, next, results);
        if (!reached)
            break; // no process to spare: read the rest here
        next = *reached;
    }
#endif
    for (; next < innerNames.size(); ++next)
        results[size_t(next)] = ReadInProcess(archivePath, innerNames[next]);
    return results;
}

// Replaces the list's lines by what was delivered, when the file was opened,
// and puts the marker line on top in every case.
bool Fill(QStringList &Target, const Delivered &delivered, const QString &InnerName)
{
    if (delivered.opened) {
        // Decoded once, after the last piece, so a line that spans two
        // pieces stays whole.
        SetListText(Target, DecodeAnsi(delivered.bytes));
    }
    Target.insert(0, MarkerLine(InnerName));
    return delivered.opened;
}

} // namespace

bool ReadArchiveFile(QStringList &Target, const QString &ArchivePath, const QString &InnerName)
{
    const std::vector<Delivered> delivered = ReadAll(ArchivePath, {InnerName});
    return Fill(Target, delivered.front(), InnerName);
}

QList<QStringList> ReadArchiveFiles(const QString &ArchivePath, const QStringList &InnerNames)
{
    const std::vector<Delivered> delivered = ReadAll(ArchivePath, InnerNames);
    QList<QStringList> files(InnerNames.size());
    for (qsizetype i = 0; i < InnerNames.size(); ++i)
        Fill(files[i], delivered[size_t(i)], InnerNames[i]);
    return files;
}
