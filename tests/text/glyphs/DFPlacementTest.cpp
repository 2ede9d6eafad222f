// Render setup and placement: zone alignment to whole pixels and thirds,
// the LCD phase, stem-gap rounding, rotated runs, cutoffs, image sizes, and
// placing a cached image again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "text/glyphs/core/DFPlacement.h"

namespace {

using namespace pellior;

// The pixel size the setup derives from a size at 72 dots per inch.
double ppemOf(double size)
{
    // 910 is 65536 / 72 rounded down, so the result falls slightly short of the size: 20 gives
    // 18200 / 65536 * 72 = 19.995. Expected positions have to be built from this value, because
    // using 20 itself would shift them.
    return std::floor(size * 65536.0 * 910 / 65536.0) / 65536.0 * 72;
}

// SetUp builds a new shape for every test, so a test may overwrite the zone fields of its shape
// without affecting the others. TearDown releases the shape before the context it was created
// with.
struct PlacementFixture : ::testing::Test {
    DFContext* context = dfCreateContext(nullptr);
    // A closed triangle 600 units wide and 700 high; its height runs toward negative y, which is
    // why SetUp sets yMin and leaves yMax at 0.
    std::vector<DFPathElement> elements = {
        {kDFMoveTo, 0, 0, 0, 0}, {kDFLineTo, 600, 0, 0, 0}, {kDFLineTo, 600, -700, 0, 0}, {kDFLineTo, 0, 0, 0, 0}};
    DFShape* shape = nullptr;

    void SetUp() override
    {
        DFGlyphOutline outline{};
        outline.emSize = 1024;
        outline.xMax = 600;
        outline.yMin = -700;
        outline.elementCount = int32_t(elements.size());
        outline.elements = elements.data();
        shape = dfCreateShape(context, &outline);
    }
    void TearDown() override
    {
        dfDestroyShape(context, shape);
        dfDestroyContext(context);
    }

    // An unrotated run at scale 1 with the pen at the origin. At 72 dots per inch a size is nearly
    // equal to its pixel size, and the tests override just the fields they are about.
    static DFRunParams run(float size, int hintMode, int aaMode = kDFAAGrey)
    {
        DFRunParams r{};
        r.size = size;
        r.resolution = 72;
        r.scaleX = r.scaleY = 1.0f;
        r.aaMode = aaMode;
        r.hintMode = hintMode;
        r.cutoff0 = 0.5f;
        r.cutoff1 = -0.5f;
        r.gamma = 1.0f;
        return r;
    }
};

TEST_F(PlacementFixture, StemMovesOntoAPixelCentre)
{
    // Stem at 0.25 em; at 20 px the pen is chosen so that it falls at 10.3.
    shape->zoneFlags = kDFZoneX;
    shape->zoneXPos = 0.25f;
    shape->zoneXLen = 0;
    DFRunParams r = run(20, kDFHintZones);
    const double ppem = ppemOf(20);
    // The half pixel added here cancels the one the setup subtracts: 0.25 * ppem + penX - 0.5
    // comes to 10.3.
    r.penX = float(10.3 + 0.5 - 0.25 * ppem);
    r.penY = 30;
    DFRenderParams p{};
    DFPlacement placement{};
    DFGlyphScales scales{};
    DFGlyphInfo info{};
    dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, &info, 1);
    // The centre of the stem's pixel is at 10.5, so the x correction is 10.5 - 10.3 = 0.2. There
    // is no y zone, so the y correction stays exactly 0.
    EXPECT_NEAR(scales.value[4], 0.2, 2e-3);
    EXPECT_EQ(scales.value[5], 0.0f);
    EXPECT_EQ(placement.phase, 1);
    EXPECT_EQ(info.flags, kDFInfoAligned | kDFInfoXZone);
    // The stem's pixel position under the final matrix is 10.5.
    const double stemPixel = p.matrix[0] * info.stem + p.matrix[2] + placement.originX;
    EXPECT_NEAR(stemPixel, 10.5, 2e-3);
    EXPECT_EQ(p.hintMode, kDFHintZones);
    // Without alignment nothing moves.
    r.hintMode = 0;
    // The structs still hold the aligned results, so this also shows that the setup overwrites the
    // correction and the flags when it does not align.
    dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, &info, 1);
    EXPECT_EQ(scales.value[4], 0.0f);
    EXPECT_EQ(info.flags, 0u);
}

TEST_F(PlacementFixture, ThirdPixelAlignmentPicksThePhase)
{
    shape->zoneFlags = kDFZoneX;
    shape->zoneXPos = 0.25f;
    // The phase can take up a third of a pixel, which leaves a smaller correction to apply. With
    // the stem at 10.1 the full correction is 0.4, so phase 0 absorbs 1/3 and 0.067 remains; at
    // 10.8 it is -0.3, and phase 2 leaves 0.033. A correction of 0.1 is applied as it is, with the
    // middle phase 1.
    struct Case {
        double correction;  // before the third rule
        double applied;
        int32_t phase;
    } cases[] = {{0.4, 0.4 - 1.0 / 3, 0}, {-0.3, -0.3 + 1.0 / 3, 2}, {0.1, 0.1, 1}};
    for (const Case& c : cases) {
        DFRunParams r = run(20, kDFHintZoneThirds, kDFAALcdHorizontal);
        // q = 0.25 ppem + pen - 0.5 and k = floor(q) + 0.5 - q.
        r.penX = float(10.5 - c.correction + 0.5 - 0.25 * ppemOf(20));
        DFRenderParams p{};
        DFPlacement placement{};
        DFGlyphScales scales{};
        DFGlyphInfo info{};
        dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, &info, 1);
        EXPECT_NEAR(scales.value[4], c.applied, 2e-3) << c.correction;
        EXPECT_EQ(placement.phase, c.phase) << c.correction;
        EXPECT_EQ(info.flags, kDFInfoAligned | kDFInfoLcdX | kDFInfoThirds | kDFInfoXZone);
    }
}

TEST_F(PlacementFixture, StemGapRoundsToWholePixelsOrThirds)
{
    shape->zoneFlags = kDFZoneX;
    shape->zoneXPos = 0.1f;
    const double ppem = ppemOf(24);
    shape->zoneXLen = float(2.4 / ppem);  // 2.4 pixels at 24 px
    // A gap of 2.4 pixels rounds to 2 whole pixels, or to 7 thirds because 2.4 * 3 = 7.2. The last
    // case shows that the hint mode selects thirds, not the LCD rendering by itself.
    struct Case {
        int hint, aa;
        double gap;
    } cases[] = {{kDFHintZones, kDFAAGrey, 2.0}, {kDFHintZoneThirds, kDFAALcdHorizontal, 7.0 / 3},
                 {kDFHintZones, kDFAALcdHorizontal, 2.0}};
    for (const Case& c : cases) {
        DFRunParams r = run(24, c.hint, c.aa);
        DFRenderParams p{};
        DFPlacement placement{};
        DFGlyphScales scales{};
        dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, nullptr, 1);
        // Entries 0 and 1 are the plain x and y scales, 2 and 3 the ones adjusted to the rounded
        // gap. Their x ratio is 2 / 2.4 = 0.833 for whole pixels and 0.972 for thirds.
        const double factor = scales.value[2] / scales.value[0];
        EXPECT_NEAR(factor, c.gap / 2.4, 2e-3) << c.hint << " " << c.aa;
        EXPECT_EQ(scales.value[1], scales.value[3]);  // no y zone: unchanged
    }
}

TEST_F(PlacementFixture, RotatedRunsNeverAlign)
{
    // Both zones are set and grid fitting is asked for, so it is the angle alone that turns every
    // kind of alignment off.
    shape->zoneFlags = kDFZoneX | kDFZoneY;
    shape->zoneXPos = 0.25f;
    shape->zoneYPos = 0.1f;
    shape->zoneYLen = 0.5f;
    DFRunParams r = run(20, kDFHintGridFit);
    r.angle = 0.5f;
    r.penX = r.centreX = 40;
    r.penY = r.centreY = 40;
    DFRenderParams p{};
    DFPlacement placement{};
    // A rotated run leaves the phase as the caller set it, so callers must not expect it to be
    // initialised there.
    placement.phase = 77;
    DFGlyphScales scales{};
    DFGlyphInfo info{};
    dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, &info, 1);
    EXPECT_EQ(p.hintMode, 0);
    EXPECT_EQ(placement.phase, 77);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(scales.value[4], 0.0f);
    // Dividing out the shape's own scale gives the pixels per unit of the shape's square, and the
    // matrix is the rotation multiplied by that. At 0.5 radians cosine and sine are both positive,
    // so the box is s * (cos + sin) wide before the extra pixel.
    const double s = scales.value[0] / shape->scale;
    EXPECT_NEAR(p.matrix[0], std::cos(0.5) * s, 1e-2);
    EXPECT_NEAR(p.matrix[1], -std::sin(0.5) * s, 1e-2);
    EXPECT_NEAR(p.matrix[3], std::sin(0.5) * s, 1e-2);
    // The box holds the rotated unit square.
    EXPECT_EQ(placement.imageWidth, uint16_t(std::floor(p.matrix[0] - p.matrix[1] + 1)));
}

TEST_F(PlacementFixture, GridFittingWorksOnWholePixelPens)
{
    // Hint mode 3 moves the matrix's translation so that the grid fitter
    // sees the pen rounded to whole pixels.
    DFRunParams r = run(16, 0);
    r.penX = 10.3f;
    r.penY = 20.8f;
    DFRenderParams plain{}, fitted{};
    DFPlacement a{}, b{};
    DFGlyphScales scales{};
    dfSetupGlyphRender(context, shape, &r, &plain, &a, &scales, nullptr, 1);
    // Only the hint mode changes between the two calls, so any difference in the matrix comes from
    // it.
    r.hintMode = kDFHintGridFit;
    dfSetupGlyphRender(context, shape, &r, &fitted, &b, &scales, nullptr, 1);
    EXPECT_EQ(a.originX, b.originX);
    // The pen rounds from 10.3 to 10 and from 20.8 to 21, so the translation moves by -0.3 and
    // +0.2 while the image origin stays where it was.
    EXPECT_NEAR(fitted.matrix[2] - plain.matrix[2], 10 - 10.3, 1e-4);
    EXPECT_NEAR(fitted.matrix[5] - plain.matrix[5], 21 - 20.8, 1e-4);
    EXPECT_EQ(fitted.hintMode, kDFHintGridFit);
    // The tolerance is tight enough to tell the derived size of 15.996 from the nominal 16.
    EXPECT_NEAR(fitted.pixelsPerEm, ppemOf(16), 1e-3);
}

TEST_F(PlacementFixture, CutoffsAreOrderedAndClamped)
{
    // The larger cutoff becomes the inside one whatever order the run gives them in, and each is
    // limited to -20 to 20. When both lie below the range they end up equal at -20.
    struct Case {
        float c0, c1, inside, outside;
    } cases[] = {{0.6f, -0.4f, 0.6f, -0.4f}, {-0.4f, 0.6f, 0.6f, -0.4f}, {30.0f, -25.0f, 20.0f, -20.0f},
                 {-30.0f, -25.0f, -20.0f, -20.0f}};
    for (const Case& c : cases) {
        DFRunParams r = run(16, 0);
        r.cutoff0 = c.c0;
        r.cutoff1 = c.c1;
        DFRenderParams p{};
        DFPlacement placement{};
        DFGlyphScales scales{};
        dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, nullptr, 1);
        EXPECT_EQ(p.insideCutoff, c.inside);
        EXPECT_EQ(p.outsideCutoff, c.outside);
        EXPECT_EQ(p.spare, 1.0f);
        EXPECT_EQ(p.matrix[8], 1.0f);
    }
}

TEST_F(PlacementFixture, ImageSizeFromTheScale)
{
    // sx = 10.5 pixels per unit-square unit: ppem = 10.5 x em.
    const double em = shape->emSize;
    // Dividing by 910 / 65536 * 72, about 0.99976, makes up in advance for what the setup loses
    // when it derives the pixel size.
    DFRunParams r = run(float(10.5 * em / (910.0 / 65536 * 72)), 0);
    for (int aa : {kDFAAGrey, kDFAALcdHorizontal}) {
        r.aaMode = aa;
        DFRenderParams p{};
        DFPlacement placement{};
        DFGlyphScales scales{};
        dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, nullptr, 1);
        ASSERT_NEAR(p.matrix[0], 10.5, 2e-3);
        // A scale of 10.5 gives floor(10.5 + 1) = 11 pixels. Horizontal LCD needs one more column,
        // while the height is the same in both modes.
        EXPECT_EQ(placement.imageWidth, aa == kDFAAGrey ? 11 : 12);
        EXPECT_EQ(placement.imageHeight, 11);
    }
    // Zero scale: an empty box. A null shape: an empty placement.
    r.scaleX = 0;
    DFRenderParams p{};
    DFPlacement placement{};
    DFGlyphScales scales{};
    dfSetupGlyphRender(context, shape, &r, &p, &placement, &scales, nullptr, 1);
    // A zero scale must give a width of 0, without the extra pixel that other sizes get.
    EXPECT_EQ(placement.imageWidth, 0);
    // The 9 is planted so that the call with a null shape has to clear the height itself.
    placement.imageHeight = 9;
    dfSetupGlyphRender(context, nullptr, &r, &p, &placement, &scales, nullptr, 1);
    EXPECT_EQ(placement.imageHeight, 0);
}

TEST_F(PlacementFixture, CachedImagePlacementMatchesAFreshSetup)
{
    shape->zoneFlags = kDFZoneX | kDFZoneY;
    shape->zoneXPos = 0.2f;
    shape->zoneXLen = 0.3f;
    shape->zoneYPos = -0.1f;
    shape->zoneYLen = 0.55f;
    for (int hint : {0, int(kDFHintZones), int(kDFHintZoneThirds)}) {
        // Thirds are paired with the horizontal LCD mode, whole-pixel alignment and no alignment
        // with grey.
        DFRunParams r = run(18, hint, hint == kDFHintZoneThirds ? kDFAALcdHorizontal : kDFAAGrey);
        r.penX = 12.37f;
        r.penY = 40.81f;
        DFRenderParams p{};
        DFPlacement first{};
        DFGlyphScales scales{};
        DFGlyphInfo info{};
        dfSetupGlyphRender(context, shape, &r, &p, &first, &scales, &info, 1);
        // The same pen: the same origin, phase and corrections.
        DFPlacement again{};
        DFGlyphScales placedScales{};
        // Placement works from the run and the DFGlyphInfo that the setup filled in, with no shape
        // at hand, so everything it needs about the zones has to be in info.
        dfPlaceGlyphImage(context, &r, &info, &again, &placedScales, 1);
        EXPECT_EQ(again.originX, first.originX) << hint;
        EXPECT_EQ(again.originY, first.originY) << hint;
        EXPECT_EQ(again.phase, first.phase) << hint;
        // The correction is worked out again from the stored values and may differ by rounding,
        // whereas the four scales must match exactly.
        EXPECT_NEAR(placedScales.value[4], scales.value[4], 2e-4) << hint;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(placedScales.value[i], scales.value[i]);
        // Whole pixels further along: the origin moves by as much.
        r.penX += 7;
        r.penY += 3;
        // Whole-pixel steps leave the fraction of the pen as it was, so the cached image still
        // fits and only the origin changes, by exactly 7 and 3.
        dfPlaceGlyphImage(context, &r, &info, &again, &placedScales, 1);
        EXPECT_EQ(again.originX, first.originX + 7) << hint;
        EXPECT_EQ(again.originY, first.originY + 3) << hint;
    }
}

TEST_F(PlacementFixture, SetupFromTheOutlineEqualsSetupFromTheShape)
{
    DFGlyphOutline outline{};
    outline.emSize = 1024;
    outline.xMax = 600;
    outline.yMin = -700;
    outline.elementCount = int32_t(elements.size());
    outline.elements = elements.data();
    outline.zoneFlags = kDFZoneX;
    outline.zoneWords[0] = 0x3A00;  // a packed zone position
    // This second shape is built from the same outline that is later passed in directly, so both
    // routes have to unpack the zone word alike.
    DFShape* zoned = dfCreateShape(context, &outline);
    DFRunParams r = run(16, kDFHintZones);
    r.penX = 3.3f;
    DFRenderParams a{}, b{};
    DFPlacement pa{}, pb{};
    DFGlyphScales sa{}, sb{};
    DFGlyphInfo ia{}, ib{};
    dfSetupGlyphRender(context, zoned, &r, &a, &pa, &sa, &ia, 1);
    dfSetupGlyphRenderFromOutline(context, &outline, &r, &b, &pb, &sb, &ib, 1);
    // The parameters are compared byte for byte, since the two routes must agree exactly and not
    // merely within a tolerance.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(pa.originX, pb.originX);
    EXPECT_EQ(pa.imageWidth, pb.imageWidth);
    EXPECT_EQ(std::memcmp(&ia, &ib, sizeof ia), 0);
    // Without this check the test would also pass if both routes ignored the zone and agreed on an
    // unaligned result.
    EXPECT_NE(ia.flags & kDFInfoXZone, 0u);
    dfDestroyShape(context, zoned);
}

} // namespace
