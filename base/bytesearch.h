#pragma once

#include <QtGlobal>

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLMARK_HAVE_SSE2 1
#endif

// The position of the first of the bytes Wanted in data from `from` up to
// end, or end when none is there. Runs over nearly every byte a group is
// read with (line breaks, braces), so sixteen bytes are compared at once
// where the processor can.
template <char... Wanted>
inline qsizetype FindAnyByte(const char *data, qsizetype from, qsizetype end)
{
    qsizetype p = from;
#if defined(QUILLMARK_HAVE_SSE2)
    for (; p + 16 <= end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(Wanted)))), ...);
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
        if (((data[p] == Wanted) || ...))
            return p;
    }
    return end;
}
