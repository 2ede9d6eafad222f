// Fill preparation: the blend decision and GL blend states, depth ordering
// of translucent strokes, stroke widths, gradient matrices, and real draws
// of solid, gradient and bitmap fills and of every blend mode, read back
// from the canvas.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/software/DrawTransform.h"
#include "render/software/SpanCompositing.h"
#include "tests/support/gpu/TestBitmapTexture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gpu_test {
namespace {

// Sets up solid, gradient and bitmap fills on an Opengles2RenderInterface drawing to a 64 x 64
// canvas, then checks either the state the renderer reports or the pixels read back. The fixture
// opens a frame before each test; a drawing test prepares a fill, sends a rectangle under it and
// calls frame(), which closes the frame, copies its texels and opens another. blendFetch and
// blendFixed compute on the CPU the colours expected with and without framebuffer fetch. hideFetch
// replaces the shared renderer for the rest of a test, so work that needs fetch has to come before
// it.
DrawTransform identityTransform() {
    DrawTransform t;
    t.matrix._fixed = {65536, 0, 0, 65536};
    t.matrix.form = kMatrixFormFixed;
    t.colorTransform = kIdentityColorTransform;
    return t;
}

class FillPreparation : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // here before the renderer is used.
        if (IsSkipped()) {
            return;
        }
        canvas = offscreen(kSize, kSize);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, kSize, kSize));
    }
    // A rectangle of pixels as two triangles, in twips.
    void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Corners run around the rectangle, and the two triangles share the diagonal from corner 0
        // to corner 2. The factor 20 matches the units per pixel, so x1 = 8 becomes 160. Only
        // geometry is sent: the paint is whatever the last prepareFill set up.
        const float positions[8] = {x0 * 20.0f, y0 * 20.0f, x1 * 20.0f, y0 * 20.0f,
                                    x1 * 20.0f, y1 * 20.0f, x0 * 20.0f, y1 * 20.0f};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
    }
    // The frame as RGBA bytes, row 0 first as drawn.
    std::vector<uint8_t> frame() {
        // The frame is ended before its texels are read. Opening the next one at once lets a
        // caller go on to another background without further setup.
        renderer->endRender();
        std::vector<uint8_t> texels = canvas->readTexels();
        renderer->beginRender(canvas, 0, 0, kSize, kSize);
        return texels;
    }
    // Channels are widened to int so that callers can subtract them without wrapping. The row
    // length is kSize: pixel (12, 4) starts at byte (4 * 64 + 12) * 4 = 1072.
    static std::array<int, 4> at(const std::vector<uint8_t>& texels, int32_t x, int32_t y) {
        const uint8_t* p = &texels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void hideFetch() {
        // The extension has to be hidden before the new renderer is initialised, or that renderer
        // could still find it.
        gl().faults().hiddenExtension = host::GLFunctions::kFramebufferFetchNV;
        renderer = std::make_unique<Opengles2RenderInterface>(&display);
        ASSERT_TRUE(renderer->initialize());
        // Units per pixel belong to the renderer, so the replacement has to be given them again;
        // drawRect and the half-pixel stroke limit both count on 20. The new renderer also needs
        // its own beginRender on the canvas.
        renderer->setUnitsPerPixel(20);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, kSize, kSize));
    }

    static constexpr int32_t kSize = 64;
    TestTextureCanvas* canvas = nullptr;
};

TEST_F(FillPreparation, BlendingFollowsTranslucencyTransformAndMode) {
    hideFetch();
    struct Case {
        uint32_t colour;
        // The multiplier is in 256ths, so 256 leaves alpha alone; the addend is in 8-bit levels.
        int16_t aMul, aAdd;
        int32_t blendMode;
        bool blends;
        // The transform's own blend mode (none when negative), and the
        // blend state the draw ends in.
        int32_t ownMode = -1;
        // Compared only when blends is true, so rows that expect no blending can leave the
        // default.
        int32_t state = 1;
    };
    // Opaque alpha 255 with an addend of -10 gives 245 and must blend; with +10 it passes 255 and
    // still counts as opaque. A multiplier of 255 gives about 254, which is enough to blend. Mode
    // 1 blends even an opaque colour.
    const Case cases[] = {
        {0xFF102030u, 256, 0, 0, false}, {0xFF102030u, 256, 0, 1, true},  {0xFF102030u, 256, -10, 0, true},
        {0xFF102030u, 256, 10, 0, false}, {0xFF102030u, 255, 0, 0, true}, {0x80102030u, 256, 0, 0, true},
        // A transform's own mode replaces the argument, 0 included (then
        // translucency alone decides).
        {0xFF102030u, 256, 0, 0, true, 3, 2}, {0xFF102030u, 256, 0, 1, true, 9, 4},
        {0xFF102030u, 256, 0, 1, false, 0}, {0x80102030u, 256, 0, 3, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << std::dec << " aMul " << c.aMul << " aAdd "
                                        << c.aAdd << " mode " << c.blendMode << " own mode " << c.ownMode);
        DrawTransform t = identityTransform();
        // Mode 0 is a real setting here, so only a negative value leaves the transform without a
        // mode of its own.
        if (c.ownMode >= 0) {
            t.setBlendMode(static_cast<uint8_t>(c.ownMode));
        }
        if (c.aMul != 256 || c.aAdd != 0) {
            t.colorTransform.flags = kColorTransformHasMultipliers | kColorTransformHasAddends;
            t.colorTransform.aMul = c.aMul;
            t.colorTransform.aAdd = c.aAdd;
        }
        GPUSolidFillStyle style;
        style.setColor(c.colour);
        // After the style come the stroke flag, the stroke width in twips, the stroke scale mode
        // and the blend mode. A fill passes false, 0, 0 for the stroke part.
        ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, c.blendMode, nullptr, false));
        EXPECT_EQ(c.blends, renderer->blendingEnabled());
        if (c.blends) {
            EXPECT_EQ(c.state, renderer->blendState());
        }
    }
    // Blend-state ids of the modes drawn without framebuffer fetch.
    const int32_t ids[15] = {0, 1, 1, 2, 3, 3, 2, 5, 3, 4, 6, 8, 7, 2, 1};
    // Starts at 1, so entry 0 of the table is only a filler that keeps the index equal to the
    // mode. Several modes share a state: 4, 5 and 8 all use state 3.
    for (int32_t mode = 1; mode <= 14; ++mode) {
        EXPECT_EQ(ids[mode], Opengles2RenderInterface::blendStateIdOf(mode)) << mode;
    }
    EXPECT_EQ(Opengles2RenderInterface::blendStateIdOf(5), Opengles2RenderInterface::blendStateIdOf(8));
    // Unchanged states issue no GL call; a mode past 14 records state 0.
    renderer->setBlendState(3);
    gl().clearTrace();
    // The argument is a mode, not a state id. Modes 3 and 6 both map to state 2, so the second
    // call has nothing to change.
    renderer->setBlendState(6);
    EXPECT_EQ(0u, gl().countCalls("glBlendFuncSeparate"));
    renderer->setBlendState(15);
    EXPECT_FALSE(renderer->blendingEnabled());
    EXPECT_EQ(0, renderer->blendState());
}

TEST_F(FillPreparation, TranslucentStrokesOrderByDepthAndWrap) {
    DrawTransform t = identityTransform();
    GPUSolidFillStyle style;
    style.setColor(0x80FF0000u);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 20, 0, 0, nullptr, false));
    EXPECT_TRUE(renderer->depthTestEnabled());
    EXPECT_NEAR(0.001f, renderer->depthValue(), 1e-6f);
    int32_t strokes = 1;
    // Each translucent stroke has to raise the depth value, otherwise the loop would not end; the
    // cap of 2000 turns that into a failure. With steps the size of the first value, 0.001, it
    // takes about a thousand strokes.
    while (renderer->depthValue() <= 0.998f) {
        ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 20, 0, 0, nullptr, false));
        ++strokes;
        ASSERT_LT(strokes, 2000);
    }
    // Clearing the trace here limits the count to the one stroke that passes the end of the range.
    // That stroke must clear once and start again at the first depth value, since later strokes
    // would otherwise have no depth left to order them.
    gl().clearTrace();
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 20, 0, 0, nullptr, false));
    EXPECT_EQ(1u, gl().countCalls("glClear"));
    EXPECT_NEAR(0.001f, renderer->depthValue(), 1e-6f);
    // An opaque stroke and any fill leave depth ordering off.
    style.setColor(0xFFFF0000u);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 20, 0, 0, nullptr, false));
    EXPECT_FALSE(renderer->depthTestEnabled());
}

TEST_F(FillPreparation, StrokeWidthsScaleByModeAndNeverFallBelowHalfAPixel) {
    DrawTransform t = identityTransform();
    t.matrix._fixed = {2 * 65536, 0, 0, 3 * 65536};
    GPUSolidFillStyle style;
    struct Case {
        int32_t mode;
        float scale;
    };
    // With scales 2 and 3 this is sqrt(26) / 2, about 2.55: the root mean square of the two
    // scales, which lies between them.
    const float normal = std::sqrt(2.0f * (3.0f * 3.0f + 2.0f * 2.0f)) * 0.5f;
    // Mode 6 ignores the matrix, mode 4 takes the vertical scale and mode 2 the horizontal one.
    // The unequal scales 2 and 3 keep the modes distinguishable.
    for (const Case c : {Case{6, 1.0f}, Case{4, 3.0f}, Case{2, 2.0f}, Case{0, normal}}) {
        ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 40, c.mode, 0, nullptr, false));
        EXPECT_FLOAT_EQ(c.scale, renderer->lastStrokeScale()) << c.mode;
    }
    // A hairline at scale mode 6: s = 1, width 1 twip, half width 0.5 is
    // raised to half a pixel (10 units).
    gl().clearTrace();
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, true, 1, 6, 0, nullptr, false));
    const auto* uniform = call("glUniform1f");
    ASSERT_NE(nullptr, uniform);
    // Argument 0 of glUniform1f is the location and argument 1 the value. Half a pixel is 10
    // because a pixel is 20 units.
    EXPECT_FLOAT_EQ(10.0f, static_cast<float>(uniform->arguments[1]));
    // A singular model matrix has no normal matrix: the stroke is refused.
    t.matrix._fixed = {0, 0, 0, 65536};
    EXPECT_FALSE(renderer->prepareFill(&t, nullptr, &style, true, 40, 0, 0, nullptr, false));
    // The same matrix is accepted for a fill, which needs no stroke normals.
    EXPECT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, 0, nullptr, false));
}

TEST_F(FillPreparation, GradientMatricesAvoidSingularInverses) {
    DrawTransform t = identityTransform();
    GPUGradientFillStyle radial(1);
    const uint32_t colours[2] = {0xFF000000u, 0xFFFFFFFFu};
    const uint8_t ratios[2] = {0, 255};
    radial.setStops(2, colours, ratios);
    GPUFixedMatrix flat;
    // With a and b both zero the determinant is zero whatever c holds, so the matrix has no
    // inverse.
    flat.a = 0, flat.b = 0, flat.d = 65536;
    radial.setMatrix(flat);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &radial, false, 0, 0, 0, nullptr, false));
    // The collapsed axis is treated as 0.000001 long, so its inverse is a large finite number
    // instead of a division by zero.
    EXPECT_FLOAT_EQ(1.0f / 0.000001f, renderer->lastGradientMatrix()[0]);
    GPUGradientFillStyle linear(0);
    linear.setStops(2, colours, ratios);
    GPUFixedMatrix thin;
    thin.d = 0;
    linear.setMatrix(thin);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &linear, false, 0, 0, 0, nullptr, false));
    // A linear gradient varies along x only, so a collapsed y axis can take 1 as its inverse. The
    // x element below must still be the true inverse over the 32768-twip square.
    EXPECT_FLOAT_EQ(1.0f, renderer->lastGradientMatrix()[3]);
    EXPECT_FLOAT_EQ(1.0f / 32768.0f, renderer->lastGradientMatrix()[0]);
}

TEST_F(FillPreparation, RefusalsAndRebuilds) {
    DrawTransform t = identityTransform();
    GPUBitmapFillStyle noBitmap;
    EXPECT_FALSE(renderer->prepareFill(&t, nullptr, &noBitmap, false, 0, 0, 0, nullptr, false));
    GPUSolidFillStyle style;
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, 0, nullptr, false));
    const int32_t programs = renderer->programs().count();
    // An identical fill must reuse the program built for the first one, so the count stays the
    // same.
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, 0, nullptr, false));
    EXPECT_EQ(programs, renderer->programs().count());
    renderer->releaseResources();
    EXPECT_EQ(0, renderer->programs().count());
    // Releasing resources empties the program set, so a new frame is begun before the next fill is
    // prepared.
    ASSERT_TRUE(renderer->beginRender(offscreen(8, 8), 0, 0, 8, 8));
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, 0, nullptr, false));
    // Exactly one: programs come back as fills need them, not all those that existed before.
    EXPECT_EQ(1, renderer->programs().count());
}

TEST_F(FillPreparation, SolidGradientAndBitmapFillsPaintWhatTheyDescribe) {
    renderer->clear(0xFFFFFFFFu, true, false, false);
    DrawTransform t = identityTransform();
    // Solid: opaque and translucent over white.
    GPUSolidFillStyle solid;
    solid.setColor(0xFF2080C0u);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &solid, false, 0, 0, 0, nullptr, false));
    drawRect(0, 0, 8, 8);
    solid.setColor(0x80FF0000u);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &solid, false, 0, 0, 0, nullptr, false));
    drawRect(8, 0, 16, 8);
    // Linear gradient across the whole width, black to white.
    GPUGradientFillStyle gradient(0);
    const uint32_t colours[2] = {0xFF000000u, 0xFFFFFFFFu};
    const uint8_t ratios[2] = {0, 255};
    gradient.setStops(2, colours, ratios);
    GPUFixedMatrix square;
    square.a = kSize * 20 * 2;  // the 32768-twip square over kSize pixels
    square.d = 65536;
    // The gradient square is centred on its origin. It is 2560 / 65536 * 32768 = 1280 twips wide,
    // so moving it by 640 makes it run from 0 to 1280, the canvas width.
    square.tx = kSize * 20 / 2;
    gradient.setMatrix(square);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &gradient, false, 0, 0, 0, nullptr, false));
    drawRect(0, 8, kSize, 16);
    // A 16 x 16 bitmap of B, G, R, A bytes, one bitmap pixel per screen
    // pixel, then repeated over 32 x 16 pixels.
    std::vector<uint8_t> pixels(16 * 16 * 4);
    // Each colour channel follows its own pattern, so swapped channels or misplaced texels show
    // up. The red product wraps at 256: i = 37 gives 259, stored as 3.
    for (int32_t i = 0; i < 256; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(i);
        pixels[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        pixels[i * 4 + 2] = static_cast<uint8_t>(i * 7);
        pixels[i * 4 + 3] = 255;
    }
    TestBitmapTexture bitmap(16, 16, 11, pixels, 64);
    GPUBitmapFillStyle bitmapStyle;
    bitmapStyle.bitmap = &bitmap;
    // Twenty twips per bitmap pixel makes one screen pixel each, and the translation puts the top
    // row at screen row 16.
    bitmapStyle.setMatrix(20, 0, 0, 20, 0, 16 * 20);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &bitmapStyle, false, 0, 0, 0, nullptr, false));
    EXPECT_EQ(1, bitmapStyle.textureMatrixCached);
    drawRect(0, 16, 16, 32);
    bitmapStyle.repeat = 1;
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &bitmapStyle, false, 0, 0, 0, nullptr, false));
    drawRect(16, 16, 48, 32);
    // The bitmap under a colour transform halving red and adding to blue.
    t.colorTransform = {kColorTransformHasMultipliers | kColorTransformHasAddends, 256, 0, 128, 0, 256, 0, 256, 64};
    bitmapStyle.repeat = 0;
    // The style has already cached a texture matrix. If setting a new matrix did not take effect,
    // the bitmap would still be placed at row 16 and the rows from 32 on would not match.
    bitmapStyle.setMatrix(20, 0, 0, 20, 0, 32 * 20);
    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &bitmapStyle, false, 0, 0, 0, nullptr, false));
    drawRect(0, 32, 16, 48);
    const std::vector<uint8_t> texels = frame();
    // The pixels are already copied, so the bitmap is released before the comparisons, where a
    // failed assertion can leave the test early.
    bitmap.release(renderer.get());

    EXPECT_EQ((std::array<int, 4>{0x20, 0x80, 0xC0, 255}), at(texels, 3, 3));
    const std::array<int, 4> over = at(texels, 12, 4);
    const float a = 128 / 255.0f;
    EXPECT_NEAR(255, over[0], 1);
    // Half-transparent red over white leaves 255 * (1 - 128 / 255) = 127 in green, while red stays
    // full.
    EXPECT_NEAR(255 * (1 - a), over[1], 1);
    EXPECT_NEAR(255, over[3], 1);
    uint8_t ramp[256 * 4];
    // The expected colours come from the style's own ramp record, so the loop checks where the
    // ramp lands and how it is filtered.
    GLGPUGradientRamp::buildTexels(gradient.rampRecord(), kIdentityColorTransform, ramp);
    for (int32_t x = 0; x < kSize; ++x) {
        // Linear filtering between texel centres.
        const float u = (x + 0.5f) / kSize * 256 - 0.5f;
        // Pixel 0 gives u = 1.5, an even mix of texels 1 and 2; pixel 63 gives 253.5. The clamps
        // matter only if the canvas size changes.
        const int32_t i0 = std::clamp(static_cast<int32_t>(std::floor(u)), 0, 255);
        const int32_t i1 = std::min(i0 + 1, 255);
        const float w = std::clamp(u - static_cast<float>(i0), 0.0f, 1.0f);
        const float expected = ramp[i0 * 4] * (1 - w) + ramp[i1 * 4] * w;
        EXPECT_NEAR(expected, at(texels, x, 12)[0], 3) << "gradient x " << x;
    }
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            // The modulo lets one loop cover both draws: columns 0 to 15 are the clipped bitmap,
            // columns 16 to 47 its two repeats.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * 16 + static_cast<size_t>(x % 16)) * 4];
            const std::array<int, 4> want{p[2], p[1], p[0], 255};
            const std::array<int, 4> have = at(texels, x, 16 + y);
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(want[c], have[c], 1) << "bitmap " << x << "," << y << " channel " << c;
            }
            if (x < 16) {
                const std::array<int, 4> tinted = at(texels, x, 32 + y);
                EXPECT_NEAR(p[2] / 2, tinted[0], 2) << x << "," << y;
                EXPECT_NEAR(p[1], tinted[1], 2);
                // The addend saturates: a blue of 200 becomes 255, not 264.
                EXPECT_NEAR(std::min(255, p[0] + 64), tinted[2], 2);
            }
        }
    }
}

// The blend formulas of each mode on premultiplied colours in 0..1, as the
// fetch path computes them, and as GL blending does without fetch.
std::array<float, 4> blendFetch(int32_t mode, const std::array<float, 4>& s, const std::array<float, 4>& d) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        // The same formulas run for alpha, where sc equals sa and dc equals da; modes that treat
        // alpha differently test for c == 3.
        const float sc = s[c], dc = d[c], sa = s[3], da = d[3];
        const float t = dc + sc;
        switch (mode) {
        case 1:
        case 2:
            out[c] = sc + dc * (1 - sa);
            break;
        case 3:
            out[c] = (1 - sa) * dc + ((1 - da) + dc) * sc;
            break;
        case 4:
            out[c] = t - dc * sc;
            break;
        case 5:
        case 6: {
            // k1 is the source laid over the destination and k0 the destination laid over the
            // source. When both are opaque they reduce to sc and dc, so mode 5 keeps the lighter
            // channel and mode 6 the darker.
            const float k1 = t - dc * sa;
            const float k0 = c == 3 ? k1 : t - sc * da;
            out[c] = mode == 5 ? std::max(k0, k1) : std::min(k0, k1);
            break;
        }
        case 7: {
            const float k1 = sc * da;
            float m = c == 3 ? k1 : std::min(dc * sa, k1);
            // For opaque colours this is the absolute difference: 0.2 and 0.7 give 0.9 - 2 * 0.2 =
            // 0.5. Alpha subtracts the product once, the usual coverage of two layers.
            out[c] = dc + sc - (c == 3 ? m : 2 * m);
            break;
        }
        case 8:
            out[c] = sc + dc;
            break;
        case 9:
            out[c] = c == 3 ? sa + da : dc - sc;
            break;
        case 10:
            // Only the source's alpha counts, not its colour. An opaque source gives 1 - dc, the
            // inverted destination.
            out[c] = dc + sa - (c == 3 ? dc * sa : 2 * dc * sa);
            break;
        case 11:
            out[c] = dc * sa;
            break;
        case 12:
            out[c] = dc * (1 - sa);
            break;
        case 13:
        case 14: {
            const float k0 = (1 - sa) * dc + ((1 - da) + 2 * dc) * sc;
            const float k1 = dc + sc - (dc * (2 * sc - sa) + da * (sa - sc));
            // Mode 13 chooses the branch by the destination and mode 14 by the source, each
            // against half its own alpha because the colours are premultiplied. For the alpha
            // channel both branches give sa + da - sa * da wherever they are chosen.
            const bool low = mode == 13 ? dc <= 0.5f * da : sc <= 0.5f * sa;
            out[c] = low ? k0 : k1;
            break;
        }
        default:
            out[c] = sc;
        }
        // Sums such as mode 8 can pass 1 and mode 9 can fall below 0; the canvas holds neither.
        out[c] = std::clamp(out[c], 0.0f, 1.0f);
    }
    return out;
}

std::array<float, 4> blendFixed(int32_t mode, std::array<float, 4> s, const std::array<float, 4>& d) {
    if (mode == 10) {
        // Replacing the colour with alpha makes state 6 give sa + d - 2 * d * sa, the same result
        // as mode 10 in blendFetch. This is why s is taken by value.
        s[0] = s[1] = s[2] = s[3];
    }
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3;
        const float sa = s[3];
        float v;
        // Switching on the state id gives modes that share a state the same formula, so some
        // differ from the fetch path. For opaque 0.2 over 0.7, mode 6 yields 0.14 here but 0.2
        // there.
        switch (Opengles2RenderInterface::blendStateIdOf(mode)) {
        case 1:
            v = s[c] + d[c] * (1 - sa);
            break;
        case 2:
            v = alpha ? s[c] + d[c] * (1 - sa) : s[c] * d[c] + d[c] * (1 - sa);
            break;
        case 3:
            v = s[c] + d[c];
            break;
        case 4:
            v = alpha ? s[c] + d[c] : d[c] - s[c];
            break;
        case 5:
            // This only approximates a difference: opaque 0.2 and 0.7 give 0.62, where blendFetch
            // gives 0.5.
            v = alpha ? s[c] + d[c] * (1 - sa) : s[c] * (1 - d[c]) + d[c] * (1 - s[c]);
            break;
        case 6:
            v = alpha ? s[c] + d[c] * (1 - sa) : s[c] * (1 - d[c]) + d[c] * (1 - sa);
            break;
        case 7:
            v = d[c] * (1 - sa);
            break;
        case 8:
            v = d[c] * sa;
            break;
        default:
            v = s[c];
        }
        out[c] = std::clamp(v, 0.0f, 1.0f);
    }
    return out;
}

TEST_F(FillPreparation, EveryBlendModeOnBothPaths) {
    // Backgrounds are read as already premultiplied, so no channel may exceed its alpha. The
    // sources are straight colours and are multiplied by alpha below.
    const uint32_t backgrounds[4] = {0xFFFFFFFFu, 0xFF336699u, 0x80402010u, 0x00000000u};
    const uint32_t sources[2] = {0x80FF8000u, 0xC0204060u};
    // Fetch has to come first, because hideFetch replaces the renderer and nothing here brings the
    // extension back.
    for (const bool fetch : {true, false}) {
        if (fetch && !renderer->hasFramebufferFetch()) {
            // A driver without fetch fails the test, but the GL blending pass still runs.
            ADD_FAILURE() << "this driver offers no framebuffer fetch";
            continue;
        }
        if (!fetch) {
            hideFetch();
        }
        for (int32_t mode = 1; mode <= 14; ++mode) {
            // One 4 x 4 cell per source, over each background in turn.
            std::vector<uint8_t> texels;
            int worst = 0;
            int softwareWorst = 0;
            for (int32_t b = 0; b < 4; ++b) {
                renderer->clear(backgrounds[b], true, false, false);
                for (int32_t k = 0; k < 2; ++k) {
                    DrawTransform t = identityTransform();
                    GPUSolidFillStyle style;
                    style.setColor(sources[k]);
                    ASSERT_TRUE(renderer->prepareFill(&t, nullptr, &style, false, 0, 0, mode, nullptr, false));
                    drawRect(k * 4, 0, k * 4 + 4, 4);
                }
                texels = frame();
                for (int32_t k = 0; k < 2; ++k) {
                    const uint32_t sc = sources[k];
                    const float sa = static_cast<float>(sc >> 24) / 255.0f;
                    const std::array<float, 4> s{((sc >> 16) & 0xFF) / 255.0f * sa, ((sc >> 8) & 0xFF) / 255.0f * sa,
                                                 (sc & 0xFF) / 255.0f * sa, sa};
                    const uint32_t bg = backgrounds[b];
                    const std::array<float, 4> d{((bg >> 16) & 0xFF) / 255.0f, ((bg >> 8) & 0xFF) / 255.0f,
                                                 (bg & 0xFF) / 255.0f, (bg >> 24) / 255.0f};
                    const std::array<float, 4> want = fetch ? blendFetch(mode, s, d) : blendFixed(mode, s, d);
                    // Samples inside the 4 x 4 cell, away from its edges.
                    const std::array<int, 4> have = at(texels, k * 4 + 2, 2);
                    for (int c = 0; c < 4; ++c) {
                        const int diff = std::abs(static_cast<int>(std::lround(want[c] * 255)) - have[c]);
                        worst = std::max(worst, diff);
                        EXPECT_LE(diff, 2) << (fetch ? "fetch" : "GL blending") << " mode " << mode << " background "
                                           << std::hex << bg << " source " << sc << std::dec << " channel " << c;
                    }
                    // Compared on the fetch path only, since GL blending approximates several
                    // modes.
                    if (fetch) {
                        // The software rasteriser's blend of the same premultiplied pixels.
                        const auto lane = [](float v) { return static_cast<uint16_t>(std::lround(v * 255)); };
                        // RPixel is filled in blue, green, red, alpha order, with premultiplied
                        // 8-bit values. blendPixel writes its result into target, so target is
                        // built afresh for each comparison.
                        const RPixel source{lane(s[2]), lane(s[1]), lane(s[0]), lane(s[3])};
                        RPixel target{lane(d[2]), lane(d[1]), lane(d[0]), lane(d[3])};
                        blendPixel(&source, &target, static_cast<uint8_t>(mode), nullptr);
                        const int software[4] = {target.r, target.g, target.b, target.a};
                        for (int c = 0; c < 4; ++c) {
                            softwareWorst = std::max(softwareWorst, std::abs(software[c] - have[c]));
                            EXPECT_LE(std::abs(software[c] - have[c]), 2)
                                << "software mode " << mode << " background " << std::hex << bg << " source " << sc
                                << std::dec << " channel " << c;
                        }
                    }
                }
            }
            // Recorded even when everything passes, so the report shows how close each mode comes
            // to the tolerance of 2.
            RecordProperty((fetch ? "fetch_mode_" : "blending_mode_") + std::to_string(mode), worst);
            if (fetch) {
                RecordProperty("software_vs_fetch_mode_" + std::to_string(mode), softwareWorst);
            }
        }
    }
}

}  // namespace
}  // namespace gpu_test
