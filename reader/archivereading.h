#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The reading half of quillmark-reader: what runs in the reader's process
// (and inside the archive fuzz target), never in the window's, because
// StormLib can crash or hang on a damaged archive. It uses no Qt, so that
// the reader, started once per group load, starts in a few milliseconds.

// What the reading hands out, in order: ArchiveOpened once StormLib has
// opened the archive, then File once per inner name (nullopt: not in the
// archive). Nothing at all when the archive could not be opened.
struct ArchiveReadSink
{
    std::function<void()> ArchiveOpened;
    std::function<void(std::size_t index, const std::optional<std::string> &bytes)> File;
};

// False when the path is not a regular file that can be read, or when
// StormLib could take a header of it that would bring it down (a sector size
// of 0, tables of gigabytes); true otherwise, also for files without any
// header. Never opens anything that is not a regular file.
bool ArchiveWorthOpening(const std::filesystem::path &archivePath);

// Opens the archive once (without its listfile and attributes, which a look-up
// by name does not need), reads each inner name (Windows-1252 bytes, folders
// separated by "\") in 4096-byte pieces up to ReaderStream::MaxFileBytes, and
// closes the archive. Returns whether the archive was opened.
bool ReadArchiveEntries(const std::filesystem::path &archivePath, const std::vector<std::string> &innerNames,
                        const ArchiveReadSink &sink);

// The reader's output for one event of the reading (see reader/readerstream.h).
std::string ArchiveStatusFrame(bool opened);
std::string FileFrame(const std::optional<std::string> &bytes);

// The inner names of a request: NUL-ended names, in order. Bytes after the
// last NUL are not a name.
std::vector<std::string> SplitRequest(const std::string &request);
