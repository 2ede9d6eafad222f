// Drawing a bitmap into a bitmap: the direct copy of an untransformed
// full-size draw, the rasteriser's path for everything else (translation,
// scaling, colour transforms, blend modes), and the changed rectangle.
#include <gtest/gtest.h>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRGB.h"
#include "render/software/DrawTransform.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"
#include "tests/support/raster/RasterTest.h"

namespace surfaces_test {
namespace {

// What the users of a bitmap were told.
struct MarkedRects {
    // The node is ignored because the one test using this table registers a single user.
    static void changed(void*, const SRECT& rect) { marked.push_back(rect); }
    static inline std::vector<SRECT> marked;
};

class BitmapDrawing : public raster_test::RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        player.globals = &globals;
    }

    // A bitmap of its own canvas made through the fake player.
    SBitmapCore* bitmap(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        auto* made = new SBitmapCore(&player, width, height, transparent, fill, false);
        // EXPECT, not ASSERT, since a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(made->isReady());
        m_bitmaps.emplace_back(made);
        return made;
    }

    // Builds a scale and translation with no skew and no colour change. Tests that need a colour
    // transform or a blend mode set it on the result.
    static DrawTransform transformOf(double a, double d, int32_t txPixels, int32_t tyPixels)
    {
        DrawTransform t;
        t.matrix.form = kMatrixFormFloat;
        // The matrix holds its translation in twips, 20 to a pixel, so a shift of 1 pixel is
        // passed as 20.
        matrixSet(&t.matrix, a, 0, 0, d, txPixels * 20, tyPixels * 20);
        t.colorTransform = kIdentityColorTransform;
        return t;
    }

    std::vector<std::unique_ptr<SBitmapCore>> m_bitmaps;
};

TEST_F(BitmapDrawing, AnUntransformedDrawCopiesSourceOverWithOrWithoutSmoothing)
{
    for (const bool smoothing : {false, true}) {
        SBitmapCore* dest = bitmap(3, 1, true, 0xFF0000FF);
        SBitmapCore* source = bitmap(3, 1, true, 0);
        // The three source pixels cover the three outcomes of source-over: nothing drawn, full
        // replacement and a mixture.
        source->setPixel32(0, 0, 0x00000000);
        source->setPixel32(1, 0, 0xFFFF0000);
        source->setPixel32(2, 0, 0x80FF0000);
        dest->drawBitmap(source, transformOf(1, 1, 0, 0), {0, 3, 0, 1}, smoothing, 2);
        EXPECT_EQ(dest->bitmapPixels[0], 0xFF0000FFu) << "a clear source pixel leaves the destination";
        EXPECT_EQ(dest->bitmapPixels[1], 0xFFFF0000u);
        // Source-over by the converter's rule.
        const uint32_t s = source->bitmapPixels[2];
        // The stored source is premultiplied, so its red 0x80 goes in as it is. Blue keeps (255 x
        // 128) >> 8 = 127, which gives 0xFF80007F.
        EXPECT_EQ(dest->bitmapPixels[2], 0xFF000000u | (s & 0x00FF0000u) | ((0xFFu * (256 - 0x80)) >> 8));
    }
}

TEST_F(BitmapDrawing, ATranslationGoesThroughTheRasteriser)
{
    SBitmapCore* dest = bitmap(6, 4, true, 0);
    // An opaque source moved by a whole pixel must land with hard edges and its exact colour. Any
    // smoothing at the border would fail the exact comparison below.
    SBitmapCore* source = bitmap(2, 2, false, 0xFF102030);
    dest->drawBitmap(source, transformOf(1, 1, 1, 0), {0, 6, 0, 4}, false, 2);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 3 && y < 2;
            EXPECT_EQ(dest->getPixel32(x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
        }
    }
}

TEST_F(BitmapDrawing, AnAlphaMultiplierBelowOneBlendsAnOpaqueSource)
{
    SBitmapCore* dest = bitmap(2, 2, false, 0xFF0000FF);
    SBitmapCore* source = bitmap(2, 2, false, 0xFFFF0000);
    DrawTransform t = transformOf(1, 1, 0, 0);
    // Alpha comes first, then red, green and blue, each as multiplier and addend. 256 stands for
    // 1, so 128 halves the alpha of an opaque source.
    t.colorTransform = {kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    dest->drawBitmap(source, t, {0, 2, 0, 2}, false, 2);
    const uint32_t p = dest->getPixel32(1, 1);
    // Half of red 255 over blue 255 is 127.5 in each channel. The tolerance of 2 leaves room for
    // the rounding of the blending steps.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 2);
}

TEST_F(BitmapDrawing, ABlendModeBlendsWithTheDestination)
{
    SBitmapCore* dest = bitmap(2, 2, false, 0xFF808080);
    SBitmapCore* source = bitmap(2, 2, false, 0xFF8040FF);
    DrawTransform t = transformOf(1, 1, 0, 0);
    t.blendStack.count = 1;
    t.blendStack.modes[0] = kBlendMultiply;
    dest->drawBitmap(source, t, {0, 2, 0, 2}, false, 2);
    const uint32_t p = dest->getPixel32(1, 1);
    for (const int shift : {0, 8, 16}) {
        // Multiply is source x destination / 255, rounded. With destination 0x80, blue 0xFF gives
        // 128, green 0x40 gives 32 and red 0x80 gives 64.
        const int expected = static_cast<int>(((0xFF8040FFu >> shift & 0xFF) * 0x80 + 127) / 255);
        EXPECT_NEAR(static_cast<int>(p >> shift & 0xFF), expected, 1) << shift;
    }
}

TEST_F(BitmapDrawing, TheChangedRectangleStaysInsideTheClip)
{
    // Far larger than the source, so marking the whole bitmap in place of the drawn part would be
    // obvious.
    SBitmapCore* dest = bitmap(1000, 100, true, 0);
    SBitmapCore* source = bitmap(10, 10, false, 0xFFFFFFFF);
    static const BitmapUserAnswers answers {&MarkedRects::changed};
    const BitmapUserAnswers* saved = BitmapUserAnswers::installed();
    BitmapUserAnswers::installed() = &answers;
    int node = 0;
    dest->addUser(&node);
    MarkedRects::marked.clear();
    dest->drawBitmap(source, transformOf(1, 1, 50, 0), {0, 1000, 0, 100}, false, 2);
    // The source covers columns 50 to 59 and rows 0 to 9. The clip starts at column 52 and ends
    // before row 5, so only {52, 60, 0, 5} may be reported.
    dest->drawBitmap(source, transformOf(1, 1, 50, 0), {52, 1000, 0, 5}, false, 2);
    // Restored before the first ASSERT. A failing ASSERT leaves the test at once and would leave
    // this table installed for the tests that follow.
    BitmapUserAnswers::installed() = saved;
    dest->releaseUser(&node);
    ASSERT_EQ(MarkedRects::marked.size(), 2u);
    EXPECT_EQ(MarkedRects::marked[0], (SRECT {50, 60, 0, 10}));
    EXPECT_EQ(MarkedRects::marked[1], (SRECT {52, 60, 0, 5}));
    // Column 51 lies outside the second clip and was painted by the first draw. Column 60 is the
    // exclusive right edge and must stay clear.
    EXPECT_EQ(dest->getPixel32(51, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dest->getPixel32(60, 1), 0u);
}

}  // namespace
}  // namespace surfaces_test
