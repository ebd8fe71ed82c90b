#pragma once

#include <QtGlobal>

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLMARK_HAVE_SSE2 1
#endif

// The position of the first byte a or b in data from `from` up to end, or
// end when neither is there. Runs over nearly every byte a group is read
// with (line breaks, braces), so sixteen bytes are compared at once where
// the processor can.
inline qsizetype FindEitherByte(const char *data, qsizetype from, qsizetype end, char a, char b)
{
    qsizetype p = from;
#if defined(QUILLMARK_HAVE_SSE2)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    for (; p + 16 <= end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second)));
        if (mask != 0)
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
        if (data[p] == a || data[p] == b)
            return p;
    }
    return end;
}
