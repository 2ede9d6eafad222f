// One-pixel readers by kind, the bilinear sampler and the area sampler.
//
// Sub-byte indexed kinds, by kind 0, 1, 2, 3:
//   index mask            1, 3, 15, 255
//   pixel-to-byte shift   3, 2, 1, 0
//   pixel-in-byte mask    7, 3, 1, 0
//   bit shifts, leftmost first: 7..0 (kind 0); 6, 4, 2, 0 (kind 1); 4, 0
//   (kind 2); 0 (kind 3)
#include "render/software/PixelReaders.h"

#include <algorithm>
#include <cstdlib>

#include "render/software/RBitmapStepper.h"
#include "render/software/RColor.h"
#include "render/software/RasterTables.h"
#include "render/software/VideoDecompressor.h"

namespace {

constexpr uint32_t kIndexMask[4] = {1, 3, 15, 255};
constexpr int32_t kByteShift[4] = {3, 2, 1, 0};
constexpr int32_t kPixelInByteMask[4] = {7, 3, 1, 0};
// The shorter rows are filled up with zeros, but kPixelInByteMask keeps the second index inside
// the values listed.
constexpr uint8_t kBitShifts[4][8] = {
    {7, 6, 5, 4, 3, 2, 1, 0},
    {6, 4, 2, 0},
    {4, 0},
    {0},
};

// The size must be at least 1; with a size of 0 a value of 0 would come back as -1.
int32_t clampTo(int32_t value, int32_t size)
{
    if (value < 0)
        return 0;
    return value >= size ? size - 1 : value;
}

const uint8_t* rowOf(const uint8_t* base, const SBitmapCore* bitmap, int32_t y)
{
    // The row number is widened before the multiplication so that the offset of a far row is not
    // computed in 32 bits.
    return base + static_cast<intptr_t>(y) * bitmap->rowBytes;
}

}  // namespace

uint32_t rowPixelWord(const uint8_t* row, int32_t x, int32_t kind, const uint32_t* colors)
{
    switch (kind) {
    case kIndexed1:
    case kIndexed2:
    case kIndexed4:
    case kIndexed8: {
        // For kind 1, pixel 5 lies in byte 5 >> 2 = 1 at place 5 & 3 = 1, so the byte is shifted
        // right by 4 and masked with 3. The leftmost pixel sits in the highest bits.
        const uint8_t byte = row[x >> kByteShift[kind]];
        const uint32_t index = (byte >> kBitShifts[kind][x & kPixelInByteMask[kind]]) & kIndexMask[kind];
        // Without a colour table an indexed pixel reads as the zero word, whose alpha is 0.
        return colors ? colors[index] : 0;
    }
    case kRgb555: {
        const uint32_t v = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
        return 0xFF000000u | uint32_t {expand5To8[(v >> 10) & 0x1F]} << 16 |
               uint32_t {expand5To8[(v >> 5) & 0x1F]} << 8 | expand5To8[v & 0x1F];
    }
    default: {
        const uint8_t* p = row + static_cast<intptr_t>(x) * 4;
        // Built from single bytes, so neither the alignment of the row nor the byte order of the
        // machine matters. The top byte is cast before its shift because 255 << 24 does not fit a
        // signed int.
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    }
    }
}

namespace {

// The 0xAARRGGBB word at (x, y) of kinds 0 to 5 (the position is inside).
uint32_t argbAt(const SBitmapCore* bitmap, const uint8_t* base, int32_t x, int32_t y)
{
    return rowPixelWord(rowOf(base, bitmap, y), x, bitmap->kind, bitmap->colorTable ? bitmap->colorTable->colors : nullptr);
}

// Also reads 5-5-5 and, through argb32Reader, 32-bit pixels. Positions outside the bitmap take the
// nearest edge pixel, and a bitmap without pixels reads as opaque black.
void indexedReader(SBitmapCore* bitmap, int32_t x, int32_t y, RPixel* result)
{
    const uint8_t* base = readablePixels(bitmap);
    if (!base) {
        *result = kOpaqueBlack;
        return;
    }
    *result = pixelFromArgb(argbAt(bitmap, base, clampTo(x, bitmap->m_width), clampTo(y, bitmap->m_height)));
}

void argb32Reader(SBitmapCore* bitmap, int32_t x, int32_t y, RPixel* result)
{
    // With the flag set, the outermost ring of pixels counts as clear along with everything beyond
    // it: at width 10, only columns 1 to 8 are read.
    if (bitmap->transparentBorder &&
        (x <= 0 || y <= 0 || x >= bitmap->m_width - 1 || y >= bitmap->m_height - 1)) {
        *result = RPixel{0, 0, 0, 0};
        return;
    }
    indexedReader(bitmap, x, y, result);
}

void videoFrameReader(SBitmapCore* bitmap, int32_t x, int32_t y, RPixel* result)
{
    uint32_t argb = 0;
    // The word is set back to 0 after a failed fetch, so a value the call may have left there is
    // not used.
    if (!bitmap->videoDecompressor ||
        !bitmap->videoDecompressor->fetchFrameData(clampTo(x, bitmap->m_width), clampTo(y, bitmap->m_height), &argb))
        argb = 0;
    *result = pixelFromArgb(argb);
}

// The two words of a 0xAARRGGBB pixel: 0x00GG00BB and 0x00AA00RR.
uint32_t readerWord0Of(uint32_t argb)
{
    // Spacing the channels 16 bits apart lets one multiplication weight two of them: 255 x 256 =
    // 65280 still fits in 16 bits. The pixel 0x80FF4020 splits into 0x00400020 and 0x008000FF.
    return (argb & 0xFFu) | ((argb >> 8) & 0xFFu) << 16;
}

uint32_t readerWord1Of(uint32_t argb)
{
    return ((argb >> 16) & 0xFFu) | (argb >> 24) << 16;
}

}  // namespace

void emptyPixelReader(SBitmapCore*, int32_t, int32_t, RPixel* result)
{
    *result = kOpaqueBlack;
}

// The result is never null: an unknown kind gets the reader that answers opaque black.
SBitmapPixelReader pixelReaderOfKind(int32_t kind)
{
    switch (kind) {
    case kIndexed1:
    case kIndexed2:
    case kIndexed4:
    case kIndexed8:
    case kRgb555: return indexedReader;
    case kArgb32: return argb32Reader;
    case kVideoFrame: return videoFrameReader;
    default: return emptyPixelReader;
    }
}

const uint8_t* readablePixels(SBitmapCore* bitmap)
{
    if (bitmap->m_width <= 0 || bitmap->m_height <= 0)
        return nullptr;
    // Locked pixels win over the bitmap's own. They are looked at again at the end because
    // ensurePixels runs in between. The result can still be null, so callers must test it.
    if (bitmap->lockedPixels)
        return bitmap->lockedPixels;
    if (bitmap->kind != kVideoFrame)
        bitmap->ensurePixels();
    return bitmap->lockedPixels ? bitmap->lockedPixels : bitmap->pixels;
}

void SBitmapCore::sampleBilinear(int32_t x, int32_t y, RPixel* result)
{
    // Positions are 16.16 and only the top three fraction bits count, so the blend moves in
    // eighths of a pixel: x = 0x18000 gives column 1 and fx = 4, halfway to column 2.
    const int32_t fx = (x >> 13) & 7;
    const int32_t fy = (y >> 13) & 7;
    const BilinearWeights& table = kBilinearWeights[fx][fy];
    uint32_t w00 = table[0], w10 = table[1], w01 = table[2], w11 = table[3];
    int32_t ix = x >> 16;
    int32_t iy = y >> 16;
    // Left of the bitmap the right-hand weights are folded into column 0. A width of 1 must be
    // caught here too, since the other branch would make ix = -1.
    if (ix < 0 || m_width == 1) {
        ix = 0;
        w00 += w10;
        w01 += w11;
        w10 = w11 = 0;
    } else if (ix >= m_width - 1) {
        // On or past the last column the pair is moved back by one and its whole weight goes to
        // the right-hand pixel, which is the last column, so ix + 1 stays inside.
        ix = m_width - 2;
        w10 += w00;
        w11 += w01;
        w00 = w01 = 0;
    }
    // The rows are folded the same way, using the weights already folded by column; a corner thus
    // ends with all its weight on one pixel.
    if (iy < 0 || m_height == 1) {
        iy = 0;
        w00 += w01;
        w10 += w11;
        w01 = w11 = 0;
    } else if (iy >= m_height - 1) {
        iy = m_height - 2;
        w01 += w00;
        w11 += w10;
        w00 = w10 = 0;
    }
    if (kind == kVideoFrame) {
        videoFrameReader(this, ix, iy, result);
        return;
    }
    const uint8_t* base = kind >= kIndexed1 && kind <= kArgb32 ? readablePixels(this) : nullptr;
    if (!base) {
        *result = kOpaqueBlack;
        return;
    }
    const uint32_t weights[4] = {w00, w10, w01, w11};
    const int32_t xs[4] = {ix, ix + 1, ix, ix + 1};
    const int32_t ys[4] = {iy, iy, iy + 1, iy + 1};
    uint32_t sum0 = 0, sum1 = 0;
    for (int i = 0; i < 4; ++i) {
        // Needed for more than speed: in a bitmap one pixel wide or high, the neighbours of weight
        // 0 lie outside it and must not be read.
        if (!weights[i])
            continue;
        const uint32_t argb = argbAt(this, base, xs[i], ys[i]);
        // The weights are in eighths, which the shift by 3 below takes out again; the mask then
        // clears fraction bits of the upper channel that land in the lower one.
        sum0 += weights[i] * readerWord0Of(argb);
        sum1 += weights[i] * readerWord1Of(argb);
    }
    *result = pixelFromWords((sum0 >> 3) & 0x00FF00FFu, (sum1 >> 3) & 0x00FF00FFu);
}

// Averages the texels under one destination pixel when a step covers more than one texel, and
// otherwise, or when that average yields nothing usable, blends four neighbours. Kinds other than
// 8-bit indexed, 5-5-5 and 32-bit give a clear pixel.
void SBitmapCore::sampleArea(int32_t x, int32_t y, RPixel* result, const RBitmapStepper& stepper)
{
    if (kind != kIndexed8 && kind != kRgb555 && kind != kArgb32) {
        *result = RPixel{0, 0, 0, 0};
        return;
    }
    const uint8_t* base = readablePixels(this);
    if (!base) {
        *result = kOpaqueBlack;
        return;
    }
    // The box is as wide as the larger horizontal move made by one pixel step or one row step.
    // Magnitudes are used, so a mirrored mapping gets the same size of box.
    const int64_t extentX = std::max<int64_t>(std::llabs(stepper.stepU), std::llabs(stepper.rowStepU));
    const int64_t extentY = std::max<int64_t>(std::llabs(stepper.stepV), std::llabs(stepper.rowStepV));
    const uint8_t blendMode = stepper.colour ? stepper.colour->blendMode : 0;
    const bool opaqueColour = blendMode == 0;

    if ((extentX > 0x10000 || extentY > 0x10000) && (opaqueColour || !transparentBorder)) {
        // Summed in 64 bits because x plus the extent can pass the 32-bit range.
        const int64_t endX = int64_t {x} + extentX;
        const int64_t endY = int64_t {y} + extentY;
        const int64_t firstColumn = x >> 16, lastColumn = endX >> 16;
        const int64_t firstRow = y >> 16, lastRow = endY >> 16;
        // Edge texels count by the part covered: x = 0x14000 starts a quarter into column 1,
        // giving 255 - 64 = 191, and an end at 0x3C000 gives column 3 a weight of 192. Inner
        // texels count 256.
        const uint32_t firstColumnWeight = 255 - ((x >> 8) & 0xFF);
        const uint32_t lastColumnWeight = static_cast<uint32_t>((endX >> 8) & 0xFF);
        const uint32_t firstRowWeight = 255 - ((y >> 8) & 0xFF);
        const uint32_t lastRowWeight = static_cast<uint32_t>((endY >> 8) & 0xFF);
        uint64_t sums[4] = {0, 0, 0, 0};  // blue, green, red, alpha
        uint64_t total = 0;
        bool visited = false;
        // Only the loop bounds are clipped. The weights below compare with the unclipped edges, so
        // a column that comes first merely through clipping still counts in full.
        const int64_t rowFrom = std::max<int64_t>(firstRow, 0), rowTo = std::min<int64_t>(lastRow, m_height - 1);
        const int64_t columnFrom = std::max<int64_t>(firstColumn, 0), columnTo = std::min<int64_t>(lastColumn, m_width - 1);
        for (int64_t j = rowFrom; j <= rowTo; ++j) {
            const uint32_t rowWeight = j == firstRow ? firstRowWeight : (j == lastRow ? lastRowWeight : 256);
            for (int64_t i = columnFrom; i <= columnTo; ++i) {
                visited = true;
                const uint32_t columnWeight =
                    i == firstColumn ? firstColumnWeight : (i == lastColumn ? lastColumnWeight : 256);
                const uint32_t weight = (rowWeight * columnWeight) >> 8;
                const uint32_t argb = argbAt(this, base, static_cast<int32_t>(i), static_cast<int32_t>(j));
                // For an opaque blend, clear texels are left out of the total as well, so they do
                // not darken the average.
                if ((argb >> 24) == 0 && opaqueColour)
                    continue;
                sums[0] += uint64_t {argb & 0xFF} * weight;
                sums[1] += uint64_t {(argb >> 8) & 0xFF} * weight;
                sums[2] += uint64_t {(argb >> 16) & 0xFF} * weight;
                sums[3] += uint64_t {argb >> 24} * weight;
                total += weight;
            }
        }
        if (sums[3] != 0 && total != 0) {
            uint16_t channels[4];
            if (total < 0x10000) {
                // One division serves four channels. The reciprocal is rounded down, so a channel
                // can end one lower: total 768 with a sum of 768 x 255 gives 254. From 0x10000 on
                // it would be 256 or less, too coarse, hence the direct division.
                const uint64_t reciprocal = 0x1000000u / total;
                for (int c = 0; c < 4; ++c)
                    channels[c] = static_cast<uint16_t>(((sums[c] * reciprocal) >> 24) & 0xFF);
            } else {
                for (int c = 0; c < 4; ++c)
                    channels[c] = static_cast<uint16_t>(sums[c] / total);
            }
            *result = RPixel{channels[0], channels[1], channels[2], channels[3]};
            return;
        }
        // A blended colour over only clear texels stays clear. An opaque one, or a box wholly
        // outside the bitmap, goes on to the four-pixel blend, which clamps to the edges.
        if (visited && !opaqueColour) {
            *result = RPixel{0, 0, 0, 0};
            return;
        }
    }

    // Bilinear with 8-bit fractions; a neighbour beyond an edge is the pixel
    // itself.
    const uint32_t fx = static_cast<uint32_t>((x >> 8) & 0xFF);
    const uint32_t fy = static_cast<uint32_t>((y >> 8) & 0xFF);
    const int32_t ix = x >> 16, iy = y >> 16;
    const int32_t x0 = clampTo(ix, m_width), x1 = ix < m_width - 1 ? clampTo(ix + 1, m_width) : x0;
    const int32_t y0 = clampTo(iy, m_height), y1 = iy < m_height - 1 ? clampTo(iy + 1, m_height) : y0;
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
    const uint32_t w10 = (fx * (256 - fy)) >> 8;
    const uint32_t w01 = (fy * (256 - fx)) >> 8;
    // Taken as the remainder so the weights add up to 256 despite the rounding: fx = fy = 1 gives
    // 254, 0, 0 and 2. An area of one colour therefore keeps its exact value, and no channel sum
    // overflows its 16 bits.
    const uint32_t w11 = 256 - w00 - w10 - w01;
    const uint32_t p00 = argbAt(this, base, x0, y0), p10 = argbAt(this, base, x1, y0);
    const uint32_t p01 = argbAt(this, base, x0, y1), p11 = argbAt(this, base, x1, y1);
    const uint32_t sum0 = w00 * readerWord0Of(p00) + w10 * readerWord0Of(p10) + w01 * readerWord0Of(p01) + w11 * readerWord0Of(p11);
    const uint32_t sum1 = w00 * readerWord1Of(p00) + w10 * readerWord1Of(p10) + w01 * readerWord1Of(p01) + w11 * readerWord1Of(p11);
    *result = pixelFromWords((sum0 >> 8) & 0x00FF00FFu, (sum1 >> 8) & 0x00FF00FFu);
}
