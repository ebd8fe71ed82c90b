/*
 * Converts between the game's Windows-1252 bytes and Qt text, splits text into lines and joins
 * them back, and builds the marker line placed above each file. Decoding and encoding share one
 * table for bytes 0x80 to 0x9F, so each direction undoes the other.
 */
#include "sources/textlines.h"

#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Characters below 0x80 and from 0xA0 to 0xFF are their own byte. Any other character is looked up
// in the table, so the entry at index 3 becomes byte 0x83. Anything absent from the table, a lone
// surrogate included, becomes "?".
char EncodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString DecodeAnsi(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    // One UTF-16 unit per byte, so every slot of the uninitialized string gets written.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = (u >= 0x80 && u < 0xA0) ? kHighControls[u - 0x80] : char16_t(u);
    }
    return text;
}

QByteArray EncodeAnsi(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A character beyond the 16-bit range is one character: one "?".
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        bytes += EncodeChar(text[i].unicode());
    }
    return bytes;
}

// Traced on "a\r\nb\n\nc\r", this gives the lines "a", "b", "" and "c". The CR LF pair counts as
// one break, and the final CR adds no empty line.
void SetListText(QStringList &list, QStringView text)
{
    list.clear();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        list.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        list.append(text.sliced(start).toString());
}

QString ListText(const QStringList &list)
{
    qsizetype total = 0;
    for (const QString &line : list)
        total += line.size() + 2;
    QString text;
    text.reserve(total);
    for (const QString &line : list) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QString MarkerLine(QStringView innerName)
{
    // Stays -1 when the name holds no backslash or colon, so the whole name follows the prefix.
    qsizetype cut = -1;
    for (qsizetype i = innerName.size() - 1; i >= 0; --i) {
        if (innerName[i] == u'\\' || innerName[i] == u':') {
            cut = i;
            break;
        }
    }
    QString marker = MarkerPrefix.toString();
    marker.append(innerName.sliced(cut + 1));
    return marker;
}
