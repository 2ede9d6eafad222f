// The span operations of bitmap fills: the walk of a span through the
// bitmap (clipped fills cut into border pixels and one interior run,
// repeating fills cut into segments of one period), with the fetcher, the
// direct copy or the border samplers doing the reading.
#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/PixelReaders.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"

namespace {

// Repeating fills step u within [0, Lu) (or (0, Lu] stepping left), with
// Lu one less than a whole period, so that the column stays in 0..W - 1.
constexpr int64_t kLargeStep = 0x20000;

struct Position {
    int64_t u;
    int64_t v;
};

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whether the level can produce pixels: a size, a kind that is fetched,
// and pixels (brought back when they were purged) or a video frame.
bool levelReady(const RBitmapStepper& stepper) {
    SBitmapCore* level = stepper.level;
    if (!level || level->m_width < 1 || level->m_height < 1)
        return false;
    if (level->kind == kVideoFrame)
        return level->videoDecompressor != nullptr;
    if (level->kind < kIndexed8 || level->kind > kArgb32)
        return false;
    return readablePixels(level) != nullptr;
}

// The span's first pixel mapped through the inverse matrix of the level.
Position spanStart(const BitmapFillRecord* fill, const RRaster* r, int32_t x) {
    const SPOINT p{wrapShl(x, 16), wrapShl(r->pixelRow, 16)};
    SPOINT mapped;
    gRasterPointTransform.load(std::memory_order_relaxed)(&fill->levelInverse, &p, &mapped);
    Position start{mapped.x, mapped.y};
    if (fill->sampling & kSamplingSwf8) {
        start.u += fill->offsetU;
        start.v += fill->offsetV;
    }
    return start;
}

// n / step for a non-negative n and a positive step: a shift for the
// common whole-pixel and half-pixel steps, a division otherwise.
int64_t stepsWithin(int64_t n, int64_t step) {
    if ((step & (step - 1)) == 0)
        return n >> std::countr_zero(static_cast<uint64_t>(step));
    return n / step;
}

// A position moved by whole periods into [0, period).
void wrapIntoPeriod(int64_t& p, int64_t period) {
    if (p < period && p >= 0)
        return;
    int64_t q = p / period;
    if (p < 0)
        --q;
    p -= period * q;
    if (p == period)
        p = 0;
}

void applyTable(const ColorTransformTable* table, RPixel* pixels, int32_t count) {
    if (table)
        colorTransformApplyToSpan(table, pixels, count);
}

// A border pixel of a clipped fill: read with the clamped readers.
RPixel borderSample(const BitmapFillRecord* fill, const Position& p, bool swf8) {
    SBitmapCore* level = fill->stepper.level;
    RPixel pixel;
    if (fill->sampling & kSamplingSmooth) {
        if (swf8)
            level->sampleArea(clampToInt32(p.u), clampToInt32(p.v), &pixel, fill->stepper);
        else
            level->sampleBilinear(clampToInt32(p.u), clampToInt32(p.v), &pixel);
    } else {
        level->readPixel(clampToInt32(p.u >> 16), clampToInt32(p.v >> 16), &pixel);
    }
    applyTable(fill->table, &pixel, 1);
    return pixel;
}

// Walks count pixels of a span from start: border(i, pixel) for each
// border pixel, run(i, u, v, m) for runs of m pixels the fetcher or direct
// copy reads from (u, v).
template <class Border, class Run>
void walkSpan(const BitmapFillRecord* fill, Position start, int32_t count, Border border, Run run) {
    const RBitmapStepper& stepper = fill->stepper;
    const int64_t width = stepper.level->m_width;
    const int64_t height = stepper.level->m_height;
    const int64_t a = stepper.stepU;
    const int64_t b = stepper.stepV;
    const auto at = [&](int64_t i) { return Position{start.u + a * i, start.v + b * i}; };

    if (fill->fillType & kBitmapFillClippedBit) {
        const bool smooth = (fill->sampling & kSamplingSmooth) != 0;
        const bool swf8 = (fill->sampling & kSamplingSwf8) != 0;
        // Positions whose samples (and smoothing neighbours) lie inside.
        const auto interior = [&](const Position& p) {
            const int64_t column = p.u >> 16;
            const int64_t row = p.v >> 16;
            if (swf8) {
                if (smooth)
                    return column >= 1 && column < width - 1 && row >= 1 && row < height - 1;
                return column >= 0 && column < width && row >= 0 && row < height;
            }
            const int64_t w = smooth ? width - 1 : width;
            const int64_t h = smooth ? height - 1 : height;
            return p.u >= 0 && p.v >= 0 && column < w && row < h;
        };
        int32_t first = 0;
        while (first < count && !interior(at(first))) {
            border(first, borderSample(fill, at(first), swf8));
            ++first;
        }
        // Before SWF 8 the right walk tests and samples each pixel one step
        // further on.
        const int64_t shift = swf8 ? 0 : 1;
        int32_t last = count - 1;
        while (last >= first && !interior(at(last + shift))) {
            border(last, borderSample(fill, at(last + shift), swf8));
            --last;
        }
        if (first <= last) {
            const Position p = at(first);
            run(first, static_cast<int32_t>(p.u), static_cast<int32_t>(p.v), last - first + 1);
        }
        return;
    }

    // Repeating: wrap the start into one period, then cut segments that
    // stay in it.
    const int64_t periodU = width * 65536 - 1;
    const int64_t periodV = height * 65536 - 1;
    // The pixels that fit before the position leaves the period.
    const auto limit = [](int64_t& p, int64_t step, int64_t period, int64_t m) {
        if (step > 0) {
            while (p >= period)
                p -= period;
            if (step > kLargeStep || p + m * step >= period)
                m = std::min(m, stepsWithin(step - 1 + period - p, step));
        } else if (step < 0) {
            while (p <= 0)
                p += period;
            if (step < -kLargeStep || p + m * step < 0)
                m = std::min(m, stepsWithin(p - step - 1, -step));
        }
        return m;
    };
    Position p = start;
    wrapIntoPeriod(p.u, periodU);
    wrapIntoPeriod(p.v, periodV);
    int32_t done = 0;
    while (done < count) {
        int64_t m = count - done;
        m = limit(p.u, a, periodU, m);
        m = limit(p.v, b, periodV, m);
        if (m < 1)
            return;
        run(done, static_cast<int32_t>(p.u), static_cast<int32_t>(p.v), static_cast<int32_t>(m));
        p.u += a * m;
        p.v += b * m;
        done += static_cast<int32_t>(m);
    }
}

int32_t bytesPerTargetPixel(int32_t format) {
    return format == kPixelFormatRgb555 ? 2 : 4;
}

}  // namespace

void bitmapFillFetchSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    const BitmapFillRecord* fill = colour->bitmapFillRecord();
    if (!levelReady(fill->stepper) || x2 <= x1)
        return;
    walkSpan(
        fill, spanStart(fill, colour->raster, x1), x2 - x1, [pixels](int32_t i, const RPixel& p) { pixels[i] = p; },
        [fill, pixels](int32_t i, int32_t u, int32_t v, int32_t m) {
            fill->fetcher(&fill->stepper, &u, &v, m, pixels + i);
            applyTable(fill->table, pixels + i, m);
        });
}

void bitmapFillPaintSpan(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque)
{
    const BitmapFillRecord* fill = colour->bitmapFillRecord();
    RRaster* r = colour->raster;
    if (!levelReady(fill->stepper) || x2 <= x1)
        return;
    const int32_t bytes = bytesPerTargetPixel(r->pixelFormat);
    const bool video = fill->stepper.level->kind == kVideoFrame;
    walkSpan(
        fill, spanStart(fill, r, x1), x2 - x1,
        [r, x1, forceOpaque](int32_t i, const RPixel& p) { r->spanWriter(r, x1 + i, x1 + i + 1, &p, forceOpaque); },
        [=](int32_t i, int32_t u, int32_t v, int32_t m) {
            int32_t x = x1 + i;
            const int32_t end = x + m;
            if (fill->directCopy) {
                uint8_t* target = r->rowAddress + (static_cast<intptr_t>(x) + r->xOrigin) * bytes;
                while (x < end) {
                    const int32_t piece = video ? end - x : std::min(end - x, kMaxSpanPixels);
                    fill->directCopy(&fill->stepper, &u, &v, piece, target);
                    target += static_cast<intptr_t>(piece) * bytes;
                    x += piece;
                }
                return;
            }
            RPixelSpanBuffer buffer;
            while (x < end) {
                const int32_t piece = std::min(end - x, kMaxSpanPixels);
                fill->fetcher(&fill->stepper, &u, &v, piece, buffer.pixels);
                applyTable(fill->table, buffer.pixels, piece);
                r->spanWriter(r, x, x + piece, buffer.pixels, forceOpaque);
                x += piece;
            }
        });
}

void bitmapFillCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    assert(x2 - x1 <= kMaxSpanPixels);
    if (!levelReady(colour->bitmapFillRecord()->stepper) || x2 <= x1)
        return;
    RPixelSpanBuffer buffer;
    bitmapFillFetchSpan(colour, x1, x2, buffer.pixels);
    compositeColourPixels(colour, buffer.pixels, pixels, x2 - x1);
}

void bitmapFillCompositeUnscaled(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    if (colour->blendMode != kColorNormalAlpha) {
        bitmapFillCompositeSpan(colour, x1, x2, pixels);
        return;
    }
    const BitmapFillRecord* fill = colour->bitmapFillRecord();
    SBitmapCore* level = fill->stepper.level;
    if (!levelReady(fill->stepper) || x2 <= x1)
        return;
    const Position start = spanStart(fill, colour->raster, x1);
    const int64_t count = x2 - x1;
    const int64_t column = start.u >> 16;
    const int64_t row = start.v >> 16;
    if (start.u < 0 || column + count > level->m_width || row < 0 || row >= level->m_height) {
        bitmapFillCompositeSpan(colour, x1, x2, pixels);
        return;
    }
    const uint8_t* source = readablePixels(level) + static_cast<intptr_t>(row) * level->rowBytes + column * 4;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* s = source + i * 4;
        const uint32_t alpha = s[3];
        if (alpha == 0)
            continue;
        RPixel& d = pixels[i];
        if (alpha == 255) {
            d = RPixel{s[0], s[1], s[2], s[3]};
            continue;
        }
        const uint32_t inverse = 256 - alpha;
        d.b = static_cast<uint16_t>(s[0] + ((d.b * inverse) >> 8));
        d.g = static_cast<uint16_t>(s[1] + ((d.g * inverse) >> 8));
        d.r = static_cast<uint16_t>(s[2] + ((d.r * inverse) >> 8));
        d.a = static_cast<uint16_t>(s[3] + ((d.a * inverse) >> 8));
    }
}

void bitmapFillEvaluatePixel(RColor* colour, int32_t x)
{
    const BitmapFillRecord* fill = colour->bitmapFillRecord();
    if (!levelReady(fill->stepper)) {
        colour->rgba = RPixel{0, 0, 0, 0};
        return;
    }
    SBitmapCore* level = fill->stepper.level;
    Position p = spanStart(fill, colour->raster, x);
    RPixel pixel{};
    if (fill->fillType & kBitmapFillClippedBit) {
        const uint8_t smoothing = fill->sampling & (kSamplingSmooth | kSamplingSwf8);
        if (smoothing == (kSamplingSmooth | kSamplingSwf8))
            level->sampleArea(clampToInt32(p.u), clampToInt32(p.v), &pixel, fill->stepper);
        else if (smoothing == kSamplingSmooth)
            level->sampleBilinear(clampToInt32(p.u), clampToInt32(p.v), &pixel);
        else
            level->readPixel(clampToInt32(p.u >> 16), clampToInt32(p.v >> 16), &pixel);
    } else {
        // One pixel: whole periods of the bitmap.
        wrapIntoPeriod(p.u, int64_t {level->m_width} * 65536);
        wrapIntoPeriod(p.v, int64_t {level->m_height} * 65536);
        int32_t u = static_cast<int32_t>(p.u);
        int32_t v = static_cast<int32_t>(p.v);
        fill->fetcher(&fill->stepper, &u, &v, 1, &pixel);
    }
    applyTable(fill->table, &pixel, 1);
    colour->rgba = pixel;
}
