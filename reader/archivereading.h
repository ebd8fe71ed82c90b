#pragma once

#include "reader/readerstream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The reading half of quillmark-reader: what runs in the reader's process
// (and inside the archive fuzz target), never in the window's, because
// StormLib can crash or hang on a damaged archive. It uses no Qt, so that
// the reader, started once per group load, starts in a few milliseconds.

// One inner name as read: its bytes only when the whole file, as the archive
// describes it, was read and passed every checksum the archive keeps for it.
struct EntryRead
{
    enum class Status { Missing, Delivered, Damaged, FailedCheck, TooLarge };
    Status State = Status::Missing;
    std::string Bytes;            // Delivered: the file's bytes
    std::uint64_t ReadBytes = 0;  // Damaged: how many bytes could be read
    std::uint64_t Size = 0;       // Damaged, TooLarge: the file's size in the archive
    ReaderStream::Check Failed = ReaderStream::Check::Unverified; // FailedCheck: which
};

// What the reading hands out, in order: ArchiveOpened once StormLib has
// opened the archive, then File once per inner name. Nothing at all when the
// archive could not be opened.
struct ArchiveReadSink
{
    std::function<void()> ArchiveOpened;
    std::function<void(std::size_t index, const EntryRead &entry)> File;
};

// False when the path is not a regular file that can be read, or when
// StormLib could take a header of it that would bring it down (a sector size
// of 0, tables of gigabytes); true otherwise, also for files without any
// header. Never opens anything that is not a regular file.
bool ArchiveWorthOpening(const std::filesystem::path &archivePath);

// Opens the archive once (with its (attributes), without its listfile, which a
// look-up by name does not need), reads each inner name (Windows-1252 bytes,
// folders separated by "\") in 4096-byte pieces, and closes the archive. A
// file larger than ReaderStream::MaxFileBytes is not read; one whose bytes
// fall short of the size the archive gives it is damaged, and so is one that
// fails a checksum the archive carries: its sector checksums, or the CRC32
// and MD5 of (attributes). Where (attributes) keeps a kind of checksum, a
// file with bytes must have one; where the archive holds an (attributes)
// that StormLib cannot load, no file is delivered. Returns whether the
// archive was opened.
bool ReadArchiveEntries(const std::filesystem::path &archivePath, const std::vector<std::string> &innerNames,
                        const ArchiveReadSink &sink);

// The reader's output for one event of the reading (see reader/readerstream.h).
std::string ArchiveStatusFrame(bool opened);
std::string FileFrame(const EntryRead &entry);

// The inner names of a request: NUL-ended names, in order. Bytes after the
// last NUL are not a name.
std::vector<std::string> SplitRequest(const std::string &request);

// Everything in, to its end: the request on standard input.
std::string ReadAll(std::FILE *in);

// The whole work of quillmark-reader: reads the inner names out of the
// archive and writes the stream to out, each frame flushed at once, so that
// a crash on a later file costs only the files after it. beforeFile, when
// given, sees each entry before its frame is written (with the number of
// frames written so far) and may take the writing over: true ends the stream
// there. False when out could not take the stream.
using BeforeFrame = std::function<bool(std::size_t written, const EntryRead &next)>;
bool WriteReaderStream(const std::filesystem::path &archivePath, const std::vector<std::string> &innerNames,
                       std::FILE *out, const BeforeFrame &beforeFile = {});
