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
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/BitmapFill.h"
#include "render/software/PixelReaders.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"
#include "render/software/SBitmapCore.h"
#include "render/software/TargetFormats.h"
#include "render/software/VideoDecompressor.h"

namespace {

// The 0xAARRGGBB word of a source pixel, by kind, from a row address.
struct ReadArgb32 {
    const uint32_t* table;
    uint32_t operator()(const uint8_t* row, int32_t x) const
    {
        uint32_t word;
        std::memcpy(&word, row + static_cast<intptr_t>(x) * 4, sizeof word);
        return word;
    }
};

struct ReadRgb555 {
    const uint32_t* table;
    uint32_t operator()(const uint8_t* row, int32_t x) const
    {
        const uint32_t v = static_cast<uint32_t>(row[2 * static_cast<intptr_t>(x)] |
                                                 row[2 * static_cast<intptr_t>(x) + 1] << 8);
        return 0xFF000000u | uint32_t {kFiveBitExpansion[(v >> 10) & 0x1F]} << 16 |
               uint32_t {kFiveBitExpansion[(v >> 5) & 0x1F]} << 8 | kFiveBitExpansion[v & 0x1F];
    }
};

struct ReadPalette {
    const uint32_t* table;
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

// Whether count steps from u stay on consecutive columns of one row.
bool consecutive(const RBitmapStepper* s, int32_t u, int32_t count) {
    return s->stepV == 0 && (u >> 16) + count == static_cast<int32_t>((int64_t {u} + int64_t {count} * s->stepU) >> 16);
}

bool isOpaqueColour(const RBitmapStepper* s) {
    return s->colour && s->colour->blendMode == kColorOpaque;
}

// The two words of a 0xAARRGGBB pixel: 0x00GG00BB and 0x00AA00RR.
constexpr uint32_t word0Of(uint32_t argb) {
    return (argb & 0xFFu) | ((argb >> 8) & 0xFFu) << 16;
}
constexpr uint32_t word1Of(uint32_t argb) {
    return ((argb >> 16) & 0xFFu) | (argb >> 24) << 16;
}

// The four neighbours of a smoothed sample; past the last column or row
// they are column 0 and row 0.
struct Neighbours {
    uint32_t c00, c10, c01, c11;
};

template <class Read>
Neighbours neighbours(const Source& src, Read read, int32_t u, int32_t v) {
    const int32_t column = u >> 16;
    const int32_t row = v >> 16;
    const int32_t right = column < src.width - 1 ? column + 1 : 0;
    const int32_t below = row < src.height - 1 ? row + 1 : 0;
    const uint8_t* top = src.row(row);
    const uint8_t* bottom = src.row(below);
    return Neighbours{read(top, column), read(top, right), read(bottom, column), read(bottom, right)};
}

// Weighted sums of the four neighbours, lane by lane, shifted down.
RPixel weighted(const Neighbours& n, uint32_t w00, uint32_t w10, uint32_t w01, uint32_t w11, int shift) {
    const uint32_t sum0 = w00 * word0Of(n.c00) + w10 * word0Of(n.c10) + w01 * word0Of(n.c01) + w11 * word0Of(n.c11);
    const uint32_t sum1 = w00 * word1Of(n.c00) + w10 * word1Of(n.c10) + w01 * word1Of(n.c01) + w11 * word1Of(n.c11);
    return pixelFromWords((sum0 >> shift) & 0x00FF00FFu, (sum1 >> shift) & 0x00FF00FFu);
}

// SWF 8 weights in 256ths from the 8-bit fractions.
struct BilinearWeights8 {
    uint32_t w00, w10, w01, w11;
};

BilinearWeights8 bilinearWeights(int32_t u, int32_t v) {
    const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFF;
    const uint32_t fv = static_cast<uint32_t>(v >> 8) & 0xFF;
    const uint32_t w00 = ((256 - fu) * (256 - fv)) >> 8;
    const uint32_t w10 = (fu * (256 - fv)) >> 8;
    const uint32_t w01 = (fv * (256 - fu)) >> 8;
    return BilinearWeights8{w00, w10, w01, 256 - w00 - w10 - w01};
}

// The packed form of the SWF 7 opaque smoothing: red << 21 | green << 10 |
// blue >> 1, so that three channels sum in one word.
constexpr uint32_t packed7(uint32_t argb) {
    return ((argb >> 16) & 0xFF) << 21 | ((argb >> 8) & 0xFF) << 10 | (argb & 0xFF) >> 1;
}

template <class Read>
void fetchPoint(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    if (!src.base)
        return;
    const Read read{src.table};
    if (consecutive(s, u, count)) {
        const uint8_t* row = src.row(v >> 16);
        const int32_t first = u >> 16;
        for (int32_t i = 0; i < count; ++i)
            out[i] = pixelFromArgb(read(row, first + i));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        out[i] = pixelFromArgb(read(src.row(v >> 16), u >> 16));
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

template <class Read, bool Opaque>
void fetchSmooth7(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    if (!src.base)
        return;
    const Read read{src.table};
    for (int32_t i = 0; i < count; ++i) {
        const Neighbours n = neighbours(src, read, u, v);
        const BilinearWeights& w = kBilinearWeights[(u & 0xFFFF) >> 13][(v & 0xFFFF) >> 13];
        if constexpr (Opaque) {
            const uint32_t sum = w[0] * packed7(n.c00) + w[1] * packed7(n.c10) + w[2] * packed7(n.c01) +
                                 w[3] * packed7(n.c11);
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
    const int64_t fx = std::max(std::llabs(s->stepU), std::llabs(s->rowStepU));
    const int64_t fy = std::max(std::llabs(s->stepV), std::llabs(s->rowStepV));
    return fx > 0x10000 || fy > 0x10000;
}

template <class Read>
void fetchBilinear(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    if ((s->sampling & kSamplingBoxFilter) && footprintExceedsPixel(s)) {
        bitmapFetchBoxFiltered(s, pu, pv, count, out);
        return;
    }
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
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
    if (clipped)
        return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1));
    const int64_t wrapped = i % size;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + size : wrapped);
}

template <class Write>
void copyPoint(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, Write write) {
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    if (!src.base)
        return;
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
constexpr uint16_t pack555(uint32_t c) {
    return static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
}

// The video frame fetch: consecutive source pixels of one row, pixels along
// one row with the decompressor's temporary row, or single pixels.
template <class Put>
void fetchVideo(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, Put put) {
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    VideoDecompressor* decompressor = s->level ? s->level->videoDecompressor : nullptr;
    if (!decompressor || count <= 0)
        return;
    const int32_t a = s->stepU;
    if (s->stepV == 0 && a >= 0) {
        const int32_t slot = s->colour && s->colour->raster ? s->colour->raster->threadSlot + 1 : 0;
        const int64_t end = int64_t {u} + int64_t {count} * a;
        const int32_t first = u >> 16;
        // The columns the steps reach; at least the last one read (a step
        // of 0 from a whole column reaches none by the rounded-up end).
        const int64_t reached = ((end + 0xFFFF) >> 16) - first;
        const int64_t needed = ((int64_t {u} + int64_t {count - 1} * a) >> 16) - first + 1;
        const int32_t span = consecutive(s, u, count) ? count : static_cast<int32_t>(std::max(reached, needed));
        const uint32_t* row = decompressor->fetchCachedRow(slot, u, v, span);
        if (!row)
            return;
        for (int32_t i = 0; i < count; ++i) {
            put(i, row[(u >> 16) - first]);
            u = wrapAdd(u, a);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        if (decompressor->fetchFrameData(u >> 16, v >> 16, &word))
            put(i, word);
        u = wrapAdd(u, a);
        v = wrapAdd(v, s->stepV);
    }
}

template <class Read>
void fetchBoxFiltered(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, RPixel* out) {
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    if (!src.base)
        return;
    const Read read{src.table};
    const bool clipped = (s->fillType & kBitmapFillClippedBit) != 0;
    const bool opaque = isOpaqueColour(s);
    const int64_t fx = std::max(std::llabs(s->stepU), std::llabs(s->rowStepU));
    const int64_t fy = std::max(std::llabs(s->stepV), std::llabs(s->rowStepV));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t firstColumn = u >> 16;
        const int64_t lastColumn = (int64_t {u} + fx) >> 16;
        const int64_t firstRow = v >> 16;
        const int64_t lastRow = (int64_t {v} + fy) >> 16;
        const uint64_t firstColumnWeight = static_cast<uint64_t>(~(u >> 8)) & 0xFF;
        const uint64_t lastColumnWeight = static_cast<uint64_t>((int64_t {u} + fx) & 0xFFFF) >> 8;
        const uint64_t firstRowWeight = static_cast<uint64_t>(~(v >> 8)) & 0xFF;
        const uint64_t lastRowWeight = static_cast<uint64_t>((int64_t {v} + fy) & 0xFFFF) >> 8;
        uint64_t sums[4] = {0, 0, 0, 0};
        uint64_t total = 0;
        for (int64_t y = firstRow; y <= lastRow; ++y) {
            const uint64_t rowWeight = y == firstRow ? firstRowWeight : (y == lastRow ? lastRowWeight : 256);
            const uint8_t* row = src.row(boxIndex(y, src.height, clipped));
            for (int64_t x = firstColumn; x <= lastColumn; ++x) {
                const uint64_t columnWeight =
                    x == firstColumn ? firstColumnWeight : (x == lastColumn ? lastColumnWeight : 256);
                const uint32_t argb = read(row, boxIndex(x, src.width, clipped));
                if ((argb >> 24) == 0 && opaque)
                    continue;
                const uint64_t weight = (rowWeight * columnWeight) >> 8;
                sums[0] += uint64_t {argb & 0xFF} * weight;
                sums[1] += uint64_t {(argb >> 8) & 0xFF} * weight;
                sums[2] += uint64_t {(argb >> 16) & 0xFF} * weight;
                sums[3] += uint64_t {argb >> 24} * weight;
                total += weight;
            }
        }
        if (sums[3] != 0) {
            uint16_t lanes[4];
            if (total >= 0x10000) {
                for (int c = 0; c < 4; ++c)
                    lanes[c] = static_cast<uint16_t>(sums[c] / total);
            } else {
                const uint64_t reciprocal = 0x1000000u / total;
                for (int c = 0; c < 4; ++c)
                    lanes[c] = static_cast<uint16_t>((reciprocal * sums[c]) >> 24);
            }
            out[i] = RPixel{lanes[0], lanes[1], lanes[2], lanes[3]};
        } else if (total == 0 || opaque) {
            const int32_t x = boxIndex(firstColumn, src.width, clipped);
            const int32_t y = boxIndex(firstRow, src.height, clipped);
            out[i] = pixelFromArgb(read(src.row(y), x));
        } else {
            out[i] = RPixel{0, 0, 0, 0};
        }
        u = wrapAdd(u, s->stepU);
        v = wrapAdd(v, s->stepV);
    }
}

void fetchNothing(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel*) {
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

void bitmapFetchBilinear32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchBilinear<ReadArgb32>(s, u, v, count, out);
}

void bitmapFetchBoxFiltered(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    switch (s->level ? s->level->kind : kIndexed1) {
    case kIndexed8: fetchBoxFiltered<ReadPalette>(s, u, v, count, out); break;
    case kRgb555: fetchBoxFiltered<ReadRgb555>(s, u, v, count, out); break;
    case kArgb32: fetchBoxFiltered<ReadArgb32>(s, u, v, count, out); break;
    default: advance(s, u, v, count); break;
    }
}

void videoFrameFetch(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out)
{
    fetchVideo(s, u, v, count, [out](int32_t i, uint32_t word) { out[i] = pixelFromArgb(word); });
}

void bitmapCopy32To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const uint32_t alpha = isOpaqueColour(s) ? 0xFF000000u : 0;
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
        store32(target, i, (read(row, x) & 0x00FFFFFFu) | alpha);
    });
}

void bitmapCopy16To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const ReadRgb555 read{nullptr};
    copyPoint(s, u, v, count, [&](int32_t i, const uint8_t* row, int32_t x) { store32(target, i, read(row, x)); });
}

void bitmapCopySmooth32(const RBitmapStepper* s, int32_t* pu, int32_t* pv, int32_t count, uint8_t* target)
{
    const Source src = sourceOf(s);
    int32_t u = *pu;
    int32_t v = *pv;
    advance(s, pu, pv, count);
    if (!src.base)
        return;
    const uint32_t alpha = isOpaqueColour(s) ? 0xFF000000u : 0;
    const ReadArgb32 read{nullptr};
    for (int32_t i = 0; i < count; ++i) {
        const BilinearWeights8 w = bilinearWeights(u, v);
        const RPixel p = weighted(neighbours(src, read, u, v), w.w00, w.w10, w.w01, w.w11, 8);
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
              [&](int32_t i, const uint8_t* row, int32_t x) { store16(target, i, pack555(read(row, x))); });
}

void bitmapCopyPalette16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    const SBitmapCore* level = s->level;
    const ReadPalette read{level && level->colorTable ? level->colorTable->colors : nullptr};
    copyPoint(s, u, v, count,
              [&](int32_t i, const uint8_t* row, int32_t x) { store16(target, i, pack555(read(row, x))); });
}

void bitmapCopy16To16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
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
        std::memcpy(target + static_cast<intptr_t>(i) * 2, row + static_cast<intptr_t>(x) * 2, 2);
    });
}

void videoFrameFetch32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    fetchVideo(s, u, v, count, [target](int32_t i, uint32_t word) { store32(target, i, word); });
}

void videoFrameFetch16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target)
{
    fetchVideo(s, u, v, count, [target](int32_t i, uint32_t word) { store16(target, i, pack555(word)); });
}

// kinds:                          0              1              2              3 palette
//                                 4 x555         5 32-bit       6 video
const BitmapFetcherTable kPointFetchers = {
    &fetchNothing,       &fetchNothing,      &fetchNothing, &bitmapFetchPointPalette,
    &bitmapFetchPoint16, &bitmapFetchPoint32, &videoFrameFetch,
};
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
const BitmapFetcherTable kBilinearFetchers = {
    &fetchNothing,          &fetchNothing,          &fetchNothing, &bitmapFetchBilinearPalette,
    &bitmapFetchBilinear16, &bitmapFetchBilinear32, &fetchNothing,
};
const BitmapCopyTable kSmoothCopies32 = {nullptr, nullptr, nullptr, nullptr, nullptr, &bitmapCopySmooth32, nullptr};
const BitmapCopyTable kPointCopies16 = {
    nullptr, nullptr, nullptr, &bitmapCopyPalette16, &bitmapCopy16To16, &bitmapCopy32To16, &videoFrameFetch16,
};
const BitmapCopyTable kPointCopies32 = {
    nullptr, nullptr, nullptr, &bitmapCopyPalette32, &bitmapCopy16To32, &bitmapCopy32To32, &videoFrameFetch32,
};

BitmapDirectCopy pointCopyFor(int32_t targetFormat, int32_t kind)
{
    if (kind < 0 || kind >= kBitmapKindCount)
        return nullptr;
    switch (targetFormat) {
    case kPixelFormatRgb555: return kPointCopies16[kind];
    case kPixelFormatArgb32:
    case kPixelFormatArgb32KeepAlpha: return kPointCopies32[kind];
    default: return nullptr;
    }
}
