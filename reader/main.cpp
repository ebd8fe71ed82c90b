// quillmark-reader: reads files out of one MPQ archive for the program, in a
// process of its own so that StormLib crashing or looping on a damaged
// archive costs the program nothing but those files.
//
//   quillmark-reader ARCHIVE INNER...
//
// Writes the stream of sources/readerchannel.h on standard output and exits 0;
// a stream that stops early tells the program which files it did not get.
#include "sources/archivereading.h"
#include "sources/readerchannel.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Faults the tests make the reader commit on demand, through the variable
// QUILLMARK_READER_TEST: "<fault>-after:<N>" commits it once N files are
// written (N = 0 without ":<N>"). Faults: crash, stall (never ends), exit
// (status 3), garbage (writes bytes of no frame), lie (the next file's
// length claims more bytes than follow), slow (sleeps N×100 ms before each file).
struct TestFault
{
    QByteArray What;
    qsizetype After = 0;
};

std::optional<TestFault> FaultAsked()
{
    const QByteArray asked = qgetenv("QUILLMARK_READER_TEST");
    if (asked.isEmpty())
        return std::nullopt;
    TestFault fault;
    const qsizetype colon = asked.indexOf(':');
    fault.What = asked.left(colon);
    if (fault.What.endsWith("-after"))
        fault.What.chop(6);
    if (colon >= 0)
        fault.After = asked.mid(colon + 1).toLongLong();
    return fault;
}

void Write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Commits the asked fault when its time has come; false when the reader
// should go on as usual.
bool CommitFault(const std::optional<TestFault> &fault, qsizetype written, const std::optional<QByteArray> &next)
{
    if (!fault)
        return false;
    if (fault->What == "slow") {
        QThread::msleep(ulong(fault->After) * 100);
        return false;
    }
    if (written != fault->After)
        return false;
    std::fflush(stdout);
    if (fault->What == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        std::abort();
    }
    if (fault->What == "stall") {
        for (;;)
            QThread::sleep(60);
    }
    if (fault->What == "exit")
        std::exit(3);
    if (fault->What == "garbage") {
        Write(QByteArray("\x07garbage", 8).repeated(64));
        return true;
    }
    if (fault->What == "lie") {
        QByteArray frame = FileFrame(next.value_or(QByteArray("short")));
        frame[1] = char(frame[1] + 100); // the length's low byte
        Write(frame);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // A crash on a damaged archive is expected here; it must not leave a core
    // file behind in the user's folder.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: quillmark-reader ARCHIVE INNER...\n", stderr);
        return 2;
    }
    arguments.removeFirst();
    const QString archivePath = arguments.takeFirst();
    const std::optional<TestFault> fault = FaultAsked();

    bool stopped = false;
    qsizetype written = 0;
    const bool opened = ReadArchiveEntries(
        archivePath, arguments,
        {[] {
             Write(ArchiveStatusFrame(true));
             std::fflush(stdout);
         },
         [&](qsizetype, const std::optional<QByteArray> &bytes) {
             if (stopped)
                 return;
             if (CommitFault(fault, written, bytes)) {
                 stopped = true;
                 return;
             }
             Write(FileFrame(bytes));
             // Out at once: a crash on a later file must not take this one along.
             std::fflush(stdout);
             ++written;
         }});
    if (!opened)
        Write(ArchiveStatusFrame(false));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
