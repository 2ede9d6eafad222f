// The sweep of an edge row, span emission and the resolve of runs, on small
// scenes checked pixel by pixel.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RColor.h"
#include "render/software/RRun.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterSweep.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

// Paints small scenes into a memory canvas and compares the pixels, along with the spans and runs
// that lead to them. The Sweep tests work at factor 1: they chain vertical edges, hand them over
// with rasterAddShape and let rasterFinishPass sweep the rows. The Runs tests work at factor 2 and
// step in later: they set up r.runs, r.runCursor, r.lastX and the active colour list by hand, then
// call rasterEmitSpan or rasterResolveRow directly. Painted spans are collected in one global
// list, which has to be emptied before a scene whose spans are compared.
struct PaintedSpan {
    RColor* colour;
    int32_t x1;
    int32_t x2;
};
// Global because paintSpan is a plain function pointer and cannot carry a capture. Entries stand
// in the order they were painted, with x2 exclusive.
std::vector<PaintedSpan> gPaintedSpans;

// A 32-bit solid fill that records the spans it paints.
void recordingFill32(RColor* colour, int32_t x1, int32_t x2, int32_t opaque)
{
    // The real fill still runs after the recording, so one scene can be checked by its spans and
    // by its pixels.
    gPaintedSpans.push_back({colour, x1, x2});
    solidFill32(colour, x1, x2, opaque);
}

class Sweep : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        // The list outlives a test, so spans left by an earlier one would otherwise be counted
        // here.
        gPaintedSpans.clear();
    }

    // An opaque or translucent colour set up for the canvas, in a list of
    // its own.
    RColor* colour(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha = 255, uint32_t order = 1)
    {
        RColor* c = solid(blue, green, red, alpha);
        c->order = order;
        c->setUp();
        return c;
    }

    // An edge at one x from the top to the clip's bottom, so it crosses all the rows. The bottom
    // comes from r.edgeClip, and the tests attach their canvas before calling this. Fill rule 1
    // toggles at a crossing, 2 adds up the directions; +1 goes down and -1 goes up.
    REdge* vertical(int16_t x, RColor* c, uint8_t fillRule = 1, int8_t direction = 1, RColor* second = nullptr)
    {
        REdge* edge = line(x, 0, x, static_cast<int16_t>(r.edgeClip.ymax), c, second, fillRule);
        edge->direction = direction;
        return edge;
    }

    // Whole rows are compared rather than chosen pixels, so paint that spills past a span fails
    // the test too.
    std::vector<uint32_t> row(MemoryCanvas* canvas, int32_t y)
    {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < canvas->width(); ++x)
            pixels.push_back(canvas->pixel32(x, y));
        return pixels;
    }
};

// Words are alpha, red, green, blue from the top byte, while colour() takes blue first: colour(0,
// 0, 255) is kRed and colour(255, 0, 0) is kBlue.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

TEST_F(Sweep, ATwoColourEdgeLeavesOneColourAndEntersTheOther)
{
    MemoryCanvas* canvas = attachCanvas(12, 2, kPixelFormatArgb32, 1);
    RColor* a = colour(0, 0, 255, 255, 1);
    RColor* b = colour(255, 0, 0, 255, 2);
    // The shape is handed over by the head of its colour list, so b has to be linked behind a to
    // belong to it.
    a->next = b;
    // The edge at 6 carries both colours: crossing it takes a out and brings b in. That gives a on
    // [2, 6) and b on [6, 10) with neither a gap nor an overlap at pixel 6.
    rasterAddShape(&r, chain({vertical(2, a), vertical(6, a, 0, 1, b), vertical(10, b)}), a, nullptr, nullptr);
    rasterFinishPass(&r);
    // Row 1 is read, so the edges also have to stay active past the row where they start.
    EXPECT_EQ(row(canvas, 1), (std::vector<uint32_t>{0, 0, kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue, 0, 0}));
}

TEST_F(Sweep, AWindingColourStaysInsideUntilItsCountIsZero)
{
    for (uint8_t fillRule : {2, 1}) {
        MemoryCanvas* canvas = attachCanvas(10, 1, kPixelFormatArgb32, 1);
        RColor* c = colour(0, 0, 255);
        // Crossed twice going down, then twice going up: 1, 2, 1, 0.
        rasterAddShape(&r,
                       chain({vertical(2, c, fillRule, 1), vertical(4, c, fillRule, 1), vertical(6, c, fillRule, -1),
                              vertical(8, c, fillRule, -1)}),
                       c, nullptr, nullptr);
        rasterFinishPass(&r);
        const std::vector<uint32_t> winding{0, 0, kRed, kRed, kRed, kRed, kRed, kRed, 0, 0};
        // The same four edges toggle under even-odd: in at 2, out at 4, in at 6, out at 8. By
        // winding the count stays above zero from 2 to 8, which fills the middle as well.
        const std::vector<uint32_t> evenOdd{0, 0, kRed, kRed, 0, 0, kRed, kRed, 0, 0};
        EXPECT_EQ(row(canvas, 0), fillRule == 2 ? winding : evenOdd) << int(fillRule);
        // Both rules end with the colour outside after the fourth crossing, so neither a count nor
        // a link in the active list may remain after the pass.
        EXPECT_EQ(c->inside, 0);
        EXPECT_EQ(r.activeColorHead, nullptr);
    }
}

TEST_F(Sweep, ChangesBelowAnOpaqueColourEmitNoSpan)
{
    MemoryCanvas* canvas = attachCanvas(10, 1, kPixelFormatArgb32, 1);
    RColor* below = colour(255, 0, 0, 255, 1);
    RColor* top = colour(0, 0, 255, 255, 2);
    // The recorder goes in after colour() has called setUp. It suits these colours because they
    // are solid and the canvas has 32-bit pixels, which is what solidFill32 writes.
    below->paintSpan = &recordingFill32;
    top->paintSpan = &recordingFill32;
    const auto paint = [&](RColor* first, RColor* second) {
        gPaintedSpans.clear();
        for (RColor* c : {first, second}) {
            // The extent goes with the colour and not with its place in the call: top covers [0,
            // 10) and below covers [3, 6) in both scenes, so swapping the arguments changes the
            // stacking alone.
            const bool wide = c == top;
            rasterAddShape(&r, chain({vertical(wide ? 0 : 3, c), vertical(wide ? 10 : 6, c)}), c, nullptr, nullptr);
        }
        rasterFinishPass(&r);
        // PaintedSpan has no equality operator, so the spans are copied into tuples, which compare
        // and can be listed in the expectation.
        std::vector<std::tuple<RColor*, int32_t, int32_t>> spans;
        for (const PaintedSpan& span : gPaintedSpans)
            spans.emplace_back(span.colour, span.x1, span.x2);
        return spans;
    };
    // The lower colour's changes are hidden: one span of the top colour.
    using Spans = std::vector<std::tuple<RColor*, int32_t, int32_t>>;
    EXPECT_EQ(paint(below, top), (Spans{{top, 0, 10}}));
    EXPECT_EQ(row(canvas, 0), std::vector<uint32_t>(10, kRed));
    // Stacked the other way, the lower colour shows and splits the span.
    EXPECT_EQ(paint(top, below), (Spans{{top, 0, 3}, {below, 3, 6}, {top, 6, 10}}));
}

TEST_F(Sweep, AClippedColourShowsOnlyInsideItsWholeClipChain)
{
    MemoryCanvas* canvas = attachCanvas(12, 1, kPixelFormatArgb32, 1);
    RColor* outer = clipColour();
    RColor* inner = clipColour();
    for (RColor* clip : {outer, inner})
        clip->setUp();
    RColor* c = colour(0, 0, 255);
    // The outermost clip is added with clipChainEnd() as its own clip, where the unclipped shapes
    // of the other tests pass null. Clips go in before the shapes they clip, from the outside
    // inwards.
    rasterAddShape(&r, chain({vertical(2, outer), vertical(8, outer)}), outer, clipChainEnd(), nullptr);
    rasterAddShape(&r, chain({vertical(4, inner), vertical(10, inner)}), inner, outer, nullptr);
    rasterAddShape(&r, chain({vertical(0, c), vertical(12, c)}), c, inner, nullptr);
    // Checked before the pass runs, which shows that adding the shape is what links a colour to
    // its clip.
    EXPECT_EQ(inner->clip, outer);
    EXPECT_EQ(c->clip, inner);
    rasterFinishPass(&r);
    // The outer clip covers [2, 8) and the inner one [4, 10). The colour spans the whole row but
    // names only the inner clip, so the cut at 8 shows that the chain is followed up to the outer
    // one.
    EXPECT_EQ(row(canvas, 0), (std::vector<uint32_t>{0, 0, 0, 0, kRed, kRed, kRed, kRed, 0, 0, 0, 0}));
}

// Fixture for tests that make their own runs. Bounds are sub-columns with an exclusive end, and at
// factor 2 pixel p owns sub-columns 2p and 2p + 1.
class Runs : public Sweep {
protected:
    MemoryCanvas* prepare(int32_t width, uint32_t fill)
    {
        MemoryCanvas* canvas = attachCanvas(width, 1, kPixelFormatArgb32, 2);
        canvas->fill(fill);
        // The thread's allocators have to be taken before r.runAllocator is used on the next line
        // and in run().
        rasterTakeThreadAllocators(&r, 0);
        r.runAllocator->reset();
        r.currentRow = 1;  // the second sub-row of pixel row 0
        return canvas;
    }

    // A run whose samples each hold the single colour c. With samples 0 it is a gap: c is not
    // stored and the background shows through.
    RRun* run(int32_t start, int32_t end, int32_t samples, RColor* c)
    {
        RRun* run = r.runAllocator->alloc();
        // Clears the header alone. The loop below fills the depth and the first stack slot of the
        // samples in use; slots past sampleCount are not written here.
        std::memset(run, 0, kRunHeaderBytes);
        run->start = start;
        run->end = end;
        run->sampleCount = samples;
        for (int32_t i = 0; i < samples; ++i) {
            run->depths[i] = 1;
            run->stacks[i][0] = c;
        }
        return run;
    }

    // Links the runs in argument order and resolves them as one row. The list must not be empty,
    // since its first element becomes the head, and the callers pass the runs from left to right.
    void resolve(std::initializer_list<RRun*> runs)
    {
        RRun* previous = nullptr;
        for (RRun* each : runs) {
            if (previous)
                previous->next = each;
            previous = each;
        }
        r.runs = *runs.begin();
        rasterResolveRow(&r);
    }
};

TEST_F(Runs, ARunOverSubColumnsThreeToEightCoversPixelsByTheirColumns)
{
    MemoryCanvas* canvas = prepare(6, 0xFF000000);
    RColor* white = colour(255, 255, 255);
    // The runs tile the 12 sub-columns of six pixels. Two samples mean that both sub-rows are
    // covered; sub-column 3 is the right half of pixel 1, and 4 to 7 are pixels 2 and 3.
    resolve({run(0, 3, 0, white), run(3, 8, 2, white), run(8, 12, 0, white)});
    // Pixel 1 takes sub-column 3 only (weight 1 of 2 columns x 2 samples):
    // 510 / 4 = 127 over black; pixels 2 and 3 are full; pixel 4 gets nothing.
    EXPECT_EQ(row(canvas, 0), (std::vector<uint32_t>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000,
                                                      0xFF000000}));
    // Resolving also empties the list, so the row's runs are not met again by the next one.
    EXPECT_EQ(r.runs, nullptr);
}

TEST_F(Runs, ARunOnOneOfTwoSubRowsCompositesAtHalfAlpha)
{
    MemoryCanvas* canvas = prepare(8, 0xFF204060);
    RColor* white = colour(255, 255, 255);
    // One sample of two gives 255 / 2 = 127. Sub-column 12 is the left half of pixel 6, so that
    // pixel gets 255 / 4 = 63. Pixels 0 and 1 lie before the run and keep the background.
    resolve({run(4, 13, 1, white)});
    RPixel half{127, 127, 127, 127};
    // RPixel lanes run blue, green, red, alpha, so the background word 0xFF204060 is written here
    // in reverse.
    RPixel below{0x60, 0x40, 0x20, 255};
    const RPixel full = overPixel(half, below);
    const uint32_t expected = 0xFF000000u | full.r << 16 | full.g << 8 | full.b;
    // Pixels 2..5 are full columns at half alpha; pixel 6 has one column of
    // one sub-row (a quarter).
    for (int32_t x = 2; x < 6; ++x)
        EXPECT_EQ(canvas->pixel32(x, 0), expected) << x;
    const RPixel quarter = overPixel(RPixel{63, 63, 63, 63}, below);
    EXPECT_EQ(canvas->pixel32(6, 0), 0xFF000000u | quarter.r << 16 | quarter.g << 8 | quarter.b);
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFF204060u);
}

TEST_F(Runs, MoreVisibleColoursThanTheDepthLimitReplaceTheDeepestStoredOne)
{
    for (int32_t version : {7, 8}) {
        // The version is set before the canvas is attached, and the stack limit that depends on it
        // is checked straight after.
        player.version = version;
        attachCanvas(8, 1, kPixelFormatArgb32, 2);
        const int32_t limit = version <= 7 ? 12 : 24;
        EXPECT_EQ(r.colorStackLimit, limit);
        rasterTakeThreadAllocators(&r, 0);
        r.runAllocator->reset();
        // Thirty translucent colours, topmost first, all inside.
        std::vector<RColor*> colours;
        for (int32_t i = 0; i < 30; ++i) {
            // Alpha 10 keeps the colours translucent, so none of them hides those beneath and all
            // thirty compete for the stack.
            RColor* c = colour(0, 0, 10, 10, static_cast<uint32_t>(100 - i));
            c->inside = 1;
            c->activePrev = colours.empty() ? nullptr : colours.back();
            if (!colours.empty())
                colours.back()->activeNext = c;
            colours.push_back(c);
        }
        r.activeColorHead = colours.front();
        r.activeColorTail = colours.back();
        RRun* whole = r.runAllocator->alloc();
        std::memset(whole, 0, kRunHeaderBytes);
        whole->start = 0;
        whole->end = 16;
        // No edges are swept here, so the state of a sweep is set by hand: the cursor at the first
        // run and lastX at 0, where the emitted span begins.
        r.runs = r.runCursor = whole;
        r.lastX = 0;
        rasterEmitSpan(&r, 16);
        ASSERT_EQ(whole->sampleCount, 1);
        ASSERT_EQ(whole->depths[0], limit);
        for (int32_t i = 0; i < limit - 1; ++i)
            EXPECT_EQ(whole->stacks[0][i], colours[i]);
        // With limit 12, slots 0 to 10 hold colours 0 to 10, and slot 11 ends up with colour 29:
        // the colours from 12 on replace it in turn. The bottom of the stack is thus the deepest
        // colour.
        EXPECT_EQ(whole->stacks[0][limit - 1], colours.back());
        EXPECT_TRUE(whole->transparent);
        EXPECT_FALSE(whole->nonSolid);

        // At factor 1 a span's stack holds 255.
        RColor* stack[kFactorOneStackDepth];
        EXPECT_EQ(rasterCollectColourStack(&r, stack, kFactorOneStackDepth), 30);
        rasterClearActiveColours(&r);
        EXPECT_EQ(colours[5]->inside, 0);
        // These runs are not resolved, so the pointers are dropped by hand before the allocator is
        // reset for the next version.
        r.runs = r.runCursor = nullptr;
    }
}

TEST_F(Runs, EmittingSplitsRunsAndRecordsEachSubRow)
{
    attachCanvas(8, 1, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    r.runAllocator->reset();
    RColor* opaque = colour(255, 255, 255);
    RColor* translucent = colour(0, 0, 100, 100, 2);
    RRun* whole = r.runAllocator->alloc();
    std::memset(whole, 0, kRunHeaderBytes);
    whole->start = 0;
    whole->end = 16;
    r.runs = whole;

    // Plays one sub-row. A pair gives the x where a span ends and the colours inside it, topmost
    // first. The cursor and lastX go back to the start, because a further sub-row walks the same
    // runs from the left.
    const auto subRow = [&](std::initializer_list<std::pair<int32_t, std::vector<RColor*>>> spans) {
        r.runCursor = r.runs;
        r.lastX = 0;
        for (const auto& [x, inside] : spans) {
            // The previous span's colours have to leave first, or they would keep their inside
            // count while the list is linked anew.
            rasterClearActiveColours(&r);
            RColor* previous = nullptr;
            for (RColor* c : inside) {
                c->inside = 1;
                c->activePrev = previous;
                (previous ? previous->activeNext : r.activeColorHead) = c;
                previous = c;
            }
            r.activeColorTail = previous;
            rasterEmitSpan(&r, x);
        }
        rasterClearActiveColours(&r);
    };
    // Sub-row 0: [0, 5) nothing, [5, 11) opaque white.
    subRow({{5, {}}, {11, {opaque}}});
    // Sub-row 1: [0, 7) nothing, [7, 11) the translucent colour over white.
    subRow({{7, {}}, {11, {translucent, opaque}}});

    std::vector<std::pair<int32_t, int32_t>> bounds;
    for (RRun* run = r.runs; run; run = run->next)
        bounds.emplace_back(run->start, run->end);
    // Sub-row 0 cuts the whole run at 5 and 11. Sub-row 1 then cuts [5, 11) at 7 and finds the cut
    // at 11 already there.
    EXPECT_EQ(bounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, 7}, {7, 11}, {11, 16}}));
    RRun* second = r.runs->next;
    RRun* third = second->next;
    EXPECT_EQ(second->sampleCount, 1);
    EXPECT_FALSE(second->transparent);
    // [7, 11) was covered in both sub-rows, by white alone and then by the translucent colour over
    // white. The stacks are unequal, so samplesDiffer is set. [5, 7) was empty in sub-row 1 and
    // keeps its single sample.
    EXPECT_EQ(third->sampleCount, 2);
    EXPECT_TRUE(third->samplesDiffer);
    EXPECT_TRUE(third->transparent);
    EXPECT_EQ(third->depths[1], 2);
    EXPECT_EQ(third->stacks[1][0], translucent);
    EXPECT_EQ(r.runs->sampleCount, 0);
    r.runs = r.runCursor = nullptr;
}

}  // namespace
}  // namespace raster_test
