// The bitmap generators: noise, Perlin noise (the turbulence function of
// SVG's feTurbulence, per channel, with per-octave offsets), pixel dissolve
// and flood fill.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/PixelFormats.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/SurfaceHelpers.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"
#include "vm/gc/SystemAlloc.h"

// pixelDissolve indexes this table with the number of bits in its register, the column bits plus
// the row bits. It needs at least one bit of each, so the two zero entries at the start are never
// used there. The entry is XORed into the register whenever a one bit is shifted out.
const uint32_t dissolveTapTable[33] = {
    0,          0,          0x3,        0x6,        0xC,        0x14,       0x30,       0x60,       0xB8,
    0x110,      0x240,      0x500,      0xCA0,      0x1B00,     0x3500,     0x6000,     0xB400,     0x12000,
    0x20400,    0x72000,    0x90000,    0x140000,   0x300000,   0x420000,   0xD80000,   0x1200000,  0x3880000,
    0x7200000,  0x9000000,  0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

namespace {

constexpr uint32_t kGeneratorOpaque = 0xFF000000u;
constexpr int32_t kLatticeSize = 256;
constexpr int32_t kLatticeMask = kLatticeSize - 1;
// Sums of two masked values index these tables. The largest is 255 + 255 = 510, below the 514
// entries, so the second lookup in perlinNoise needs no mask of its own.
constexpr int32_t kLatticeEntries = kLatticeSize + kLatticeSize + 2;
// One gradient table for each channel that perlinNoise can compute: three colours and alpha.
constexpr int32_t kPerlinTables = 4;
// Added to every noise coordinate so that moderately negative ones stay positive. The stitching
// limits contain it too, so both must change together.
constexpr double kPerlinOffset = 4096.0;
// At most 16,000 segments are allocated, 15,999 used.
constexpr int32_t kFloodSegments = 16000;

// The generators store pixels as whole 32-bit words, so they accept just these two formats.
bool isGeneratorFormat(int32_t format)
{
    return format == kPixelFormatArgb32 || format == kPixelFormatArgb32KeepAlpha;
}

// The result can be empty or inverted when the rectangle lies outside the canvas, so callers test
// it before they lock or loop.
SRECT clippedTo(const SRECT& rect, const Canvas* canvas)
{
    return {std::max(rect.xmin, 0), std::min(rect.xmax, canvas->width()), std::max(rect.ymin, 0),
            std::min(rect.ymax, canvas->height())};
}

// One permutation is shared by the channels, while each channel has its own unit gradients. The
// structure takes about 34 KB, and perlinNoise keeps it on the heap.
struct PerlinTables {
    int32_t lattice[kLatticeEntries];
    double gradient[kPerlinTables][kLatticeEntries][2];
};

// x doubled, held below 2^62 (indices never reach it).
int64_t doubledSaturating(int64_t x)
{
    // From 2^61 upwards the result is held at 2^62, so repeated doubling over many octaves cannot
    // overflow.
    constexpr int64_t kLimit = int64_t {1} << 62;
    return x >= kLimit / 2 ? kLimit : x * 2;
}

int64_t roundedToInt64(double v)
{
    // Written as a negated test so that NaN is caught as well. NaN and large negative values give
    // 0, and large positive ones give a quarter of INT64_MAX, which leaves room for the additions
    // that follow.
    if (!(v > -9.0e18 && v < 9.0e18))
        return v > 0 ? INT64_MAX / 4 : 0;
    return std::llrint(v);
}

double sCurve(double t)
{
    // Eases from 0 at t = 0 to 1 at t = 1 with zero slope at both ends, so neighbouring cells join
    // smoothly. For example, 0.25 gives 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0 - 2.0 * t);
}

double lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// The draws come in a fixed order, gradients for all four tables first and then the shuffle. A
// seed therefore gives the same tables whichever channels are asked for, and reordering the loops
// would change every picture made from a seed.
void buildPerlinTables(int32_t randomSeed, PerlinTables* t)
{
    int32_t s = parkMillerSeed(randomSeed);
    for (int32_t k = 0; k < kPerlinTables; ++k) {
        for (int32_t i = 0; i < kLatticeSize; ++i) {
            t->lattice[i] = i;
            double g[2];
            for (double& component : g) {
                s = parkMillerNext(s);
                // The remainder modulo 512 is moved to -256..255 and divided by 256. A remainder
                // of 384 gives 128 / 256 = 0.5.
                component = static_cast<double>(s % (kLatticeSize + kLatticeSize) - kLatticeSize) / kLatticeSize;
            }
            // A zero vector has no direction: it points along x instead, so
            // that no value is not a number.
            if (g[0] == 0 && g[1] == 0)
                g[0] = 1;
            const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
            t->gradient[k][i][0] = g[0] / length;
            t->gradient[k][i][1] = g[1] / length;
        }
    }
    // Entries are only swapped, so the lattice remains a permutation of 0..255. The partner comes
    // from the whole table, not just from the entries up to i.
    for (int32_t i = kLatticeSize - 1; i > 0; --i) {
        s = parkMillerNext(s);
        std::swap(t->lattice[i], t->lattice[s % kLatticeSize]);
    }
    // Repeats the start of the tables past entry 255 for the unmasked sums. The loop must ascend:
    // entry 512 is copied from entry 256, which the first pass has just written.
    for (int32_t i = 0; i < kLatticeSize + 2; ++i) {
        t->lattice[kLatticeSize + i] = t->lattice[i];
        for (int32_t k = 0; k < kPerlinTables; ++k) {
            t->gradient[k][kLatticeSize + i][0] = t->gradient[k][i][0];
            t->gradient[k][kLatticeSize + i][1] = t->gradient[k][i][1];
        }
    }
}

// A lattice coordinate: its cell (rounded down from t - 0.5, ties to even)
// and the distances to the cell's two corners.
struct LatticePoint {
    int64_t b0, b1;
    // r0 runs from 0 to 1 and r1 from -1 to 0, since each is the signed distance from its own
    // corner.
    double r0, r1;
};

LatticePoint latticeAt(double t)
{
    // For t = 4096.3 the cell is 4096 and r0 is 0.3. For t = 4097 the tie rounds to 4096 and r0 is
    // 1, which still describes the same point, seen from the other corner.
    const int64_t b0 = roundedToInt64(t - 0.5);
    const double r0 = t - static_cast<double>(b0);
    return {b0, b0 + 1, r0, r0 - 1.0};
}

}  // namespace

// Fills the clipped rectangle row by row from one random sequence. The sequence starts at the
// clipped corner, so clipping changes which value lands on which pixel. Without storage, with
// another format or with nothing left to fill, it returns without drawing.
void SBitmapCore::noise(const SRECT& rect, int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
                        bool grayScale)
{
    if (!bits || !bits->hasStorage() || !isGeneratorFormat(bits->pixelFormat()))
        return;
    const SRECT r = clippedTo(rect, bits);
    // The lock comes last in the test, so an empty rectangle returns with nothing to release.
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || !bits->lock(&r))
        return;
    const bool withAlpha = bits->pixelFormat() == kPixelFormatArgb32KeepAlpha;
    // For the full range 0 to 0xFFFFFFFF this wraps to 0, which draw() takes to mean no reduction.
    // Without that case the remainder would divide by zero.
    const uint32_t range = high - low + 1;
    int32_t s = parkMillerSeed(randomSeed);
    auto draw = [&] {
        s = parkMillerNext(s);
        // With low = 10 and high = 20 the range is 11, so a state of 25 gives 10 + 3 = 13.
        return low + (range ? static_cast<uint32_t>(s) % range : static_cast<uint32_t>(s));
    };
    // A channel keeps its value from pixel to pixel unless drawn again.
    uint32_t red = 0, green = 0, blue = 0, alpha = 255;
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        uint32_t* row = bitmapPixels + static_cast<ptrdiff_t>(y) * rowStep;
        for (int32_t x = r.xmin; x < r.xmax; ++x) {
            if (grayScale) {
                red = green = blue = draw();
            } else {
                // Red, green, blue and then alpha are drawn in this order, one draw for each
                // selected channel. Adding, dropping or moving a draw shifts the values of all
                // later pixels.
                if (channelOptions & 1)
                    red = draw();
                if (channelOptions & 2)
                    green = draw();
                if (channelOptions & 4)
                    blue = draw();
            }
            // Only the low eight bits of a draw are kept, so a value of 256 from a range that
            // passes 255 shows as 0.
            const uint32_t colour = kGeneratorOpaque | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
            if (withAlpha) {
                // Alpha is drawn only for the format that keeps it. On an opaque bitmap bit 8 uses
                // up no random value.
                if (channelOptions & 8)
                    alpha = draw();
                row[x] = colorScaleChannels(colour, static_cast<int32_t>(alpha & 0xFF));
            } else {
                row[x] = colour;
            }
        }
    }
    bits->unlock(false);
}

// Sums numOctaves layers of gradient noise for each pixel, each layer at twice the frequency and
// half the weight of the one before. Both offset arrays must hold at least numOctaves entries.
// False means that nothing was drawn.
bool SBitmapCore::perlinNoise(const SRECT& rect, double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed,
                              bool stitch, bool fractalNoise, uint32_t channelOptions, bool grayScale,
                              const double* offsetsX, const double* offsetsY)
{
    // The frequency is in cells per pixel, so a base of 50 gives 0.02. A base of 0 gives frequency
    // 0, and the noise then does not vary along that axis.
    double fx = baseX == 0 ? 0 : 1.0 / std::fabs(baseX);
    double fy = baseY == 0 ? 0 : 1.0 / std::fabs(baseY);
    if (!bits || !bits->hasStorage() || !isGeneratorFormat(bits->pixelFormat()))
        return false;
    const SRECT r = clippedTo(rect, bits);
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || !bits->lock(&r))
        return false;
    auto tables = std::make_unique<PerlinTables>();
    buildPerlinTables(randomSeed, tables.get());
    const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    const bool stitching = stitch && w != 0 && h != 0;
    // A frequency adjusted so that the tile holds a whole number of cells.
    auto stitched = [](double f, int32_t size) {
        if (f == 0)
            return f;
        // At f = 0.025 and 100 pixels the tile holds 2.5 cells, so the candidates are 0.02 and
        // 0.03. The ratios are 1.25 and 1.2, and the nearer one, 0.03, is taken. Below one cell lo
        // is 0, its ratio is infinite and hi is chosen.
        const double lo = std::floor(f * size) / size, hi = std::ceil(f * size) / size;
        return f / lo < hi / f ? lo : hi;
    };
    if (stitching) {
        fx = stitched(fx, w);
        fy = stitched(fy, h);
    }
    const bool withAlpha = bits->pixelFormat() == kPixelFormatArgb32KeepAlpha;
    // The channels computed, in the order values are assigned.
    int32_t channels = 0;
    if (grayScale) {
        channels = 1;
    } else {
        // Tables go to the selected channels in turn, not to fixed colours: with green alone
        // selected, green uses table 0. Alpha, when computed, takes the table after the colours.
        for (const uint32_t bit : {1u, 2u, 4u})
            channels += (channelOptions & bit) ? 1 : 0;
    }
    const bool alphaComputed = withAlpha && (channelOptions & 8);
    if (alphaComputed)
        ++channels;

    for (int32_t y = 0; y < h; ++y) {
        // x and y count from the corner of the clipped rectangle, so the pattern moves with the
        // rectangle and does not stay fixed to the bitmap.
        uint32_t* row = bitmapPixels + static_cast<ptrdiff_t>(r.ymin + y) * rowStep + r.xmin;
        for (int32_t x = 0; x < w; ++x) {
            int64_t stitchWidth = 0, stitchHeight = 0, wrapX = 0, wrapY = 0;
            if (stitching) {
                // Set again for each pixel because the octave loop doubles these values. The
                // frequency was adjusted to whole cells, so rounding merely removes floating-point
                // error. Three cells give a width of 3 and a limit of 4099.
                stitchWidth = roundedToInt64(fx * w);
                wrapX = stitchWidth + static_cast<int64_t>(kPerlinOffset);
                stitchHeight = roundedToInt64(fy * h);
                wrapY = stitchHeight + static_cast<int64_t>(kPerlinOffset);
            }
            double sums[kPerlinTables] = {};
            double frequencyX = fx, frequencyY = fy, weight = 255.0;
            // With no octaves the sums stay 0, which becomes 127 for fractal noise and 0 for
            // turbulence.
            for (uint32_t o = 0; o < numOctaves; ++o) {
                // The offset is added before scaling, so it is measured in pixels and shifts its
                // octave by the same distance at any frequency.
                LatticePoint px = latticeAt(frequencyX * (x + offsetsX[o]) + kPerlinOffset);
                LatticePoint py = latticeAt(frequencyY * (y + offsetsY[o]) + kPerlinOffset);
                if (stitching) {
                    // Past the tile's end a corner takes the lattice point of the opposite edge,
                    // so the edges match. With width 3 and limit 4099, corner 4099 becomes 4096,
                    // the tile's first.
                    if (px.b0 >= wrapX)
                        px.b0 -= stitchWidth;
                    if (px.b1 >= wrapX)
                        px.b1 -= stitchWidth;
                    if (py.b0 >= wrapY)
                        py.b0 -= stitchHeight;
                    if (py.b1 >= wrapY)
                        py.b1 -= stitchHeight;
                }
                const int32_t* lattice = tables->lattice;
                // The column is hashed first, then the row is added and hashed again, which gives
                // each of the four corners a gradient index. Masking also handles negative cells:
                // -1 becomes 255.
                const int32_t i = lattice[px.b0 & kLatticeMask];
                const int32_t j = lattice[px.b1 & kLatticeMask];
                const int32_t by0 = static_cast<int32_t>(py.b0 & kLatticeMask);
                const int32_t by1 = static_cast<int32_t>(py.b1 & kLatticeMask);
                const int32_t b00 = lattice[i + by0], b10 = lattice[j + by0];
                const int32_t b01 = lattice[i + by1], b11 = lattice[j + by1];
                const double sx = sCurve(px.r0), sy = sCurve(py.r0);
                // The channels share the cell, the corner indices and the blend weights. Only the
                // gradients differ, so an extra channel costs just this loop.
                for (int32_t k = 0; k < channels; ++k) {
                    const double(*g)[2] = tables->gradient[k];
                    // Each corner contributes its gradient's dot product with the vector from that
                    // corner to the point. The two corners of a row are blended along x, then the
                    // two rows along y.
                    double u = px.r0 * g[b00][0] + py.r0 * g[b00][1];
                    double v = px.r1 * g[b10][0] + py.r0 * g[b10][1];
                    const double a = lerp(sx, u, v);
                    u = px.r0 * g[b01][0] + py.r1 * g[b01][1];
                    v = px.r1 * g[b11][0] + py.r1 * g[b11][1];
                    const double b = lerp(sx, u, v);
                    const double n = lerp(sy, a, b);
                    sums[k] += weight * (fractalNoise ? n : std::fabs(n));
                }
                frequencyX *= 2;
                frequencyY *= 2;
                weight /= 2;
                if (stitching) {
                    stitchWidth = doubledSaturating(stitchWidth);
                    stitchHeight = doubledSaturating(stitchHeight);
                    // Keeps the limit at width plus 4096 after doubling: 4099 * 2 - 4096 = 4102,
                    // which is 6 + 4096. Doubling alone would double the offset as well.
                    wrapX = doubledSaturating(wrapX) - static_cast<int64_t>(kPerlinOffset);
                    wrapY = doubledSaturating(wrapY) - static_cast<int64_t>(kPerlinOffset);
                }
            }
            int32_t values[kPerlinTables] = {};
            for (int32_t k = 0; k < channels; ++k) {
                // Fractal sums are signed, so -255..255 is mapped to 0..255, with 0 becoming 127.
                // Several octaves can pass those ends, and the clamps below deal with that.
                const int64_t v = fractalNoise ? roundedToInt64(sums[k] + 255) >> 1 : roundedToInt64(sums[k]);
                values[k] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            }
            int32_t red = 0, green = 0, blue = 0, alpha = 255, next = 0;
            if (grayScale) {
                red = green = blue = values[next++];
            } else {
                if (channelOptions & 1)
                    red = values[next++];
                if (channelOptions & 2)
                    green = values[next++];
                if (channelOptions & 4)
                    blue = values[next++];
            }
            if (alphaComputed)
                alpha = values[next];
            // Alpha is clamped first because it is the upper limit for the colours: no colour of a
            // premultiplied pixel may exceed its alpha. Red 200 with alpha 100 is stored as 100,
            // cut off and not scaled.
            alpha = std::clamp(alpha, 0, 255);
            red = std::clamp(red, 0, alpha);
            green = std::clamp(green, 0, alpha);
            blue = std::clamp(blue, 0, alpha);
            row[x] = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                     static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
        }
    }
    bits->unlock(false);
    return true;
}

// Visits pixels in the scattered order of a shift register and copies the source there, or writes
// fillColor when both canvases are the same. The returned register state, passed as the next seed,
// continues the order. An early exit returns the seed unchanged.
int32_t pixelDissolve(Canvas* source, const SRECT& sourceRect, Canvas* destination, const SPOINT& destPoint,
                      int32_t randomSeed, uint32_t numPixels, uint32_t fillColor, SRECT* outDestRect)
{
    if (!source || !destination)
        return randomSeed;
    const int32_t destFormat = destination->pixelFormat();
    if (destFormat == kPixelFormatArgb32)
        fillColor |= kGeneratorOpaque;
    SRECT src = sourceRect;
    const int64_t w64 = int64_t {sourceRect.xmax} - sourceRect.xmin, h64 = int64_t {sourceRect.ymax} - sourceRect.ymin;
    if (w64 < 1 || h64 < 1)
        return randomSeed;
    auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    SRECT dst {destPoint.x, narrow(destPoint.x + w64), destPoint.y, narrow(destPoint.y + h64)};
    if (!clipCopyRects(source->width(), source->height(), destination, &src, &dst) || !isGeneratorFormat(destFormat))
        return randomSeed;
    // Stored before the conversion and the locks, so it is set even if one of those fails. The
    // exits above leave it untouched.
    if (outDestRect)
        *outDestRect = dst;
    const bool sameCanvas = source == destination;
    // A source of another format is read from a copy in the destination's.
    std::unique_ptr<Canvas> converted;
    if (source->pixelFormat() != destFormat) {
        converted.reset(BitmapCanvas::create(source->view(), src.xmax - src.xmin, src.ymax - src.ymin, destFormat,
                                             0x100));
        if (!converted)
            return randomSeed;
        CanvasAccess(source).copyPixels(converted.get(), src, {0, 0}, nullptr, nullptr, true, nullptr);
        // The converted copy holds just the clipped part, so the source rectangle now starts at
        // its origin.
        src = {0, src.xmax - src.xmin, 0, src.ymax - src.ymin};
        source = converted.get();
    }
    if (!destination->hasStorage() || !source->hasStorage() || !destination->lock(&dst))
        return randomSeed;
    // Both locks are needed, and a failure here gives back the first. When source and destination
    // are one canvas it is locked twice, matched by the two unlocks at the end.
    if (!source->lock(&src)) {
        destination->unlock(false);
        return randomSeed;
    }
    ptrdiff_t destStep = 0, sourceStep = 0;
    uint8_t* to = pixelAddress(destination, dst, &destStep);
    const uint8_t* from = pixelAddress(source, src, &sourceStep);
    const int32_t w = dst.xmax - dst.xmin, h = dst.ymax - dst.ymin;
    const int32_t bitsW = bitLength(w - 1), bitsH = bitLength(h - 1);
    uint32_t state = static_cast<uint32_t>(randomSeed);
    if (to && from && bitsW != 0 && bitsH != 0) {
        auto write = [&](uint32_t x, uint32_t y) {
            auto* d = reinterpret_cast<uint32_t*>(to + destStep * static_cast<ptrdiff_t>(y)) + x;
            *d = sameCanvas ? fillColor : reinterpret_cast<const uint32_t*>(from + sourceStep * static_cast<ptrdiff_t>(y))[x];
        };
        const uint32_t taps = dissolveTapTable[bitsW + bitsH];
        const uint32_t xMask = (1u << bitsW) - 1;
        // The register does not reach 0 from a nonzero state, so the corner pixel is written here.
        // It happens on each call and does not count towards numPixels.
        write(0, 0);
        // A zero state would shift to zero for ever and write nothing but the corner.
        if (state == 0)
            state = taps;
        for (uint32_t written = 0; written < numPixels;) {
            // The low bits are the column and the rest the row: with bitsW = 3, state 43 is x = 3,
            // y = 5. The bit ranges can exceed the rectangle, so states outside it are stepped
            // over without being counted.
            const uint32_t x = state & xMask, y = state >> bitsW;
            if (x < static_cast<uint32_t>(w) && y < static_cast<uint32_t>(h)) {
                write(x, y);
                ++written;
            }
            // The low bit must be read before the shift loses it. For a 2 by 2 area the taps are
            // 0x3, and state 1 goes to 3, 2 and back to 1, visiting (1,0), (1,1) and (0,1).
            const bool out = state & 1;
            state >>= 1;
            if (out)
                state ^= taps;
        }
    }
    source->unlock(true);
    destination->unlock(false);
    return static_cast<int32_t>(state);
}

// Fills by horizontal runs, using a stack of spans whose neighbouring row is still to be searched.
// Returns whether a pixel was written. changedRect is extended by each written pixel and is not
// reset here.
bool floodFill(Canvas* canvas, const SRECT& rect, int32_t x, int32_t y, uint32_t fillColor, SRECT* changedRect)
{
    if (!canvas || !isGeneratorFormat(canvas->pixelFormat()))
        return false;
    if (canvas->pixelFormat() == kPixelFormatArgb32)
        fillColor |= kGeneratorOpaque;
    const SRECT area = clippedTo(rect, canvas);
    if (x < area.xmin || x >= area.xmax || y < area.ymin || y >= area.ymax || !canvas->hasStorage() ||
        !canvas->lock(&area))
        return false;
    ptrdiff_t step = 0;
    auto* origin = reinterpret_cast<uint32_t*>(pixelAddress(canvas, {0, 0, 0, 0}, &step));
    if (!origin) {
        canvas->unlock(false);
        return false;
    }
    const ptrdiff_t stride = step / static_cast<ptrdiff_t>(sizeof(uint32_t));
    // Read before the first write, because the start pixel itself is about to be overwritten.
    const uint32_t target = origin[x + y * stride];
    auto qualifies = [&](int32_t px, int32_t py) {
        return isBoundaryPixel(area, origin, px, py, stride, fillColor, target);
    };
    bool wrote = false;
    auto write = [&](int32_t px, int32_t py) {
        origin[px + py * stride] = fillColor;
        const SPOINT p {px, py};
        rectUnionPoint(&p, changedRect);
        wrote = true;
    };
    if (!qualifies(x, y)) {
        canvas->unlock(false);
        return false;
    }
    struct Segment {
        // left to right is a span on row, and the row to be searched is row + direction.
        int32_t row, left, right, direction;
    };
    auto* stack = static_cast<Segment*>(Krgc::systemAlloc(sizeof(Segment) * kFloodSegments));
    int32_t depth = 0;
    bool overflowed = false;
    const int32_t height = canvas->height();
    auto push = [&](int32_t row, int32_t left, int32_t right, int32_t direction) {
        const int32_t next = row + direction;
        if (next < 0 || next >= height)
            return;
        // When the stack is full the fill ends early. Pixels already written stay, and the result
        // still reports them.
        if (depth >= kFloodSegments - 1) {
            overflowed = true;
            return;
        }
        stack[depth++] = {row, left, right, direction};
    };
    // One entry is enough: it makes row y the first row searched, and the run found there is
    // pushed both ways. Starting at x = 5 with a run of 3..8, the pushes are 3..5 up, 3..8 down
    // and 6..8 up.
    stack[depth++] = {y - 1, x, x, 1};
    while (depth > 0 && !overflowed) {
        const Segment s = stack[--depth];
        const int32_t r = s.row + s.direction, x1 = s.left, x2 = s.right, d = s.direction;
        int32_t cx = x1;
        int32_t left = x1;
        // The left run, from x1 leftwards.
        bool any = false;
        // This loop has no limit of its own and relies on qualifies() to refuse pixels left of the
        // area.
        for (; qualifies(cx, r); --cx) {
            write(cx, r);
            any = true;
        }
        // If the span's first pixel does not qualify there is no run to finish, so the first pass
        // goes straight to the search for the next one.
        bool skipping = !any;
        if (any) {
            left = cx + 1;
            push(r, left, x1, -d);
            cx = x1 + 1;
        } else {
            cx = x1;
        }
        for (;;) {
            if (!skipping) {
                // The right run.
                for (; cx < canvas->width() && qualifies(cx, r); ++cx)
                    write(cx, r);
                push(r, left, cx - 1, d);
                // A run that reaches past the parent span's right end may open onto unfilled
                // pixels in the row it came from, so that overhang is searched backwards too.
                if (cx > x2 + 1)
                    push(r, x2 + 1, cx - 1, -d);
            }
            skipping = false;
            // Skip to the next qualifying pixel of the span.
            for (++cx; cx <= x2 && !qualifies(cx, r); ++cx) {
            }
            if (cx > x2)
                break;
            // Another run begins under the same parent span, for instance beyond an obstacle.
            left = cx;
        }
    }
    Krgc::systemFree(stack);
    canvas->unlock(false);
    return wrote;
}
