// The AVX2 form of the block conversion: sixteen chroma pairs and thirty-two
// pixels a step. The unpacks work within each 128-bit half, so the halves
// hold pixels 0-7 and 16-23 (or 8-15 and 24-31) until the stores put them
// back in order.
#include <immintrin.h>

#include "media/streams/video/YUVBlocksSse2.h"
#include "media/streams/video/YUVTerms.h"

// Lets the marked functions use AVX2 instructions whatever the build's baseline. They may run only
// on a processor that has AVX2, which nothing in them checks.
#define ZINTH_AVX2 __attribute__((target("avx2")))

namespace {

using namespace yuvterms;

// Applies value x multiplier + rounding, then the shift, to sixteen signed words. The unpacks
// split the values within each 128-bit half and the pack rejoins them the same way, so the results
// stand in input order.
ZINTH_AVX2 inline __m256i term16(__m256i values, const Term& term)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i coefficients = _mm256_set1_epi32(pairWord(term));
    const __m128i shift = _mm_cvtsi32_si128(term.shift);
    const __m256i low = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(values, ones), coefficients), shift);
    const __m256i high = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(values, ones), coefficients), shift);
    return _mm256_packs_epi32(low, high);
}

ZINTH_AVX2 inline __m256i chromaValues(const uint8_t* samples)
{
    // This widening runs straight across the register, so the words are samples 0-7 in the low
    // half and 8-15 in the high half.
    const __m256i words = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
    const __m256i centred = _mm256_sub_epi16(words, _mm256_set1_epi16(128));
    // Limits samples to 16..240 around the centre: 250 gives 122 and is held to 112, 10 gives -118
    // and is held to -112.
    return _mm256_min_epi16(_mm256_max_epi16(centred, _mm256_set1_epi16(-112)), _mm256_set1_epi16(112));
}

ZINTH_AVX2 inline __m256i lumaValues(__m256i words)
{
    // Luma outside 16..235 is held to that range, so the term sees 0..219: a sample of 8 counts as
    // 0, one of 250 as 219.
    const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(words, _mm256_set1_epi16(16)), _mm256_set1_epi16(235));
    return term16(_mm256_sub_epi16(clamped, _mm256_set1_epi16(16)), kLuma);
}

// Chroma already doubled to one value per pixel, in the split order that the luma unpacks give, so
// the two add word for word.
struct ChromaTerms {
    // [0]: pixels 0-7 and 16-23, [1]: pixels 8-15 and 24-31.
    __m256i red[2], green[2], blue[2];
};

ZINTH_AVX2 inline void convertRow32(const uint8_t* luma, const ChromaTerms& c, uint32_t* out)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i y0 = lumaValues(_mm256_unpacklo_epi8(bytes, _mm256_setzero_si256()));
    const __m256i y1 = lumaValues(_mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()));
    // The pack holds each sum to 0..255 (-20 becomes 0, 300 becomes 255). It also joins words 0-7
    // | 16-23 with 8-15 | 24-31, which puts the bytes back in pixel order 0-31.
    const __m256i r = _mm256_packus_epi16(_mm256_add_epi16(y0, c.red[0]), _mm256_add_epi16(y1, c.red[1]));
    const __m256i g = _mm256_packus_epi16(_mm256_add_epi16(y0, c.green[0]), _mm256_add_epi16(y1, c.green[1]));
    const __m256i b = _mm256_packus_epi16(_mm256_add_epi16(y0, c.blue[0]), _mm256_add_epi16(y1, c.blue[1]));
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i bgLow = _mm256_unpacklo_epi8(b, g);
    const __m256i bgHigh = _mm256_unpackhi_epi8(b, g);
    const __m256i raLow = _mm256_unpacklo_epi8(r, alpha);
    const __m256i raHigh = _mm256_unpackhi_epi8(r, alpha);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLow, raLow);    // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLow, raLow);    // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, raHigh);  // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHigh, raHigh);  // 12-15 | 28-31
    auto* words = reinterpret_cast<__m256i*>(out);
    // 0x20 joins the two low halves (pixels 0-3 and 4-7), 0x31 the two high halves (16-19 and
    // 20-23), so the four stores write pixels 0-31 in order.
    _mm256_storeu_si256(words, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(words + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(words + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(words + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

}  // namespace

// Converts whole steps from pair first on and returns the first pair not done, leaving the rest to
// the caller. With first 0 and pairs 45 it runs at 0 and 16 and returns 32, with 13 pairs left.
ZINTH_AVX2 int32_t convertBlockRowsAvx2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u,
                                        const uint8_t* v, int32_t first, int32_t pairs, uint32_t* out0,
                                        uint32_t* out1)
{
    int32_t k = first;
    // A step runs only when sixteen pairs remain, so the loads stay within pairs chroma samples
    // and 2 x pairs luma samples.
    for (; k + 16 <= pairs; k += 16) {
        const __m256i cb = chromaValues(u + k);
        const __m256i cr = chromaValues(v + k);
        const __m256i red = term16(cr, kRedFromCr);
        const __m256i green = _mm256_add_epi16(term16(cr, kGreenFromCr), term16(cb, kGreenFromCb));
        const __m256i blue = term16(cb, kBlueFromCb);
        // Doubling words 0-3 | 8-11 serves pixels 0-7 | 16-23, and words 4-7 | 12-15 serve pixels
        // 8-15 | 24-31.
        const ChromaTerms terms {{_mm256_unpacklo_epi16(red, red), _mm256_unpackhi_epi16(red, red)},
                                 {_mm256_unpacklo_epi16(green, green), _mm256_unpackhi_epi16(green, green)},
                                 {_mm256_unpacklo_epi16(blue, blue), _mm256_unpackhi_epi16(blue, blue)}};
        convertRow32(luma0 + 2 * k, terms, out0 + 2 * k);
        // Both rows share one chroma row; with a null luma1 only the first is converted and out1
        // is not touched.
        if (luma1)
            convertRow32(luma1 + 2 * k, terms, out1 + 2 * k);
    }
    return k;
}
