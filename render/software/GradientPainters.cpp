// The gradient span painters.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "player/foundation/geometry/NeonFlag.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/Gradient.h"
#include "render/software/ProcessorEstimates.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"

namespace {

GradientRecord* gradientOf(RColor* colour) {
    return static_cast<GradientRecord*>(colour->record);
}

// (x * 256, row * 256) of the current row through the inverse matrix.
SPOINT mapPixel(const RColor* colour, const GradientRecord* g, int32_t x) {
    assert(!matrixIsFloat(&g->inverse));
    const SPOINT p{wrapMul(x, 256), wrapMul(colour->raster->pixelRow, 256)};
    SPOINT out;
    gRasterPointTransform.load(std::memory_order_relaxed)(&g->inverse, &p, &out);
    return out;
}

// floor(sqrt(r)) for r < 0x10000, eight steps of one result bit each.
int32_t integerSqrt(uint32_t r) {
    uint32_t root = 0;
    for (uint32_t bit = 0x80; bit; bit >>= 1) {
        const uint32_t trial = root | bit;
        if (trial * trial <= r)
            root = trial;
    }
    return static_cast<int32_t>(root);
}

// Entry 256 outside the radius 2^22, else the radius in 1/256 of it. The
// squares are summed in 64 bits, so that no far point wraps back inside.
int32_t radialIndex(int32_t u, int32_t v) {
    const int64_t du = u >> 14;
    const int64_t dv = v >> 14;
    const int64_t r = du * du + dv * dv;
    return r < 0x10000 ? integerSqrt(static_cast<uint32_t>(r)) : 256;
}

bool usesSingleFocalPath(int32_t focal) {
    return std::abs(focal) <= 127 && gNeonEnabled.load(std::memory_order_relaxed);
}

// The focal gradient at a point: X' = X - m, t = m X' l and the quadratic
// A = t^2 + l (X'^2 + Y^2), whose root added to t is the ramp position.
struct FocalPoint {
    double m;
    double l;
    double xp;
    double y;
    double t;
    double a;
};

FocalPoint focalAt(int32_t focal, int32_t u, int32_t v) {
    FocalPoint p;
    if (focal < -250) {
        p.m = -0.9765625;
        p.l = 21.586297760210805;
    } else if (focal > 250) {
        p.m = 0.9765625;
        p.l = 21.586297760210805;
    } else {
        p.m = focal / 256.0;
        p.l = 1.0 / (1.0 - p.m * p.m);
    }
    p.xp = std::ldexp(static_cast<double>(u), -22) - p.m;
    p.y = std::ldexp(static_cast<double>(v), -22);
    p.t = p.m * p.xp * p.l;
    p.a = p.t * p.t + p.l * (p.xp * p.xp + p.y * p.y);
    return p;
}

// The vector unit's path: the reciprocal of the reciprocal square root
// estimate stands in for the square root, all in single precision.
int32_t singleFocalIndex(double t, float a) {
    const float root = estimateReciprocal(estimateReciprocalSqrt(a));
    const float position = (static_cast<float>(t) + root) * 256.0f;
    return saturatingTruncateToInt32(position);
}

float focalFloor(double a) {
    // max(A, 0.00001), keeping a NaN as the vector unit's maximum does.
    const float value = static_cast<float>(a);
    constexpr float kFloor = 0.00001f;
    return value != value || value > kFloor ? value : kFloor;
}

// A linear gradient whose u does not change along the row: one index, with
// the reflect bit and the spread bits tested as the constant fill does.
int32_t constantLinearIndex(int32_t i, uint8_t mode) {
    if ((mode & 0x04) && (i & 0x100))
        i ^= 0xFF;
    if (mode & 0x0C)
        i &= 0xFF;
    return std::clamp(i, 0, 256);
}

int32_t linearIndex(int32_t u) {
    return 128 + (u >> 15);
}

}  // namespace

int32_t gradientSpread(int32_t index, uint8_t mode)
{
    switch ((mode >> kGradientSpreadShift) & 3) {
    case kSpreadPad:
        return std::clamp(index, 0, 256);
    case kSpreadReflect:
        return ((index & 0x100) ? (index ^ 0xFF) : index) & 0xFF;
    default:
        return index & 0xFF;
    }
}

void gradientPaintLinear(RColor* colour, int32_t x1, int32_t x2, RPixel* out)
{
    const GradientRecord* g = gradientOf(colour);
    if (!g->ramp)
        return;
    const GradientRamp& ramp = *g->ramp;
    int32_t u = mapPixel(colour, g, x1).x;
    const int32_t step = g->inverse._fixed.a >> 8;
    const int32_t count = x2 - x1;
    if (step == 0) {
        std::fill(out, out + count, rampPixel(ramp[constantLinearIndex(linearIndex(u), g->mode)]));
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        out[k] = rampPixel(ramp[gradientSpread(linearIndex(u), g->mode)]);
        u = wrapAdd(u, step);
    }
}

void gradientPaintRadial(RColor* colour, int32_t x1, int32_t x2, RPixel* out)
{
    const GradientRecord* g = gradientOf(colour);
    if (!g->ramp)
        return;
    const GradientRamp& ramp = *g->ramp;
    const SPOINT start = mapPixel(colour, g, x1);
    int32_t u = start.x;
    int32_t v = start.y;
    const int32_t du = g->inverse._fixed.a >> 8;
    const int32_t dv = g->inverse._fixed.b >> 8;
    for (int32_t k = 0; k < x2 - x1; ++k) {
        // The spread mode does not apply: outside is entry 256.
        out[k] = rampPixel(ramp[radialIndex(u, v)]);
        u = wrapAdd(u, du);
        v = wrapAdd(v, dv);
    }
}

void gradientPaintFocal(RColor* colour, int32_t x1, int32_t x2, RPixel* out)
{
    const GradientRecord* g = gradientOf(colour);
    if (!g->ramp)
        return;
    const GradientRamp& ramp = *g->ramp;
    const SPOINT start = mapPixel(colour, g, x1);
    const FocalPoint p = focalAt(g->focal, start.x, start.y);
    // Forward differences of A and t along the row.
    const double da = std::ldexp(static_cast<double>(g->inverse._fixed.a), -30);
    const double db = std::ldexp(static_cast<double>(g->inverse._fixed.b), -30);
    const double l = p.l;
    const double s = p.m * da * l;
    const double w = 2.0 * l * (da * da + db * db);
    double t = p.t;
    double a = p.a;
    double b = 2.0 * l * (p.xp * da + p.y * db) + w / 2.0 + s * s + 2.0 * t * s;
    const double e = w + 2.0 * s * s;
    const bool pad = ((g->mode >> kGradientSpreadShift) & 3) == kSpreadPad;
    const int32_t count = x2 - x1;

    if (usesSingleFocalPath(g->focal)) {
        for (int32_t k = 0; k < count; ++k) {
            int32_t index = singleFocalIndex(t, focalFloor(a));
            index = pad ? std::clamp(index, 0, 256) : gradientSpread(std::max(index, 0), g->mode);
            out[k] = rampPixel(ramp[index]);
            a += b;
            t += s;
            b += e;
        }
        return;
    }
    // Double precision: an exact root on the first pixel and on every pixel
    // whose remaining count has bit 4 set, two Newton steps on the others.
    double root = 0.0;
    for (int32_t k = 0, remaining = count; k < count; ++k, --remaining) {
        if (k == 0 || (remaining & 16)) {
            root = std::sqrt(a);
        } else {
            root = (a / root + root) / 2.0;
            root = (a / root + root) / 2.0;
        }
        const int32_t index = gradientSpread(saturatingRoundToInt32((t + root) * 256.0), g->mode);
        out[k] = rampPixel(ramp[index]);
        a += b;
        t += s;
        b += e;
    }
}

void gradientPaintSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* out)
{
    switch (gradientOf(colour)->type) {
    case kGradientRadial:
        gradientPaintRadial(colour, x1, x2, out);
        break;
    case kGradientFocal:
        gradientPaintFocal(colour, x1, x2, out);
        break;
    default:
        gradientPaintLinear(colour, x1, x2, out);
        break;
    }
}

void gradientWriteSpan(RColor* colour, int32_t x1, int32_t x2, int32_t opaque)
{
    if (!gradientOf(colour)->ramp)
        return;
    RRaster* r = colour->raster;
    RPixelSpanBuffer buffer;
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        gradientPaintSpan(colour, x1, end, buffer.pixels);
        r->spanWriter(r, x1, end, buffer.pixels, opaque);
        x1 = end;
    }
}

void gradientCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    if (!gradientOf(colour)->ramp)
        return;
    assert(x2 - x1 <= kMaxSpanPixels);
    RPixelSpanBuffer buffer;
    gradientPaintSpan(colour, x1, x2, buffer.pixels);
    compositeColourPixels(colour, buffer.pixels, pixels, x2 - x1);
}

void gradientColourAt(RColor* colour, int32_t x)
{
    const GradientRecord* g = gradientOf(colour);
    if (!g->ramp)
        return;
    const SPOINT at = mapPixel(colour, g, x);
    int32_t index;
    switch (g->type) {
    case kGradientRadial:
        index = radialIndex(at.x, at.y);
        break;
    case kGradientFocal: {
        const FocalPoint p = focalAt(g->focal, at.x, at.y);
        // The estimate (without the floor) wherever the vector unit is
        // present, whatever the focal ratio.
        if (gNeonEnabled.load(std::memory_order_relaxed))
            index = singleFocalIndex(p.t, static_cast<float>(p.a));
        else
            index = saturatingRoundToInt32((p.t + std::sqrt(p.a)) * 256.0);
        break;
    }
    default:
        index = linearIndex(at.x);
        break;
    }
    colour->rgba = rampPixel((*g->ramp)[gradientSpread(index, g->mode)]);
}
