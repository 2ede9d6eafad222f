// AVX2 forms of two bitmap-fill loops, run only where the processor reports
// AVX2: the 32-bit block copy (eight words per step), and the SWF 8
// smoothing of 32-bit sources along one source row, eight pixels per step
// with the arithmetic of the SSE2 form (BitmapFetchers.cpp): each pixel's
// neighbours interleaved channel by channel, one multiply-add per row of
// neighbours, the weights of the scalar form.
#include <immintrin.h>

#include <cstring>

#include "render/software/BitmapFill.h"

#define ZINTH_AVX2 __attribute__((target("avx2")))

namespace {

// Two pixels' texel pairs (one per 128-bit half): [b0, b1, g0, g1, r0, r1,
// a0, a1] as 16-bit lanes.
ZINTH_AVX2 inline __m256i texelPairs(const uint8_t* row, int32_t first, int32_t second) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<intptr_t>(first) * 4));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<intptr_t>(second) * 4));
    const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    const __m256i wide = _mm256_unpacklo_epi8(pairs, _mm256_setzero_si256());
    return _mm256_unpacklo_epi16(wide, _mm256_srli_si256(wide, 8));
}

// The sums of pixels k and k + 1 (32-bit lanes, pixel k in the low half).
ZINTH_AVX2 inline __m256i pairSums(const uint8_t* top, const uint8_t* bottom, const int32_t* columns, int32_t k,
                                   __m256i topWeights, __m256i bottomWeights) {
    const __m256i select = _mm256_setr_epi32(k, k, k, k, k + 1, k + 1, k + 1, k + 1);
    const __m256i upper = _mm256_madd_epi16(texelPairs(top, columns[k], columns[k + 1]),
                                            _mm256_permutevar8x32_epi32(topWeights, select));
    const __m256i lower = _mm256_madd_epi16(texelPairs(bottom, columns[k], columns[k + 1]),
                                            _mm256_permutevar8x32_epi32(bottomWeights, select));
    return _mm256_srli_epi32(_mm256_add_epi32(upper, lower), 8);
}

// Eight pixels from u: their 16-bit lanes in pixel order, in two registers
// (pixels 0..3 and 4..7); false when a texel pair would pass the row's end.
ZINTH_AVX2 inline bool eightPixels(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t u, int32_t a,
                                   __m256i fv, __m256i invFv, __m256i* low, __m256i* high) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i positions =
        _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(a)));
    alignas(32) int32_t columns[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), _mm256_srai_epi32(positions, 16));
    for (const int32_t column : columns) {
        if (column < 0 || column >= width - 1)
            return false;
    }
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(positions, 8), _mm256_set1_epi32(0xFF));
    const __m256i invFu = _mm256_sub_epi32(full, fu);
    const __m256i w00 = _mm256_srli_epi32(_mm256_madd_epi16(invFu, invFv), 8);
    const __m256i w10 = _mm256_srli_epi32(_mm256_madd_epi16(fu, invFv), 8);
    const __m256i w01 = _mm256_srli_epi32(_mm256_madd_epi16(fv, invFu), 8);
    const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(full, w00), w10), w01);
    const __m256i topWeights = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
    const __m256i bottomWeights = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
    const __m256i s01 = pairSums(top, bottom, columns, 0, topWeights, bottomWeights);
    const __m256i s23 = pairSums(top, bottom, columns, 2, topWeights, bottomWeights);
    const __m256i s45 = pairSums(top, bottom, columns, 4, topWeights, bottomWeights);
    const __m256i s67 = pairSums(top, bottom, columns, 6, topWeights, bottomWeights);
    // packs gives [p0, p2 | p1, p3] by 64-bit quarters: reordered 0, 2, 1, 3.
    *low = _mm256_permute4x64_epi64(_mm256_packs_epi32(s01, s23), 0xD8);
    *high = _mm256_permute4x64_epi64(_mm256_packs_epi32(s45, s67), 0xD8);
    return true;
}

}  // namespace

ZINTH_AVX2 void copyWordsOr32Avx2(uint32_t* out, const uint32_t* in, int32_t count, uint32_t alpha)
{
    const __m256i or8 = _mm256_set1_epi32(static_cast<int>(alpha));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(a, or8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_or_si256(b, or8));
    }
    for (; i < count; ++i)
        out[i] = in[i] | alpha;
}

ZINTH_AVX2 int32_t smoothRowAvx2(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t u, int32_t a,
                                 int32_t fv, int32_t count, RPixel* pixels, uint32_t* words, uint32_t alpha)
{
    const __m256i fvv = _mm256_set1_epi32(fv);
    const __m256i invFv = _mm256_set1_epi32(256 - fv);
    const __m256i alphaWords = _mm256_set1_epi32(static_cast<int>(alpha));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i low;
        __m256i high;
        if (!eightPixels(top, bottom, width, u, a, fvv, invFv, &low, &high))
            break;
        if (pixels) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), low);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i + 4), high);
        } else {
            // packus within halves gives words 0, 1, 4, 5 | 2, 3, 6, 7.
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high),
                                                               _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), _mm256_or_si256(packed, alphaWords));
        }
        u = static_cast<int32_t>(static_cast<uint32_t>(u) + 8u * static_cast<uint32_t>(a));
    }
    return i;
}
