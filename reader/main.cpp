// quillmark-reader: reads files out of one MPQ archive for the program, in a
// process of its own so that StormLib crashing or looping on a damaged
// archive costs the program nothing but those files.
//
//   quillmark-reader ARCHIVE < NUL-ended inner names
//
// Writes the stream of reader/readerstream.h on standard output and exits 0;
// a stream that stops early tells the program which files it did not get.
// It links StormLib and the C++ library only: it is started once per group
// load, and Qt's libraries alone would take longer to load than the reading.
#include "reader/archivereading.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

// Faults the tests make the reader commit on demand, through the variable
// QUILLMARK_READER_TEST: "<fault>-after:<N>" commits it once N files are
// written (N = 0 without ":<N>"). Faults: crash, stall (never ends), exit
// (status 3), garbage (writes bytes of no frame), lie (the next file's
// length claims more bytes than follow), slow (sleeps N×100 ms before each file).
struct TestFault
{
    std::string What;
    std::size_t After = 0;
};

std::optional<TestFault> FaultAsked()
{
    const char *variable = std::getenv("QUILLMARK_READER_TEST");
    const std::string asked = variable ? variable : "";
    if (asked.empty())
        return std::nullopt;
    TestFault fault;
    const std::size_t colon = asked.find(':');
    fault.What = asked.substr(0, colon);
    const std::string after = "-after";
    if (fault.What.size() > after.size() && fault.What.ends_with(after))
        fault.What.resize(fault.What.size() - after.size());
    if (colon != std::string::npos)
        fault.After = std::size_t(std::strtoull(asked.c_str() + colon + 1, nullptr, 10));
    return fault;
}

void Write(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Commits the asked fault when its time has come; false when the reader
// should go on as usual.
bool CommitFault(const std::optional<TestFault> &fault, std::size_t written, const std::optional<std::string> &next)
{
    if (!fault)
        return false;
    if (fault->What == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * fault->After);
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
            std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    if (fault->What == "exit")
        std::exit(3);
    if (fault->What == "garbage") {
        for (int i = 0; i < 64; ++i)
            Write(std::string("\x07garbage", 8));
        return true;
    }
    if (fault->What == "lie") {
        std::string frame = FileFrame(next.value_or(std::string("short")));
        frame[1] = char(frame[1] + 100); // the length's low byte
        Write(frame);
        return true;
    }
    return false;
}

// The archive's path as given: wide text on Windows, where the program passes
// any path the file system holds.
std::optional<std::filesystem::path> ArchiveArgument([[maybe_unused]] int argc, [[maybe_unused]] char **argv)
{
#ifdef _WIN32
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::optional<std::filesystem::path> path;
    if (arguments && count == 2)
        path = std::filesystem::path(arguments[1]);
    LocalFree(arguments);
    return path;
#else
    if (argc != 2)
        return std::nullopt;
    return std::filesystem::path(argv[1]);
#endif
}

std::string ReadStandardInput()
{
    std::string request;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, stdin)) > 0;)
        request.append(piece, got);
    return request;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A crash on a damaged archive is expected here; it must not leave a core
    // file behind in the user's folder.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
    const std::optional<std::filesystem::path> archivePath = ArchiveArgument(argc, argv);
    if (!archivePath) {
        std::fputs("usage: quillmark-reader ARCHIVE < NUL-ended inner names\n", stderr);
        return 2;
    }
    const std::vector<std::string> innerNames = SplitRequest(ReadStandardInput());
    const std::optional<TestFault> fault = FaultAsked();

    bool stopped = false;
    std::size_t written = 0;
    const bool opened = ReadArchiveEntries(
        *archivePath, innerNames,
        {[] {
             Write(ArchiveStatusFrame(true));
             std::fflush(stdout);
         },
         [&](std::size_t, const std::optional<std::string> &bytes) {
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
