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

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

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
    return WriteReaderStream(*archivePath, SplitRequest(ReadAll(stdin)), stdout) ? 0 : 1;
}
