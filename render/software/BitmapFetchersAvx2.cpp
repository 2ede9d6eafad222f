// AVX2 forms of two bitmap-fill loops, run only where the processor reports
// AVX2: the 32-bit block copy (eight words per step), and the SWF 8
// smoothing of 32-bit sources along one source row, eight pixels per step
// with the weights of the scalar form. The neighbours of magnified pixels
// come from two loads per row and a permute; other steps gather them.
#include <immintrin.h>

#include <climits>
#include <cstdint>

#include "render/software/BitmapFill.h"

#define ZINTH_AVX2 __attribute__((target("avx2")))

namespace {

// A weight (at most 256) in both 16-bit halves of its word.
ZINTH_AVX2 inline __m256i inBothHalves(__m256i w) {
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// Four channels' products with their weights, summed in 16-bit lanes.
ZINTH_AVX2 inline __m256i weightedSums(__m256i x00, __m256i x10, __m256i x01, __m256i x11, __m256i w00, __m256i w10,
                                       __m256i w01, __m256i w11) {
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x00, w00), _mm256_mullo_epi16(x10, w10)),
                            _mm256_add_epi16(_mm256_mullo_epi16(x01, w01), _mm256_mullo_epi16(x11, w11)));
}

// Eight words of a row from a column on, permuted by index.
ZINTH_AVX2 inline __m256i permutedWords(const uint8_t* row, int32_t at, __m256i index) {
    return _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<intptr_t>(at) * 4)), index);
}

ZINTH_AVX2 inline __m256i gatheredWords(const uint8_t* row, __m256i columns) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), columns, 4);
}

// The weighted sums of eight pixels from their four neighbours (8 words
// each, 0xAARRGGBB) and positions (16.16, for the horizontal fraction). Blue
// and red, then green and alpha, are summed in the 16-bit halves of each
// word: a product of a weight (at most 256) and a channel fits 16 bits, and
// the four weights sum to 256, so each half holds the scalar sum exactly and
// its high byte is the scalar result. The weights (at most 256) are
// products of zero-extended 16-bit halves, as in the scalar form.
ZINTH_AVX2 inline __m256i blendEight(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i positions,
                                     __m256i fv, __m256i invFv) {
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(positions, 8), _mm256_set1_epi32(0xFF));
    const __m256i invFu = _mm256_sub_epi32(full, fu);
    const __m256i w00 = _mm256_srli_epi32(_mm256_madd_epi16(invFu, invFv), 8);
    const __m256i w10 = _mm256_srli_epi32(_mm256_madd_epi16(fu, invFv), 8);
    const __m256i w01 = _mm256_srli_epi32(_mm256_madd_epi16(fv, invFu), 8);
    const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(full, w00), w10), w01);
    const __m256i b00 = inBothHalves(w00), b10 = inBothHalves(w10), b01 = inBothHalves(w01), b11 = inBothHalves(w11);
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = weightedSums(_mm256_and_si256(c00, low), _mm256_and_si256(c10, low),
                                         _mm256_and_si256(c01, low), _mm256_and_si256(c11, low), b00, b10, b01, b11);
    const __m256i greenAlpha = weightedSums(_mm256_srli_epi16(c00, 8), _mm256_srli_epi16(c10, 8),
                                            _mm256_srli_epi16(c01, 8), _mm256_srli_epi16(c11, 8), b00, b10, b01, b11);
    return _mm256_or_si256(_mm256_srli_epi16(blueRed, 8), _mm256_andnot_si256(low, greenAlpha));
}

// Eight pixels from u as 0xAARRGGBB words; false when a texel or its right
// neighbour would leave the row (the caller takes the other forms there).
ZINTH_AVX2 inline bool eightPixels(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t u, int32_t a,
                                   __m256i fv, __m256i invFv, __m256i* words) {
    const int64_t last = int64_t{u} + 7 * int64_t{a};
    if (u < 0 || last < 0 || last > INT32_MAX)
        return false;
    const __m256i positions =
        _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                                 _mm256_set1_epi32(a)));
    const __m256i columns = _mm256_srai_epi32(positions, 16);
    const int32_t first = u >> 16;
    if (a >= 0 && a <= 0x10000) {
        // Magnified or unscaled: the eight columns lie within eight words
        // from the first, their right neighbours within the eight after.
        if (first + 9 > width)
            return false;
        const __m256i index = _mm256_sub_epi32(columns, _mm256_set1_epi32(first));
        *words = blendEight(permutedWords(top, first, index), permutedWords(top, first + 1, index),
                            permutedWords(bottom, first, index), permutedWords(bottom, first + 1, index), positions,
                            fv, invFv);
        return true;
    }
    // Any other step: every column and its right neighbour inside the row,
    // read by gathers.
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(-1)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(width - 1), columns));
    if (_mm256_movemask_epi8(inside) != -1)
        return false;
    const __m256i right = _mm256_add_epi32(columns, _mm256_set1_epi32(1));
    *words = blendEight(gatheredWords(top, columns), gatheredWords(top, right), gatheredWords(bottom, columns),
                        gatheredWords(bottom, right), positions, fv, invFv);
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
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 8 <= count; i += 8) {
        __m256i eight;
        if (!eightPixels(top, bottom, width, u, a, fvv, invFv, &eight))
            break;
        if (pixels) {
            // Bytes to 16-bit lanes: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
            const __m256i low = _mm256_unpacklo_epi8(eight, zero);
            const __m256i high = _mm256_unpackhi_epi8(eight, zero);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i + 4), _mm256_permute2x128_si256(low, high, 0x31));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), _mm256_or_si256(eight, alphaWords));
        }
        u = static_cast<int32_t>(static_cast<uint32_t>(u) + 8u * static_cast<uint32_t>(a));
    }
    return i;
}
