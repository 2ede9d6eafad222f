// The row form of overPixel in 16-bit lanes, two pixels a register: four
// source pixels that are all clear are passed over, all opaque copied, and
// others blended with the same arithmetic as overPixel.
#include "render/surfaces/ImageOver.h"

#include <emmintrin.h>

namespace {

// round(dc * keep / 255) for the 16-bit lanes of two pixels: t / 255 ==
// ((t * 0x8081) >> 16) >> 7 for every 16-bit t, and t = dc * keep + 127
// stays below 65153.
inline __m128i scaleLanes(__m128i destination, __m128i keep)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(destination, keep), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// Four pixels of in over four of out.
inline __m128i overFour(__m128i in, __m128i out, __m128i setBits)
{
    const __m128i zero = _mm_setzero_si128();
    // A clear source pixel counts as zero in every channel: the destination
    // comes through as it is, without setBits.
    const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(in, 24), zero);
    const __m128i source = _mm_andnot_si128(clear, in);
    // 255 - sa in both 16-bit halves of each pixel's word, then in the four
    // lanes of each pixel.
    const __m128i keep = _mm_srli_epi32(_mm_xor_si128(source, _mm_set1_epi32(-1)), 24);
    const __m128i keepPairs = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const __m128i low = scaleLanes(_mm_unpacklo_epi8(out, zero), _mm_unpacklo_epi32(keepPairs, keepPairs));
    const __m128i high = scaleLanes(_mm_unpackhi_epi8(out, zero), _mm_unpackhi_epi32(keepPairs, keepPairs));
    // sc + the scaled destination, at most 255, byte by byte.
    const __m128i sum = _mm_adds_epu8(source, _mm_packus_epi16(low, high));
    return _mm_or_si128(sum, _mm_andnot_si128(clear, setBits));
}

}  // namespace

void overRow(const uint32_t* in, uint32_t* out, int32_t count, uint32_t setBits)
{
    const __m128i bits = _mm_set1_epi32(static_cast<int32_t>(setBits));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i alphas = _mm_and_si128(pixels, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF)
            continue;
        auto* target = reinterpret_cast<__m128i*>(out + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF)
            _mm_storeu_si128(target, _mm_or_si128(pixels, bits));
        else
            _mm_storeu_si128(target, overFour(pixels, _mm_loadu_si128(target), bits));
    }
    for (; i < count; ++i) {
        if (in[i] >> 24)
            out[i] = overPixel(in[i], out[i]) | setBits;
    }
}
