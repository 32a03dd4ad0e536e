// The check of a string of vertical codes (applyVerticalString in decode_loop.h): which of its
// codes do not move b1 to the next element of the reference list. Two forms with one interface:
// one code after the other, and eight codes side by side in two SSE2 vectors. Where the
// processor has no SSE2 the second is the first. Like the loop, it lies in an unnamed
// namespace, so that every build of the decoder compiles a copy of its own.
#pragma once

#include <cstdint>

#include "codec/decode_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace g4 {
namespace {

// The codes of a vertical string that do not move b1 to the next element of the reference
// list, one bit for each (none when all do, the usual case); the a1 of every code up to the
// first of them are stored in the coding list behind `count`. A code moves b1 so when its a1
// lies right of a0 and left of the reference element after its b1, and not left of the one
// before it. That last holds in every string: a1 could lie left of that element only if the
// code moved two or three left of b1 and a0 lay two or more left of that element, which takes a
// code before it that moved as far left; no string holds two such codes, and none begins with
// one (the tables assert it). One code after the other.
inline int badCodesOneByOne(const VerticalStringEntry& string, const int32_t* reference, int r,
                            int32_t a0, int32_t* changes, int count) {
    int32_t previous = a0;
    for (int i = 0; i < string.count; ++i) {
        const int32_t a1 = reference[r + i] + string.offset(i);
        changes[count + i] = a1;
        if (a1 <= previous || a1 >= reference[r + i + 1]) return 1 << i;
        previous = a1;
    }
    return 0;
}

#if defined(__SSE2__)

// The same, eight codes side by side in two vectors. Reads reference[r .. r + 8] and writes
// changes[count .. count + 7] whatever the string's length.
inline int badCodesByVectors(const VerticalStringEntry& string, const int32_t* reference, int r,
                             int32_t a0, int32_t* changes, int count) {
    const int n = string.count;
    const __m128i* b = reinterpret_cast<const __m128i*>(reference + r);
    const __m128i* next = reinterpret_cast<const __m128i*>(reference + r + 1);
    const __m128i b1Low = _mm_loadu_si128(b);
    const __m128i b1High = _mm_loadu_si128(b + 1);
    // The offsets, four bits each: those of the low lanes in the bytes' high halves, those of
    // the high lanes in their low halves. Each is moved to the top of its lane and extended.
    const __m128i packed = _mm_cvtsi32_si128(static_cast<int32_t>(string.offsets));
    const __m128i highHalves = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](__m128i bytes) {
        return _mm_srai_epi32(_mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, bytes)), 28);
    };
    const __m128i a1Low = _mm_add_epi32(b1Low, widen(_mm_and_si128(packed, highHalves)));
    const __m128i a1High =
        _mm_add_epi32(b1High, widen(_mm_and_si128(_mm_slli_epi16(packed, 4), highHalves)));
    // Each lane's a0: the a1 before it.
    const __m128i a0Low = _mm_or_si128(_mm_slli_si128(a1Low, 4), _mm_cvtsi32_si128(a0));
    const __m128i a0High = _mm_or_si128(_mm_slli_si128(a1High, 4), _mm_srli_si128(a1Low, 12));
    const __m128i goodLow =
        _mm_and_si128(_mm_cmpgt_epi32(a1Low, a0Low), _mm_cmplt_epi32(a1Low, _mm_loadu_si128(next)));
    const __m128i goodHigh = _mm_and_si128(_mm_cmpgt_epi32(a1High, a0High),
                                           _mm_cmplt_epi32(a1High, _mm_loadu_si128(next + 1)));
    const int goodLanes = _mm_movemask_ps(_mm_castsi128_ps(goodLow)) |
                          _mm_movemask_ps(_mm_castsi128_ps(goodHigh)) << 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(changes + count), a1Low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(changes + count + 4), a1High);
    return ~goodLanes & ((1 << n) - 1);
}

#else

inline int badCodesByVectors(const VerticalStringEntry& string, const int32_t* reference, int r,
                             int32_t a0, int32_t* changes, int count) {
    return badCodesOneByOne(string, reference, r, a0, changes, count);
}

#endif

}  // namespace
}  // namespace g4
