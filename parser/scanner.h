#pragma once

#include <QByteArrayView>

#include "base/bytesearch.h"

// A small scanner over one line of single-byte text (Windows-1252), what the
// parser reads a group's text with. Positions are 1-based, a byte's; a blank
// is a tab or a space and nothing else. These run for every line and token
// of a group, so they are inline.

// The bytes that end a token: blanks and the delimiters, known when the
// scanner is built, so that sixteen bytes are tested against all of them at
// once with nothing loaded.
template <char... Delimiters>
struct TokenEnds
{
    // The position of the first byte in data[from, end) that ends a token, or end.
    static qsizetype FindIn(const char *data, qsizetype from, qsizetype end)
    {
        return FindAnyByte<' ', '\t', Delimiters...>(data, from, end);
    }
};

// The position of the first non-blank byte at or after start, or -1 when
// there is none (a start past the end and an empty line included).
inline int SkipBlanks(QByteArrayView line, int start)
{
    const char *chars = line.data();
    const qsizetype length = line.size();
    qsizetype p = start < 1 ? 1 : start;
    // Most calls start on a word or on the one blank before it.
    if (p <= length && chars[p - 1] != ' ' && chars[p - 1] != '\t')
        return int(p);
    if (p < length && chars[p] != ' ' && chars[p] != '\t')
        return int(p + 1);
#if defined(QUILLMARK_HAVE_SSE2)
    // Indentation runs long in bodies: sixteen bytes at a time.
    for (; p + 15 <= length; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + p - 1));
        const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const unsigned mask = unsigned(_mm_movemask_epi8(blanks));
        if (mask != 0xFFFFu)
            return int(p + std::countr_zero(~mask));
    }
#endif
    for (; p <= length; ++p) {
        if (chars[p - 1] != ' ' && chars[p - 1] != '\t')
            return int(p);
    }
    return -1;
}

// Reads one token from start: blanks skipped, then bytes up to the next
// blank or one of the Delimiters, never taking the line's last byte.
// position becomes where the caller continues (the byte that stopped the
// token), the line's length when only blanks remain. The token is a view
// into line.
template <char... Delimiters>
inline QByteArrayView ReadTokenView(QByteArrayView line, int start, int &position)
{
    const int length = int(line.size());
    const int first = SkipBlanks(line, start);
    if (first == -1) {
        position = length;
        return {};
    }
    // The scan stops short of the last position: the line's last byte is
    // left for the caller to read next.
    const int p = int(TokenEnds<Delimiters...>::FindIn(line.data(), first - 1, length - 1)) + 1;
    position = p;
    return line.sliced(first - 1, p - first);
}
