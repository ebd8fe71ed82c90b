#include "loading/readerchannel.h"

#include <QtEndian>

ReaderOutput DecodeReaderOutput(const QByteArray &stream, qsizetype fileCount, qint64 maxFileBytes)
{
    using namespace ReaderStream;
    ReaderOutput output;
    output.Files.resize(size_t(qMax<qsizetype>(fileCount, 0)));
    if (stream.size() <= MagicSize || !stream.startsWith(QByteArrayView(Magic, MagicSize))
        || stream[MagicSize] != 1)
        return output;
    output.ArchiveOpened = true;

    qsizetype at = MagicSize + 1;
    for (auto &file : output.Files) {
        if (at >= stream.size())
            break;
        const char status = stream[at++];
        if (status == FileMissing)
            continue;
        if (status != FileDelivered || stream.size() - at < LengthSize)
            break;
        const quint64 length = qFromLittleEndian<quint64>(stream.constData() + at);
        at += LengthSize;
        // Compared as unsigned, so a length with its top bit set is refused too.
        if (length > quint64(maxFileBytes) || length > quint64(stream.size() - at))
            break;
        file = stream.mid(at, qsizetype(length));
        at += qsizetype(length);
    }
    return output;
}
