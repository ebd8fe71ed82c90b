#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The reading half of the archive reader: what runs inside quillmark-reader
// (and inside the archive fuzz target), never in the window's process,
// because StormLib can crash or hang on a damaged archive.

// A file's bytes are collected up to this many and no further.
inline constexpr qsizetype MaxArchiveFileBytes = qsizetype(64) * 1024 * 1024;

// What the reading hands out, in order: ArchiveOpened once StormLib has
// opened the archive, then File once per inner name (nullopt: not in the
// archive). Nothing at all when the archive could not be opened.
struct ArchiveReadSink
{
    std::function<void()> ArchiveOpened;
    std::function<void(qsizetype index, const std::optional<QByteArray> &bytes)> File;
};

// False when the path is not a regular file that can be read, or when
// StormLib could take a header of it that would bring it down (a sector size
// of 0, tables of gigabytes); true otherwise, also for files without any
// header. Never opens anything that is not a regular file.
bool ArchiveWorthOpening(const QString &archivePath);

// Opens the archive once (without its listfile and attributes, which a look-up
// by name does not need), reads each inner name (folders separated by "\",
// encoded as Windows-1252) in 4096-byte pieces up to MaxArchiveFileBytes,
// and closes the archive. Returns whether the archive was opened.
bool ReadArchiveEntries(const QString &archivePath, const QStringList &innerNames, const ArchiveReadSink &sink);
