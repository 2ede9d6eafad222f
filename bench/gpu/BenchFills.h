// The fills the GPU benchmarks draw every way: a gradient square or a bitmap
// placed in twips (20 a pixel), as the renderer takes it, and the inverse
// matrices the software rasteriser's colours paint with.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "tests/render/software/RasterScenes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace gpu_bench {

constexpr int32_t kTwipsPerPixel = 20;

// A gradient square (32768 twips across) scaled to size twips, turned by
// angle, centred on (cx, cy) twips: a, b, c, d in 16.16, translation in
// twips.
struct PlacedMatrix {
    double a, b, c, d, tx, ty;
};

inline PlacedMatrix gradientPlacement(double size, double angle, double cx, double cy)
{
    const double s = size / 32768.0;
    return {s * std::cos(angle), s * std::sin(angle), -s * std::sin(angle), s * std::cos(angle), cx, cy};
}

// texelPixels pixels a texel, the first texel at (x, y) twips.
inline PlacedMatrix bitmapPlacement(double texelPixels, double x, double y)
{
    const double t = texelPixels * kTwipsPerPixel;
    return {t, 0, 0, t, x, y};
}

// The inverse of m followed by twips to pixels, with the scales the
// software colours read: device positions (pixels x 256 for gradients,
// 16.16 for bitmaps) to gradient units (2^22 a half square) or texels
// (16.16).
inline MATRIX softwareInverse(const PlacedMatrix& m, bool gradient)
{
    const double det = m.a * m.d - m.b * m.c;
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);
    // Gradients: u = 256 G^-1(20 P / 256); bitmaps: t = B^-1(20 p) in 16.16.
    const double linear = kTwipsPerPixel * 65536.0;
    const double offset = gradient ? 256.0 : 65536.0;
    const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    return raster_test::fixedMatrix(fixed(ia * linear), fixed(ib * linear), fixed(ic * linear), fixed(id * linear),
                                    fixed(itx * offset), fixed(ity * offset));
}

// A smooth 32 x 32 image of premultiplied words, its ends alike.
inline std::vector<uint32_t> benchImage(int32_t side)
{
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const int32_t fx = x < side / 2 ? x : side - 1 - x;
            const int32_t fy = y < side / 2 ? y : side - 1 - y;
            words.push_back(0xFF000000u | static_cast<uint32_t>(40 + 12 * fx) << 16 |
                            static_cast<uint32_t>(60 + 10 * fy) << 8 | static_cast<uint32_t>(220 - 6 * (fx + fy)));
        }
    }
    return words;
}

}  // namespace gpu_bench
