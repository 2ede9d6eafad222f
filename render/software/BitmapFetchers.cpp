// The fetchers and direct copies of bitmap fills, by bitmap kind: point
// sampling, the SWF 7 smoothing with 3-bit weights (opaque and alpha
// forms), the SWF 8 bilinear smoothing with 8-bit weights and its box
// filter for minified pixels, and the video-frame fetchers.
//
// The walks of BitmapFillPainters.cpp hand these only positions that stay
// inside the level (interior runs of clipped fills, segments of one period
// of repeating fills), so nothing here tests or wraps positions except the
// smoothing neighbours: the right neighbour of the last column is column 0
// and the row below the last row is row 0. Row addresses are formed with
// full-width arithmetic, so levels of any row pitch are read correctly.
// A level whose pixels cannot be had (still missing after they were asked
// back) is not read: the output is left as it was.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/foundation/geometry/NeonFlag.h"
#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/BitmapFill.h"
#include "render/software/PixelReaders.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/VideoDecompressor.h"

namespace {

// The 0xAARRGGBB word of a source pixel, by kind, from a row address.
struct ReadArgb32 {
    // Not read here; the member lets the templates build any of the three readers as
    // Read{src.table}.
    const uint32_t* table;
    uint32_t operator()(const uint8_t* row, int32_t x) const
    {
        uint32_t word;
        // A copy rather than a pointer cast, so the row address needs no 4-byte alignment.
        std::memcpy(&word, row + static_cast<intptr_t>(x) * 4, sizeof word);
        return word;
    }
};

struct ReadRgb555 {
    const uint32_t* table;
    uint32_t operator()(const uint8_t* row, int32_t x) const
    {
        // Two bytes, low one first; bit 15 is ignored and alpha is always 255. Bytes 00 7C give
        // 0x7C00, which is red 31 with green and blue 0, each then widened through expand5To8.
        const uint32_t v = static_cast<uint32_t>(row[2 * static_cast<intptr_t>(x)] |
                                                 row[2 * static_cast<intptr_t>(x) + 1] << 8);
        return 0xFF000000u | uint32_t {expand5To8[(v >> 10) & 0x1F]} << 16 |
               uint32_t {expand5To8[(v >> 5) & 0x1F]} << 8 | expand5To8[v & 0x1F];
    }
};

struct ReadPalette {
    const uint32_t* table;
    // Without a colour table every index reads as transparent black.
    uint32_t operator()(const uint8_t* row, int32_t x) const { return table ? table[row[x]] : 0; }
};

// What a fetch reads: the level's first row, pitch and size, or nothing.
struct Source {
    const uint8_t* base;
    intptr_t pitch;
    int32_t width;
    int32_t height;
    const uint32_t* table;

    const uint8_t* row(int32_t y) const { return base + static_cast<intptr_t>(y) * pitch; }
};

Source sourceOf(const RBitmapStepper* s) {
    SBitmapCore* level = s->level;
    // The pixels are asked for before pitch, size and table are read, because bringing missing
    // pixels back may set those fields anew. The result only borrows the level's memory and serves
    // a single span.
    const uint8_t* base = level ? readablePixels(level) : nullptr;
    if (!base)
        return Source{nullptr, 0, 0, 0, nullptr};
    return Source{base, level->rowBytes, level->m_width, level->m_height,
                  level->colorTable ? level->colorTable->colors : nullptr};
}

// The position after count steps (32-bit words wrap like the processor's).
void advance(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count) {
    *u = wrapAdd(*u, wrapMul(s->stepU, count));
    *v = wrapAdd(*v, wrapMul(s->stepV, count));
}

// The source of a span and its first position (u, v); *pu and *pv move
// past the span, read or not.
Source startSpan(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, int32_t& u, int32_t& v) {
    // Positions are 16.16 fixed point. From 0x18000 (1.5) with a step of 0x8000 and a count of 3,
    // the caller's position moves to 0x30000 (3.0), while u keeps 1.5 for the loop.
    u = *pu;
    v = *pv;
    advance(s, pu, pv, count);
    return sourceOf(s);
}

// Whether count steps from u stay on consecutive columns of one row.
bool consecutive(const RBitmapStepper* s, int32_t u, int32_t count) {
    // Testing the end alone is enough: with a constant step the drift from whole columns grows
    // evenly, so if it stays within one column at the end it did so all along. Step 0xFFFF for 10
    // pixels ends in column 10 when starting at 0x8000, which passes, but in column 9 when
    // starting at 0, which does not. The end is formed in 64 bits so that it cannot wrap.
    return s->stepV == 0 && (u >> 16) + count == static_cast<int32_t>((int64_t {u} + int64_t {count} * s->stepU) >> 16);
}

bool isOpaqueColour(const RBitmapStepper* s) {
    // A fill without a colour counts as not opaque, so the callers then force no alpha.
    return s->colour && s->colour->blendMode == kColorOpaque;
}

// The inner steps of the sampling loops are always inlined into them.

// The two words of a 0xAARRGGBB pixel: 0x00GG00BB and 0x00AA00RR.
[[gnu::always_inline]] constexpr uint32_t word0Of(uint32_t argb) {
    // Two channels share a word with 8 spare bits above each, which lets one multiply weight both.
    // 0x80FF4020 splits into 0x00400020 here and 0x008000FF in word1Of.
    return (argb & 0xFFu) | ((argb >> 8) & 0xFFu) << 16;
}
[[gnu::always_inline]] constexpr uint32_t word1Of(uint32_t argb) {
    return ((argb >> 16) & 0xFFu) | (argb >> 24) << 16;
}

// The four neighbours of a smoothed sample; past the last column or row
// they are column 0 and row 0.
struct Neighbours {
    // First digit is the column, second the row: c10 is the right neighbour, c01 the one below,
    // c11 the diagonal one.
    uint32_t c00, c10, c01, c11;
};

template <class Read>
[[gnu::always_inline]] inline Neighbours neighbours(const Source& src, Read read, int32_t u, int32_t v) {
    const int32_t column = u >> 16;
    const int32_t row = v >> 16;
    // In a level one pixel wide the right neighbour is the pixel itself, and likewise below in a
    // level one pixel high.
    const int32_t right = column < src.width - 1 ? column + 1 : 0;
    const int32_t below = row < src.height - 1 ? row + 1 : 0;
    const uint8_t* top = src.row(row);
    const uint8_t* bottom = src.row(below);
    return Neighbours{read(top, column), read(top, right), read(bottom, column), read(bottom, right)};
}

// Weighted sums of the four neighbours, lane by lane, shifted down.
[[gnu::always_inline]] inline RPixel weighted(const Neighbours& n, uint32_t w00, uint32_t w10, uint32_t w01, uint32_t w11, int shift) {
    // The weights must add up to no more than 1 << shift, at most 256. A lane then reaches at most
    // 255 * 256 = 65280 and does not carry into the one above. The mask removes the bits the shift
    // brings down from the upper lane.
    const uint32_t sum0 = w00 * word0Of(n.c00) + w10 * word0Of(n.c10) + w01 * word0Of(n.c01) + w11 * word0Of(n.c11);
    const uint32_t sum1 = w00 * word1Of(n.c00) + w10 * word1Of(n.c10) + w01 * word1Of(n.c01) + w11 * word1Of(n.c11);
    return pixelFromWords((sum0 >> shift) & 0x00FF00FFu, (sum1 >> shift) & 0x00FF00FFu);
}

// SWF 8 weights in 256ths from the 8-bit fractions.
struct BilinearWeights8 {
    uint32_t w00, w10, w01, w11;
};

[[gnu::always_inline]] inline BilinearWeights8 bilinearWeights(int32_t u, int32_t v) {
    // Only the top 8 of the 16 fraction bits count.
    const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFF;
    const uint32_t fv = static_cast<uint32_t>(v >> 8) & 0xFF;
    const uint32_t w00 = ((256 - fu) * (256 - fv)) >> 8;
    const uint32_t w10 = (fu * (256 - fv)) >> 8;
    const uint32_t w01 = (fv * (256 - fu)) >> 8;
    // The last weight takes whatever the three roundings lost, so the sum is exactly 256 and an
    // area of one colour keeps its value. Fractions 128 and 64 give 96, 96, 32 and 32; fractions 1
    // and 1 give 254, 0, 0 and 2.
    return BilinearWeights8{w00, w10, w01, 256 - w00 - w10 - w01};
}

// The packed form of the SWF 7 opaque smoothing: red << 21 | green << 10 |
// blue >> 1, so that three channels sum in one word.
constexpr uint32_t packed7(uint32_t argb) {
    // With weights adding up to 8, red and green grow to 2040, which fills their 11 bits exactly.
    // Blue has just 10 bits below green, so it gives up its lowest bit first: 127 * 8 = 1016 fits
    // where 2040 would spill into green.
    return ((argb >> 16) & 0xFF) << 21 | ((argb >> 8) & 0xFF) << 10 | (argb & 0xFF) >> 1;
}

template <class Read>
void fetchPoint(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    const Read read{src.table};
    // On consecutive columns the row address is worked out once and the columns are simply counted
    // up.
    if (consecutive(s, u, count)) {
        const uint8_t* row = src.row(v >> 16);
        const int32_t first = u >> 16;
        for (int32_t i = 0; i < count; ++i)
            out[i] = pixelFromArgb(read(row, first + i));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The shift rounds down, so 0x1FFFF still samples column 1.
        out[i] = pixelFromArgb(read(src.row(v >> 16), u >> 16));
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

template <class Read, bool Opaque>
void fetchSmooth7(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    const Read read{src.table};
    for (int32_t i = 0; i < count; ++i) {
        const Neighbours n = neighbours(src, read, u, v);
        // The top three fraction bits pick the weights: a fraction of 0x8000 uses index 4 of 8.
        const BilinearWeights& w = kBilinearWeights[(u & 0xFFFF) >> 13][(v & 0xFFFF) >> 13];
        if constexpr (Opaque) {
            const uint32_t sum = w[0] * packed7(n.c00) + w[1] * packed7(n.c10) + w[2] * packed7(n.c01) +
                                 w[3] * packed7(n.c11);
            // The shifts undo both the packing and the factor of 8. Blue is shifted by 2 rather
            // than 3 to make up for its halving, so 255 comes out as 254. Source alpha plays no
            // part; the result is fully opaque.
            out[i] = RPixel{static_cast<uint16_t>((sum >> 2) & 0xFF), static_cast<uint16_t>((sum >> 13) & 0xFF),
                            static_cast<uint16_t>(sum >> 24), 255};
        } else {
            out[i] = weighted(n, w[0], w[1], w[2], w[3], 3);
        }
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

// Whether one target pixel's footprint covers more than one source pixel.
bool footprintExceedsPixel(const RBitmapStepper* s) {
    // Each axis takes the larger of its step along the span and its step from row to row. A full
    // pixel (0x10000) does not count as exceeding; 0x18000 does. The long long form also holds the
    // absolute value of the smallest int32_t.
    const int64_t fx = std::max(std::llabs(s->stepU), std::llabs(s->rowStepU));
    const int64_t fy = std::max(std::llabs(s->stepV), std::llabs(s->rowStepV));
    return fx > 0x10000 || fy > 0x10000;
}

template <class Read>
void fetchBilinear(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    // This test must come before startSpan, since the box filter moves the caller's position
    // itself and the span would otherwise be stepped over twice.
    if ((s->sampling & kSamplingBoxFilter) && footprintExceedsPixel(s)) {
        bitmapFetchBoxFiltered(s, pu, pv, count, out);
        return;
    }
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    const Read read{src.table};
    for (int32_t i = 0; i < count; ++i) {
        const BilinearWeights8 w = bilinearWeights(u, v);
        out[i] = weighted(neighbours(src, read, u, v), w.w00, w.w10, w.w01, w.w11, 8);
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

// A column or row of the box filter: clamped into the bitmap for clipped
// fills, wrapped for repeating ones.
int32_t boxIndex(int64_t i, int32_t size, bool clipped) {
    // For size 4, column 5 becomes 3 when clipped and 1 when repeating; column -1 becomes 0 and 3.
    // The size must be at least 1.
    if (clipped)
        return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1));
    // The remainder of a negative index is negative or zero in C++, hence the correction on the
    // next line.
    const int64_t wrapped = i % size;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + size : wrapped);
}

template <class Write>
void copyPoint(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, Write write) {
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    // Same two paths as fetchPoint, but write gets the row and column instead of a colour, so each
    // copy can choose its own conversion.
    if (consecutive(s, u, count)) {
        const uint8_t* row = src.row(v >> 16);
        const int32_t first = u >> 16;
        for (int32_t i = 0; i < count; ++i)
            write(i, row, first + i);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        write(i, src.row(v >> 16), u >> 16);
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

void store32(uint8_t* target, int32_t i, uint32_t word) {
    std::memcpy(target + static_cast<intptr_t>(i) * 4, &word, sizeof word);
}

void store16(uint8_t* target, int32_t i, uint16_t word) {
    std::memcpy(target + static_cast<intptr_t>(i) * 2, &word, sizeof word);
}

// A 32-bit colour packed into x-R5-G5-B5 without dithering.
constexpr uint16_t packPixel555(uint32_t c) {
    // Keeps the top five bits of each channel and drops alpha, leaving bit 15 clear: 0xFFFF8040
    // becomes 31, 16 and 8, packed as 0x7E08.
    return static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
}

// The video frame fetch: consecutive source pixels of one row, pixels along
// one row with the decompressor's temporary row, or single pixels.
template <class Put>
void fetchVideo(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, Put put) {
    int32_t u = *pu;
    int32_t v = *pv;
    // The position moves on before anything can fail, so the next span starts in the right place
    // even when no frame is there.
    advance(s, pu, pv, count);
    VideoDecompressor* decompressor = s->level ? s->level->videoDecompressor : nullptr;
    if (!decompressor || count <= 0)
        return;
    const int32_t a = s->stepU;
    // The row form needs a step that does not go left, because the row it fetches begins at the
    // first pixel's column.
    if (s->stepV == 0 && a >= 0) {
        // A fetch without a raster uses slot 0, a raster its thread slot plus one.
        const int32_t slot = s->colour && s->colour->raster ? s->colour->raster->threadSlot + 1 : 0;
        const int64_t end = int64_t {u} + int64_t {count} * a;
        const int32_t first = u >> 16;
        // The columns the steps reach; at least the last one read (a step
        // of 0 from a whole column reaches none by the rounded-up end).
        const int64_t reached = ((end + 0xFFFF) >> 16) - first;
        // Holding one column from u = 0x20000 with step 0, reached is 0 but needed is 1, so one
        // column is fetched. From 0x4000 with step 0x8000 and a count of 3, both are 2.
        const int64_t needed = ((int64_t {u} + int64_t {count - 1} * a) >> 16) - first + 1;
        const int32_t span = consecutive(s, u, count) ? count : static_cast<int32_t>(std::max(reached, needed));
        const uint32_t* row = decompressor->fetchCachedRow(slot, u, v, span);
        if (!row)
            return;
        for (int32_t i = 0; i < count; ++i) {
            // The fetched row starts at column first, so that is subtracted. Steps below one pixel
            // read the same entry repeatedly.
            put(i, row[(u >> 16) - first]);
            u = wrapAdd(u, a);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        // A pixel that cannot be fetched leaves its output as it was, and the loop goes on with
        // the next.
        if (decompressor->fetchFrameData(u >> 16, v >> 16, &word))
            put(i, word);
        u = wrapAdd(u, a);
        v = wrapAdd(v, s->stepV);
    }
}

template <class Read>
void fetchBoxFiltered(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    const Read read{src.table};
    const bool clipped = (s->fillType & kBitmapFillClippedBit) != 0;
    const bool opaque = isOpaqueColour(s);
    // The box has the same size for all pixels of the span and stretches right and down from the
    // sample position.
    const int64_t fx = std::max(std::llabs(s->stepU), std::llabs(s->rowStepU));
    const int64_t fy = std::max(std::llabs(s->stepV), std::llabs(s->rowStepV));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t firstColumn = u >> 16;
        const int64_t lastColumn = (int64_t {u} + fx) >> 16;
        const int64_t firstRow = v >> 16;
        const int64_t lastRow = (int64_t {v} + fy) >> 16;
        // Edge columns and rows count by the part covered, in 256ths. From u = 0x4000 with fx =
        // 0x18000, columns 0 and 1 weigh 191 and 192, against an exact 192 each. The complement
        // falls one short, which the division by the real total evens out.
        const uint64_t firstColumnWeight = static_cast<uint64_t>(~(u >> 8)) & 0xFF;
        const uint64_t lastColumnWeight = static_cast<uint64_t>((int64_t {u} + fx) & 0xFFFF) >> 8;
        const uint64_t firstRowWeight = static_cast<uint64_t>(~(v >> 8)) & 0xFF;
        const uint64_t lastRowWeight = static_cast<uint64_t>((int64_t {v} + fy) & 0xFFFF) >> 8;
        uint64_t sums[4] = {0, 0, 0, 0};
        uint64_t total = 0;
        for (int64_t y = firstRow; y <= lastRow; ++y) {
            // If the box begins and ends in the same row, the first weight applies; the same holds
            // for columns below.
            const uint64_t rowWeight = y == firstRow ? firstRowWeight : (y == lastRow ? lastRowWeight : 256);
            const uint8_t* row = src.row(boxIndex(y, src.height, clipped));
            for (int64_t x = firstColumn; x <= lastColumn; ++x) {
                const uint64_t columnWeight =
                    x == firstColumn ? firstColumnWeight : (x == lastColumn ? lastColumnWeight : 256);
                const uint32_t argb = read(row, boxIndex(x, src.width, clipped));
                // For an opaque colour, fully transparent pixels enter neither the sums nor the
                // total, so they do not darken the visible pixels around them.
                if ((argb >> 24) == 0 && opaque)
                    continue;
                // A fully covered pixel weighs 256 * 256 >> 8 = 256.
                const uint64_t weight = (rowWeight * columnWeight) >> 8;
                sums[0] += uint64_t {argb & 0xFF} * weight;
                sums[1] += uint64_t {(argb >> 8) & 0xFF} * weight;
                sums[2] += uint64_t {(argb >> 16) & 0xFF} * weight;
                sums[3] += uint64_t {argb >> 24} * weight;
                total += weight;
            }
        }
        // A nonzero alpha sum means that some weight was added, so total is not 0 in the divisions
        // below.
        if (sums[3] != 0) {
            uint16_t lanes[4];
            // From 256 full pixels upward the sums are divided directly, because a 24-bit
            // reciprocal gets coarser as the total grows.
            if (total >= 0x10000) {
                for (int c = 0; c < 4; ++c)
                    lanes[c] = static_cast<uint16_t>(sums[c] / total);
            } else {
                // One division then serves all four channels. A total of 1024 gives 16384, and a
                // channel sum of 204800 comes out as 200. The reciprocal is rounded down, so with
                // a total of 383 a constant 255 comes out as 254.
                const uint64_t reciprocal = 0x1000000u / total;
                for (int c = 0; c < 4; ++c)
                    lanes[c] = static_cast<uint16_t>((reciprocal * sums[c]) >> 24);
            }
            out[i] = RPixel{lanes[0], lanes[1], lanes[2], lanes[3]};
        } else if (total == 0 || opaque) {
            // If nothing was weighed, or an opaque fill met transparent pixels alone, the pixel
            // under the sample position is taken unfiltered.
            const int32_t x = boxIndex(firstColumn, src.width, clipped);
            const int32_t y = boxIndex(firstRow, src.height, clipped);
            out[i] = pixelFromArgb(read(src.row(y), x));
        } else {
            // Weighed pixels with an alpha sum of 0 give a fully transparent result, whatever
            // their colours were.
            out[i] = RPixel{0, 0, 0, 0};
        }
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

// The SWF 8 smoothing of 32-bit sources, two pixels at a time with SSE2.
// Each pixel's four neighbours are interleaved channel by channel (c00 with
// c10, c01 with c11) so that one multiply-add per row of neighbours gives
// the weighted sums; the sums stay below 65536 as in the scalar form, so
// the shifted results are the same.
[[gnu::always_inline]] inline __m128i interleaved(uint32_t left, uint32_t right) {
    // Zero-extends two pixels into the 16-bit lanes b, b, g, g, r, r, a, a, left pixel first in
    // each pair.
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(left)),
                                               _mm_cvtsi32_si128(static_cast<int>(right))),
                             _mm_setzero_si128());
}

[[gnu::always_inline]] inline __m128i bilinearSums(const Source& src, int32_t u, int32_t v) {
    const ReadArgb32 read{nullptr};
    const Neighbours n = neighbours(src, read, u, v);
    const BilinearWeights8 w = bilinearWeights(u, v);
    // Each 32-bit lane holds w00 low and w10 high, so the multiply-add gives left * w00 + right *
    // w10 per channel. Weights go up to 256, well within signed 16 bits.
    const __m128i top = _mm_madd_epi16(interleaved(n.c00, n.c10), _mm_set1_epi32(static_cast<int>(w.w10 << 16 | w.w00)));
    const __m128i bottom =
        _mm_madd_epi16(interleaved(n.c01, n.c11), _mm_set1_epi32(static_cast<int>(w.w11 << 16 | w.w01)));
    return _mm_srli_epi32(_mm_add_epi32(top, bottom), 8);
}

// Four weights of four pixels along one source row (32-bit lanes): the
// products of 9-bit factors come from multiply-adds of zero-extended
// words, exactly as the scalar products.
struct RowWeights {
    __m128i top;     // w10 << 16 | w00, per pixel
    __m128i bottom;  // w11 << 16 | w01, per pixel
};

[[gnu::always_inline]] inline RowWeights rowWeights(__m128i u, __m128i fv, __m128i invFv) {
    const __m128i full = _mm_set1_epi32(256);
    const __m128i fu = _mm_and_si128(_mm_srli_epi32(u, 8), _mm_set1_epi32(0xFF));
    const __m128i invFu = _mm_sub_epi32(full, fu);
    // The upper half of every 32-bit lane is 0, so the multiply-add acts as a plain product here;
    // SSE2 has no instruction for low 32-bit products. The largest, 256 * 256 = 65536, fits the
    // lane.
    const __m128i w00 = _mm_srli_epi32(_mm_madd_epi16(invFu, invFv), 8);
    const __m128i w10 = _mm_srli_epi32(_mm_madd_epi16(fu, invFv), 8);
    const __m128i w01 = _mm_srli_epi32(_mm_madd_epi16(fv, invFu), 8);
    // The remainder goes to the last weight, just as in bilinearWeights; both must stay alike for
    // the two forms to agree.
    const __m128i w11 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(full, w00), w10), w01);
    return RowWeights{_mm_or_si128(w00, _mm_slli_epi32(w10, 16)), _mm_or_si128(w01, _mm_slli_epi32(w11, 16))};
}

// A texel and its right neighbour, channel by channel: [b0, b1, g0, g1,
// r0, r1, a0, a1] as 16-bit lanes.
[[gnu::always_inline]] inline __m128i texelPair(const uint8_t* row, int32_t column, int32_t width) {
    __m128i pair;
    if (column < width - 1) {
        // Loads this texel and the next in one go. At the last column the same load would reach
        // beyond the row's pixels, so the other branch joins column 0 instead.
        pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<intptr_t>(column) * 4));
    } else {
        const ReadArgb32 read{nullptr};
        pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(read(row, column))),
                                  _mm_cvtsi32_si128(static_cast<int>(read(row, 0))));
    }
    const __m128i wide = _mm_unpacklo_epi8(pair, _mm_setzero_si128());
    // Moving the second texel to the low half and interleaving brings the two values of each
    // channel side by side, as the multiply-add needs them.
    return _mm_unpacklo_epi16(wide, _mm_srli_si128(wide, 8));
}

template <int Lane>
[[gnu::always_inline]] inline __m128i laneOf(__m128i v) {
    // 0x55 repeats a two-bit index four times: lane 2 gives 0xAA, which copies that pixel's weight
    // pair to all four channels.
    return _mm_shuffle_epi32(v, Lane * 0x55);
}

// The sums of four pixels along one source row (b = 0): pairs of 16-bit
// lanes for pixels 0 and 1, and 2 and 3.
template <int Lane>
[[gnu::always_inline]] inline __m128i rowSums(const uint8_t* top, const uint8_t* bottom, int32_t column, int32_t width,
                                              const RowWeights& w) {
    // The left and right texels are weighted by one multiply-add per row, and the two rows are
    // summed before the shift, so rounding happens once.
    const __m128i upper = _mm_madd_epi16(texelPair(top, column, width), laneOf<Lane>(w.top));
    const __m128i lower = _mm_madd_epi16(texelPair(bottom, column, width), laneOf<Lane>(w.bottom));
    return _mm_srli_epi32(_mm_add_epi32(upper, lower), 8);
}

// The smoothed pixels of a span, written as 16-bit lanes (pixels) or as
// target words ORed with alpha (words).
struct SmoothOutput {
    // One of the two targets is set; pixels wins if it is not null, and alpha is used for words
    // alone.
    RPixel* pixels;
    uint8_t* words;
    uint32_t alpha;
    bool avx2;

    // Two pixels' lanes (pixel i low, i + 1 high), or one.
    void put(int32_t i, __m128i lanes, int32_t count) const
    {
        // The raw stores rely on RPixel being four 16-bit lanes in the order b, g, r, a. A single
        // pixel is stored as 8 bytes, so nothing after the span is overwritten.
        if (pixels) {
            if (count == 2)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), lanes);
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + i), lanes);
            return;
        }
        // The lanes are at most 255 by now, so narrowing them to bytes loses nothing.
        const __m128i packed = _mm_or_si128(_mm_packus_epi16(lanes, lanes), _mm_set1_epi32(static_cast<int>(alpha)));
        if (count == 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(words + static_cast<intptr_t>(i) * 4), packed);
        else
            store32(words, i, static_cast<uint32_t>(_mm_cvtsi128_si32(packed)));
    }
};

void smoothSpan(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, const SmoothOutput& out) {
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    // i counts the finished pixels through all stages: AVX2 blocks, blocks of four, pairs, then a
    // last single. Each stage picks up where the one before stopped, so u must always be the
    // position of pixel i.
    int32_t i = 0;
    const int32_t a = s->stepU;
    if (s->stepV == 0) {
        // Along one source row: both rows fixed, weights four (or, with
        // AVX2, eight) at a time.
        const int32_t row = v >> 16;
        const uint8_t* top = src.row(row);
        const uint8_t* bottom = src.row(row < src.height - 1 ? row + 1 : 0);
        const int32_t fv = (v >> 8) & 0xFF;
        // The caller must set avx2 only on a processor that has it.
        if (out.avx2) {
            i = smoothRowAvx2(top, bottom, src.width, u, a, fv, count, out.pixels,
                              reinterpret_cast<uint32_t*>(out.words), out.alpha);
            // The AVX2 routine got u by value and returned how many pixels it did, so u is moved
            // on here by that many steps.
            u = wrapAdd(u, wrapMul(a, i));
        }
        const __m128i fvv = _mm_set1_epi32(fv);
        const __m128i invFv = _mm_set1_epi32(256 - fv);
        // _mm_set_epi32 takes the highest lane first, so lanes 0 to 3 hold u, u + a, u + 2a and u
        // + 3a.
        __m128i lanes = _mm_add_epi32(_mm_set1_epi32(u), _mm_set_epi32(wrapMul(3, a), wrapMul(2, a), a, 0));
        const __m128i fourSteps = _mm_set1_epi32(wrapMul(4, a));
        for (; i + 4 <= count; i += 4) {
            const RowWeights w = rowWeights(lanes, fvv, invFv);
            // The columns come from these scalar positions and the weights from lanes. Both must
            // advance by the same four steps, or pixels would be blended with another pixel's
            // weights.
            const int32_t u1 = wrapAdd(u, a), u2 = wrapAdd(u1, a), u3 = wrapAdd(u2, a);
            const __m128i s0 = rowSums<0>(top, bottom, u >> 16, src.width, w);
            const __m128i s1 = rowSums<1>(top, bottom, u1 >> 16, src.width, w);
            const __m128i s2 = rowSums<2>(top, bottom, u2 >> 16, src.width, w);
            const __m128i s3 = rowSums<3>(top, bottom, u3 >> 16, src.width, w);
            out.put(i, _mm_packs_epi32(s0, s1), 2);
            out.put(i + 2, _mm_packs_epi32(s2, s3), 2);
            u = wrapAdd(u3, a);
            lanes = _mm_add_epi32(lanes, fourSteps);
        }
    }
    // Takes the whole span when v changes along it, and otherwise the up to three pixels left over
    // from the blocks.
    for (; i + 2 <= count; i += 2) {
        const __m128i first = bilinearSums(src, u, v);
        u = wrapAdd(u, a);
        v = wrapAdd(v, s->stepV);
        const __m128i second = bilinearSums(src, u, v);
        u = wrapAdd(u, a);
        v = wrapAdd(v, s->stepV);
        out.put(i, _mm_packs_epi32(first, second), 2);
    }
    if (i < count) {
        const __m128i last = bilinearSums(src, u, v);
        // The value is packed twice merely to fill the register; the count of 1 stores the low
        // half.
        out.put(i, _mm_packs_epi32(last, last), 1);
    }
}

void fetchNothing(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel*) {
    // Leaves the output untouched but still moves the position, so a fetcher table entry can be
    // called for a kind without pixels to fetch.
    advance(s, u, v, count);
}

}  // namespace

void bitmapFetchPointPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchPoint<ReadPalette>(s, u, v, count, out);
}

void bitmapFetchPoint16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchPoint<ReadRgb555>(s, u, v, count, out);
}

void bitmapFetchPoint32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    // One to one along a row: the row's words unpacked as a block.
    if (consecutive(s, *u, count)) {
        const Source src = sourceOf(s);
        // Column and row must be taken before advance moves *u and *v past the span.
        const int32_t first = *u >> 16;
        const int32_t row = *v >> 16;
        advance(s, u, v, count);
        if (src.base)
            pixelsUnpack32Vector(out, reinterpret_cast<const uint32_t*>(src.row(row)) + first, count);
        return;
    }
    fetchPoint<ReadArgb32>(s, u, v, count, out);
}

void bitmapFetchSmooth7OpaquePalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadPalette, true>(s, u, v, count, out);
}

void bitmapFetchSmooth7Opaque16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadRgb555, true>(s, u, v, count, out);
}

void bitmapFetchSmooth7Opaque32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadArgb32, true>(s, u, v, count, out);
}

void bitmapFetchSmooth7AlphaPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadPalette, false>(s, u, v, count, out);
}

void bitmapFetchSmooth7Alpha16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadRgb555, false>(s, u, v, count, out);
}

void bitmapFetchSmooth7Alpha32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchSmooth7<ReadArgb32, false>(s, u, v, count, out);
}

void bitmapFetchBilinearPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchBilinear<ReadPalette>(s, u, v, count, out);
}

void bitmapFetchBilinear16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchBilinear<ReadRgb555>(s, u, v, count, out);
}

void bitmapFetchBilinear32Scalar(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchBilinear<ReadArgb32>(s, u, v, count, out);
}

void bitmapFetchBilinear32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    // Tested here because the vector form has no box filter of its own; smoothSpan would go on
    // with four neighbours.
    if ((s->sampling & kSamplingBoxFilter) && footprintExceedsPixel(s)) {
        bitmapFetchBoxFiltered(s, u, v, count, out);
        return;
    }
    // The flag just chooses between two forms and guards no other data, so a relaxed load is
    // enough.
    if (gNeonEnabled.load(std::memory_order_relaxed))
        bitmapFetchBilinear32Vector(s, u, v, count, out, processorHasAvx2());
    else
        bitmapFetchBilinear32Scalar(s, u, v, count, out);
}

void bitmapFetchBoxFiltered(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    // A missing level is treated as kIndexed1, which has no box filter, so just the position
    // moves.
    switch (s->level ? s->level->kind : kIndexed1) {
    case kIndexed8: fetchBoxFiltered<ReadPalette>(s, u, v, count, out); break;
    case kRgb555: fetchBoxFiltered<ReadRgb555>(s, u, v, count, out); break;
    case kArgb32: fetchBoxFiltered<ReadArgb32>(s, u, v, count, out); break;
    default: advance(s, u, v, count); break;
    }
}

void bitmapFetchBilinear32Vector(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out,
                                 bool avx2)
{
    smoothSpan(s, u, v, count, SmoothOutput{out, nullptr, 0, avx2});
}

void bitmapCopySmooth32Vector(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target,
                              bool avx2)
{
    // ORing in 0xFF000000 forces full alpha for an opaque colour; 0 keeps the smoothed alpha.
    smoothSpan(s, u, v, count, SmoothOutput{nullptr, target, isOpaqueColour(s) ? 0xFF000000u : 0, avx2});
}

void copyWordsOr32Vector(uint32_t* out, const uint32_t* in, int32_t count, uint32_t alpha, bool avx2)
{
    if (avx2) {
        copyWordsOr32Avx2(out, in, count, alpha);
        return;
    }
    const __m128i or4 = _mm_set1_epi32(static_cast<int>(alpha));
    int32_t i = 0;
    // The loads and stores are unaligned, so neither pointer needs 16-byte alignment. Of 11 words,
    // eight go as one block and three singly.
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(a, or4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_or_si128(b, or4));
    }
    for (; i < count; ++i)
        out[i] = in[i] | alpha;
}

void videoFrameFetch(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchVideo(s, u, v, count, [out](int32_t i, uint32_t word) { out[i] = pixelFromArgb(word); });
}

void bitmapCopy32To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    // Opaque colours overwrite the source alpha with 255; otherwise the mask is 0 and the word is
    // copied unchanged.
    const uint32_t alpha = isOpaqueColour(s) ? 0xFF000000u : 0;
    // One to one along a row: the row's words as a block.
    if (consecutive(s, *u, count) && gNeonEnabled.load(std::memory_order_relaxed)) {
        const Source src = sourceOf(s);
        const int32_t first = *u >> 16;
        const int32_t row = *v >> 16;
        advance(s, u, v, count);
        if (src.base)
            copyWordsOr32Vector(reinterpret_cast<uint32_t*>(target),
                                reinterpret_cast<const uint32_t*>(src.row(row)) + first, count, alpha,
                                processorHasAvx2());
        return;
    }
    const ReadArgb32 read{nullptr};
    copyPoint(s, u, v, count,
              [&](int32_t i, const uint8_t* row, int32_t x) { store32(target, i, read(row, x) | alpha); });
}

void bitmapCopyPalette32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const uint32_t alpha = isOpaqueColour(s) ? 0xFF000000u : 0;
    const SBitmapCore* level = s->level;
    const ReadPalette read{level && level->colorTable ? level->colorTable->colors : nullptr};
    copyPoint(s, u, v, count, [&](int32_t i, const uint8_t* row, int32_t x) {
        // The table's alpha is dropped first, so the top byte ends up as 255 for an opaque colour
        // and 0 otherwise.
        store32(target, i, (read(row, x) & 0x00FFFFFFu) | alpha);
    });
}

void bitmapCopy16To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const ReadRgb555 read{nullptr};
    // ReadRgb555 already sets alpha to 255, so no mask is needed.
    copyPoint(s, u, v, count, [&](int32_t i, const uint8_t* row, int32_t x) { store32(target, i, read(row, x)); });
}

void bitmapCopySmooth32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    if (gNeonEnabled.load(std::memory_order_relaxed))
        bitmapCopySmooth32Vector(s, u, v, count, target, processorHasAvx2());
    else
        bitmapCopySmooth32Scalar(s, u, v, count, target);
}

void bitmapCopySmooth32Scalar(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, uint8_t* target)
{
    int32_t u;
    int32_t v;
    const Source src = startSpan(s, pu, pv, count, u, v);
    if (!src.base)
        return;
    const uint32_t alpha = isOpaqueColour(s) ? 0xFF000000u : 0;
    const ReadArgb32 read{nullptr};
    for (int32_t i = 0; i < count; ++i) {
        const BilinearWeights8 w = bilinearWeights(u, v);
        const RPixel p = weighted(neighbours(src, read, u, v), w.w00, w.w10, w.w01, w.w11, 8);
        // Each lane holds at most 255, so the four channels can be ORed into one word without
        // masking.
        store32(target, i,
                (static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16 |
                 static_cast<uint32_t>(p.g) << 8 | p.b) |
                    alpha);
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

void bitmapCopy32To16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const ReadArgb32 read{nullptr};
    copyPoint(s, u, v, count,
              [&](int32_t i, const uint8_t* row, int32_t x) { store16(target, i, packPixel555(read(row, x))); });
}

void bitmapCopyPalette16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const SBitmapCore* level = s->level;
    const ReadPalette read{level && level->colorTable ? level->colorTable->colors : nullptr};
    copyPoint(s, u, v, count,
              [&](int32_t i, const uint8_t* row, int32_t x) { store16(target, i, packPixel555(read(row, x))); });
}

void bitmapCopy16To16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    // Source and target share the format, so a run on consecutive columns is copied as bytes, two
    // per pixel, with bit 15 kept.
    if (consecutive(s, *u, count)) {
        const Source src = sourceOf(s);
        const int32_t first = *u >> 16;
        const int32_t row = *v >> 16;
        advance(s, u, v, count);
        if (src.base)
            std::memcpy(target, src.row(row) + static_cast<intptr_t>(first) * 2, static_cast<size_t>(count) * 2);
        return;
    }
    copyPoint(s, u, v, count, [&](int32_t i, const uint8_t* row, int32_t x) {
        // Moves the raw two bytes instead of widening to 32 bits and packing again.
        std::memcpy(target + static_cast<intptr_t>(i) * 2, row + static_cast<intptr_t>(x) * 2, 2);
    });
}

void videoFrameFetch32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    fetchVideo(s, u, v, count, [target](int32_t i, uint32_t word) { store32(target, i, word); });
}

void videoFrameFetch16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    fetchVideo(s, u, v, count, [target](int32_t i, uint32_t word) { store16(target, i, packPixel555(word)); });
}

// kinds:                          0              1              2              3 palette
//                                 4 x555         5 32-bit       6 video
const BitmapFetcherTable kPointFetchers = {
    &fetchNothing,       &fetchNothing,      &fetchNothing, &bitmapFetchPointPalette,
    &bitmapFetchPoint16, &bitmapFetchPoint32, &videoFrameFetch,
};
// The fetcher tables are indexed by the level's kind. Kinds without a smoothed form, video frames
// among them, get fetchNothing, so an entry is never null and can be called untested.
const BitmapFetcherTable kSmooth7OpaqueFetchers = {
    &fetchNothing,
    &fetchNothing,
    &fetchNothing,
    &bitmapFetchSmooth7OpaquePalette,
    &bitmapFetchSmooth7Opaque16,
    &bitmapFetchSmooth7Opaque32,
    &fetchNothing,
};
const BitmapFetcherTable kSmooth7AlphaFetchers = {
    &fetchNothing,
    &fetchNothing,
    &fetchNothing,
    &bitmapFetchSmooth7AlphaPalette,
    &bitmapFetchSmooth7Alpha16,
    &bitmapFetchSmooth7Alpha32,
    &fetchNothing,
};
// The 32-bit entry picks the vector or scalar form at each call, so the table can stay constant.
const BitmapFetcherTable kBilinearFetchers = {
    &fetchNothing,          &fetchNothing,          &fetchNothing, &bitmapFetchBilinearPalette,
    &bitmapFetchBilinear16, &bitmapFetchBilinear32, &fetchNothing,
};
// In the copy tables null means that the kind has no direct copy, so unlike the fetchers an entry
// must be tested before it is called.
const BitmapCopyTable kSmoothCopies32 = {nullptr, nullptr, nullptr, nullptr, nullptr, &bitmapCopySmooth32, nullptr};
const BitmapCopyTable kPointCopies16 = {
    nullptr, nullptr, nullptr, &bitmapCopyPalette16, &bitmapCopy16To16, &bitmapCopy32To16, &videoFrameFetch16,
};
const BitmapCopyTable kPointCopies32 = {
    nullptr, nullptr, nullptr, &bitmapCopyPalette32, &bitmapCopy16To32, &bitmapCopy32To32, &videoFrameFetch32,
};

BitmapDirectCopy pointCopyFor(int32_t targetFormat, int32_t kind)
{
    // The kind indexes the tables directly, so values outside them are turned away first; null
    // again means no direct copy.
    if (kind < 0 || kind >= kBitmapKindCount)
        return nullptr;
    switch (targetFormat) {
    case kPixelFormatRgb555: return kPointCopies16[kind];
    // Both 32-bit formats share one table; whether alpha is forced is decided by the fill's colour
    // inside the copies.
    case kPixelFormatArgb32:
    case kPixelFormatArgb32KeepAlpha: return kPointCopies32[kind];
    default: return nullptr;
    }
}
