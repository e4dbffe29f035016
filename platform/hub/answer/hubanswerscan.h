/*
 * The scans of an answer's text (hubanswerformat.h) that its writer and its reader make over
 * every byte of a value, sixteen bytes at a time where the processor has SSE2.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERSCAN_H
#define PLATFORM_HUB_ANSWER_HUBANSWERSCAN_H

#include "platform/hub/answer/hubanswerformat.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hub::answer
{

/* The offset in [at, at + n) of the first byte that a value cannot hold as it is (a byte
 * isEscaped() names, or NUL); n when there is none. */
inline std::size_t firstToEscape(const char *at, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i belowSpace = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i escape = _mm_set1_epi8(kEscape);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        const __m128i hit =
            _mm_or_si128(_mm_cmplt_epi8(_mm_xor_si128(v, flip), belowSpace),
                         _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, escape)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (isEscaped(static_cast<unsigned char>(at[i])))
            return i;
    return n;
}

/* The offset in [at, at + n) of the first byte that ends or escapes a cell of the text (TAB,
 * LF, a backslash) or that no text holds (NUL); n when there is none. */
inline std::size_t firstSpecial(const char *at, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8(kCellSeparator);
    const __m128i lf = _mm_set1_epi8(kLineEnd);
    const __m128i escape = _mm_set1_epi8(kEscape);
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, escape), _mm_cmpeq_epi8(v, nul)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i) {
        const char c = at[i];
        if (c == kCellSeparator || c == kLineEnd || c == kEscape || c == '\0')
            return i;
    }
    return n;
}

} // namespace hub::answer

#endif
