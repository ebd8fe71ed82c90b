#pragma once

#include <cstdint>

// The stream quillmark-reader writes on its standard output, shared by the
// reader (which has no Qt) and the program that takes the stream apart:
//   "QMR3", then one byte: 1 the archive was opened, 0 it was not (the end);
//   then per inner name, in order, one status byte:
//     0 not in the archive;
//     1 delivered: the file's length (8 bytes, little-endian) and its bytes;
//     2 damaged: the bytes read and the bytes the archive says the file
//       holds (8 bytes each), no content: the file was read short;
//     3 too large: the file's size in the archive (8 bytes), no content;
//     4 damaged: one byte naming the check it failed (Check below), no
//       content: a checksum the archive carries for the file does not
//       match it, or cannot be read.
// A stream that ends early, or holds anything else, delivers the files
// before that point and no others.
//
// The request is the archive's path as the reader's one argument and, on its
// standard input, the inner names (folders separated by "\", encoded as
// Windows-1252, as StormLib looks them up), each ended by a NUL byte.

namespace ReaderStream {

inline constexpr char Magic[] = "QMR3";
inline constexpr int MagicSize = sizeof Magic - 1;
inline constexpr char FileMissing = 0;
inline constexpr char FileDelivered = 1;
inline constexpr char FileDamaged = 2;
inline constexpr char FileTooLarge = 3;
inline constexpr char FileFailedCheck = 4;
inline constexpr int LengthSize = 8;

// What a file of status 4 failed.
enum class Check : char {
    SectorChecksum = 1,       // a sector's checksum (files stored with them)
    Crc32 = 2,                // the CRC32 that (attributes) keeps for it
    Md5 = 3,                  // the MD5 that (attributes) keeps for it
    ChecksumMissing = 4,      // (attributes) keeps checksums, but none for this file
    AttributesUnreadable = 5, // the archive holds (attributes), but it cannot be read
    Unverified = 6,           // the verification itself could not read the file
    TablesDisagree = 7,       // the archive's hash and block tables do not agree
};
inline constexpr char LastCheck = char(Check::TablesDisagree);

// A file's bytes are read up to this many and no further.
inline constexpr std::int64_t MaxFileBytes = std::int64_t(64) * 1024 * 1024;

} // namespace ReaderStream
