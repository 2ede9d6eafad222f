// Shape queueing and the paint driver: layers, blend stacks, passes, the
// flush into canvases that composite on the GPU, the fast path, the split
// decision and the sampler entry.
#include <vector>

#include <gtest/gtest.h>

#include "render/software/Gradient.h"
#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RRun.h"
#include "render/software/RasterPaint.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/RasterTest.h"
#include "vm/gc/SystemAlloc.h"

namespace raster_test {
namespace {

// Shapes are queued with rasterAddShape and painted by a later pass or flush. Edge coordinates
// count subsamples: the last argument of attachCanvas is the number per pixel each way, so at
// factor 2 an 8-pixel canvas is 16 columns wide.
class PaintDriver : public RasterTest {
protected:
    // The channels come blue first: colour(0, 0, 255) paints 0xFFFF0000, pure red.
    RColor* colour(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha = 255)
    {
        RColor* c = solid(blue, green, red, alpha);
        c->setUp();
        return c;
    }
    // An upright edge in subsample units. Two of them with the same colour enclose a rectangle
    // from the first x up to, but not including, the second.
    REdge* vertical(int16_t x, int16_t y0, int16_t y1, RColor* c) { return line(x, y0, x, y1, c); }
};

TEST_F(PaintDriver, AllTransparentSolidsQueueNothing)
{
    attachCanvas(8, 8, kPixelFormatArgb32, 2);
    RColor* first = colour(0, 0, 0, 0);
    RColor* second = colour(0, 0, 0, 0);
    // The shape's colours form a list through next, and the call gets its head. All of the list
    // counts, not just the colours that edges refer to.
    first->next = second;
    rasterAddShape(&r, chain({vertical(2, 0, 8, first), vertical(6, 0, 8, first)}), first, nullptr, nullptr);
    // A skipped shape uses up no layer number, so the next visible one still gets layer 0.
    EXPECT_EQ(r.layer, 0u);
    EXPECT_EQ(r.edgesAdded, 0);
    EXPECT_EQ(r.empty, 1);

    // One visible colour is enough.
    second->rgba.a = 1;
    rasterAddShape(&r, chain({vertical(2, 0, 8, first), vertical(6, 0, 8, first)}), first, nullptr, nullptr);
    // The layer number lives in the upper 16 bits, hence the step of 0x10000. The shape takes the
    // number from before the step, which is why its order shows 0.
    EXPECT_EQ(r.layer, 0x10000u);
    EXPECT_EQ(first->order >> 16, 0u);
    EXPECT_EQ(r.edgesAdded, 1);
}

TEST_F(PaintDriver, LaterShapesStackAboveAndTakeTheirClip)
{
    attachCanvas(8, 8, kPixelFormatArgb32, 2);
    RColor* a = colour(1, 2, 3);
    RColor* b = colour(1, 2, 3);
    RColor* clip = clipColour();
    // Leftovers in the upper half must be replaced by the layer while the lower half survives:
    // 0xABCD0005 becomes 0x00000005 on layer 0, and 7 becomes 0x00010007 on layer 1.
    a->order = 0xABCD0005;
    b->order = 7;
    // A stale hint from earlier painting; queueing has to clear it.
    a->insertHint = b;
    rasterAddShape(&r, chain({vertical(2, 0, 8, a), vertical(6, 0, 8, a)}), a, nullptr, nullptr);
    rasterAddShape(&r, chain({vertical(2, 0, 8, b), vertical(6, 0, 8, b)}), b, clip, nullptr);
    EXPECT_EQ(a->order, 0x00000005u);
    EXPECT_EQ(b->order, 0x00010007u);
    EXPECT_EQ(a->insertHint, nullptr);
    EXPECT_EQ(a->clip, nullptr);
    EXPECT_EQ(b->clip, clip);
    EXPECT_EQ(r.layer, 0x20000u);
}

TEST_F(PaintDriver, ABlendStackIsPushedOnceAndCopiedIntoEachColour)
{
    attachCanvas(8, 8, kPixelFormatArgb32, 2);
    RBlendStack stack{};
    stack.count = 1;
    stack.modes[0] = kBlendMultiply;
    // Makes this the sixth layer, number 5, so that a recorded layer number cannot be mistaken for
    // a zeroed field.
    r.layer = 0x50000;
    RColor* first = colour(1, 2, 3);
    rasterAddShape(&r, chain({vertical(2, 0, 8, first), vertical(6, 0, 8, first)}), first, nullptr, &stack);
    // The normal entry pushed on top carries this shape's layer number.
    EXPECT_EQ(stack.count, 2);
    EXPECT_EQ(stack.modes[1], kBlendNormal);
    EXPECT_EQ(stack.layers[1], 5);
    // The colour holds a copy of its own, taken after the push, so it already contains the normal
    // entry.
    ASSERT_NE(first->blendStack, nullptr);
    EXPECT_EQ(first->blendStack->count, 2);
    EXPECT_EQ(first->blendStack->layers[1], 5);
    // The colour is opaque, yet it gets the alpha mode and a compositing function: under a blend
    // stack its spans are composited rather than simply stored. The destination is marked as read
    // for the same reason.
    EXPECT_EQ(first->blendMode, kColorNormalAlpha);
    EXPECT_EQ(first->paintSpan, &solidFill32);
    EXPECT_EQ(first->compositeSpan, &solidCompositeSpan);
    EXPECT_EQ(r.destinationRead, 1);

    // A top entry of mode 1 is not pushed again; the shape's layer number
    // goes to the slot at count.
    RColor* second = colour(1, 2, 3);
    rasterAddShape(&r, chain({vertical(2, 0, 8, second), vertical(6, 0, 8, second)}), second, nullptr, &stack);
    EXPECT_EQ(stack.count, 2);
    // Index 2 lies just past the two entries in use. The first shape moved the layer on from 5, so
    // 6 is recorded, and the copy below has to include that slot too.
    EXPECT_EQ(stack.layers[2], 6);
    EXPECT_EQ(second->blendStack->layers[2], 6);

    // Queued again without a stack, the colour frees its copy.
    rasterAddShape(&r, chain({vertical(2, 0, 8, first), vertical(6, 0, 8, first)}), first, nullptr, nullptr);
    EXPECT_EQ(first->blendStack, nullptr);
}

TEST_F(PaintDriver, AFullStackIsNotPushed)
{
    attachCanvas(8, 8, kPixelFormatArgb32, 2);
    RBlendStack stack{};
    stack.count = kBlendStackDepth;
    // With screen in each entry the top is not normal, so a push would be due; it is the lack of
    // room that prevents it.
    for (uint8_t& mode : stack.modes)
        mode = kBlendScreen;
    RColor* c = colour(1, 2, 3);
    rasterAddShape(&r, chain({vertical(2, 0, 8, c), vertical(6, 0, 8, c)}), c, nullptr, &stack);
    EXPECT_EQ(stack.count, kBlendStackDepth);
    // The layers array has to have a slot at kBlendStackDepth, one beyond the last mode, for the
    // write at count to stay inside it when the stack is full.
    EXPECT_EQ(stack.layers[kBlendStackDepth], 0);
    EXPECT_EQ(c->blendStack->count, kBlendStackDepth);
}

TEST_F(PaintDriver, TheFirstPassClearsTheTargetWhenAskedEvenWhenEmpty)
{
    MemoryCanvas* canvas = attachCanvas(6, 4, kPixelFormatArgb32, 2);
    // A marker value, so that a cleared pixel can be told from an untouched one.
    canvas->fill(0x12345678);
    r.clearOnFirstPass = 1;
    rasterFinishPass(&r);
    ASSERT_EQ(canvas->clears.size(), 1u);
    // SRECT lists both x bounds and then both y bounds, here the whole 6 by 4 canvas.
    EXPECT_EQ(canvas->clears[0], (SRECT{0, 6, 0, 4}));
    EXPECT_EQ(canvas->pixel32(3, 2), 0u);
    EXPECT_EQ(r.passCount, 1);
    // A pass with no edges leaves target valid as it was.
    EXPECT_EQ(r.targetValid, 0);
    // The marker goes back in so that a second clear would show; the request holds for the first
    // pass only.
    canvas->fill(0x12345678);
    rasterFinishPass(&r);
    EXPECT_EQ(canvas->clears.size(), 1u);
    EXPECT_EQ(canvas->pixel32(3, 2), 0x12345678u);
    EXPECT_EQ(r.passCount, 2);
    // Set by hand to check the other value as well: an empty pass turns the flag neither on nor
    // off.
    r.targetValid = 1;
    rasterFinishPass(&r);
    EXPECT_EQ(r.targetValid, 1);
}

TEST_F(PaintDriver, APaintedPassMakesTheTargetValidAndItIsReadNextTime)
{
    MemoryCanvas* canvas = attachCanvas(4, 1, kPixelFormatArgb32, 1);
    // The black must not show through. Over it the half red would give dark red instead of the
    // pink expected below.
    canvas->fill(0xFF000000);
    RColor* half = colour(0, 0, 128, 128);
    rasterAddShape(&r, chain({vertical(0, 0, 1, half), vertical(4, 0, 1, half)}), half, nullptr, nullptr);
    rasterFinishPass(&r);
    // The first pass does not read the target: white lies below.
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFFFF7F7Fu);
    EXPECT_EQ(r.targetValid, 1);
    EXPECT_EQ(r.edgesAdded, 0);
    rasterAddShape(&r, chain({vertical(0, 0, 1, half), vertical(4, 0, 1, half)}), half, nullptr, nullptr);
    rasterFinishPass(&r);
    // Now the earlier pink lies below: green and blue halve again, 255 to 127 to 63 (0x3F), while
    // red fills back up to 128 + 127 = 255.
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFFFF3F3Fu);
}

TEST_F(PaintDriver, TheBackgroundFollowsItsColourAndTheTarget)
{
    MemoryCanvas* canvas = attachCanvas(4, 2, kPixelFormatArgb32, 2);
    rasterFillBackground(&r, SRGB{0xFF102030});
    EXPECT_EQ(r.targetValid, 0);
    // The background is an ordinary pair of edges around the whole canvas, in subsamples: 4 pixels
    // at factor 2 end at column 8, and 2 pixels at row 4.
    EXPECT_EQ(r.sentinelEdges[0].x0, 0);
    EXPECT_EQ(r.sentinelEdges[1].x0, 8);
    EXPECT_EQ(r.sentinelEdges[1].y1, 4);
    EXPECT_EQ(r.sentinelEdges[0].next, &r.sentinelEdges[1]);
    rasterFinishPass(&r);
    EXPECT_EQ(canvas->pixel32(3, 1), 0xFF102030u);
    // The target is valid by now, and the new colour must still replace the old one completely.
    rasterFillBackground(&r, SRGB{0xFF405060});
    rasterFinishPass(&r);
    EXPECT_EQ(canvas->pixel32(3, 1), 0xFF405060u);
    MemoryCanvas* small = attachCanvas(4, 2, kPixelFormatRgb555, 2);
    // Dithering could change the stored word, and the check wants the exact one: full red in 5-5-5
    // is 0x7C00.
    r.dither = 0;
    rasterFillBackground(&r, SRGB{0xFFFF0000});
    rasterFinishPass(&r);
    EXPECT_EQ(small->pixel16(2, 1), 0x7C00);
}

TEST_F(PaintDriver, TheFlushPaintsIntoTheLockedCanvasAndReportsTheRectangle)
{
    // A failed lock must still empty the queue, mark the target valid and report the rectangle;
    // what it skips is the painting and the unlock.
    for (bool failLock : {false, true}) {
        MemoryCanvas::Options options;
        options.failLock = failLock;
        MemoryCanvas* canvas = attachCanvas(8, 6, kPixelFormatArgb32, 2, nullptr, options);
        canvas->fill(0x11111111);
        RColor* c = colour(0, 0, 255);
        // Edge columns 3..9, rows 1..7: aligned outward to 2..10 and 0..8,
        // pixels (1, 5) x (0, 4).
        rasterAddShape(&r, chain({line(3, 1, 3, 7, c), line(9, 1, 9, 7, c)}), c, nullptr, nullptr);
        // An arbitrary value that has to arrive unchanged in the compositing call.
        r.compositingValue = 77;
        canvas->setGpuCompositing(true);
        rasterFlushToCompositingTarget(&r);
        ASSERT_EQ(canvas->lockCount, 1);
        EXPECT_EQ(canvas->lockedAreas[0], (SRECT{1, 5, 0, 4}));
        EXPECT_EQ(canvas->unlockCount, failLock ? 0 : 1);
        ASSERT_EQ(canvas->compositing.calls.size(), 1u);
        EXPECT_EQ(canvas->compositing.calls[0].rect, (SRECT{1, 5, 0, 4}));
        EXPECT_EQ(canvas->compositing.calls[0].value, 77u);
        EXPECT_EQ(canvas->compositing.calls[0].flags[0], 1);
        EXPECT_EQ(canvas->compositing.calls[0].flags[1], 0);
        EXPECT_EQ(canvas->compositing.calls[0].flags[2], 0);
        EXPECT_EQ(r.edgesAdded, 0);
        EXPECT_EQ(r.targetValid, 1);
        if (failLock) {
            EXPECT_EQ(canvas->pixel32(2, 2), 0x11111111u);
        } else {
            // Inside the lock the rows start clear; half columns composite
            // over zero.
            EXPECT_EQ(canvas->pixel32(2, 2), 0xFFFF0000u);
            EXPECT_EQ(canvas->pixel32(1, 2), 0x7F7F0000u);
            EXPECT_EQ(canvas->pixel32(0, 2), 0x11111111u);
            EXPECT_EQ(canvas->pixel32(2, 4), 0x11111111u);
        }
        // Nothing queued: nothing to flush.
        rasterFlushToCompositingTarget(&r);
        EXPECT_EQ(canvas->lockCount, 1);
    }
}

TEST_F(PaintDriver, ATargetPassPaintsWhatWasQueuedBeforeDirectDrawing)
{
    for (bool compositing : {false, true}) {
        SCOPED_TRACE(compositing);
        MemoryCanvas* canvas = attachCanvas(8, 4, kPixelFormatArgb32, 1);
        canvas->fill(0xFFFFFFFF);
        // A compositing canvas composites only what is flushed into it (as
        // the flush test does, the interface shows at the flush).
        auto beginTarget = [&] {
            canvas->setGpuCompositing(compositing);
            rasterBeginTarget(&r);
            canvas->setGpuCompositing(false);
        };
        RColor* blue = colour(255, 0, 0);
        // Columns 1..4 are queued, then the target is started and columns
        // 3..6 are filled straight into it.
        rasterAddShape(&r, chain({vertical(1, 0, 4, blue), vertical(4, 0, 4, blue)}), blue, nullptr, nullptr);
        beginTarget();
        EXPECT_EQ(r.edgesAdded, 0) << "the queue is painted and emptied";
        // The upper bound is exclusive, so this covers columns 3, 4 and 5. It overlaps the blue in
        // column 3 and the later red in column 5, which makes the order of drawing visible.
        const SRECT direct{3, 6, 0, 4};
        canvas->clearRect(&direct, 0xFF00FF00);
        // A later pass paints over the direct drawing, not under it.
        RColor* red = colour(0, 0, 255);
        rasterAddShape(&r, chain({vertical(5, 0, 4, red), vertical(7, 0, 4, red)}), red, nullptr, nullptr);
        beginTarget();
        // One letter per pixel makes a wrong order readable in the failure message. Column 3 must
        // be green over blue, and column 5 red over green.
        std::string row;
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t p = canvas->pixel32(x, 1);
            row += p == 0xFF0000FFu ? 'b' : p == 0xFF00FF00u ? 'g' : p == 0xFFFF0000u ? 'r' : '.';
        }
        EXPECT_EQ(row, ".bbggrr.");
        if (compositing) {
            // One call for each started target.
            EXPECT_EQ(canvas->compositing.calls.size(), 2u);
        }
    }
}

TEST_F(PaintDriver, TheFastPathPaintsAlignedRectanglesAsTheFullPathDoes)
{
    for (int32_t format : {kPixelFormatArgb32, kPixelFormatRgb555}) {
        for (int32_t factor : {2, 4}) {
            uint64_t hashes[2];
            int32_t runBlocks[2];
            for (bool fast : {true, false}) {
                gRasterVerticalFastPath = fast;
                // Fresh globals for each run, so the allocators' block counts start from nothing
                // and belong to this path alone.
                RasterGlobals globals(&player);
                player.globals = &globals;
                MemoryCanvas* canvas = attachCanvas(40, 24, format, factor);
                {
                    SceneBuilder b(r, factor);
                    rasterFillBackground(&r, SRGB{0xFF336699});
                    RColor* opaque = b.solid(0x20, 0x80, 0xE0, 255);
                    // All rectangle bounds are multiples of 4, so they fall on whole pixels at
                    // factor 2 and at factor 4. They also overlap, so opaque, translucent and
                    // gradient paint are combined.
                    b.add(b.rectangle(8, 8, 80, 60, opaque), opaque);
                    RColor* translucent = b.solid(0x40, 0, 0x40, 0x80);
                    b.add(b.rectangle(40, 20, 140, 84, translucent), translucent);
                    RColor* gradient = b.gradient({2, {0, 255}, {0xFF0000FF, 0x80FF0000}},
                                                  fixedMatrix(0x4000000, 0, 0, 0x4000000, -0x800000, 0), kSpreadReflect,
                                                  true);
                    b.add(b.rectangle(100, 4, 156, 92, gradient), gradient);
                    rasterFinishPass(&r);
                }
                hashes[fast ? 0 : 1] = canvas->hashRows();
                // Has to be read here, while the local globals that own the allocator still exist.
                // Index 0 is the fast path, 1 the full one.
                runBlocks[fast ? 0 : 1] = globals.threadAllocators(0).runs->blockCount();
                // The allocators go with these globals.
                player.globals = &this->globals;
                r.runAllocator = nullptr;
                r.activeEdgeAllocator = nullptr;
                r.tempAlloc = nullptr;
            }
            // The switch is global and outlives the test, so it must be left on for the tests that
            // follow.
            gRasterVerticalFastPath = true;
            EXPECT_EQ(hashes[0], hashes[1]) << format << " " << factor;
            // Only the full path records runs.
            EXPECT_EQ(runBlocks[0], 0);
            EXPECT_EQ(runBlocks[1], 1);
        }
    }
}

TEST_F(PaintDriver, APaintGivesBackAllocatorBlocksButTheFirst)
{
    attachCanvas(200, 2, kPixelFormatArgb32, 2);
    // Sixty thin shapes make more runs in a row than one block holds.
    for (int16_t i = 0; i < 60; ++i) {
        // The left edges fall on odd columns, halfway into a pixel, so these are not the aligned
        // rectangles that the fast path paints without runs. The last shape ends at column 358 of
        // 400, inside the canvas.
        RColor* c = colour(0, 0, 255, 128);
        rasterAddShape(&r, chain({line(i * 6 + 1, 0, i * 6 + 1, 4, c), line(i * 6 + 4, 1, i * 6 + 4, 4, c)}), c,
                       nullptr, nullptr);
    }
    // Takes the allocators of slot 0 before the pass, so the test can fill them and check them
    // afterwards.
    rasterTakeThreadAllocators(&r, 0);
    // Each request is as large as a whole block, so the second cannot share the first one's block.
    r.tempAlloc->alloc(TempAlloc::kBlockBytes);
    r.tempAlloc->alloc(TempAlloc::kBlockBytes);
    EXPECT_EQ(r.tempAlloc->blockCount(), 2);
    RRunAllocator* runs = r.runAllocator;
    rasterFinishPass(&r);
    // Sixty shapes needed more than one block during the pass, so a count of one means the extra
    // ones were given back.
    EXPECT_EQ(runs->blockCount(), 1);
    EXPECT_EQ(r.tempAlloc->blockCount(), 1);
    EXPECT_GE(runs->tableCapacity(), RRunAllocator::kInitialTableCapacity);
}

TEST_F(PaintDriver, OnlyLargePaintsAreWorthSplitting)
{
    // 100 x 40 pixels at factor 2 on four processors: 80 edge rows are
    // enough, but not 4000 pixels; 200 x 40 is split.
    EXPECT_FALSE(rasterPaintSplitsRows(80, 0, 200, 2, 4));
    EXPECT_TRUE(rasterPaintSplitsRows(80, 0, 400, 2, 4));
    // Here the rows decide: 4000 columns give ample pixels, and for four processors the limit lies
    // between 31 and 32 edge rows.
    EXPECT_FALSE(rasterPaintSplitsRows(31, 0, 4000, 2, 4));
    EXPECT_TRUE(rasterPaintSplitsRows(32, 0, 4000, 2, 4));
}

TEST_F(PaintDriver, ThePaintIsAccountedToTheRenderEntryOfTheSampler)
{
    attachCanvas(8, 6, kPixelFormatArgb32, 2);
    RColor* c = colour(0, 0, 255);
    // Each pass empties the queue, so the same shape has to be queued again before the next one.
    const auto queue = [&] {
        rasterAddShape(&r, chain({line(3, 1, 3, 7, c), line(9, 1, 9, 7, c)}), c, nullptr, nullptr);
    };
    queue();
    rasterFinishPass(&r);
    EXPECT_TRUE(player.samplerLabels.empty());
    EXPECT_EQ(player.pendingTakes, 0);

    player.hasSampler = true;
    queue();
    rasterFinishPass(&r);
    ASSERT_EQ(player.samplerLabels, std::vector<std::string>{"[render]"});
    // The entry is closed again once the pass is over.
    EXPECT_EQ(player.samplerDepth, 0);
    // Pixel rows 0..3, each taking the samples that fell due.
    EXPECT_EQ(player.pendingTakes, 4);

    // A worker's rows are not accounted.
    queue();
    // A slot of 0 or more marks a worker; -1, restored below, is the main thread. The worker takes
    // the allocators of its slot before it paints.
    r.threadSlot = 0;
    rasterTakeThreadAllocators(&r, 0);
    rasterPaintRows(&r, 0, 0, 8);
    r.threadSlot = -1;
    // Still just the label of the earlier pass.
    EXPECT_EQ(player.samplerLabels.size(), 1u);
    rasterEnsureRowBuffers(&r);
}

}  // namespace
}  // namespace raster_test
