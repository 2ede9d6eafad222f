// Colour sources and rectangle edges of node drawing, the direct bitmap
// pixel mapping, and the display list's mapping of gradient and bitmap
// fills as the shape reader's host.
#include "tests/player/display/DrawTest.h"

#include "player/display/draw/FillSources.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/ShapeParser.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapKinds.h"
#include "render/software/Gradient.h"
#include "render/software/REdge.h"
#include "render/software/SBitmapCore.h"

#include <cmath>

namespace {

using swftest::FillStyle;

class FillSourceTest : public DrawTest {};

ColorTransform transform(int16_t mul, int16_t add, int32_t flags)
{
    return ColorTransform{flags, mul, add, mul, add, mul, add, mul, add};
}

TEST_F(FillSourceTest, SolidColourSourcesTakeTheColourTransformClampAndPremultiply) {
    SObject* node = place(parentIn(10), character(parentIn(10), SCharacter::kShape), 1);
    canvas();
    struct Case {
        uint8_t rgba[4];
        bool withTransform;
        ColorTransform cx;
        uint16_t red, green, blue, alpha;
        bool transparent;
    };
    const int32_t both = kColorTransformHasMultipliers | kColorTransformHasAddends;
    const Case cases[] = {
        {{10, 20, 30, 255}, false, {}, 10, 20, 30, 255, false},
        // Addend 300 on every channel clamps to 255.
        {{10, 20, 30, 40}, true, transform(256, 300, both), 255, 255, 255, 255, false},
        // Multiplier 0, addend -20: 0.
        {{10, 20, 30, 255}, true, ColorTransform{both, 256, 0, 0, -20, 0, -20, 0, -20}, 0, 0, 0, 255, false},
        // Without the multiplier flag only the addend counts.
        {{10, 20, 30, 255}, true, ColorTransform{kColorTransformHasAddends, 0, 0, 0, 5, 0, 5, 0, 5}, 15, 25, 35, 255,
         false},
        // Alpha below 255: (alpha x c + c) >> 8 and transparent.
        {{200, 100, 50, 128}, false, {}, (128 * 200 + 200) >> 8, (128 * 100 + 100) >> 8, (128 * 50 + 50) >> 8, 128,
         true},
    };
    int32_t order = 7;
    for (const Case& c : cases) {
        DrawTransform t;
        t.colorTransform = c.cx;
        RColor* before = node->colorSourceCache;
        RColor* colour = node->newSolidColorSource(c.rgba, c.withTransform ? &t : nullptr, &order);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(node->colorSourceCache, colour);
        EXPECT_EQ(colour->next, before);
        EXPECT_EQ(colour->order, static_cast<uint32_t>(order - 1));
        EXPECT_EQ(colour->kind, kColorSolid);
        EXPECT_EQ(colour->rgba.r, c.red);
        EXPECT_EQ(colour->rgba.g, c.green);
        EXPECT_EQ(colour->rgba.b, c.blue);
        EXPECT_EQ(colour->rgba.a, c.alpha);
        EXPECT_EQ(colour->blendMode != kColorOpaque, c.transparent);
        // Set up for the canvas of the render state.
        EXPECT_TRUE(colour->isBuilt());
    }
    EXPECT_EQ(order, 7 + static_cast<int32_t>(std::size(cases)));
}

TEST_F(FillSourceTest, PlaceholderAndClipColourSources) {
    SObject* node = place(parentIn(10), character(parentIn(10), SCharacter::kShape), 1);
    int32_t order = 3;
    RColor* lcd = node->newTextColor(&order, true);
    RColor* grey = node->newTextColor(&order, false);
    EXPECT_EQ(lcd->kind, kColorLcdGlyphs);
    EXPECT_EQ(grey->kind, kColorGreyGlyphs);
    EXPECT_NE(lcd->record, nullptr);
    EXPECT_EQ(lcd->order, 3u);
    EXPECT_EQ(grey->order, 4u);
    EXPECT_EQ(order, 5);
    EXPECT_EQ(node->colorSourceCache, grey);
    EXPECT_EQ(grey->next, lcd);
    EXPECT_EQ(grey->rgba.r, 0);
    EXPECT_EQ(grey->rgba.g, 255);
    EXPECT_EQ(grey->rgba.b, 0);
    EXPECT_EQ(grey->rgba.a, 255);
    EXPECT_NE(grey->blendMode, kColorOpaque);

    // Clip colours: pushed at the head, order 0, transparent; set up only
    // when the render state has a target.
    RColor* head = nullptr;
    RColor* first = list->newColorSource(&head);
    EXPECT_EQ(first->kind, kColorClipRegion);
    EXPECT_EQ(first->order, 0u);
    EXPECT_NE(first->blendMode, kColorOpaque);
    EXPECT_FALSE(first->isBuilt());
    canvas();
    RColor* second = list->newColorSource(&head);
    EXPECT_EQ(head, second);
    EXPECT_EQ(second->next, first);
    EXPECT_TRUE(second->isBuilt());
    DisplayList::recycleRenderObjects(&head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(FillSourceTest, RectangleEdgesGoRoundWithTheWindingRuleAndClampWhenAsked) {
    RColor* head = nullptr;
    RColor* colour = list->newColorSource(&head);
    const int32_t before = player->raster().liveEdges();
    REdge* edges = nullptr;
    const SRECT rect{10, 110, 20, 70};
    addTransformedRectEdges(&player->raster(), rect, fixedMatrix(0x10000, 0, 0, 0x10000, 5, 0), colour, &state,
                            nullptr, &edges);
    // The horizontal sides make no edges; the vertical ones run top-down,
    // the left one reversed.
    ASSERT_NE(edges, nullptr);
    ASSERT_NE(edges->next, nullptr);
    EXPECT_EQ(edges->next->next, nullptr);
    EXPECT_EQ(player->raster().liveEdges(), before + 2);
    for (REdge* e = edges; e; e = e->next) {
        EXPECT_EQ(e->fillRule, kEdgeRuleWinding);
        EXPECT_EQ(e->color0, colour);
        EXPECT_TRUE(e->straight);
        EXPECT_EQ(e->y0, 20);
        EXPECT_EQ(e->y1, 70);
        EXPECT_EQ(e->direction, e->x0 == 15 ? -1 : 1);
    }
    EXPECT_TRUE((edges->x0 == 15 && edges->next->x0 == 115) || (edges->x0 == 115 && edges->next->x0 == 15));

    // Far off stage: the corners clamp to +-32767 only when asked (the
    // edge store alone would keep -32768).
    const SRECT tall{0, 10, -50000, 50000};
    for (const bool clamp : {true, false}) {
        state.clampCoordinates = clamp ? 1 : 0;
        REdge* far = nullptr;
        addTransformedRectEdges(&player->raster(), tall, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), colour, &state,
                                nullptr, &far);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(far->y0, clamp ? -32767 : -32768) << clamp;
        EXPECT_EQ(far->y1, 32767);
        while (far) {
            REdge* next = far->next;
            player->raster().freeEdge(far);
            far = next;
        }
    }
    while (edges) {
        REdge* next = edges->next;
        player->raster().freeEdge(edges);
        edges = next;
    }
    DisplayList::recycleRenderObjects(&head);
}

// Maps a device point through a 16.16 inverse: bitmap pixels x 65536.
void mapInverse(const MATRIX& inverse, double x, double y, double* u, double* v)
{
    *u = inverse._fixed.a * x + inverse._fixed.c * y + inverse.tx;
    *v = inverse._fixed.b * x + inverse._fixed.d * y + inverse.ty;
}

TEST_F(FillSourceTest, DirectBitmapPixelMapping) {
    auto& version = player->raster().version;
    MATRIX out = fixedMatrix(1, 2, 3, 4, 5, 6);
    const MATRIX p = floatMatrix(0.05f, 0, 0, 0.05f, 10, 0);
    const MATRIX b = floatMatrix(20, 0, 0, 20, 40, 0);
    // Below SWF 8, and without a player, nothing is computed.
    version = 7;
    EXPECT_FALSE(bitmapPixelMapping(p, b, 1, &out, &player->raster()));
    EXPECT_FALSE(bitmapPixelMapping(p, b, 1, &out, nullptr));
    EXPECT_EQ(out.tx, 5);
    version = 10;

    // Bitmap pixel q lies at device x = 0.05 (20 q + 40) + 10 = q + 12.
    ASSERT_TRUE(bitmapPixelMapping(p, b, 1, &out, &player->raster()));
    EXPECT_EQ(out.form, kMatrixFormFixed);
    EXPECT_EQ(out._fixed.a, 0x10000);
    EXPECT_EQ(out._fixed.d, 0x10000);
    EXPECT_EQ(out.tx, -12 * 0x10000);
    // At pixel scale 2 a device pixel is two render units: q = 2 (x - 12) ...
    // in device pixels x' = (q + 12) / 2, so q = 2 x' - 12.
    ASSERT_TRUE(bitmapPixelMapping(p, b, 2, &out, &player->raster()));
    EXPECT_EQ(out._fixed.a, 0x20000);
    EXPECT_EQ(out.tx, -12 * 0x10000);

    // A zero scale stores the identity and still answers true.
    ASSERT_TRUE(bitmapPixelMapping(floatMatrix(0, 0, 0, 0.05f, 0, 0), b, 1, &out, &player->raster()));
    EXPECT_EQ(out._fixed.a, 0x10000);
    EXPECT_EQ(out._fixed.b, 0);
    EXPECT_EQ(out.tx, 0);
    // So does a singular turned matrix.
    ASSERT_TRUE(bitmapPixelMapping(floatMatrix(1, 1, 1, 1, 0, 0), floatMatrix(0, 20, 20, 0, 0, 0), 1, &out,
                                   &player->raster()));
    EXPECT_EQ(out._fixed.a, 0x10000);
    EXPECT_EQ(out._fixed.d, 0x10000);

    // A quarter turn: every bitmap pixel comes back from its device point.
    const MATRIX turned = floatMatrix(0, 0.05f, -0.05f, 0, 300, 100);
    ASSERT_TRUE(bitmapPixelMapping(turned, b, 1, &out, &player->raster()));
    for (const auto& [qx, qy] : {std::pair{0, 0}, {3, 7}, {-5, 11}}) {
        // Bitmap pixel to twips, then to device.
        const double twipsX = 20.0 * qx + 40;
        const double twipsY = 20.0 * qy;
        const double dx = 0 * twipsX + -0.05 * twipsY + 300;
        const double dy = 0.05 * twipsX + 0 * twipsY + 100;
        double u;
        double v;
        mapInverse(out, dx, dy, &u, &v);
        EXPECT_NEAR(u / 65536.0, qx, 1e-3);
        EXPECT_NEAR(v / 65536.0, qy, 1e-3);
    }
}

// A shape of one fill style over a rectangle, read by a parser hosted by the
// main display list under matrix p.
class FillMappingTest : public FillSourceTest {
protected:
    ShapeParser* readFill(ScriptPlayer* movie, const FillStyle& fill, const MATRIX& p, int shapeVersion = 3)
    {
        bytes.push_back(swftest::filledRectangleShape(shapeVersion, fill, 200, 200));
        parsers.push_back(std::make_unique<ShapeParser>(movie, list, bytes.back().data(), 0,
                                                        static_cast<int32_t>(bytes.back().size()), p));
        ShapeParser* parser = parsers.back().get();
        parser->m_renderSource = &r;
        parser->m_colorsHaveAlpha = shapeVersion >= 3;
        parser->m_colorTransform = cx;
        EXPECT_TRUE(parser->getStyles());
        return parser;
    }
    // A 4 x 4 bitmap of the movie's dictionary under id 9 (with pixels or
    // without).
    SBitmapCore* bitmapIn(ScriptPlayer* movie, bool withPixels, bool alpha)
    {
        bitmap = std::make_unique<SBitmapCore>();
        if (withPixels) {
            EXPECT_TRUE(bitmap->allocatePixels(kArgb32, 4, 4, nullptr, false, true));
        }
        bitmap->hasAlpha = alpha ? 1 : 0;
        SCharacter* c = movie->createCharacter(9);
        c->m_type = SCharacter::kBitmap;
        c->u.bitmap.bitmap = bitmap.get();
        bitmapCharacter = c;
        return bitmap.get();
    }
    void TearDown() override
    {
        // The colours name the bitmap, and the bitmap sits in the player's
        // bitmap cache: colours, then the bitmap, then the player.
        parsers.clear();
        if (bitmapCharacter)
            bitmapCharacter->u.bitmap.bitmap = nullptr;
        bitmap.reset();
        FillSourceTest::TearDown();
    }

    ColorTransform cx = kIdentityColorTransform;
    std::deque<std::vector<uint8_t>> bytes;
    std::vector<std::unique_ptr<ShapeParser>> parsers;
    std::unique_ptr<SBitmapCore> bitmap;
    SCharacter* bitmapCharacter = nullptr;
};

TEST_F(FillMappingTest, BitmapTranslationsPastTheFixedRangeMapExactly) {
    // SWF 7: no direct mapping. The bitmap is 16 twips a pixel and the shape
    // 1/16 unit a twip, so bitmap pixel q lies at device q + t / 16; the
    // inverse translation is -t x 4096 in 16.16 whichever product is used.
    canvas();
    player->raster().version = 7;
    ScriptPlayer* movie = newMovie(7);
    bitmapIn(movie, true, false);
    for (const int32_t t : {0x7FFF, 0x8000, -0x8001, 0x12345, -0x7FFF}) {
        swftest::Matrix placement;
        placement.scaleX = placement.scaleY = 16 << 16;
        placement.translateX = t;
        placement.translateY = -t;
        ShapeParser* parser =
            readFill(movie, FillStyle::bitmap(swftest::kClippedBitmap, 9, placement), fixedMatrix(0x1000, 0, 0, 0x1000, 0, 0));
        RColor* colour = parser->fillStyle(1);
        ASSERT_EQ(colour->kind, kColorBitmapFill) << t;
        const MATRIX& inverse = colour->bitmapFillRecord()->inverse;
        EXPECT_EQ(inverse.form, kMatrixFormFixed);
        EXPECT_EQ(inverse._fixed.a, 0x10000) << t;
        EXPECT_EQ(inverse._fixed.d, 0x10000) << t;
        EXPECT_EQ(inverse.tx, -t * 4096) << t;
        EXPECT_EQ(inverse.ty, t * 4096) << t;
        EXPECT_EQ(colour->blendMode, kColorOpaque);
    }
}

TEST_F(FillMappingTest, BitmapTransparencyFollowsTheTransformAndTheBitmap) {
    canvas();
    ScriptPlayer* movie = newMovie(10);
    swftest::Matrix placement;
    placement.scaleX = placement.scaleY = 20 << 16;
    const MATRIX p = floatMatrix(0.05f, 0, 0, 0.05f, 0, 0);
    const int32_t both = kColorTransformHasMultipliers | kColorTransformHasAddends;
    struct Case {
        bool alpha;
        ColorTransform transform;
        bool transparent;
    };
    const Case cases[] = {
        {false, kIdentityColorTransform, false},
        {false, ColorTransform{both, 256, 0, 256, 0, 256, 0, 256, 0}, false},
        {false, ColorTransform{both, 256, -1, 256, 0, 256, 0, 256, 0}, true},
        {false, ColorTransform{both, 255, 0, 256, 0, 256, 0, 256, 0}, true},
        {true, kIdentityColorTransform, true},
    };
    bitmapIn(movie, true, false);
    for (const Case& c : cases) {
        bitmap->hasAlpha = c.alpha ? 1 : 0;
        cx = c.transform;
        ShapeParser* parser = readFill(movie, FillStyle::bitmap(swftest::kRepeatingBitmap, 9, placement), p);
        RColor* colour = parser->fillStyle(1);
        ASSERT_EQ(colour->kind, kColorBitmapFill);
        EXPECT_EQ(colour->blendMode != kColorOpaque, c.transparent) << c.transform.aMul << " " << c.transform.aAdd;
        // SWF 8 on maps straight from device pixels: bitmap pixel = device pixel.
        EXPECT_EQ(colour->bitmapFillRecord()->inverse._fixed.a, 0x10000);
        EXPECT_EQ(colour->bitmapFillRecord()->inverse.tx, 0);
    }
}

TEST_F(FillMappingTest, ABitmapWithoutPixelsPaintsAsASolidColour) {
    canvas();
    ScriptPlayer* movie = newMovie(10);
    bitmapIn(movie, false, false);
    swftest::Matrix placement;
    placement.scaleX = placement.scaleY = 20 << 16;
    ShapeParser* parser = readFill(movie, FillStyle::bitmap(swftest::kRepeatingBitmap, 9, placement),
                                   floatMatrix(0.05f, 0, 0, 0.05f, 0, 0));
    EXPECT_EQ(parser->fillStyle(1)->kind, kColorSolid);
    EXPECT_TRUE(parser->fillStyle(1)->isBuilt());
}

TEST_F(FillMappingTest, GradientInverses) {
    canvas(8, 8, 4);
    const std::vector<swftest::GradientStop> stops{{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    // A singular gradient matrix leaves the identity.
    swftest::Matrix flat;
    flat.scaleX = 0;
    flat.scaleY = 0;
    flat.hasScale = true;
    ShapeParser* singular =
        readFill(newMovie(10), FillStyle::linear(flat, stops), floatMatrix(0.2f, 0, 0, 0.2f, 0, 0));
    const MATRIX& identity = static_cast<GradientRecord*>(singular->fillStyle(1)->record)->inverse;
    EXPECT_EQ(identity._fixed.a, 0x10000);
    EXPECT_EQ(identity._fixed.b, 0);
    EXPECT_EQ(identity._fixed.d, 0x10000);
    EXPECT_EQ(identity.tx, 0);

    // SWF 6 scales the shape matrix by the render state before the product,
    // SWF 7 the whole product: the same mapping up to rounding. Points of
    // the gradient square are mapped to device pixels and back.
    swftest::Matrix g;
    g.scaleX = g.scaleY = 0x10000 / 20;
    g.translateX = 400;
    g.translateY = 200;
    const MATRIX p = fixedMatrix(0x10000 / 5 * 4, 0, 0, 0x10000 / 5 * 4, 64, 32);
    player->raster().version = 7;
    for (const int version : {6, 7}) {
        ShapeParser* parser = readFill(newMovie(version), FillStyle::linear(g, stops), p);
        const MATRIX& inverse = static_cast<GradientRecord*>(parser->fillStyle(1)->record)->inverse;
        EXPECT_EQ(inverse.form, kMatrixFormFixed);
        // Gradient point (u, v) -> twips (u / 20 + 400, v / 20 + 200) ->
        // render units x 0.8 + (64, 32) -> device pixels / 4.
        for (const auto& [u, v] : {std::pair{16384.0, 16384.0}, {-16384.0, 0.0}, {0.0, 0.0}}) {
            const double sg = g.scaleX / 65536.0;
            const double sp = p._fixed.a / 65536.0;
            const double x = ((u * sg + 400) * sp + 64) / 4;
            const double y = ((v * sg + 200) * sp + 32) / 4;
            // The painters map (x, y) x 256 through the 16.16 linear part
            // and the plain translation, to the gradient point x 256.
            const double mu = (inverse._fixed.a * x * 256 + inverse._fixed.c * y * 256) / 65536.0 + inverse.tx;
            const double mv = (inverse._fixed.b * x * 256 + inverse._fixed.d * y * 256) / 65536.0 + inverse.ty;
            // The fixed coefficients of a 0.01-unit device scale carry
            // about 1/600 of error: within 1/512 of the square.
            EXPECT_NEAR(mu, u * 256, 8192) << version;
            EXPECT_NEAR(mv, v * 256, 8192) << version;
        }
    }
}

TEST_F(FillMappingTest, ClipColourReplacesEveryFillAndLinesLoseTheirColours) {
    ScriptPlayer* movie = newMovie(10);
    swftest::ShapeStyles styles;
    styles.fills = {FillStyle::solid({255, 0, 0, 255}), FillStyle::solid({0, 255, 0, 255})};
    styles.lines.push_back(swftest::LineStyle{});
    swftest::ShapeRecordWriter w(3);
    w.styles(styles);
    w.end();
    bytes.push_back(w.bytes());
    for (const bool clip : {true, false}) {
        ShapeParser parser(movie, list, bytes.back().data(), 0, static_cast<int32_t>(bytes.back().size()),
                           fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0));
        parser.m_colorsHaveAlpha = true;
        ASSERT_TRUE(parser.getStyles());
        RColor* head = nullptr;
        RColor* clipColour = clip ? list->newColorSource(&head) : nullptr;
        parser.useClipColour(clipColour);
        EXPECT_EQ(parser.lineStyle(1).colour, nullptr);
        for (int i = 1; i <= 2; ++i) {
            if (clip)
                EXPECT_EQ(parser.fillStyle(i), clipColour);
            else
                EXPECT_EQ(parser.fillStyle(i)->kind, kColorSolid);
        }
        // The clip colour joined the parser's list, which frees it.
        bool listed = false;
        for (RColor* c = parser.colourList(); c; c = c->next)
            listed |= c == clipColour;
        EXPECT_EQ(listed, clip);
    }
}

}  // namespace
