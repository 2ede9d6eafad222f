/*
 * Converts one or two luma rows that share a row of chroma into 32-bit pixels, eight chroma pairs
 * and sixteen pixels a step. For each step the chroma samples are centred, clamped and turned into
 * red, green and blue terms, which are then doubled across and added to the scaled luma of each
 * row. The arithmetic follows the same steps as the AVX2 form, with the same constants from
 * yuvterms, so a row may be split between the two without a visible seam. Pairs that do not fill a
 * step are left to the caller.
 */
#include "media/streams/video/YUVBlocksSse2.h"

#include <emmintrin.h>

#include "media/streams/video/YUVTerms.h"

namespace {

using namespace yuvterms;

// Eight 16-bit values through a term: pairs (value, 1) times (multiplier,
// rounding) summed in 32 bits, shifted, packed back.
inline __m128i term8(__m128i values, const Term& term)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i coefficients = _mm_set1_epi32(pairWord(term));
    const __m128i shift = _mm_cvtsi32_si128(term.shift);
    // The arithmetic shift keeps the sign, which chroma terms need since centred samples may be
    // negative.
    const __m128i low = _mm_sra_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(values, ones), coefficients), shift);
    const __m128i high = _mm_sra_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(values, ones), coefficients), shift);
    return _mm_packs_epi32(low, high);
}

inline __m128i chromaValues(const uint8_t* samples)
{
    // Loads exactly eight bytes, so the last step does not read past the samples it converts.
    const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)), _mm_setzero_si128());
    const __m128i centred = _mm_sub_epi16(bytes, _mm_set1_epi16(128));
    // A sample of 128 gives 0, no colour; 0 gives -128 and is held to -112.
    return _mm_min_epi16(_mm_max_epi16(centred, _mm_set1_epi16(-112)), _mm_set1_epi16(112));
}

inline __m128i lumaValues(__m128i bytes16)
{
    // Takes luma already widened to words. Black at 16 becomes 0 and white at 235 becomes 219
    // before scaling.
    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(bytes16, _mm_set1_epi16(16)), _mm_set1_epi16(235));
    return term8(_mm_sub_epi16(clamped, _mm_set1_epi16(16)), kLuma);
}

struct ChromaTerms {
    __m128i red[2], green[2], blue[2];  // per pixel: pixels 0-7 and 8-15
};

// Sixteen pixels of one row: each channel the luma plus its chroma terms,
// clamped to 0..255 by the saturating pack, stored as B, G, R, 255.
inline void convertRow16(const uint8_t* luma, const ChromaTerms& c, uint32_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i y0 = lumaValues(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    const __m128i y1 = lumaValues(_mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    // Sums are made in signed words so that a value below 0 or above 255 survives until the pack
    // clamps it.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y0, c.red[0]), _mm_add_epi16(y1, c.red[1]));
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(y0, c.green[0]), _mm_add_epi16(y1, c.green[1]));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y0, c.blue[0]), _mm_add_epi16(y1, c.blue[1]));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i bgLow = _mm_unpacklo_epi8(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i raLow = _mm_unpacklo_epi8(r, alpha);
    const __m128i raHigh = _mm_unpackhi_epi8(r, alpha);
    auto* words = reinterpret_cast<__m128i*>(out);
    // The bytes pair up as B,G and R,255 and then as whole pixels; with a single 128-bit lane the
    // four results are already in order.
    _mm_storeu_si128(words, _mm_unpacklo_epi16(bgLow, raLow));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi16(bgLow, raLow));
    _mm_storeu_si128(words + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
    _mm_storeu_si128(words + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
}

}  // namespace

// Starts at pair first, so it can carry on from an index that another form returned, and itself
// returns the first pair not done: first 32 and pairs 45 run one step and return 40.
int32_t convertBlockRowsSse2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                             int32_t first, int32_t pairs, uint32_t* out0, uint32_t* out1)
{
    int32_t k = first;
    for (; k + 8 <= pairs; k += 8) {
        const __m128i cb = chromaValues(u + k);
        const __m128i cr = chromaValues(v + k);
        const __m128i red = term8(cr, kRedFromCr);
        // Each green term is rounded and shifted on its own before the sum; adding first and
        // shifting once could give a different last bit.
        const __m128i green = _mm_add_epi16(term8(cr, kGreenFromCr), term8(cb, kGreenFromCb));
        const __m128i blue = term8(cb, kBlueFromCb);
        // Each pair's terms serve its two columns.
        const ChromaTerms terms {{_mm_unpacklo_epi16(red, red), _mm_unpackhi_epi16(red, red)},
                                 {_mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green)},
                                 {_mm_unpacklo_epi16(blue, blue), _mm_unpackhi_epi16(blue, blue)}};
        // Pair k covers pixels 2k and 2k + 1, hence the doubled offsets: k = 8 starts at pixel 16.
        convertRow16(luma0 + 2 * k, terms, out0 + 2 * k);
        if (luma1)
            convertRow16(luma1 + 2 * k, terms, out1 + 2 * k);
    }
    return k;
}
