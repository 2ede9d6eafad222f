#include "render/surfaces/filters/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

float blurQualitySpread(int32_t quality)
{
    static constexpr float kSpread[] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
    // One unsigned test keeps negative qualities out of the table as well.
    if (static_cast<uint32_t>(quality) <= 10u)
        return kSpread[quality];
    return static_cast<float>(quality / 2);
}

double effectiveBlur(double blur, double scale)
{
    const double b = 1.0 + (blur - 1.0) * scale;
    return b > 1.0 ? b : 1.0;
}

BoxBlurWeights boxBlurWeights(double radius, int32_t n, bool alphaKernel)
{
    BoxBlurWeights w;
    double r = radius < 254.0 ? radius : 254.0;
    const double half = n * 0.5;
    if (half < r)
        r = half;
    w.radius = r;
    // A NaN radius blurs nothing either.
    if (!(r > 1.0))
        return w;
    w.copyOnly = false;
    int32_t k = 1;
    while (k <= 7 && !(r < static_cast<double>(1 << k)))
        ++k;
    const int32_t shift = k <= 7 ? (alphaKernel ? 8 - k : 7 - k) : 0;
    w.scale = 1 << shift;
    const double s = r * 0.5 - 0.5;
    w.halfWidth = static_cast<int32_t>(static_cast<uint32_t>(s));
    w.edgeWeight = static_cast<int32_t>(w.scale * s - static_cast<double>(w.scale) * w.halfWidth);
    w.total = w.scale * (2 * w.halfWidth + 1) + 2 * w.edgeWeight;
    w.reciprocal = static_cast<uint32_t>((1u << 24) / static_cast<uint32_t>(w.total) + 1);
    return w;
}

namespace {

// The row with its edge pixels repeated h + 1 times on both sides, so that
// the window never needs a bounds test.
template <typename T>
void extendBoxRow(const T* in, int32_t n, int32_t pad, T* ext)
{
    std::fill(ext, ext + pad, in[0]);
    std::memcpy(ext + pad, in, sizeof(T) * static_cast<size_t>(n));
    std::fill(ext + pad + n, ext + pad + n + pad, in[n - 1]);
}

// One box pass of 8-bit values: value x goes to out + x * step.
void boxPassAlpha(const uint8_t* in, int32_t n, uint8_t* out, intptr_t step, const BoxBlurWeights& w, uint8_t* ext)
{
    const int32_t h = w.halfWidth;
    extendBoxRow(in, n, h + 1, ext);
    uint32_t inner = 0;
    for (int32_t j = 1; j <= 2 * h + 1; ++j)
        inner += ext[j];
    const uint32_t scale = static_cast<uint32_t>(w.scale);
    const uint32_t edge = static_cast<uint32_t>(w.edgeWeight);
    for (int32_t x = 0; x < n; ++x) {
        const uint32_t entering = ext[x + 2 * h + 2];
        const uint32_t sum = scale * inner + edge * (ext[x] + entering);
        out[x * step] = static_cast<uint8_t>((sum * w.reciprocal) >> 24);
        inner += entering - ext[x + 1];
    }
}

// One box pass of ARGB pixels, two channels per 32-bit sum (red with blue,
// alpha with green, each in its own 16-bit lane): pixel x goes to out + x *
// step bytes.
void boxPassARGB(const uint32_t* in, int32_t n, uint8_t* out, intptr_t step, const BoxBlurWeights& w, uint32_t* ext)
{
    constexpr uint32_t kLanes = 0x00FF00FFu;
    const int32_t h = w.halfWidth;
    extendBoxRow(in, n, h + 1, ext);
    uint32_t innerRB = 0, innerAG = 0;
    for (int32_t j = 1; j <= 2 * h + 1; ++j) {
        innerRB += ext[j] & kLanes;
        innerAG += (ext[j] >> 8) & kLanes;
    }
    const uint32_t scale = static_cast<uint32_t>(w.scale);
    const uint32_t edge = static_cast<uint32_t>(w.edgeWeight);
    const uint32_t reciprocal = w.reciprocal;
    for (int32_t x = 0; x < n; ++x) {
        const uint32_t leaving = ext[x];
        const uint32_t entering = ext[x + 2 * h + 2];
        const uint32_t sumRB = scale * innerRB + edge * ((leaving & kLanes) + (entering & kLanes));
        const uint32_t sumAG = scale * innerAG + edge * (((leaving >> 8) & kLanes) + ((entering >> 8) & kLanes));
        uint32_t pixel = 0;
        const uint32_t alphaSum = sumAG >> 16;
        if (alphaSum != 0) {
            pixel = ((alphaSum * reciprocal) >> 24) << 24 | (((sumRB >> 16) * reciprocal) >> 24) << 16 |
                    (((sumAG & 0xFFFF) * reciprocal) >> 24) << 8 | (((sumRB & 0xFFFF) * reciprocal) >> 24);
        }
        std::memcpy(out + x * step, &pixel, sizeof pixel);
        // Adding before subtracting keeps every lane non-negative.
        innerRB = innerRB + (entering & kLanes) - (ext[x + 1] & kLanes);
        innerAG = innerAG + ((entering >> 8) & kLanes) - ((ext[x + 1] >> 8) & kLanes);
    }
}

// The passes of one kind over every row: pass 0 reads the row, the passes
// before the last alternate between two temporaries, the last writes the
// transposed column.
template <typename T, typename Pass>
void runBoxPasses(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n, int32_t rows,
                  int32_t passes, const BoxBlurWeights& w, Pass pass)
{
    if (passes < 1)
        return;
    std::vector<T> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
    std::vector<T> ext(static_cast<size_t>(n) + 2 * static_cast<size_t>(w.halfWidth + 1));
    for (int32_t y = 0; y < rows; ++y) {
        const T* in = reinterpret_cast<const T*>(src + y * srcRowBytes);
        for (int32_t p = 0; p < passes; ++p) {
            if (p == passes - 1) {
                pass(in, n, dst + static_cast<intptr_t>(y) * static_cast<intptr_t>(sizeof(T)), dstStep, w,
                     ext.data());
                break;
            }
            T* out = (p % 2 == 0) ? first.data() : second.data();
            pass(in, n, reinterpret_cast<uint8_t*>(out), static_cast<intptr_t>(sizeof(T)), w, ext.data());
            in = out;
        }
    }
}

template <typename T>
void transposeRows(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n, int32_t rows)
{
    for (int32_t y = 0; y < rows; ++y) {
        const T* in = reinterpret_cast<const T*>(src + y * srcRowBytes);
        uint8_t* out = dst + static_cast<intptr_t>(y) * static_cast<intptr_t>(sizeof(T));
        for (int32_t x = 0; x < n; ++x)
            std::memcpy(out + x * dstStep, in + x, sizeof(T));
    }
}

}  // namespace

namespace {

// Either kernel: the weights for the row length, a transpose when the
// radius blurs nothing, else the passes.
template <typename T, typename Pass>
void boxBlurRows(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n, int32_t rows,
                 double radius, int32_t passes, bool alphaKernel, Pass pass)
{
    if (n <= 0 || rows <= 0)
        return;
    const BoxBlurWeights w = boxBlurWeights(radius, n, alphaKernel);
    if (w.copyOnly) {
        transposeRows<T>(src, srcRowBytes, dst, dstStep, n, rows);
        return;
    }
    runBoxPasses<T>(src, srcRowBytes, dst, dstStep, n, rows, passes, w, pass);
}

}  // namespace

void boxBlurRowsAlpha(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n,
                      int32_t rows, double radius, int32_t passes)
{
    boxBlurRows<uint8_t>(src, srcRowBytes, dst, dstStep, n, rows, radius, passes, true, &boxPassAlpha);
}

void boxBlurRowsARGB(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n,
                     int32_t rows, double radius, int32_t passes)
{
    boxBlurRows<uint32_t>(src, srcRowBytes, dst, dstStep, n, rows, radius, passes, false, &boxPassARGB);
}
