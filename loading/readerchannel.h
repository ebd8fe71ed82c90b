#pragma once

#include "loading/sourcefile.h"
#include "reader/readerstream.h"

#include <QByteArray>

#include <vector>

// How the program takes apart what quillmark-reader writes (the stream of
// reader/readerstream.h); ReadArchiveFiles sends the request.

struct ReaderOutput
{
    bool ArchiveOpened = false;
    std::vector<SourceFile> Files; // always fileCount entries; NotRead past the end of the stream
    // The stream held something that is no frame (a bad status byte, a
    // length beyond the bytes that follow or above the cap).
    bool Malformed = false;
    // A file's length went past the bytes the load could still spend.
    bool OverBudget = false;
};

// Takes the stream apart for fileCount files. Delivery ends at the first
// frame that is malformed, or that would take the delivered bytes past
// budgetBytes: that file and the rest stay NotRead.
ReaderOutput DecodeReaderOutput(const QByteArray &stream, qsizetype fileCount, qint64 maxFileBytes,
                                qint64 budgetBytes);
