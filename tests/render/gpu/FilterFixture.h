// A renderer drawing into a fresh offscreen canvas, with canvases whose
// texture holds given pixels: the fixture of the copy, glyph and filter
// tests. Pixels are RGBA bytes, premultiplied, in GL's row order (row 0 at
// the bottom).
#pragma once

#include "render/software/DrawTransform.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/FilterChain.h"
#include "tests/render/gpu/RendererFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gpu_test {

using Pixels = std::vector<uint8_t>;

class FilterRendererTest : public RendererTest {
protected:
    // A canvas of w x h whose texture holds pixels (w x h x 4 bytes).
    TestTextureCanvas* canvasWith(int32_t width, int32_t height, const Pixels& pixels) {
        TestTextureCanvas* canvas = offscreen(width, height);
        gl().glBindTexture(GL_TEXTURE_2D, canvas->texture());
        gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl().glBindTexture(GL_TEXTURE_2D, 0);
        return canvas;
    }
    // A target of w x h cleared to transparent, bound and clipped whole.
    TestTextureCanvas* beginTarget(int32_t width, int32_t height) {
        TestTextureCanvas* target = offscreen(width, height);
        EXPECT_TRUE(renderer->beginRender(target, 0, 0, width, height));
        renderer->clear(0, true, false, false);
        return target;
    }
    // Finishes the target and reads it.
    Pixels finish(TestTextureCanvas* target) {
        renderer->endRender();
        return target->readTexels();
    }
    static Pixels solid(int32_t width, int32_t height, uint32_t rgba) {
        Pixels p(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = static_cast<uint8_t>(rgba >> 24), p[i + 1] = static_cast<uint8_t>(rgba >> 16);
            p[i + 2] = static_cast<uint8_t>(rgba >> 8), p[i + 3] = static_cast<uint8_t>(rgba);
        }
        return p;
    }
    static uint32_t at(const Pixels& p, int32_t width, int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return static_cast<uint32_t>(p[i]) << 24 | static_cast<uint32_t>(p[i + 1]) << 16 |
               static_cast<uint32_t>(p[i + 2]) << 8 | p[i + 3];
    }
    // The largest channel difference of two images of one size.
    static int32_t maxDifference(const Pixels& a, const Pixels& b) {
        int32_t worst = a.size() == b.size() ? 0 : 256;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            worst = std::max(worst, std::abs(static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i])));
        }
        return worst;
    }
    // ---- Images as premultiplied ARGB words, rows from the top.

    // The test object: a ring filled with a gradient around a hole, and a
    // translucent checked bitmap over its top-left part.
    static std::vector<uint32_t> sampleObject(int32_t size) {
        std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
        const float c = static_cast<float>(size) * 0.5f;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
                const float r = std::sqrt(dx * dx + dy * dy) / static_cast<float>(size);
                uint32_t p = 0;
                if (r >= 0.15f && r <= 0.4f) {
                    p = 0xFF000000u | static_cast<uint32_t>(40 + 200 * x / size) << 16 | 0x7800u |
                        static_cast<uint32_t>(30 + 200 * y / size);
                }
                const bool patch = x >= size / 20 && x < size * 3 / 10 && y >= size / 20 && y < size * 3 / 10;
                if (patch) {
                    // 160-alpha squares of 4 pixels, premultiplied, over the ring.
                    const uint32_t a = 160, red = ((x / 4 + y / 4) & 1) ? 250u : 20u, green = 200, blue = 90;
                    const auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
                    const uint32_t inv = 255 - a;
                    const auto over = [&](uint32_t top, uint32_t shift) {
                        return top + (((p >> shift) & 0xFF) * inv + 127) / 255;
                    };
                    p = over(a, 24) << 24 | over(pre(red), 16) << 16 | over(pre(green), 8) << 8 | over(pre(blue), 0);
                }
                out[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = p;
            }
        }
        return out;
    }
    // A canvas whose texture shows the image (its top row last in GL order).
    TestTextureCanvas* canvasOf(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
        Pixels p(argb.size() * 4);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t v = argb[static_cast<size_t>(y * width + x)];
                uint8_t* t = &p[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
                t[0] = static_cast<uint8_t>(v >> 16), t[1] = static_cast<uint8_t>(v >> 8);
                t[2] = static_cast<uint8_t>(v), t[3] = static_cast<uint8_t>(v >> 24);
            }
        }
        return canvasWith(width, height, p);
    }
    // A finished target read back as ARGB words from the top.
    std::vector<uint32_t> finishArgb(TestTextureCanvas* target) {
        const Pixels p = finish(target);
        const int32_t w = target->width(), h = target->height();
        std::vector<uint32_t> out(static_cast<size_t>(w * h));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* t = &p[static_cast<size_t>(((h - 1 - y) * w + x) * 4)];
                out[static_cast<size_t>(y * w + x)] = static_cast<uint32_t>(t[3]) << 24 |
                                                      static_cast<uint32_t>(t[0]) << 16 |
                                                      static_cast<uint32_t>(t[1]) << 8 | t[2];
            }
        }
        return out;
    }
    // The software filters over the image: the result fills the grown area
    // (reported in bounds, in the image's coordinates).
    static std::vector<uint32_t> softwareFiltered(const SurfaceFilterList& filters, const std::vector<uint32_t>& argb,
                                                  int32_t width, int32_t height, SRECT* bounds) {
        auto content = FilterCanvas::create(width, height, FilterCanvas::kPremultipliedFormat);
        for (int32_t y = 0; y < height; ++y) {
            std::copy_n(argb.data() + static_cast<size_t>(y * width), width, content->row(y));
        }
        *bounds = filteredBoundsOf(filters, {0, width, 0, height}, FilterScale{});
        const int32_t w = bounds->xmax - bounds->xmin, h = bounds->ymax - bounds->ymin;
        auto out = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
        for (int32_t y = 0; y < h; ++y) {
            std::fill_n(out->row(y), w, 0u);
        }
        EXPECT_TRUE(applyFilterList(filters, content.get(), width, height, out.get(), FilterScale{}, FilterContext{}));
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
        for (int32_t y = 0; y < h; ++y) {
            std::copy_n(out->row(y), w, pixels.data() + static_cast<size_t>(y * w));
        }
        return pixels;
    }
    // The GPU filters over the image, drawn at (pad, pad) of a target pad
    // larger on every side; false when applyFilters refused.
    bool gpuFiltered(SurfaceFilter* first, const std::vector<uint32_t>& argb, int32_t width, int32_t height,
                     int32_t pad, std::vector<uint32_t>* out) {
        TestTextureCanvas* source = canvasOf(width, height, argb);
        TestTextureCanvas* target = beginTarget(width + 2 * pad, height + 2 * pad);
        const SRECT from{0, width, 0, height};
        const SRECT to{pad, pad + width, pad, pad + height};
        const bool done = renderer->applyFilters(source, &from, &to, first, nullptr, 1, 1);
        *out = finishArgb(target);
        return done;
    }
    // The software image (bounds in image coordinates) against the GPU one
    // (image at pad): the largest channel difference over the whole target.
    static int32_t worstDifference(const std::vector<uint32_t>& soft, const SRECT& bounds,
                                   const std::vector<uint32_t>& gpu, int32_t targetWidth, int32_t pad) {
        const int32_t targetHeight = static_cast<int32_t>(gpu.size()) / targetWidth;
        const int32_t sw = bounds.xmax - bounds.xmin;
        int32_t worst = 0;
        for (int32_t y = 0; y < targetHeight; ++y) {
            for (int32_t x = 0; x < targetWidth; ++x) {
                const int32_t ix = x - pad - bounds.xmin, iy = y - pad - bounds.ymin;
                const bool inside = ix >= 0 && iy >= 0 && ix < sw && iy < bounds.ymax - bounds.ymin;
                const uint32_t s = inside ? soft[static_cast<size_t>(iy * sw + ix)] : 0u;
                const uint32_t g = gpu[static_cast<size_t>(y * targetWidth + x)];
                for (int32_t shift = 0; shift < 32; shift += 8) {
                    const int32_t d = std::abs(static_cast<int32_t>((s >> shift) & 0xFF) -
                                               static_cast<int32_t>((g >> shift) & 0xFF));
                    if (d > worst && std::getenv("ZINTH_GPU_FILTER_DIFF")) {
                        std::fprintf(stderr, "at %d,%d: soft %08x gpu %08x\n", x, y, s, g);
                    }
                    worst = std::max(worst, d);
                }
            }
        }
        return worst;
    }
    static double totalAlpha(const std::vector<uint32_t>& pixels) {
        double sum = 0;
        for (uint32_t p : pixels) {
            sum += p >> 24;
        }
        return sum;
    }

    static DrawTransform pixelTransform() {
        DrawTransform t;
        t.matrix._fixed = {20 * 65536, 0, 0, 20 * 65536};
        return t;
    }
};

}  // namespace gpu_test
