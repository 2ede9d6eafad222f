// Colour sources of the drawing recorder's replay: gradient inverses with
// their singular repairs, bitmap inverses with and without a fit matrix by
// version, the projected re-fit, and clones on a node's colour list.
#include "tests/player/display/DrawTest.h"

#include "player/display/draw/FillSources.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapKinds.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"

#include <cmath>

namespace {

// Builds colours by hand, runs ShapeDrawer's set-up on them for a node and reads the resulting
// inverse matrices back from the colours' records. An inverse maps device positions to ramp or
// bitmap space, so a larger picture means smaller coefficients. Set-up computes the mapping first
// and setUp() then builds the colour; cloning and re-fitting work on colours linked through the
// node's colorSourceCache. Each test calls canvas() before it makes nodes or colours. The last
// test goes through the recorder instead, painting a bitmap fill and comparing pixels.
constexpr int32_t kPx = 20;

// Red at ratio 0 and blue at 255, both opaque, so the ramp covers its full range.
GradientDefinition twoStops()
{
    GradientDefinition g{};
    g.count = 2;
    g.ratios[0] = 0;
    g.ratios[1] = 255;
    g.colors[0] = 0xFFFF0000;
    g.colors[1] = 0xFF0000FF;
    return g;
}

// The 16.16 bitmap x a bitmap inverse gives at device pixel (x, y).
double mappedU(const MATRIX& inverse, int32_t x, int32_t y)
{
    // The products are taken in double because a 16.16 coefficient times a position can outgrow 32
    // bits. The translation is already 16.16 and is added unscaled; callers divide the sum by
    // 65536 to get bitmap pixels.
    return (static_cast<double>(inverse._fixed.a) * x + static_cast<double>(inverse._fixed.c) * y) + inverse.tx;
}

class ShapeDrawerColourTest : public DrawTest {
protected:
    // Colours name the rasteriser context and bitmap levels sit in the
    // player's bitmap cache: they go before both.
    void TearDown() override
    {
        owned.clear();
        bitmaps.clear();
        DrawTest::TearDown();
    }
    SObject* nodeOf(int version)
    {
        // The version belongs to the parent's movie, and the set-up code finds it through the
        // node.
        SObject* parent = parentIn(version);
        return place(parent, character(parent, SCharacter::kShape), 1);
    }
    RColor* gradientColour(bool linear, const MATRIX& g)
    {
        auto* colour = new RColor(&r, false);
        const GradientDefinition definition = twoStops();
        colour->setGradientFill(nullptr, linear, 0, 0, &g, &definition);
        owned.emplace_back(colour);
        return colour;
    }
    // Each pixel's colour tells its position: red is x * 40 and green y * 40, so pixel (2, 3) is
    // 0xFF507800. BitmapFilledDrawingShowsTheBitmap repeats the formula for its expected values,
    // and both have to change together.
    SBitmapCore* bitmapOf(int32_t side, bool mipLevels = false)
    {
        bitmaps.push_back(std::make_unique<SBitmapCore>());
        SBitmapCore* bitmap = bitmaps.back().get();
        EXPECT_TRUE(bitmap->allocatePixels(kArgb32, side, side, nullptr, false, !mipLevels));
        for (int32_t y = 0; y < side; ++y) {
            // Rows are stepped by rowBytes, which need not equal side * 4.
            auto* row = reinterpret_cast<uint32_t*>(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes);
            for (int32_t x = 0; x < side; ++x)
                row[x] = 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 40) << 8;
        }
        return bitmap;
    }
    // The cast holds for gradient colours alone; bitmap colours are read through
    // bitmapFillRecord(). The matrix is returned by value, so a saved inverse stays as it was when
    // the colour is set up again.
    static MATRIX inverseOf(const RColor* c) { return static_cast<const GradientRecord*>(c->record)->inverse; }

    // Emptied in TearDown, since members are destroyed after it, when the context and the cache
    // would already be gone.
    std::vector<std::unique_ptr<RColor>> owned;
    std::vector<std::unique_ptr<SBitmapCore>> bitmaps;
};

// A matrix without an inverse is replaced before inversion, and the replacement depends on the
// kind. A linear ramp varies along x alone, so a zero d can become 1 without changing the picture.
// A radial one keeps its flat look through a tiny scale in place of the zero. A linear matrix that
// is singular although d is set ends as the identity.
TEST_F(ShapeDrawerColourTest, SingularGradientMatricesAreRepairedByKind)
{
    canvas();
    SObject* node = nodeOf(10);
    struct Case {
        const char* name;
        bool linear;
        MATRIX gradient;
        MATRIX repaired;  // what is inverted instead (identity: nothing)
        bool identity;
    };
    const MATRIX one = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    const Case cases[] = {
        {"linear with d = 0", true, fixedMatrix(0x20000, 0, 0, 0, 0, 0), fixedMatrix(0x20000, 0, 0, 0x10000, 0, 0),
         false},
        {"radial squeezed flat", false, fixedMatrix(0x20000, 0, 0, 0, 0, 0), floatMatrix(2.0f, 0, 0, 0.000001f, 0, 0),
         false},
        {"radial squeezed thin", false, fixedMatrix(0, 0, 0, 0x20000, 0, 0), floatMatrix(0.000001f, 0, 0, 2.0f, 0, 0),
         false},
        {"linear singular with d", true, fixedMatrix(0x10000, 0x10000, 0x10000, 0x10000, 0, 0), one, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RColor* colour = gradientColour(c.linear, c.gradient);
        ShapeDrawer::setUpGradientColour(colour, node, one, nullptr);
        const MATRIX inverse = inverseOf(colour);
        // The form is checked first because the comparisons below read the fixed coefficients.
        EXPECT_FALSE(matrixIsFloat(&inverse));
        MATRIX expected;
        if (c.identity) {
            expected = one;
        } else {
            ASSERT_TRUE(matrixInvert(&c.repaired, &expected, player->raster().globals ? &player->raster() : nullptr));
            // The radial replacements are float matrices, and their inverse may be float as well.
            // It is brought to 16.16 for comparison; 1 / 0.000001 is a million, far beyond the
            // 32767 that 16.16 can hold, so that coefficient saturates.
            if (matrixIsFloat(&expected))
                matrixToFixed(&expected);
        }
        // Saturated or not, the same coefficients as the repaired inverse.
        EXPECT_NEAR(inverse._fixed.a, expected._fixed.a, std::abs(expected._fixed.a) / 1000 + 2);
        // The tolerance is a thousandth of the value plus two units: an expected 0x10000 may be
        // off by 65 + 2 = 67.
        EXPECT_NEAR(inverse._fixed.d, expected._fixed.d, std::abs(expected._fixed.d) / 1000 + 2);
        EXPECT_EQ(inverse._fixed.b, expected._fixed.b);
        EXPECT_EQ(inverse._fixed.c, expected._fixed.c);
    }
}

TEST_F(ShapeDrawerColourTest, GradientTranslationsMoveToRampSpace)
{
    canvas();
    SObject* node = nodeOf(10);
    // A gradient box moved by 10 twips under a drawing moved by 30: the ramp
    // centre (u = 0) lies at device x = 40 (24.8 positions, so x = 40 << 8).
    RColor* colour = gradientColour(true, fixedMatrix(0x10000, 0, 0, 0x10000, 10, 0));
    ShapeDrawer::setUpGradientColour(colour, node, translation(30, 0), nullptr);
    const MATRIX inverse = inverseOf(colour);
    // Dividing by 65536 removes the scale of a, which leaves u in the 24.8 units of x. The
    // translation is in those units too, unlike the 16.16 one in mappedU.
    const auto u = [&](int32_t x) { return static_cast<double>(inverse._fixed.a) * x / 65536.0 + inverse.tx; };
    EXPECT_NEAR(u(40 << 8), 0.0, 1.0);
    // Ten twips past the centre give ten units of ramp space: 12800 - 10240 = 2560 = 10 << 8.
    EXPECT_NEAR(u(50 << 8), 10 << 8, 1.0);
}

TEST_F(ShapeDrawerColourTest, AFitMatrixActsBeforeTheDrawingUpToSwf9AndAfterItFrom10)
{
    canvas();
    struct Case {
        int version;
        double u;  // bitmap x at device x = 30
    };
    // B identity, D a scale of 2, X a move of 10: SWF 9 maps 2 (p + 10),
    // SWF 10 maps 2 p + 10.
    const Case cases[] = {{9, 5.0}, {10, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SObject* node = nodeOf(c.version);
        SBitmapCore* bitmap = bitmapOf(8);
        RColor colour(&r, false);
        const MATRIX b = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
        colour.setBitmapFill(nullptr, bitmap, &b, false, false);
        const MATRIX d = fixedMatrix(0x20000, 0, 0, 0x20000, 0, 0);
        const MATRIX x = translation(10, 0);
        ShapeDrawer::setUpBitmapColour(&colour, node, d, &x);
        const MATRIX inverse = colour.bitmapFillRecord()->inverse;
        // Both versions have a = 0x8000, which turns x = 30 into 15. The translation differs: -10
        // for SWF 9 gives 5, and -5 for SWF 10 gives 10.
        EXPECT_NEAR(mappedU(inverse, 30, 0) / 65536.0, c.u, 0.01);
        if (c.version == 9) {
            // Exactly the direct mapping of B followed by X.
            MATRIX fitted;
            // B comes first and X second; swapping them would describe another mapping once B is
            // not the identity. The checks below are exact, so the expected value takes this same
            // float route.
            matrixConcatToFloat(&b, &x, &fitted, false);
            MATRIX expected{};
            ASSERT_TRUE(bitmapPixelMapping(d, fitted, 1, &expected, &player->raster()));
            EXPECT_EQ(inverse._fixed.a, expected._fixed.a);
            EXPECT_EQ(inverse.tx, expected.tx);
        }
    }
}

TEST_F(ShapeDrawerColourTest, RefitSkipsEmptyBoundsButPreparesEveryColour)
{
    canvas();
    SObject* node = nodeOf(10);
    int32_t order = 0;
    const uint8_t red[4] = {255, 0, 0, 255};
    RColor* stop = node->newSolidColorSource(red, nullptr, &order);
    // Links a colour whose mapping is computed but on which setUp() has not been called, so the
    // isBuilt checks at the end look for the work of the re-fit.
    auto make = [&](bool withBounds) {
        RColor* colour = new RColor(&r, false);
        const GradientDefinition definition = twoStops();
        const MATRIX g = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
        colour->setGradientFill(nullptr, true, 0, 0, &g, &definition);
        ShapeDrawer::setUpGradientColour(colour, node, translation(0, 0), nullptr);
        SRECT* rects = colour->bounds();
        if (withBounds) {
            // The first rectangle is where the colour lies now and the second where it has to fit.
            rects[0] = SRECT{0, 100, 0, 100};
            rects[1] = SRECT{0, 200, 0, 200};
        }
        // Pushing at the head gives the order fitted, plain, stop, so the re-fit meets both
        // gradients before it reaches stop.
        colour->next = node->colorSourceCache;
        node->colorSourceCache = colour;
        return colour;
    };
    RColor* plain = make(false);
    RColor* fitted = make(true);
    // Both gradients are made from the same matrices, so this one inverse is the starting value
    // for the fitted colour too.
    const MATRIX before = inverseOf(plain);
    ShapeDrawer::refitProjectedColours(node, stop, translation(0, 0));
    EXPECT_EQ(inverseOf(plain)._fixed.a, before._fixed.a);
    // Fitted onto a rectangle twice as large: half the ramp step per pixel.
    EXPECT_NEAR(inverseOf(fitted)._fixed.a, before._fixed.a / 2, 2);
    EXPECT_TRUE(plain->isBuilt());
    EXPECT_TRUE(fitted->isBuilt());
    // The stop and what lies below it are left alone.
    EXPECT_TRUE(stop->isBuilt());
}

TEST_F(ShapeDrawerColourTest, ClonesJoinTheListWithTheirOwnRecords)
{
    canvas();
    SObject* node = nodeOf(10);
    int32_t order = 5;
    const uint8_t half[4] = {255, 0, 0, 128};
    RColor* solid = node->newSolidColorSource(half, nullptr, &order);
    RColor* gradient = gradientColour(false, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0));
    ShapeDrawer::setUpGradientColour(gradient, node, translation(7, 0), nullptr);
    // The source gets its ramp here, so the missing ramp in the deferred clone at the end cannot
    // come from an unbuilt source.
    gradient->setUp();
    RColor bitmap(&r, false);
    SBitmapCore* core = bitmapOf(8);
    const MATRIX b = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    bitmap.setBitmapFill(nullptr, core, &b, true, true);
    ShapeDrawer::setUpBitmapColour(&bitmap, node, b, nullptr);
    bitmap.setUp();

    struct Case {
        const char* name;
        const RColor* source;
        bool defer;
    };
    const Case cases[] = {{"solid", solid, false}, {"gradient", gradient, true}, {"bitmap", &bitmap, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is read anew for each clone, since each takes the current value and advances
        // it by one.
        const int32_t before = order;
        RColor* clone = node->cloneColorSource(c.source, c.defer, &order);
        EXPECT_EQ(node->colorSourceCache, clone);
        EXPECT_EQ(clone->order, static_cast<uint32_t>(before));
        EXPECT_EQ(order, before + 1);
        EXPECT_EQ(clone->kind, c.source->kind);
        EXPECT_EQ(clone->rgba, c.source->rgba);
        EXPECT_EQ(clone->blendMode, c.source->blendMode);
        // A record of its own lets a clone be changed or released apart from its source.
        EXPECT_NE(clone->record, c.source->record);
        EXPECT_EQ(clone->isBuilt(), !c.defer);
    }
    // Each clone goes to the head, so the bitmap clone, made last, is first and the gradient clone
    // is next.
    const RColor* bitmapClone = node->colorSourceCache;
    // The record is new but the bitmap behind it is shared.
    EXPECT_EQ(bitmapClone->bitmapFillRecord()->bitmap, core);
    EXPECT_EQ(bitmapClone->bitmapFillRecord()->inverse._fixed.a, bitmap.bitmapFillRecord()->inverse._fixed.a);
    EXPECT_EQ(bitmapClone->bitmapFillRecord()->fillType, bitmap.bitmapFillRecord()->fillType);
    const auto* gradientClone = static_cast<const GradientRecord*>(node->colorSourceCache->next->record);
    EXPECT_EQ(gradientClone->inverse.tx, inverseOf(gradient).tx);
    EXPECT_EQ(gradientClone->type, static_cast<const GradientRecord*>(gradient->record)->type);
    // Deferring copies the mapping and the type but leaves the ramp to a later setUp().
    EXPECT_EQ(gradientClone->ramp, nullptr);
}

TEST_F(ShapeDrawerColourTest, ClonesOfReducedBitmapsMapTheFullBitmap)
{
    // A 64-pixel bitmap drawn at a quarter: set-up reads a smaller level,
    // and a clone still maps device pixels onto the full-size bitmap.
    raster_test::MemoryCanvas* c = canvas(16, 16);
    (void)c;
    SObject* node = nodeOf(10);
    SBitmapCore* core = bitmapOf(64, true);
    const MATRIX b = fixedMatrix(0x4000, 0, 0, 0x4000, 0, 0);
    RColor source(&r, false);
    source.setBitmapFill(nullptr, core, &b, false, true);
    ShapeDrawer::setUpBitmapColour(&source, node, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), nullptr);
    source.setUp();
    const BitmapFillRecord* from = source.bitmapFillRecord();
    // Drawing at a quarter skips two halvings, 64 to 32 to 16, hence level 2. The test stops here
    // if no level was chosen, as the checks below would then prove nothing about reduction.
    ASSERT_EQ(from->mipLevel, 2);
    int32_t order = 0;
    RColor* clone = node->cloneColorSource(&source, false, &order);
    const BitmapFillRecord* to = clone->bitmapFillRecord();
    EXPECT_EQ(to->inverse._fixed.a, from->inverse._fixed.a);
    // One device pixel covers four pixels of the full bitmap. An inverse onto the 16-pixel level
    // would have 0x10000 here, so this value tells the two apart.
    EXPECT_EQ(to->inverse._fixed.a, 4 * 0x10000);
    EXPECT_EQ(to->mipLevel, from->mipLevel);
    EXPECT_EQ(to->levelInverse._fixed.a, from->levelInverse._fixed.a);
}

TEST_F(ShapeDrawerColourTest, BitmapFilledDrawingShowsTheBitmap)
{
    raster_test::MemoryCanvas* c = canvas(8, 8);
    SObject* parent = parentIn(10);
    SObject* node = place(parent, character(parent, SCharacter::kShape), 1);
    auto* d = new ShapeDrawer(node);
    node->setDynamicShape(d);
    SBitmapCore* core = bitmapOf(8);
    // Bitmap pixels to twips: 20 twips per pixel.
    d->beginBitmapFill(new BitmapUserLink(core, node, nullptr), fixedMatrix(20 << 16, 0, 0, 20 << 16, 0, 0), true,
                       false, false);
    // Three lines are enough: ending the fill closes the left side. The square is 8 * 20 = 160
    // twips wide and covers the whole canvas.
    d->moveTo(0, 0);
    d->lineTo(8 * kPx, 0);
    d->lineTo(8 * kPx, 8 * kPx);
    d->lineTo(0, 8 * kPx);
    d->endFill();
    paint(node);
    // Bitmap and canvas pixels coincide one to one, so exact equality also catches a shift by a
    // pixel or blending between neighbours.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(c->pixel32(x, y), 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 |
                                            static_cast<uint32_t>(y * 40) << 8)
                << x << "," << y;
}

}  // namespace
