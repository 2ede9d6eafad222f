// The renderer's fixed-purpose draws: textured copies, glyph quads, whole
// textures at a scale and perspective polygons, and the filter counterparts
// it makes.
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

namespace gpu_test {
namespace {

using Blits = FilterRendererTest;

// A 4 x 4 source whose every texel differs.
Pixels gradientSource() {
    // Four RGBA bytes per texel: 4 columns x 4 rows x 4 bytes is 64.
    Pixels p(4 * 4 * 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            // Red follows x and green follows y, so a shift on either axis changes the colour:
            // texel (1, 2) is (50, 120, 90, 255). The largest values, 130 and 170, still fit a
            // byte.
            uint8_t* t = &p[static_cast<size_t>((y * 4 + x) * 4)];
            t[0] = static_cast<uint8_t>(40 * x + 10), t[1] = static_cast<uint8_t>(50 * y + 20), t[2] = 90, t[3] = 255;
        }
    }
    return p;
}

// The copy is the same size as its source, so the comparison is exact and needs no tolerance for
// filtering.
TEST_F(Blits, CopiesASourceRectangleOntoTheDestinationTexelForTexel) {
    TestTextureCanvas* source = canvasWith(4, 4, gradientSource());
    TestTextureCanvas* target = beginTarget(8, 8);
    // Texels (1..3, 2..4) of the source onto pixels (4..6, 1..3).
    const SRECT from{1, 3, 2, 4};
    // Both rectangles list the two x bounds before the two y bounds, and the upper bounds are
    // exclusive: this one covers 2 x 2 pixels.
    const SRECT to{4, 6, 1, 3};
    ASSERT_TRUE(renderer->prepareBlit(source, &from, &to, nullptr));
    ASSERT_TRUE(renderer->drawUnitQuad());
    const Pixels drawn = finish(target);
    const Pixels texels = gradientSource();
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 4 && x < 6 && y >= 1 && y < 3;
            // Maps the pixel back to its texel: pixel (4, 1) must hold texel (1, 2). A pixel
            // outside the rectangle must still be zero.
            const uint32_t expected = inside ? at(texels, 4, x - 4 + 1, y - 1 + 2) : 0u;
            EXPECT_EQ(expected, at(drawn, 8, x, y)) << x << "," << y;
        }
    }
}

// Each row prepares a blit and looks up the program it should have selected by cache key, so the
// bits that tell programs apart are checked without drawing.
TEST_F(Blits, CopyProgramsByTransformAndBlendMode) {
    TestTextureCanvas* source = canvasWith(4, 4, solid(4, 4, 0xC0804020u));
    TestTextureCanvas* target = beginTarget(4, 4);
    const SRECT whole{0, 4, 0, 4};
    struct Case {
        const char* name;
        bool withTransform;
        int32_t ownMode;  // -1: none
        int16_t aMul;
        int16_t rAdd;
        uint32_t features;
    };
    // The blend mode sits from bit 16 up, and 1 is expected where the row sets none. Bit 0x2
    // appears when the colour transform changes something, and 0x8000 joins it when alpha scaling
    // is the whole change.
    const Case cases[] = {
        // No transform: normal blending and no colour-transform step.
        {"none", false, -1, 256, 0, 1u << 16},
        {"alpha only", true, -1, 128, 0, 1u << 16 | 0x2 | 0x8000},
        {"full", true, -1, 256, 16, 1u << 16 | 0x2},
        // Mode 3 alone and mode 1 with a full transform are different
        // programs: with the mode in the low bits their keys were one.
        {"mode 3", true, 3, 256, 0, 3u << 16},
        {"mode 1 full", true, 1, 256, 16, 1u << 16 | 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawTransform t;
        t.colorTransform = kIdentityColorTransform;
        if (c.ownMode >= 0) {
            t.setBlendMode(static_cast<uint8_t>(c.ownMode));
        }
        // Both flags go up even if one value differs, so the "alpha only" row carries a zero
        // addend and must still get the alpha-only key.
        if (c.aMul != 256 || c.rAdd != 0) {
            t.colorTransform.flags = kColorTransformHasMultipliers | kColorTransformHasAddends;
            t.colorTransform.aMul = c.aMul;
            t.colorTransform.rAdd = c.rAdd;
        }
        ASSERT_TRUE(renderer->prepareBlit(source, &whole, &whole, c.withTransform ? &t : nullptr));
        const shaders::ShaderCacheHelper::Key key{0x1000000, c.features, renderer->owner(), nullptr};
        EXPECT_EQ(renderer->programs().find(key), renderer->currentProgram());
    }
    // The last two rows have already selected these programs, so this compares two cached entries
    // and proves their keys stay apart.
    EXPECT_NE(renderer->programs().find({0x1000000, 3u << 16, renderer->owner(), nullptr}),
              renderer->programs().find({0x1000000, 1u << 16 | 0x2, renderer->owner(), nullptr}));
    // No pixels are read here, so the render is ended directly and not through finish().
    renderer->endRender();
    (void)target;
}

TEST_F(Blits, AnAlphaOnlyTransformHalvesTheCopy) {
    TestTextureCanvas* source = canvasWith(4, 4, solid(4, 4, 0xC08040FFu));
    TestTextureCanvas* target = beginTarget(4, 4);
    DrawTransform t;
    t.colorTransform = kIdentityColorTransform;
    t.setBlendMode(0);
    t.colorTransform.flags = kColorTransformHasMultipliers;
    // Multipliers count 256 as one, so 128 is a half.
    t.colorTransform.aMul = 128;
    const SRECT whole{0, 4, 0, 4};
    ASSERT_TRUE(renderer->prepareBlit(source, &whole, &whole, &t));
    auto* program = static_cast<shaders::ShaderGLSLES2*>(renderer->currentProgram());
    // Checked before the draw, to show that the halving comes from the alpha-scale program and not
    // from a full colour transform.
    ASSERT_TRUE(program->hasUniform("u_alpha_scale"));
    ASSERT_TRUE(renderer->drawUnitQuad());
    const uint32_t pixel = at(finish(target), 4, 1, 1);
    // Each premultiplied channel halved (rounded either way).
    const uint32_t expected[4] = {0x60, 0x40, 0x20, 0x80};
    // Red is in the top byte, so the shifts run 24, 16, 8, 0. For alpha, 0xFF / 2 is 127.5, hence
    // the tolerance of one level.
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(expected[c], (pixel >> (24 - 8 * c)) & 0xFF, 1) << c;
    }
}

TEST_F(Blits, GlyphsTakeTheVertexColourAndTheTextureAlphaAndBlendByTheTextMode) {
    // A 2 x 1 glyph texture: opaque then half covered.
    Pixels glyph = {0, 0, 0, 255, 0, 0, 0, 128};
    // The glyph's own colour is black, so any green in the result can come only from the vertices.
    TestTextureCanvas* glyphs = canvasWith(2, 1, glyph);
    // Texture coordinates are given in texels, not 0 to 1, so they equal the positions for this 2
    // x 1 quad.
    const float positions[] = {0, 0, 2, 0, 2, 1, 0, 1};
    const float texels[] = {0, 0, 2, 0, 2, 1, 0, 1};
    // ARGB words: opaque green.
    const uint32_t colours[] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
    const DrawTransform t = pixelTransform();
    struct Case {
        int32_t mode;
        bool blends;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.mode);
        // A fresh target for each mode, so the second result cannot contain pixels from the first.
        TestTextureCanvas* target = offscreen(2, 1);
        ASSERT_TRUE(renderer->beginRender(target, 0, 0, 2, 1));
        // Opaque red underneath.
        renderer->clear(0xFFFF0000u, true, false, false);
        // Set before prepareText, because the blending state is checked straight after that call,
        // before any triangle is drawn.
        renderer->setTextBlendMode(c.mode);
        EXPECT_EQ(c.mode, renderer->textBlendMode());
        ASSERT_TRUE(renderer->prepareText(&t, glyphs));
        // With framebuffer fetch the program blends, never GL.
        EXPECT_EQ(c.blends && !renderer->hasFramebufferFetch(), renderer->blendingEnabled());
        ASSERT_TRUE(renderer->drawTexturedTriangles(positions, texels, colours, indices, 6));
        const Pixels drawn = finish(target);
        // Full coverage hides the red in both modes, so only the half-covered pixel can tell them
        // apart.
        EXPECT_EQ(0x00FF00FFu, at(drawn, 2, 0, 0));
        // Coverage 128 gives premultiplied green 128 and alpha 128. Blending keeps 127 / 255 of
        // the red and alpha beneath: red 127, alpha 128 + 127 = 255.
        const uint32_t half = at(drawn, 2, 1, 0);
        // Half-covered green over red, or replacing it with blending off.
        EXPECT_NEAR(c.blends ? 127 : 0, static_cast<int32_t>(half >> 24), 1);
        EXPECT_NEAR(128, static_cast<int32_t>((half >> 16) & 0xFF), 1);
        EXPECT_NEAR(c.blends ? 255 : 128, static_cast<int32_t>(half & 0xFF), 1);
    }
}

TEST_F(Blits, AWholeTextureAtAScaleCoversItsScaledSize) {
    TestTextureCanvas* source = canvasWith(2, 2, solid(2, 2, 0x204080FFu));
    TestTextureCanvas* target = beginTarget(8, 8);
    const DrawTransform t = pixelTransform();
    // 2 texels at scale 3 cover 6 pixels a side, so columns and rows 6 and 7 must stay empty.
    ASSERT_TRUE(renderer->drawTextureScaled(source, &t, 3.0f));
    const Pixels drawn = finish(target);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(x < 6 && y < 6 ? 0x204080FFu : 0u, at(drawn, 8, x, y)) << x << "," << y;
        }
    }
}

TEST_F(Blits, PerspectivePolygonsNeedThreeToSixteenPoints) {
    TestTextureCanvas* source = canvasWith(2, 2, solid(2, 2, 0x10FF20FFu));
    TestTextureCanvas* target = beginTarget(8, 8);
    const DrawTransform t = pixelTransform();
    // A square of 4 x 4 pixels mapped onto the texture: u = x / 4, v = y / 4, w = 1.
    float points[17 * 4] = {};
    const float square[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // Seventeen real points, so the refused count of 17 still describes memory that exists. The
    // corners repeat every four points.
    for (int32_t i = 0; i < 17; ++i) {
        points[4 * i] = square[i % 4][0];
        points[4 * i + 1] = square[i % 4][1];
        // A point is x, y, z, w; z keeps the zero from the initialiser.
        points[4 * i + 3] = 1;
    }
    const float mapping[9] = {0.25f, 0, 0, 0, 0.25f, 0, 0, 0, 1};
    // The first two counts lie just outside the allowed range; zero and a negative count must be
    // refused as well.
    for (const int32_t count : {2, 17, 0, -1}) {
        // Emptied each time, so the count below belongs to this one call.
        gl().clearTrace();
        EXPECT_EQ(0, renderer->drawTexturedPolygon(source, &t, count, points, mapping)) << count;
        EXPECT_EQ(0u, gl().countCalls("glDrawArrays")) << count;
    }
    EXPECT_EQ(1, renderer->drawTexturedPolygon(source, &t, 4, points, mapping));
    const Pixels drawn = finish(target);
    EXPECT_EQ(0x10FF20FFu, at(drawn, 8, 1, 1));
    EXPECT_EQ(0x10FF20FFu, at(drawn, 8, 3, 3));
    EXPECT_EQ(0u, at(drawn, 8, 5, 5));
}

TEST_F(Blits, EveryFilterButTheShaderFilterHasACounterpart) {
    // The order matters: a record's index must equal its filterType(), which the loop asserts
    // before asking for the counterpart.
    std::vector<std::unique_ptr<SurfaceFilter>> records;
    records.push_back(std::make_unique<DropShadowFilter>());
    records.push_back(std::make_unique<BlurFilter>());
    records.push_back(std::make_unique<GlowFilter>());
    records.push_back(std::make_unique<BevelFilter>());
    // One class serves two filter types: false gives type 4 here and true gives type 7 further
    // down.
    records.push_back(std::make_unique<GradientGlowAndBevelFilter>(false));
    records.push_back(std::make_unique<ConvolutionFilter>());
    records.push_back(std::make_unique<ColorMatrixFilter>());
    records.push_back(std::make_unique<GradientGlowAndBevelFilter>(true));
    records.push_back(std::make_unique<DisplacementMapFilter>());
    for (size_t type = 0; type < records.size(); ++type) {
        ASSERT_EQ(static_cast<int32_t>(type), records[type]->filterType());
        IGPUFilterInterface* twin = records[type]->getGPUFilter(renderer.get());
        EXPECT_NE(nullptr, twin) << type;
        // Kept: asked again, the same one.
        EXPECT_EQ(twin, records[type]->getGPUFilter(renderer.get())) << type;
    }
    // Refusal is checked both through the renderer and through the filter's own getGPUFilter,
    // since a caller may take either path.
    ShaderFilter shader;
    EXPECT_EQ(nullptr, renderer->createGPUFilter(&shader));
    EXPECT_EQ(nullptr, shader.getGPUFilter(renderer.get()));
    EXPECT_EQ(nullptr, renderer->createGPUFilter(nullptr));
}

}  // namespace
}  // namespace gpu_test
