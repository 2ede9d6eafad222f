// The canvas pixel primitives: addressing (top-down and bottom-up rows),
// clearing by format, scrolling in place and the clipping of a copy's
// rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "tests/render/surfaces/TestCanvases.h"

namespace surfaces_test {
namespace {

// Each address is checked against the canvas's own at(), and the step is checked by walking from a
// pixel to the one below it, so an error in the base or in the stride shows up separately.
TEST(CanvasPrimitives, AddressesFollowTheRowOrder)
{
    for (const bool bottomUp : {false, true}) {
        for (const int32_t format : {3, 4, 5, 6, 7, 8}) {
            PlainCanvas canvas(7, 5, format, bottomUp);
            ASSERT_TRUE(canvas.lock(nullptr));
            for (const SPOINT p : {SPOINT {0, 0}, SPOINT {6, 0}, SPOINT {3, 2}, SPOINT {6, 4}}) {
                ptrdiff_t step = 0;
                // Rectangles list xmin, xmax, ymin, ymax with exclusive ends, so this is the
                // single pixel p. Swapping the middle two values would ask for another place.
                const uint8_t* address = pixelAddress(&canvas, {p.x, p.x + 1, p.y, p.y + 1}, &step);
                EXPECT_EQ(address, canvas.at(p.x, p.y)) << format << " " << p.x << "," << p.y;
                // The step leads to the row below on screen. Bottom-up canvases store that row at
                // a lower address, so the step is negative there.
                EXPECT_EQ(step, bottomUp ? -canvas.rowBytes() : canvas.rowBytes());
                // The last row has nothing below it: for (6, 4), 4 + 1 is the height 5, and
                // address + step would leave the pixels.
                if (p.y + 1 < canvas.height()) {
                    EXPECT_EQ(address + step, canvas.at(p.x, p.y + 1));
                }
            }
            canvas.unlock(true);
        }
    }
    // A canvas that is not locked has no pixels to address.
    PlainCanvas unlocked(4, 4, 8);
    // The step pointer may be null. Here the answer is null as well, because this canvas was never
    // locked.
    EXPECT_EQ(pixelAddress(&unlocked, {0, 1, 0, 1}, nullptr), nullptr);
}

TEST(CanvasPrimitives, ClearingFillsOnlyThirtyTwoBitCanvasesInSoftware)
{
    struct Case {
        const char* what;
        int32_t format;
        bool bottomUp;
        SRECT rect;
        uint32_t value;
        // The default {} is all zeros, so x < xmax fails for each x from 0 and the loop below
        // expects untouched pixels everywhere.
        SRECT filled;  // empty: nothing changes
    };
    // The canvas is 7 wide and 5 high. In the clipped row, {-3, 50, 3, 9} loses what lies left of
    // 0, right of 7 and below 5, which leaves {0, 7, 3, 5}.
    const Case cases[] = {
        {"32-bit, value 0 clears to transparent black", 8, false, {1, 4, 1, 3}, 0, {1, 4, 1, 3}},
        {"32-bit, one pixel wide", 7, true, {2, 3, 0, 5}, 0xFF112233u, {2, 3, 0, 5}},
        {"32-bit, two pixels wide", 8, false, {5, 7, 2, 4}, 0x80402010u, {5, 7, 2, 4}},
        {"32-bit, clipped to the canvas", 8, true, {-3, 50, 3, 9}, 0x01020304u, {0, 7, 3, 5}},
        {"16-bit software canvas: nothing", 4, false, {0, 7, 0, 5}, 0, {}},
        {"5-6-5 software canvas: nothing", 5, true, {0, 7, 0, 5}, 0xFFFFFFFFu, {}},
        {"24-bit software canvas: nothing", 6, false, {0, 7, 0, 5}, 0, {}},
        {"outside", 8, false, {7, 9, 0, 5}, 0, {}},
        {"inverted", 8, false, {4, 2, 0, 5}, 0, {}},
    };
    for (const Case& c : cases) {
        PlainCanvas canvas(7, 5, c.format, c.bottomUp);
        const std::vector<uint8_t> before = canvas.memory();
        canvas.clearRect(&c.rect, c.value);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                const bool inside = x >= c.filled.xmin && x < c.filled.xmax && y >= c.filled.ymin && y < c.filled.ymax;
                // One raw pixel from the start of the memory serves as the expected value for each
                // untouched pixel. This holds because a fresh canvas has the same bytes
                // throughout.
                const uint32_t untouched = raster_test::formulas::readRaw(c.format, before.data());
                ASSERT_EQ(canvas.get(x, y), inside ? c.value : untouched) << c.what << " at " << x << "," << y;
            }
        }
        // clearRect does its own locking and has to give the lock back on the paths that draw
        // nothing too.
        EXPECT_EQ(canvas.lockCount(), 0) << c.what;
    }
    // A GPU canvas fills through its compositing interface, clipped.
    PlainCanvas gpu(7, 5, 8, false, true);
    const SRECT rect {-1, 3, 2, 9};
    gpu.clearRect(&rect, 0x12345678u);
    ASSERT_EQ(gpu.compositing.fills.size(), 1u);
    EXPECT_EQ(gpu.compositing.fills[0].rect, (SRECT {0, 3, 2, 5}));
    EXPECT_EQ(gpu.compositing.fills[0].value, 0x12345678u);
    // Pixel (0, 2) lies inside the clipped rectangle yet still has its initial bytes: the fill
    // went to the interface and did not touch the canvas's memory.
    EXPECT_EQ(gpu.get(0, 2), 0xABABABABu);
}

// Scrolling by the rule: pixel (x, y) moves to (x + dx, y + dy) when both
// lie in the block; uncovered pixels keep their values.
void expectScrolled(int32_t format, bool bottomUp, int32_t dx, int32_t dy)
{
    PlainCanvas canvas(9, 6, format, bottomUp);
    // Seeding from the move makes a failing case repeat with the same pixels. Negative sums simply
    // wrap in the cast to unsigned.
    std::mt19937 random(static_cast<uint32_t>(dx * 31 + dy));
    fillRandom(canvas, random);
    // The copy is row by row, 9 to a row, so pixel (x, y) sits at y * 9 + x. It is needed because
    // the scroll overwrites its own source.
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            before.push_back(canvas.get(x, y));
    // The height, 6, comes before the width, 9.
    scroll(&canvas, dx, dy, 6, 9);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            const int32_t fromX = x - dx, fromY = y - dy;
            const bool moved = fromX >= 0 && fromX < 9 && fromY >= 0 && fromY < 6;
            // For a move by (2, -3), pixel (5, 1) comes from (3, 4), entry 4 * 9 + 3 = 39. Pixel
            // (0, 0) would come from (-2, 3), outside the block, so it keeps its value.
            const uint32_t expected = moved ? before[fromY * 9 + fromX] : before[y * 9 + x];
            ASSERT_EQ(canvas.get(x, y), expected) << format << (bottomUp ? " bottom-up" : "") << " by " << dx << ","
                                                  << dy << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(canvas.lockCount(), 0);
}

TEST(CanvasPrimitives, ScrollingMovesTheBlockInPlace)
{
    // Both signs on both axes matter because source and destination overlap: a copy walked in the
    // wrong direction would read pixels it has already overwritten. By (8, 5) or (-8, -5) just one
    // pixel of the 9 x 6 block still lands inside it.
    const SPOINT moves[] = {{1, 0}, {0, 1}, {-1, -1}, {2, -3}, {-4, 2}, {8, 5}, {-8, -5}};
    for (const bool bottomUp : {false, true}) {
        for (const int32_t format : {4, 6, 8}) {
            for (const SPOINT m : moves)
                expectScrolled(format, bottomUp, m.x, m.y);
        }
    }
}

TEST(CanvasPrimitives, ScrollsThatMoveNothingChangeNothing)
{
    // A move by the full width or height leaves no overlap. INT32_MIN has no positive counterpart
    // in 32 bits, so a distance taken by plain negation would overflow.
    const SPOINT moves[] = {{0, 0}, {9, 0}, {-9, 0}, {0, 6}, {0, -7}, {INT32_MIN, 0}, {0, INT32_MAX}, {100, 100}};
    for (const SPOINT m : moves) {
        // A GPU canvas is used so that one loop can show both that the memory is unchanged and
        // that the interface was not called.
        PlainCanvas canvas(9, 6, 8, false, true);
        const std::vector<uint8_t> before = canvas.memory();
        scroll(&canvas, m.x, m.y, 6, 9);
        EXPECT_EQ(canvas.memory(), before) << m.x << "," << m.y;
        EXPECT_TRUE(canvas.compositing.scrolls.empty()) << m.x << "," << m.y;
        EXPECT_EQ(canvas.lockCount(), 0);
    }
    // A GPU canvas scrolls through its compositing interface.
    PlainCanvas gpu(9, 6, 8, false, true);
    scroll(&gpu, -2, 3, 6, 9);
    ASSERT_EQ(gpu.compositing.scrolls.size(), 1u);
    // The recorded rectangle holds the call's arguments in order, dx, dy, height and width, and
    // not a pair of ranges.
    EXPECT_EQ(gpu.compositing.scrolls[0].rect, (SRECT {-2, 3, 6, 9}));
}

TEST(CanvasPrimitives, CopyRectanglesAreClippedTogether)
{
    struct Case {
        const char* what;
        int32_t sourceWidth, sourceHeight;
        SRECT source, dest;
        bool kept;
        // These are compared only for rows that are kept; what a refusal leaves in the rectangles
        // is not tested.
        SRECT clippedSource, clippedDest;
    };
    // In "both overhang" the 8 x 8 source first cuts x to 0..8 and y to 5..8, which moves the
    // destination to 5..13 and -1..2. The destination's top then cuts one more row from both,
    // giving y 6..8 and 0..2. The full 32-bit range has an extent of 4294967295, which would read
    // as -1 in 32 bits.
    const Case cases[] = {
        {"a source at (-5, -5) into (0, 0): 5 x 5 from (0, 0) to (5, 5)", 20, 20, {-5, 5, -5, 5}, {0, 10, 0, 10}, true,
         {0, 5, 0, 5}, {5, 10, 5, 10}},
        {"wholly inside", 20, 20, {2, 6, 3, 9}, {10, 14, 1, 7}, true, {2, 6, 3, 9}, {10, 14, 1, 7}},
        {"the destination overhangs right and bottom", 20, 20, {0, 10, 0, 10}, {25, 35, 28, 38}, true, {0, 5, 0, 2},
         {25, 30, 28, 30}},
        {"the destination overhangs left and top", 20, 20, {4, 14, 4, 14}, {-3, 7, -6, 4}, true, {7, 14, 10, 14},
         {0, 7, 0, 4}},
        {"both overhang", 8, 8, {-2, 10, 5, 10}, {3, 15, -1, 4}, true, {0, 8, 6, 8}, {5, 13, 0, 2}},
        {"source wholly outside", 20, 20, {20, 30, 0, 5}, {0, 10, 0, 5}, false, {}, {}},
        {"destination wholly outside", 20, 20, {0, 5, 0, 5}, {-5, 0, 0, 5}, false, {}, {}},
        {"empty source", 20, 20, {3, 3, 0, 5}, {0, 0, 0, 5}, false, {}, {}},
        {"inverted source", 20, 20, {6, 3, 0, 5}, {0, -3, 0, 5}, false, {}, {}},
        {"a source of no size", 0, 0, {0, 5, 0, 5}, {0, 5, 0, 5}, false, {}, {}},
        {"the ends of the 32-bit range (extents that wrap in 32 bits)", 20, 20,
         {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, true,
         {0, 20, 0, 20}, {0, 20, 0, 20}},
        {"a huge source into a huge destination", 20, 20, {-1000000000, 1000000000, -5, 5},
         {-999999990, 1000000010, 0, 10}, true, {0, 20, 0, 5}, {10, 30, 5, 10}},
    };
    PlainCanvas destination(30, 30, 8);
    for (const Case& c : cases) {
        // The rectangles are clipped in place, so the table's constants are copied first.
        SRECT source = c.source, dest = c.dest;
        const bool kept = clipCopyRects(c.sourceWidth, c.sourceHeight, &destination, &source, &dest);
        EXPECT_EQ(kept, c.kept) << c.what;
        if (kept && c.kept) {
            EXPECT_EQ(source, c.clippedSource) << c.what;
            EXPECT_EQ(dest, c.clippedDest) << c.what;
        }
    }
    SRECT source {0, 5, 0, 5}, dest {0, 5, 0, 5};
    EXPECT_FALSE(clipCopyRects(10, 10, nullptr, &source, &dest));
}

TEST(CanvasPrimitives, RectanglesOfDifferentSizesAreRefusedUnlessTheyEndEqual)
{
    // A destination twice the source's size loses twice the source's
    // margins; what is left differs in size, so nothing is copied.
    PlainCanvas destination(100, 100, 8);
    // The source is 20 x 10 with 4 columns left of its bitmap. Doubled, that margin costs the
    // destination 8 columns, leaving 16 against 32.
    SRECT source {-4, 16, 0, 10}, dest {0, 40, 0, 20};
    EXPECT_FALSE(clipCopyRects(30, 30, &destination, &source, &dest));
    // Unclipped, a pair of different sizes is kept only if it fits; sizes
    // that stay different are refused even inside the bounds.
    SRECT inside {0, 10, 0, 10}, wider {0, 20, 0, 10};
    // Both rectangles lie within their bounds, so the refusal comes from the widths alone, 10
    // against 20.
    EXPECT_FALSE(clipCopyRects(30, 30, &destination, &inside, &wider));
}

}  // namespace
}  // namespace surfaces_test
