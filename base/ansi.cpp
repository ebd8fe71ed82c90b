/*
 * Converts between the game's Windows-1252 bytes and Qt strings. Only bytes 0x80..0x9F need a
 * table, the 32 entries of kHighControls; every other byte is its own code point. Encoding
 * searches that table, while decoding reads a 256-entry table built from it at compile time. The
 * UTF-8 path decodes each byte and writes its UTF-8 bytes by hand.
 */
#include "base/ansi.h"

#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeChar(char16_t c)
{
    // Here the code point equals the byte, so only the 32 table entries need the search: U+20AC is
    // found at index 0 and becomes 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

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

namespace {

// Every byte's character, so decoding is one look-up a byte.
struct AnsiTable
{
    char16_t Units[256];

    constexpr AnsiTable() : Units()
    {
        for (int u = 0; u < 256; ++u)
            Units[u] = (u >= 0x80 && u < 0xA0) ? kHighControls[size_t(u - 0x80)] : char16_t(u);
    }
};
constexpr AnsiTable kAnsi;

inline char16_t DecodeByte(unsigned char u)
{
    return kAnsi.Units[u];
}

} // namespace

void AppendDecodedAnsi(QString &text, QByteArrayView bytes)
{
    const qsizetype at = text.size();
    // An empty string with too little room is replaced by one of exactly the needed size;
    // otherwise it grows, keeping the text before at. The loop writes every new unit.
    if (at == 0 && text.capacity() < bytes.size())
        text = QString(bytes.size(), Qt::Uninitialized);
    else
        text.resize(at + bytes.size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + at;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = DecodeByte(in[i]);
}

bool AnsiEquals(QByteArrayView bytes, QStringView text)
{
    // Each byte decodes to exactly one UTF-16 unit, so texts of different lengths can never match.
    if (bytes.size() != text.size())
        return false;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (DecodeByte(in[i]) != units[i])
            return false;
    }
    return true;
}

void AppendAnsiAsUtf8(QByteArray &out, QByteArrayView bytes)
{
    // At most three bytes a character; written through a pointer, as
    // appending byte by byte costs a call each.
    const qsizetype at = out.size();
    // Every decoded character lies below U+10000, so three bytes always suffice; the unused tail
    // is cut at the end.
    out.resize(at + 3 * bytes.size());
    char *o = out.data() + at;
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u < 0x80) {
            *o++ = b;
            continue;
        }
        const char16_t c = DecodeByte(u);
        // For example, 0xE9 decodes to U+00E9 and is written as C3 A9; 0x80 gives U+20AC, written
        // as E2 82 AC.
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(o - out.constData());
}


QString DecodeAnsi(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    QString text;
    AppendDecodedAnsi(text, bytes);
    return text;
}

