#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// What quillmark-reader writes on its standard output, and how the program
// takes it apart. The stream is:
//   "QMR1", then one byte: 1 the archive was opened, 0 it was not (the end);
//   then per inner name, in order, one byte: 0 not in the archive, or 1
//   followed by the file's length (8 bytes, little-endian) and its bytes.
// A stream that ends early, or holds anything else, delivers the files
// before that point and no others.

inline constexpr char ReaderChannelMagic[] = "QMR1";

QByteArray ArchiveStatusFrame(bool opened);
QByteArray FileFrame(const std::optional<QByteArray> &bytes);

struct ReaderOutput
{
    bool ArchiveOpened = false;
    std::vector<std::optional<QByteArray>> Files; // always fileCount entries
};

// Takes the stream apart for fileCount files. A length above maxFileBytes or
// beyond the bytes that follow, a status byte other than 0 or 1, or a missing
// magic ends the delivery there: that file and the rest stay nullopt.
ReaderOutput DecodeReaderOutput(const QByteArray &stream, qsizetype fileCount, qint64 maxFileBytes);
