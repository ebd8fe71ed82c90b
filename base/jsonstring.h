#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include "base/bytesearch.h"

// Text inside a JSON string, as every tool of the program writes it: '"' and
// '\' escaped, LF, CR, tab, backspace and form feed as \n \r \t \b \f, the
// other control characters as \u00XX, everything else as UTF-8.

// What the bytes to be written are.
enum class JsonSource { Ansi, Utf8 };

// Room writing n bytes may take at out: the longest form of each byte, and
// sixteen bytes more, which the writer may store past the end of what it
// writes.
constexpr qsizetype JsonRoomFor(qsizetype n)
{
    return 6 * n + 16;
}

// WriteJsonText from byte from of the text on, as far as the inline part
// below has written it.
char *WriteJsonTextFrom(char *out, QByteArrayView bytes, qsizetype from, JsonSource source, qsizetype readableAfter);

#if defined(QUILLMARK_HAVE_SSE2)
// One bit for each of sixteen bytes that a JSON string takes as it is: as
// signed bytes, exactly those from 0x20 to 0x7F are greater than 0x1F;
// above 0x7F only UTF-8 is taken as it is.
inline unsigned JsonPlainMask(__m128i v, JsonSource source)
{
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    __m128i plain = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
    if (source == JsonSource::Utf8)
        plain = _mm_or_si128(plain, _mm_cmplt_epi8(v, _mm_setzero_si128()));
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(special, plain)));
}

// Stores the sixteen bytes of the text in[0, size) from byte i on at out
// and gives how many of them, from the first, are written as they are:
// sixteen at most and never past the text's end. The sixteen may reach past
// the end where readableAfter bytes of the text's buffer follow it; -1 when
// they would reach further. out has room for them in what JsonRoomFor gives.
inline qsizetype JsonPlainBlock(char *out, const char *in, qsizetype i, qsizetype size, qsizetype readableAfter,
                                JsonSource source)
{
    const qsizetype left = size - i;
    if (left < 16 && left + readableAfter < 16)
        return -1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
    // The plain bytes before the first other one, or all sixteen; whatever
    // lies past the text's end is not counted.
    const unsigned mask = JsonPlainMask(v, source);
    const qsizetype plain = std::countr_zero(~mask);
    return plain < left ? plain : left;
}
#endif

// Writes the inside of a JSON string for the bytes at out, which has room
// for JsonRoomFor(bytes.size()) bytes; gives the end of what was written.
// Windows-1252 bytes above 127 become their UTF-8 form; UTF-8 bytes above
// 127 are copied as they are. readableAfter is how many bytes after the
// text's end belong to its buffer too: a text whose buffer goes on is read
// sixteen bytes at a time to its very end.
inline char *WriteJsonText(char *out, QByteArrayView bytes, JsonSource source, qsizetype readableAfter = 0)
{
    qsizetype i = 0;
#if defined(QUILLMARK_HAVE_SSE2)
    // Most texts are short and plain: written here, without a call, up to
    // the first byte that is not.
    while (i < bytes.size()) {
        const qsizetype plain = JsonPlainBlock(out, bytes.data(), i, bytes.size(), readableAfter, source);
        if (plain < 0)
            break;
        out += plain;
        i += plain;
        if (plain < 16)
            break;
    }
    if (i == bytes.size())
        return out;
#endif
    return WriteJsonTextFrom(out, bytes, i, source, readableAfter);
}

// Appends a JSON string, quotes included.
void AppendJsonString(QByteArray &out, QStringView text);
