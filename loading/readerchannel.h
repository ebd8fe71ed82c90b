#pragma once

#include "reader/readerstream.h"

#include <QByteArray>

#include <optional>
#include <vector>

// How the program takes apart what quillmark-reader writes (the stream of
// reader/readerstream.h); ReadArchiveFiles sends the request.

struct ReaderOutput
{
    bool ArchiveOpened = false;
    std::vector<std::optional<QByteArray>> Files; // always fileCount entries
};

// Takes the stream apart for fileCount files. A length above maxFileBytes or
// beyond the bytes that follow, a status byte other than 0 or 1, or a missing
// magic ends the delivery there: that file and the rest stay nullopt.
ReaderOutput DecodeReaderOutput(const QByteArray &stream, qsizetype fileCount, qint64 maxFileBytes);
