// SSE2 forms of the 32-bit span reader and writer. They give exactly the
// pixels of the scalar forms in TargetFormats.cpp; a test compares them.
#include <emmintrin.h>

#include "render/software/TargetFormats.h"
#include "render/software/VectorLanes.h"

// Interleaving with zero widens each byte to a 16-bit lane. One load of four pixels fills two
// registers of two pixels each, hence the second store at out + i + 2.
void pixelsUnpack32Vector(RPixel* out, const uint32_t* in, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(packed, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi8(packed, zero));
    }
    // Takes the last 0 to 3 pixels; a count of 6 leaves two.
    pixelsUnpack32(out + i, in + i, count - i);
}

void spanWrite32PairsVector(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(alphaOr));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Clamping must come before the pack, which reads lanes as signed: a lane of 0x8000 or
        // more would count as negative and pack to 0 instead of 255.
        const __m128i first = saturateLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m128i second = saturateLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(first, second), alpha));
    }
    // Two or three remaining pixels still go through a saturated pair, so that only an odd last
    // pixel reaches the scalar form, as in spanWrite32Pairs. A count of 7 runs as 4, 2 and 1.
    if (i + 2 <= count) {
        const __m128i pair = saturateLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        // Stores only the low 8 bytes, exactly two pixels, so nothing beyond the span is
        // overwritten.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(pair, pair), alpha));
        i += 2;
    }
    spanWrite32Scalar(out + i, in + i, count - i, alphaOr);
}

void fillWords32Vector(uint32_t* out, uint32_t word, int32_t count)
{
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(word));
    int32_t i = 0;
    // Stores are unaligned because a span may start at any pixel. A count of 23 is written as 16,
    // then 4, then 3 single words.
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), four);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
    for (; i < count; ++i)
        out[i] = word;
}
