#include "render/software/PixelConvertersVector.h"

#include <emmintrin.h>

#include "render/software/PixelConverters.h"
#include "render/software/RasterTables.h"

namespace {

constexpr int kVectorPixels = 4;

inline __m128i loadPixels(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void storePixels(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The alpha bytes of four pixels: which are 255 and which are 0, as two
// 4-bit masks.
inline void alphaKinds(__m128i pixels, int* opaque, int* clear)
{
    const __m128i alpha = _mm_srli_epi32(pixels, 24);
    *opaque = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))));
    *clear = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())));
}

// Two pixels of 16-bit lanes: (d x (256 - a)) >> 8, with a from s.
inline __m128i keptLanes(__m128i s, __m128i d)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    return _mm_srli_epi16(_mm_mullo_epi16(d, inverse), 8);
}

// Two pixels of 16-bit lanes: s + ((d x (256 - a)) >> 8).
inline __m128i overLanes(__m128i s, __m128i d)
{
    return _mm_add_epi16(s, keptLanes(s, d));
}

// The dither of four consecutive pixels starting at column `column` of
// `row`, as bytes of a register of four pixels: added to red and blue, and
// to green shifted right by greenShift (1 for the 6-bit green of 5-6-5, 0
// for 5-5-5).
inline __m128i ditherBytes(int32_t row, int32_t column, int greenShift)
{
    alignas(16) uint8_t bytes[16];
    for (int k = 0; k < kVectorPixels; ++k) {
        const uint8_t d = ditherMatrix4x4[row & 3][(column + k) & 3];
        bytes[k * 4 + 0] = d;
        bytes[k * 4 + 1] = static_cast<uint8_t>(d >> greenShift);
        bytes[k * 4 + 2] = d;
        bytes[k * 4 + 3] = 0;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Four dithered 32-bit pixels as four 5-6-5 words in the low half.
inline __m128i pack565(__m128i pixels, __m128i dither)
{
    const __m128i w = _mm_adds_epu8(pixels, dither);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(w, 8), _mm_set1_epi32(0xF800));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(w, 5), _mm_set1_epi32(0x07E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(w, 3), _mm_set1_epi32(0x001F));
    // Into signed range for the signed pack, and back.
    const __m128i words = _mm_sub_epi32(_mm_or_si128(_mm_or_si128(r, g), b), _mm_set1_epi32(0x8000));
    return _mm_xor_si128(_mm_packs_epi32(words, words), _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

// Four dithered 32-bit pixels as four 5-5-5 words in the low half (every
// word is below 0x8000, so the signed pack keeps it).
inline __m128i pack555(__m128i pixels, __m128i dither)
{
    const __m128i w = _mm_adds_epu8(pixels, dither);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(w, 9), _mm_set1_epi32(0x7C00));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(w, 6), _mm_set1_epi32(0x03E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(w, 3), _mm_set1_epi32(0x001F));
    const __m128i words = _mm_or_si128(_mm_or_si128(r, g), b);
    return _mm_packs_epi32(words, words);
}

// One 5-bit field of four 32-bit lanes widened to 8 bits by the expansion
// table's rule: 0 stays 0, v becomes v x 8 + 7, except 12 and 28, which the
// table holds one step lower (0x5F and 0xDF).
inline __m128i expand5Lanes(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowered =
        _mm_or_si128(_mm_cmpeq_epi32(v, _mm_set1_epi32(12)), _mm_cmpeq_epi32(v, _mm_set1_epi32(28)));
    __m128i e = _mm_add_epi32(_mm_slli_epi32(v, 3), _mm_set1_epi32(7));
    e = _mm_sub_epi32(e, _mm_and_si128(lowered, _mm_set1_epi32(8)));
    return _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), e);
}

// Four 5-5-5 words (the low half of a register) as 32-bit words of widened
// red, green and blue, alpha byte 0.
inline __m128i widen555(__m128i halves)
{
    const __m128i p = _mm_unpacklo_epi16(halves, _mm_setzero_si128());
    const __m128i five = _mm_set1_epi32(0x1F);
    const __m128i r = expand5Lanes(_mm_and_si128(_mm_srli_epi32(p, 10), five));
    const __m128i g = expand5Lanes(_mm_and_si128(_mm_srli_epi32(p, 5), five));
    const __m128i b = expand5Lanes(_mm_and_si128(p, five));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
}

inline void store4Halves(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// The plain converter over the rest of a row from pixel `from` on.
inline void finishRow(const RowConvertJob& job, int32_t from, int32_t sourceBytes, int32_t destBytes,
                      PixelConverter plain)
{
    if (from >= job.width)
        return;
    plain(RowConvertJob {job.destination + static_cast<ptrdiff_t>(from) * destBytes,
                         job.source + static_cast<ptrdiff_t>(from) * sourceBytes, job.width - from, job.row,
                         job.firstColumn + from});
}

// A dithered row to 16 bits, four pixels a step through pack.
template <__m128i (*pack)(__m128i, __m128i)>
inline void ditherRowTo16(const RowConvertJob& job, int greenShift, PixelConverter plain)
{
    const __m128i dither = ditherBytes(job.row, job.firstColumn, greenShift);
    int32_t i = 0;
    for (; i + kVectorPixels <= job.width; i += kVectorPixels)
        store4Halves(job.destination + i * 2, pack(loadPixels(job.source + i * 4), dither));
    finishRow(job, i, 4, 2, plain);
}

// A source-over row onto 16 bits: groups of four opaque pixels are packed
// dithered, groups of four clear ones keep the destination, and mixed
// groups go to mixed(source pixels, destination, first pixel, dither).
template <__m128i (*pack)(__m128i, __m128i), class Mixed>
inline void overRowTo16(const RowConvertJob& job, int greenShift, PixelConverter plain, Mixed mixed)
{
    const __m128i dither = ditherBytes(job.row, job.firstColumn, greenShift);
    int32_t i = 0;
    for (; i + kVectorPixels <= job.width; i += kVectorPixels) {
        const __m128i s = loadPixels(job.source + i * 4);
        int opaque, clear;
        alphaKinds(s, &opaque, &clear);
        if (opaque == 0xF)
            store4Halves(job.destination + i * 2, pack(s, dither));
        else if (clear != 0xF)
            mixed(s, job.destination + i * 2, i, dither);
    }
    finishRow(job, i, 4, 2, plain);
}

}  // namespace

void vectorOverInto32(const RowConvertJob& job)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + kVectorPixels <= job.width; i += kVectorPixels) {
        const __m128i s = loadPixels(job.source + i * 4);
        int opaque, clear;
        alphaKinds(s, &opaque, &clear);
        if (opaque == 0xF) {
            storePixels(job.destination + i * 4, s);
            continue;
        }
        if (clear == 0xF)
            continue;
        const __m128i d = loadPixels(job.destination + i * 4);
        const __m128i low = overLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = overLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        __m128i out = _mm_packus_epi16(low, high);
        // A source pixel of alpha 0 keeps its destination pixel whatever its
        // colour bytes hold.
        const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
        out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out));
        storePixels(job.destination + i * 4, out);
    }
    finishRow(job, i, 4, 4, plainOverInto32);
}

void vectorDither32To565(const RowConvertJob& job)
{
    ditherRowTo16<pack565>(job, 1, plainDither32To565);
}

void vectorOver32To565(const RowConvertJob& job)
{
    overRowTo16<pack565>(job, 1, plainOver32To565, [&](__m128i, uint8_t* destination, int32_t i, __m128i) {
        plainOver32To565(RowConvertJob {destination, job.source + i * 4, kVectorPixels, job.row, job.firstColumn + i});
    });
}

void vectorDither32To555(const RowConvertJob& job)
{
    ditherRowTo16<pack555>(job, 0, plainDither32To555);
}

void vectorOver32To555(const RowConvertJob& job)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // Each channel gains the destination's widened channel times
    // (256 - a) >> 8 (nothing at alpha 255), saturating at a byte, before
    // the dither; pixels of alpha 0 keep their destination word.
    overRowTo16<pack555>(job, 0, plainOver32To555, [&](__m128i s, uint8_t* destination, int32_t, __m128i dither) {
        const __m128i halves = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(destination));
        const __m128i widened = widen555(halves);
        const __m128i low = keptLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(widened, zero));
        const __m128i high = keptLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(widened, zero));
        const __m128i blended = _mm_adds_epu8(_mm_and_si128(s, colour), _mm_packus_epi16(low, high));
        const __m128i out = pack555(blended, dither);
        const __m128i keep32 = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
        const __m128i keep = _mm_packs_epi32(keep32, keep32);
        store4Halves(destination, _mm_or_si128(_mm_and_si128(keep, halves), _mm_andnot_si128(keep, out)));
    });
}
