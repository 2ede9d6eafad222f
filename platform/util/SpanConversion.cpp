#include "platform/util/SpanConversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const uint32_t ditherTable4x4[4][4] = {
    {0x070707, 0x000000, 0x050505, 0x010101},
    {0x020202, 0x060606, 0x040404, 0x030303},
    {0x040404, 0x030303, 0x070707, 0x020202},
    {0x000000, 0x060606, 0x010101, 0x050505},
};

namespace {

constexpr uint32_t kColourBytes = 0x00FFFFFF;
constexpr uint32_t kLowBits = 0x007F7F7F;
constexpr uint32_t kHighBits = 0x00808080;

// The byte-wise saturating sum of the three colour bytes of a and b.
inline uint32_t addSaturating3(uint32_t a, uint32_t b)
{
    a &= kColourBytes;
    b &= kColourBytes;
    const uint32_t sum = ((a & kLowBits) + (b & kLowBits)) ^ ((a ^ b) & kHighBits);
    const uint32_t carried = ((a & b) | ((a | b) & ~sum)) & kHighBits;
    return sum | ((carried >> 7) * 0xFF);
}

#if defined(__SSE2__)
// Four pixels' quantisation at once: the byte-wise saturating add of the
// dither words, then each channel's top five bits in place (the results are
// below 0x8000, so a signed pack keeps them).
inline __m128i quantise4(__m128i pixels, __m128i dither)
{
    const __m128i sum = _mm_adds_epu8(pixels, dither);
    const __m128i red = _mm_and_si128(_mm_srli_epi32(sum, 9), _mm_set1_epi32(0x7C00));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(sum, 6), _mm_set1_epi32(0x03E0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(sum, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// The dither words of four pixels from the given column on (the pattern
// repeats every four columns, so one vector serves a whole row).
inline __m128i ditherVector(const uint32_t* dither, uint32_t column)
{
    return _mm_setr_epi32(static_cast<int>(dither[column & 3]), static_cast<int>(dither[(column + 1) & 3]),
                          static_cast<int>(dither[(column + 2) & 3]), static_cast<int>(dither[(column + 3) & 3]));
}

// Four blended pixels, packed in the low half: the destination's channels
// widened to eight bits, scaled by 256 - alpha in 16-bit lanes, added to the
// source saturating and quantised; pixels of alpha 0 stay as they were (all
// sixteen bits).
inline __m128i blend4(__m128i source, __m128i destination, __m128i dither)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_unpacklo_epi16(destination, zero);
    const __m128i redBlue = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(d, _mm_set1_epi32(0x7C00)), 9),
                                         _mm_slli_epi32(_mm_and_si128(d, _mm_set1_epi32(0x001F)), 3));
    const __m128i widened = _mm_or_si128(redBlue, _mm_slli_epi32(_mm_and_si128(d, _mm_set1_epi32(0x03E0)), 6));
    const __m128i alpha = _mm_srli_epi32(source, 24);
    const __m128i keep = _mm_sub_epi32(_mm_set1_epi32(256), alpha);
    // keep of pixels 0..3 in 16-bit lanes, each repeated over its pixel's
    // four channel lanes.
    const __m128i keep16 = _mm_packs_epi32(keep, keep);
    const __m128i pairs = _mm_unpacklo_epi16(keep16, keep16);
    const __m128i keepLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i keepHigh = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(widened, zero), keepLow), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(widened, zero), keepHigh), 8);
    const __m128i scaled = _mm_packus_epi16(low, high);
    const __m128i blended = quantise4(_mm_adds_epu8(source, scaled), dither);
    const __m128i packed = _mm_packs_epi32(blended, blended);
    const __m128i untouched = _mm_cmpeq_epi32(alpha, zero);
    const __m128i untouched16 = _mm_packs_epi32(untouched, untouched);
    return _mm_or_si128(_mm_and_si128(untouched16, destination), _mm_andnot_si128(untouched16, packed));
}
#endif

}  // namespace

uint16_t ditherTo15(uint32_t x, uint32_t ditherWord)
{
    // Red and blue in 16-bit lanes, green alone: the dithered sums cannot
    // carry out of their lanes, and (s >> 3) - (s >> 8) is min(s, 255) >> 3
    // for the sums up to 262 a dither value of at most 7 gives.
    const uint32_t redBlue = (x & 0x00FF00FF) + (ditherWord & 0x00FF00FF);
    const uint32_t green = ((x >> 8) & 0xFF) + (ditherWord & 0xFF);
    const uint32_t qRedBlue = ((redBlue >> 3) & 0x003F003F) - ((redBlue >> 8) & 0x00010001);
    const uint32_t qGreen = (green >> 3) - (green >> 8);
    return static_cast<uint16_t>(((qRedBlue >> 6) & 0x7C00) | (qGreen << 5) | (qRedBlue & 0x1F));
}

void convertRowXRGB32To15(SpanConversion* span)
{
    uint16_t* out = span->destination;
    const uint32_t* in = span->source;
    int32_t count = span->count;
    if (count <= 0)
        return;
    const uint32_t* dither = ditherTable4x4[span->row & 3];
    uint32_t column = static_cast<uint32_t>(span->column);
    if (reinterpret_cast<uintptr_t>(out) & 3) {
        *out++ = ditherTo15(*in++, dither[column & 3]);
        ++column;
        --count;
    }
#if defined(__SSE2__)
    const __m128i words = ditherVector(dither, column);
    for (; count >= 8; count -= 8) {
        const __m128i first = quantise4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), words);
        const __m128i second = quantise4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4)), words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(first, second));
        in += 8;
        out += 8;
    }
#endif
    const uint32_t d0 = dither[column & 3];
    const uint32_t d1 = dither[(column + 1) & 3];
    const uint32_t d2 = dither[(column + 2) & 3];
    const uint32_t d3 = dither[(column + 3) & 3];
    for (; count >= 4; count -= 4) {
        const uint32_t first = uint32_t(ditherTo15(in[0], d0)) | (uint32_t(ditherTo15(in[1], d1)) << 16);
        const uint32_t second = uint32_t(ditherTo15(in[2], d2)) | (uint32_t(ditherTo15(in[3], d3)) << 16);
        // The earlier pixel in the low half: little-endian stores.
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 2, &second, sizeof second);
        in += 4;
        out += 4;
    }
    for (int32_t k = 0; k < count; ++k)
        out[k] = ditherTo15(in[k], dither[(column + static_cast<uint32_t>(k)) & 3]);
}

void blendRowARGB32Over15(SpanConversion* span)
{
    uint16_t* out = span->destination;
    const uint32_t* in = span->source;
    const uint32_t* dither = ditherTable4x4[span->row & 3];
    uint32_t column = static_cast<uint32_t>(span->column);
    const int32_t count = span->count;
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i words = ditherVector(dither, column);
    for (; k + 4 <= count; k += 4) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        const __m128i destination = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), blend4(source, destination, words));
    }
    column += static_cast<uint32_t>(k);
#endif
    for (; k < count; ++k, ++column) {
        const uint32_t source = in[k];
        const uint32_t alpha = source >> 24;
        if (alpha == 0)
            continue;
        uint32_t value = source;
        if (alpha != 255) {
            const uint32_t p = out[k];
            // The 5-bit channels as 8-bit ones (three low bits zero); red and
            // blue share one multiply, their products stay apart.
            const uint32_t redBlue = ((p & 0x7C00) << 9) | ((p & 0x001F) << 3);
            const uint32_t green = (p & 0x03E0) << 6;
            const uint32_t keep = 256 - alpha;
            const uint32_t scaled = (((redBlue * keep) >> 8) & 0x00FF00FF) | (((green * keep) >> 8) & 0x0000FF00);
            // Saturating: a source that is not premultiplied cannot carry
            // into the next channel.
            value = addSaturating3(source, scaled);
        }
        out[k] = ditherTo15(value, dither[column & 3]);
    }
}
