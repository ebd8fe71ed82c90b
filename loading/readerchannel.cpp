/*
 * Decodes the byte stream the archive reader writes into one result for each requested file, in
 * request order. The stream starts with a magic and an archive status byte, then holds one record
 * per file: a status byte, followed by little-endian numbers or the file's bytes. Each record
 * fills the next entry of Files; a stream cut short stops the loop and leaves the remaining
 * entries as constructed. Records the decoder cannot accept set Malformed, and delivered bytes
 * past the caller's budget set OverBudget; either ends the decoding.
 */
#include "loading/readerchannel.h"

#include <QtEndian>

#include <optional>

namespace {

// What a file that failed a check of the archive's is named with.
QString FailedCheckWords(ReaderStream::Check check)
{
    using ReaderStream::Check;
    // Unverified, and any value the cases do not name, falls through to the generic wording below.
    switch (check) {
    case Check::SectorChecksum:
        return QStringLiteral("damaged (a sector fails its checksum)");
    case Check::Crc32:
        return QStringLiteral("damaged (its CRC32 differs from (attributes))");
    case Check::Md5:
        return QStringLiteral("damaged (its MD5 differs from (attributes))");
    case Check::ChecksumMissing:
        return QStringLiteral("damaged (no checksum for it in (attributes))");
    case Check::AttributesUnreadable:
        return QStringLiteral("damaged ((attributes) cannot be read)");
    case Check::TablesDisagree:
        return QStringLiteral("damaged (the archive's hash and block tables disagree)");
    case Check::Unverified:
        break;
    }
    return QStringLiteral("damaged (its checksums could not be verified)");
}

} // namespace

ReaderOutput DecodeReaderOutput(const QByteArray &stream, qsizetype fileCount, qint64 maxFileBytes,
                                qint64 budgetBytes)
{
    using namespace ReaderStream;
    ReaderOutput output;
    // A negative count gives an empty list rather than a huge resize.
    output.Files.resize(size_t(qMax<qsizetype>(fileCount, 0)));
    // A stream too short for the magic plus the status byte, or with other leading bytes, is
    // refused; an empty stream, where the reader wrote nothing, is not called malformed.
    if (stream.size() <= MagicSize || !stream.startsWith(QByteArrayView(Magic, MagicSize))) {
        output.Malformed = !stream.isEmpty();
        return output;
    }
    const char archiveStatus = stream[MagicSize];
    // Status 0 means the archive was not opened, and this is not malformed; any value other than 0
    // or 1 is malformed.
    if (archiveStatus != 1) {
        output.Malformed = archiveStatus != 0;
        return output;
    }
    output.ArchiveOpened = true;

    qsizetype at = MagicSize + 1;
    // A number of the stream, or nothing when the stream ends inside it.
    auto number = [&stream, &at]() -> std::optional<quint64> {
        if (stream.size() - at < LengthSize)
            return std::nullopt;
        const quint64 value = qFromLittleEndian<quint64>(stream.constData() + at);
        at += LengthSize;
        return value;
    };
    qint64 spent = 0;
    for (SourceFile &file : output.Files) {
        if (at >= stream.size())
            break;
        const char status = stream[at++];
        if (status == FileMissing) {
            file.Status = SourceFile::State::Missing;
            continue;
        }
        if (status == FileDamaged) {
            // Only size is tested: if the second number is present, the first one is too. For
            // example, read 0 and size 265707 give "damaged (0 of 265707 bytes)".
            const auto read = number();
            const auto size = number();
            if (!size)
                break;
            file.Status = SourceFile::State::Damaged;
            file.Problem = QStringLiteral("damaged (%1 of %2 bytes)").arg(*read).arg(*size);
            continue;
        }
        if (status == FileFailedCheck) {
            if (at >= stream.size())
                break;
            const char check = stream[at++];
            // The check byte must lie in 1..LastCheck. A byte of 128 or more reads as negative
            // where char is signed, and so fails too.
            if (check < 1 || check > LastCheck) {
                output.Malformed = true;
                break;
            }
            file.Status = SourceFile::State::Damaged;
            file.Problem = FailedCheckWords(Check(check));
            continue;
        }
        if (status == FileTooLarge) {
            const auto size = number();
            if (!size)
                break;
            file.Status = SourceFile::State::TooLarge;
            file.Problem = QStringLiteral("too large (%1 bytes)").arg(*size);
            continue;
        }
        if (status != FileDelivered) {
            output.Malformed = true;
            break;
        }
        const auto length = number();
        if (!length)
            break;
        // Compared as unsigned, so a length with its top bit set is refused too.
        if (*length > quint64(maxFileBytes)) {
            output.Malformed = true;
            break;
        }
        // A length that runs past the stream's end means the stream was cut off, so the loop stops
        // without setting Malformed.
        if (*length > quint64(stream.size() - at))
            break;
        // spent counts only the bytes this stream delivered. With budgetBytes 100, files of 60 and
        // 50 bytes give 110 > 100, so the second file is not read.
        if (spent + qint64(*length) > budgetBytes) {
            output.OverBudget = true;
            break;
        }
        spent += qint64(*length);
        file.Status = SourceFile::State::Read;
        file.Bytes = stream.mid(at, qsizetype(*length));
        at += qsizetype(*length);
    }
    return output;
}
