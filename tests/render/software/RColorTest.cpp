// Solid colours and clip regions: kinds, set-up for the target, span
// operations and worker clones.
#include <gtest/gtest.h>

#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RasterTables.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

class SolidColours : public RasterTest {};

TEST_F(SolidColours, ConstructionLeavesTheColourEmpty)
{
    // The second argument suppresses the clone array: false gives kMaxRenderWorkers null slots,
    // true leaves workerClones itself null, so code must know how a colour was made before
    // indexing it.
    RColor withClones(&r, false);
    EXPECT_EQ(withClones.raster, &r);
    EXPECT_EQ(withClones.paintSpan, &emptyPaintSpan);
    EXPECT_EQ(withClones.compositeSpan, &emptyCompositeSpan);
    EXPECT_EQ(withClones.kind, kColorSolid);
    EXPECT_EQ(withClones.record, nullptr);
    ASSERT_NE(withClones.workerClones, nullptr);
    for (int32_t i = 0; i < kMaxRenderWorkers; ++i)
        EXPECT_EQ(withClones.workerClones[i], nullptr);
    RColor withoutClones(&r, true);
    EXPECT_EQ(withoutClones.workerClones, nullptr);
}

TEST_F(SolidColours, SetColorTypeMakesTheRecordOnce)
{
    RColor colour(&r, true);
    colour.setColorType(kColorSolid);
    void* record = colour.record;
    ASSERT_NE(record, nullptr);
    colour.setColorType(kColorSolid);
    EXPECT_EQ(colour.record, record);

    // A change of kind frees the record and the bounds.
    SRECT* bounds = colour.bounds();
    EXPECT_TRUE(rectIsEmpty(&bounds[0]));
    EXPECT_TRUE(rectIsEmpty(&bounds[1]));
    EXPECT_EQ(colour.bounds(), bounds);
    // The local pointers record and bounds dangle after this call, so the checks below read only
    // the colour's own fields.
    colour.setColorType(kColorClipRegion);
    EXPECT_EQ(colour.kind, kColorClipRegion);
    EXPECT_EQ(colour.record, nullptr);
    EXPECT_EQ(colour.boundRects, nullptr);
    colour.setColorType(kColorSolid);
    EXPECT_NE(colour.record, nullptr);
}

TEST_F(SolidColours, RedOnA16BitTargetFillsThePatternWith0x7C00)
{
    attachCanvas(8, 4, kPixelFormatRgb555, 2);
    // solid takes blue, green, red, alpha. Red 255 becomes 31 << 10 = 0x7C00 in every cell: an
    // unclamped 255 + 1 would give 32 and spill out of the five bits.
    RColor* red = solid(0, 0, 255, 255);
    red->setUp();
    EXPECT_EQ(red->paintSpan, &solidFill16);
    EXPECT_EQ(red->compositeSpan, &solidCompositeSpan);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(red->solidRecord()->pattern[row][column], 0x7C00) << row << "," << column;
    }
}

TEST_F(SolidColours, TheDitherPatternFollowsTheMatrixAndFillsByRowAndX)
{
    MemoryCanvas* canvas = attachCanvas(8, 4, kPixelFormatRgb555, 2);
    RColor* grey = solid(100, 100, 100, 255);  // 100 + D: 12 below 4, 13 from 4 on
    grey->setUp();
    // The expected cell for a dither value d: 100 + 0 puts 12 in all three fields, 0x318C, and 100
    // + 4 puts 13 there, 0x35AD.
    const auto entry = [](int d) {
        const int q = (100 + d) >> 3;
        return static_cast<uint16_t>(q << 10 | q << 5 | q);
    };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(grey->solidRecord()->pattern[row][column], entry(ditherMatrix4x4[row][column]));
    }
    // paintSpan gets only an x range; the row it writes comes from the context, so the row has to
    // be selected first.
    rasterSelectRow(&r, 2);
    grey->paintSpan(grey, 1, 7, 1);
    EXPECT_EQ(canvas->pixel16(0, 2), 0);
    // The end is exclusive, so pixels 0 and 7 stay clear. The column follows the canvas x, not the
    // span's start: x 1 and x 5 both use column 1, which keeps the pattern continuous where spans
    // meet.
    for (int32_t x = 1; x < 7; ++x)
        EXPECT_EQ(canvas->pixel16(x, 2), entry(ditherMatrix4x4[2][x & 3])) << x;
    EXPECT_EQ(canvas->pixel16(7, 2), 0);
}

TEST_F(SolidColours, TwentyFourAndThirtyTwoBitFills)
{
    MemoryCanvas* bgr = attachCanvas(4, 1, kPixelFormatBgr24, 2);
    RColor* colour = solid(0x10, 0x20, 0x30, 0x80);
    colour->setUp();
    rasterSelectRow(&r, 0);
    colour->paintSpan(colour, 1, 3, 1);
    EXPECT_EQ(bgr->pixelAddress(2, 0)[0], 0x10);
    EXPECT_EQ(bgr->pixelAddress(2, 0)[1], 0x20);
    EXPECT_EQ(bgr->pixelAddress(2, 0)[2], 0x30);
    EXPECT_EQ(bgr->pixelAddress(3, 0)[0], 0);

    for (int32_t format : {kPixelFormatArgb32, kPixelFormatArgb32KeepAlpha}) {
        MemoryCanvas* argb = attachCanvas(6, 1, format, 2);
        // setUp passes over a colour that is already built, so without this the fill chosen for
        // the previous format would stay.
        colour->freeCache();
        colour->setUp();
        EXPECT_EQ(colour->solidRecord()->word, 0x80302010u);
        rasterSelectRow(&r, 0);
        colour->paintSpan(colour, 0, 5, 0);
        EXPECT_EQ(argb->pixel32(4, 0), 0x80302010u);
        // A last argument of 0 writes the word unchanged; 1 forces its alpha to 0xFF, here over a
        // pixel the first span has already filled.
        colour->paintSpan(colour, 2, 3, 1);
        EXPECT_EQ(argb->pixel32(2, 0), 0xFF302010u);
        EXPECT_EQ(argb->pixel32(5, 0), 0u);
    }
}

TEST_F(SolidColours, SetUpRunsOnceUntilTheCacheIsFreed)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* colour = solid(1, 2, 3, 255);
    colour->pixelKey = 0;
    colour->setUp();
    EXPECT_TRUE(colour->isBuilt());
    EXPECT_EQ(colour->pixelKey, kNoPixelKey);
    EXPECT_EQ(colour->solidRecord()->word, 0xFF030201u);

    // Built: a changed colour is not prepared again.
    colour->rgba = RPixel{9, 9, 9, 255};
    colour->pixelKey = 5;
    colour->setUp();
    EXPECT_EQ(colour->solidRecord()->word, 0xFF030201u);
    EXPECT_EQ(colour->pixelKey, 5u);

    colour->freeCache();
    EXPECT_FALSE(colour->isBuilt());
    colour->setUp();
    EXPECT_EQ(colour->solidRecord()->word, 0xFF090909u);
}

TEST_F(SolidColours, NoCanvasLeavesTheColourUnbuilt)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* colour = solid(1, 2, 3, 255);
    // Planted so that the return to the empty span shows: with no canvas, a fill left from the
    // last one must not stay callable.
    colour->paintSpan = &solidFill32;
    rasterAttachCanvas(&r, nullptr, nullptr, 0);
    colour->setUp();
    EXPECT_FALSE(colour->isBuilt());
    EXPECT_EQ(colour->paintSpan, &emptyPaintSpan);
    EXPECT_EQ(colour->compositeSpan, &emptyCompositeSpan);
}

TEST_F(SolidColours, ARecordMadeFor32BitsServesA16BitTargetLater)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* colour = solid(0, 0, 255, 255);
    colour->setUp();
    colour->freeCache();
    attachCanvas(4, 4, kPixelFormatRgb555, 2);
    colour->setUp();  // writes the whole pattern into the same record
    // The last of the sixteen cells, which a record sized for the 32-bit word alone would not
    // reach.
    EXPECT_EQ(colour->solidRecord()->pattern[3][3], 0x7C00);
}

TEST_F(SolidColours, ClipRegionsAreBuiltWithoutSpans)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* clip = clipColour();
    clip->setUp();
    // A clip region counts as built though its paint span stays empty, so the span pointer cannot
    // tell whether a colour has been set up.
    EXPECT_TRUE(clip->isBuilt());
    EXPECT_EQ(clip->record, nullptr);
    EXPECT_EQ(clip->paintSpan, &emptyPaintSpan);
}

TEST_F(SolidColours, SolidAndClipColoursEvaluateToThemselves)
{
    RColor* colour = solid(1, 2, 3, 255);
    for (uint8_t kind : {kColorSolid, kColorClipRegion}) {
        colour->setColorType(kind);
        colour->rgba = RPixel{1, 2, 3, 255};
        ASSERT_NE(kPixelEvaluators[kind], nullptr);
        kPixelEvaluators[kind](colour, 7);
        EXPECT_EQ(colour->rgba, (RPixel{1, 2, 3, 255}));
    }
}

TEST_F(SolidColours, SolidCompositeSpanCompositesTheConstant)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* translucent = solid(40, 100, 160, 200);
    RPixel pixels[3] = {{60, 120, 30, 150}, {60, 120, 30, 150}, {9, 9, 9, 9}};
    translucent->compositeSpan = &solidCompositeSpan;
    // The buffer is indexed from the span's start: x 10 and 11 go to pixels 0 and 1. The colour is
    // added whole, as already multiplied by its alpha, to about 55/255 of what lies under it: 40 +
    // 13 = 53, 100 + 26 = 126, 160 + 6 = 166, and alpha 200 + 32 = 232.
    solidCompositeSpan(translucent, 10, 12, pixels);
    EXPECT_EQ(pixels[0], (RPixel{53, 126, 166, 232}));
    EXPECT_EQ(pixels[1], (RPixel{53, 126, 166, 232}));
    EXPECT_EQ(pixels[2], (RPixel{9, 9, 9, 9}));

    RColor* opaque = solid(1, 2, 3, 255);
    solidCompositeSpan(opaque, 0, 3, pixels);
    EXPECT_EQ(pixels[2], (RPixel{1, 2, 3, 255}));

    // While a blend group sets a mode, the constant is blended by it.
    translucent->blendMode = kBlendSubtract;
    RPixel under{60, 120, 30, 150};
    // 60 - 40 and 120 - 100 leave 20, 30 - 160 stops at 0, and alpha ends at 255 instead of being
    // subtracted.
    solidCompositeSpan(translucent, 0, 1, &under);
    EXPECT_EQ(under, (RPixel{20, 20, 0, 255}));
}

TEST_F(SolidColours, WorkerClonesOnTheMainThreadAreTheColour)
{
    RColor* colour = solid(1, 2, 3, 255);
    // The context passed in decides: for the main thread's r the colour itself comes back, not a
    // copy.
    EXPECT_EQ(colour->getWorkerClone(&r), colour);

    RColor* clipA = clipColour();
    RColor* clipB = clipColour();
    colour->clip = clipA;
    clipA->clip = clipB;
    clipB->clip = clipChainEnd();
    // Each colour is entered as its own clone. Clearing such a slot must only drop the pointer and
    // not delete the colour, since all three are read again below.
    for (RColor* c : {colour, clipA, clipB})
        c->workerClones[1] = c;
    // With false only this colour's slots are cleared; with true the walk follows clip to the end
    // of the chain.
    colour->clearWorkerClones(false);
    EXPECT_EQ(colour->workerClones[1], nullptr);
    EXPECT_EQ(clipA->workerClones[1], clipA);
    colour->clearWorkerClones(true);
    EXPECT_EQ(clipA->workerClones[1], nullptr);
    EXPECT_EQ(clipB->workerClones[1], nullptr);
}

TEST_F(SolidColours, FreeCacheDropsTheBlendStackCopyAndTheClones)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    RColor* colour = solid(1, 2, 3, 255);
    colour->setUp();
    auto* stack = static_cast<RBlendStack*>(Krgc::systemAlloc(sizeof(RBlendStack), Krgc::kSystemAllocZero));
    // The count is 2 but entry 0 stays null from the zeroed allocation, so freeing has to pass
    // over null entries. The colour owns the stack, its entry and the table once blendStack is
    // set; the test does not free them.
    stack->count = 2;
    stack->entries[1] = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
    stack->entries[1]->table = static_cast<ColorTransformTable*>(Krgc::systemAlloc(64));
    colour->blendStack = stack;
    colour->workerClones[0] = colour;
    colour->freeCache();  // the sanitizer build checks that all three are freed
    EXPECT_EQ(colour->blendStack, nullptr);
    EXPECT_EQ(colour->workerClones[0], nullptr);
    EXPECT_FALSE(colour->isBuilt());
}

TEST_F(SolidColours, TheBackgroundCacheIsFreedThroughTheContext)
{
    attachCanvas(4, 4, kPixelFormatArgb32, 2);
    r.background->setColorType(kColorSolid);
    r.background->rgba = RPixel{1, 2, 3, 255};
    r.background->setUp();
    ASSERT_TRUE(r.background->isBuilt());
    rasterFreeBackgroundCache(&r);
    EXPECT_FALSE(r.background->isBuilt());
}

}  // namespace
}  // namespace raster_test
