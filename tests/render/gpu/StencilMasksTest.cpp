// Stencil masks: one, nested, deeper than the eight stencil bits, and
// sibling masks at one level, drawn and read back; the calling-order rules.
#include "tests/render/gpu/RendererFixture.h"

#include "render/software/DrawTransform.h"

#include <array>
#include <string>

namespace gpu_test {
namespace {

struct PixelRect {
    int32_t x0, y0, x1, y1;
    bool contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class StencilMasks : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        canvas = offscreen(kSize, kSize);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, kSize, kSize));
        renderer->clear(0xFFFFFFFFu, true, false, false);
        transform.matrix._fixed = {65536, 0, 0, 65536};
        transform.matrix.form = kMatrixFormFixed;
        transform.colorTransform = kIdentityColorTransform;
    }
    void fill(const PixelRect& r, uint32_t colour) {
        GPUSolidFillStyle style;
        style.setColor(colour);
        ASSERT_TRUE(renderer->prepareFill(&transform, nullptr, &style, false, 0, 0, 0, nullptr, false));
        const float positions[8] = {r.x0 * 20.0f, r.y0 * 20.0f, r.x1 * 20.0f, r.y0 * 20.0f,
                                    r.x1 * 20.0f, r.y1 * 20.0f, r.x0 * 20.0f, r.y1 * 20.0f};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
    }
    void mask(const PixelRect& r) {
        renderer->pushMask();
        fill(r, 0xFF00FF00u);  // drawn as the default style, no colour written
        renderer->applyMask();
    }
    // Pixels of the colour lie exactly inside the area.
    template <typename Inside>
    void expectColourExactlyWhere(uint32_t colour, Inside inside) {
        renderer->endRender();
        const std::vector<uint8_t> texels = canvas->readTexels();
        size_t wrong = 0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const uint8_t* p = &texels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
                const uint32_t argb = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                if ((argb == colour) != inside(x, y) && wrong++ < 4) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << argb;
                }
            }
        }
        EXPECT_EQ(0u, wrong);
    }

    static constexpr int32_t kSize = 48;
    TestTextureCanvas* canvas = nullptr;
    DrawTransform transform;
};

TEST_F(StencilMasks, OneMaskClipsAndPopsBackToNoTest) {
    gl().clearTrace();
    const PixelRect left{0, 0, 24, kSize};
    mask(left);
    EXPECT_GE(gl().countCalls("glClear"), 1u);  // the first mask starts from a cleared stencil
    fill({0, 0, kSize, kSize}, 0xFFFF0000u);
    renderer->popMask();
    EXPECT_EQ(0, renderer->maskDepth());
    EXPECT_TRUE(renderer->stencilDirty());
    GLboolean test = GL_TRUE;
    gl().glGetBooleanv(GL_STENCIL_TEST, &test);
    EXPECT_EQ(GL_FALSE, test);
    expectColourExactlyWhere(0xFFFF0000u, [&](int32_t x, int32_t y) { return left.contains(x, y); });
}

TEST_F(StencilMasks, NestedMasksClipByEveryLevel) {
    const PixelRect left{0, 0, 24, kSize};
    const PixelRect top{0, 0, kSize, 20};
    mask(left);
    mask(top);
    EXPECT_EQ(2, renderer->maskDepth());
    fill({0, 0, kSize, kSize}, 0xFF0000FFu);
    renderer->popMask();
    // Back to the outer mask alone.
    fill({0, 30, kSize, kSize}, 0xFFFF0000u);
    renderer->popMask();
    expectColourExactlyWhere(0xFF0000FFu,
                             [&](int32_t x, int32_t y) { return left.contains(x, y) && top.contains(x, y); });
}

TEST_F(StencilMasks, BeyondEightLevelsTheOuterEightStillClip) {
    std::vector<PixelRect> masks;
    for (int32_t level = 0; level < 9; ++level) {
        masks.push_back({level * 2, 0, kSize, kSize});
    }
    for (const PixelRect& r : masks) {
        mask(r);
    }
    EXPECT_EQ(9, renderer->maskDepth());
    fill({0, 0, kSize, kSize}, 0xFF00FFFFu);
    for (size_t i = 0; i < masks.size(); ++i) {
        renderer->popMask();
    }
    // The ninth mask (from x 16) writes nothing: the eighth (from x 14) clips.
    expectColourExactlyWhere(0xFF00FFFFu, [&](int32_t x, int32_t y) { return masks[7].contains(x, y); });
}

TEST_F(StencilMasks, SiblingMasksClipToTheirOwnShapes) {
    const PixelRect outer{0, 0, kSize, 40};
    const PixelRect first{0, 0, 20, kSize};
    const PixelRect second{28, 0, kSize, kSize};
    mask(outer);
    mask(first);
    fill({0, 0, kSize, kSize}, 0xFF0000FFu);
    renderer->popMask();
    mask(second);
    fill({0, 0, kSize, kSize}, 0xFF00FF00u);
    renderer->popMask();
    renderer->popMask();
    expectColourExactlyWhere(0xFF00FF00u,
                             [&](int32_t x, int32_t y) { return outer.contains(x, y) && second.contains(x, y); });
}

// A level's bit is cleared on its push only when something may have set it
// since the stencil was last cleared: the first nested mask after an outer
// push needs no clear (a clear through a write mask is a drawn quad on
// Mesa), a sibling at a level it has used does, and the pixels stay those
// of the sibling test above.
TEST_F(StencilMasks, ALevelBitIsClearedOnlyWhenItMayBeSet) {
    struct Case {
        const char* what;
        int32_t siblingsBefore;  // nested masks pushed and popped at level 1 first
        size_t clears;           // stencil clears of the level-1 push measured
    };
    const Case cases[] = {
        {"first nested mask", 0, 0},
        {"second sibling", 1, 1},
        {"third sibling", 2, 1},
    };
    const PixelRect outer{0, 0, kSize, 40};
    const PixelRect last{28, 0, kSize, kSize};
    for (const Case& c : cases) {
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, kSize, kSize));
        renderer->clear(0xFFFFFFFFu, true, false, false);
        mask(outer);
        EXPECT_EQ(1u, renderer->stencilBitsSet()) << c.what << ": the outer level's bit alone";
        for (int32_t i = 0; i < c.siblingsBefore; ++i) {
            mask({i * 4, 0, i * 4 + 4, kSize});
            fill({0, 0, kSize, kSize}, 0xFF0000FFu);
            renderer->popMask();
        }
        gl().clearTrace();
        renderer->pushMask();
        size_t clears = 0;
        for (const auto& call : gl().trace()) {
            clears += std::string(call.name) == "glClear" ? 1 : 0;
        }
        EXPECT_EQ(c.clears, clears) << c.what;
        fill(last, 0xFF00FF00u);
        renderer->applyMask();
        EXPECT_EQ(3u, renderer->stencilBitsSet()) << c.what;
        fill({0, 0, kSize, kSize}, 0xFF00FF00u);
        renderer->popMask();
        renderer->popMask();
        expectColourExactlyWhere(0xFF00FF00u,
                                 [&](int32_t x, int32_t y) { return outer.contains(x, y) && last.contains(x, y); });
        EXPECT_EQ(0xFFFFFFFFu, renderer->stencilBitsSet()) << c.what << ": unknown once the target is let go";
    }
}

TEST_F(StencilMasks, CallingOrderRules) {
    GPUSolidFillStyle style;
    renderer->pushMask();
    EXPECT_TRUE(renderer->isDrawingMask());
    renderer->pushMask();  // ignored
    EXPECT_EQ(1, renderer->maskDepth());
    EXPECT_FALSE(renderer->prepareFill(&transform, nullptr, &style, true, 20, 0, 0, nullptr, false));
    EXPECT_TRUE(renderer->prepareFill(&transform, nullptr, &style, false, 0, 0, 0, nullptr, false));
    renderer->applyMask();
    EXPECT_FALSE(renderer->isDrawingMask());
    gl().clearTrace();
    renderer->applyMask();  // nothing pending
    EXPECT_EQ(0u, gl().trace().size());
    EXPECT_TRUE(renderer->prepareFill(&transform, nullptr, &style, true, 20, 0, 0, nullptr, false));
    renderer->popMask();
    gl().clearTrace();
    renderer->pushMask();
    EXPECT_EQ(1u, gl().countCalls("glClear"));  // the stencil is cleared again
    renderer->applyMask();
    renderer->popMask();
}

}  // namespace
}  // namespace gpu_test
