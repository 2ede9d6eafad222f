// A renderer drawing into a fresh offscreen canvas, with canvases whose
// texture holds given pixels: the fixture of the copy, glyph and filter
// tests. Pixels are RGBA bytes, premultiplied, in GL's row order (row 0 at
// the bottom).
#pragma once

#include "render/software/DrawTransform.h"
#include "tests/render/gpu/RendererFixture.h"

#include <cstdint>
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
    static DrawTransform pixelTransform() {
        DrawTransform t;
        t.matrix._fixed = {20 * 65536, 0, 0, 20 * 65536};
        return t;
    }
};

}  // namespace gpu_test
