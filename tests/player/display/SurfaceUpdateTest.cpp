// The geometry of a cached surface's update: bitmap sizes from the content's
// bounds, rectangles widened to whole steps, the canvas format, when a
// canvas is kept or made again, and the matrix tests.
#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/surfaces/SurfaceHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts a bare surface into a chosen state by writing its fields directly, then asks it for a
// single decision, so nothing is drawn and no screen is needed. Apart from the rectangle widening,
// which calls a free function, the tests share the fixture's surface. Googletest builds a new
// fixture for each test, so state does not pass between tests, but it does carry over from row to
// row and from one expectation to the next inside a test. Fields a method reads therefore have to
// be set before the call, and the order of statements matters.
class SurfaceUpdateTest : public ::testing::Test {
protected:
    // The fixture holds one counted reference from construction to destruction, so the surface is
    // given up with release() and not deleted.
    SurfaceUpdateTest() : surface(new coreplayer::Surface(nullptr, nullptr)) { surface->addRef(); }
    ~SurfaceUpdateTest() override { surface->release(); }

    // Replaces the surface's canvas with a zero-filled one of the given size. The old canvas is
    // deleted first, so the pointer must be null or a live canvas, never one already freed.
    void giveBitmap(int32_t width, int32_t height)
    {
        delete surface->bitmap;
        surface->bitmap = new SurfaceImageCanvas(std::vector<uint32_t>(static_cast<size_t>(width) * height, 0u),
                                                 width, height);
    }

    coreplayer::Surface* surface;
};

// The expected size is (k + max - 1 - min) divided by k, rounded down. For 0..101 at k = 2 that is
// 102 >> 1 = 51, and an empty span gives 1 >> 1 = 0.
TEST_F(SurfaceUpdateTest, BitmapSizesAreWholePixelsRoundedUp)
{
    struct Row {
        SRECT content;
        int32_t k;
        int32_t width, height;
    };
    const Row rows[] = {
        {{0, 101, 0, 100}, 2, 51, 50},  // 101 units at 2 a pixel
        {{0, 101, 0, 100}, 1, 101, 100},
        {{-3, 5, 0, 4}, 4, 2, 1},        // (4 + 5 - 1 + 3) >> 2 and (4 + 4 - 1) >> 2
        {{0, 0, 0, 0}, 2, 0, 0},
        {{10, 11, 20, 21}, 4, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.content.xmin << ".." << row.content.xmax << " k " << row.k);
        surface->contentBounds = row.content;
        // Widened by k units, one pixel, to the left and right but not vertically, so a mix-up of
        // the two axes would show. With 0..101 at k = 2 the span becomes -2..103, which is 53
        // pixels, and fullRect.xmax comes out as 106 units.
        surface->filteredBounds = SRECT{row.content.xmin - row.k, row.content.xmax + row.k, row.content.ymin,
                                        row.content.ymax};
        surface->computeSizes(row.k);
        EXPECT_EQ(surface->bitmapWidth, row.width);
        EXPECT_EQ(surface->bitmapHeight, row.height);
        // Two more pixels across where the filters reach one on each side.
        EXPECT_EQ(surface->filteredWidth, row.width + 2);
        EXPECT_EQ(surface->filteredHeight, row.height);
        EXPECT_EQ(surface->fullRect.xmax, surface->filteredWidth * row.k);
        EXPECT_EQ(surface->fullRect.ymax, surface->filteredHeight * row.k);
    }
}

// Minimums go down and maximums go up to a multiple of the step, also below zero: with step 4, -5
// becomes -8 and -1 becomes 0. Edges already on a multiple stay put, and the empty marker must
// come through unchanged rather than be rounded like a coordinate.
TEST_F(SurfaceUpdateTest, RectanglesWidenOutwardsToWholeSteps)
{
    struct Row {
        SRECT in;
        int32_t step;
        SRECT out;
    };
    const Row rows[] = {
        {{1, 7, 2, 9}, 4, {0, 8, 0, 12}},
        {{-5, -1, -8, 3}, 4, {-8, 0, -8, 4}},
        {{4, 8, 4, 8}, 4, {4, 8, 4, 8}},
        {{3, 5, 3, 5}, 1, {3, 5, 3, 5}},
        {{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate},
         2,
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate}},
    };
    for (const Row& row : rows) {
        SRECT r = row.in;
        alignRectOut(&r, row.step);
        EXPECT_EQ(r.xmin, row.out.xmin);
        EXPECT_EQ(r.xmax, row.out.xmax);
        EXPECT_EQ(r.ymin, row.out.ymin);
        EXPECT_EQ(r.ymax, row.out.ymax);
    }
}

// A 100 x 100 canvas is kept while the needed area stays at three quarters
// of it or more; under that, or when it is too small, it is made again.
TEST_F(SurfaceUpdateTest, ACanvasIsKeptWhileLargeEnough)
{
    struct Row {
        const char* name;
        int32_t width, height;
        bool remade;
        // Whether the allocation marks are set back to 0. This differs from remade: a canvas one
        // pixel too narrow is replaced, yet its marks stay because the need has not shrunk.
        bool marksReset;
    };
    // The limit is area x 4 against 100 x 100 x 3 = 30,000. 87 x 86 gives 29,928 and falls under
    // it, while 90 x 90 gives 32,400. A zero width asks for no new canvas, although its area is
    // far below the limit.
    const Row rows[] = {
        {"the same size", 100, 100, false, false},
        {"90 x 90: 8,100 x 4 >= 30,000", 90, 90, false, false},
        {"87 x 86: just under three quarters", 87, 86, true, true},
        {"80 x 80", 80, 80, true, true},
        {"one pixel wider", 101, 100, true, false},
        {"nothing to draw", 0, 40, false, false},
    };
    SubDisp target(nullptr, nullptr);
    target.pixelFormat = 8;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        giveBitmap(100, 100);
        // Set again for each row, since a row that shrinks the need leaves the marks at 0.
        surface->allocWidth = surface->allocHeight = 100;
        surface->bitmapWidth = row.width;
        surface->bitmapHeight = row.height;
        EXPECT_EQ(surface->needsNewBitmap(&target, false, false), row.remade);
        EXPECT_EQ(surface->allocWidth == 0, row.marksReset);
    }
    // No canvas at all; a format the content no longer takes.
    delete surface->bitmap;
    // Cleared because giveBitmap() below deletes whatever this points to; a stale pointer would be
    // freed twice.
    surface->bitmap = nullptr;
    surface->bitmapWidth = surface->bitmapHeight = 10;
    surface->allocWidth = surface->allocHeight = 100;
    EXPECT_TRUE(surface->needsNewBitmap(&target, false, false));
    EXPECT_EQ(surface->allocWidth, 0) << "marks far above the need start over";
    // 11 x 11 is 121, and 3 x 121 = 363 is within 4 x 100 = 400, so the marks survive even though
    // a canvas has to be made.
    surface->allocWidth = surface->allocHeight = 11;
    EXPECT_TRUE(surface->needsNewBitmap(&target, false, false));
    EXPECT_EQ(surface->allocWidth, 11) << "marks near the need are kept";
    giveBitmap(10, 10);
    EXPECT_FALSE(surface->needsNewBitmap(&target, false, false));
    // The canvas is still exactly 10 x 10, so from here the answers turn on its format and kind,
    // not on its size.
    surface->requested.flags = coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kOpaqueBackground;
    EXPECT_TRUE(surface->needsNewBitmap(&target, false, false)) << "opaque: 7, the canvas is 8";
    EXPECT_FALSE(surface->needsNewBitmap(&target, true, false)) << "rotated: 8 again";
    EXPECT_TRUE(surface->needsNewBitmap(&target, false, true)) << "the GPU engine takes a GPU canvas";
}

// Unlike the unfiltered canvas there is no slack: 19 x 20 would fit inside 20 x 20 and is still
// remade. A zero width again asks for nothing.
TEST_F(SurfaceUpdateTest, TheFilteredCanvasMatchesItsSizeExactly)
{
    struct Row {
        int32_t width, height;
        bool remade;
    };
    const Row rows[] = {{20, 20, false}, {19, 20, true}, {20, 21, true}, {0, 20, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        delete surface->filteredBitmap;
        // The 400 pixels are 20 x 20; the vector's length has to agree with the two sizes passed
        // after it.
        surface->filteredBitmap = new SurfaceImageCanvas(std::vector<uint32_t>(400, 0u), 20, 20);
        surface->filteredWidth = row.width;
        surface->filteredHeight = row.height;
        EXPECT_EQ(surface->needsNewFilteredBitmap(false), row.remade);
    }
}

// The target's own format is taken over just for opaque content that is neither rotated nor drawn
// by the GPU engine; the other rows give 8 whatever the target has.
TEST_F(SurfaceUpdateTest, TheCanvasFormatFollowsTheContent)
{
    constexpr uint32_t kCache = coreplayer::Surface::kCacheAsBitmap;
    constexpr uint32_t kOpaque = coreplayer::Surface::kOpaqueBackground;
    struct Row {
        const char* name;
        uint32_t flags;
        bool rotated, gpu;
        int32_t targetFormat;
        int32_t format;
    };
    const Row rows[] = {
        {"transparent", kCache, false, false, 7, 8},
        {"opaque", kCache | kOpaque, false, false, 7, 7},
        {"opaque on a 16-bit target", kCache | kOpaque, false, false, 4, 4},
        {"opaque, rotated", kCache | kOpaque, true, false, 7, 8},
        {"opaque, GPU engine", kCache | kOpaque, false, true, 7, 8},
    };
    SubDisp target(nullptr, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        surface->requested.flags = row.flags;
        // chooseFormat() reads the engine from the surface's state, whereas needsNewBitmap() is
        // told it as an argument. Assigning 0 also clears the bit for rows without it.
        surface->state = row.gpu ? coreplayer::Surface::kGpuEngine : 0;
        target.pixelFormat = row.targetFormat;
        EXPECT_EQ(surface->chooseFormat(&target, row.rotated), row.format);
    }
}

TEST_F(SurfaceUpdateTest, MatrixTestsAndMoves)
{
    MATRIX scaled;
    matrixSetScaleFloat(2.0f, 2.0f, &scaled);
    surface->contentMatrix = scaled;
    MATRIX moved = scaled;
    // Translation alone is changed, so a true result shows that tx plays no part in the
    // comparison.
    moved.tx = 300;
    EXPECT_TRUE(surface->sameScaleAndRotation(moved, 10)) << "a move keeps scale and rotation";
    MATRIX other;
    matrixSetScaleFloat(2.5f, 2.0f, &other);
    EXPECT_FALSE(surface->sameScaleAndRotation(other, 10));
    EXPECT_FALSE(surface->sameScaleAndRotation(other, 7));

    MATRIX rotated;
    matrixSetRotationFloat(30.0f, &rotated);
    surface->requested.flags = coreplayer::Surface::kOpaqueBackground;
    EXPECT_TRUE(surface->isOpaqueRotated(rotated));
    EXPECT_FALSE(surface->isOpaqueRotated(scaled));
    // Added to the opaque flag rather than replacing it, so the scroll rectangle alone turns the
    // answer to false for the same rotated matrix.
    surface->requested.flags |= coreplayer::Surface::kScrollRect;
    EXPECT_FALSE(surface->isOpaqueRotated(rotated)) << "a scroll rectangle clips instead";

    surface->origin = SPOINT{4, 5};
    surface->bitmapRect = SRECT{0, 10, 0, 10};
    // Moves origin and bitmapRect by the same amount: 4 + 3 = 7 and 5 - 2 = 3 for the origin, 10 -
    // 2 = 8 for ymax. drawRect is not set in this test, so the last check relies on it being empty
    // from construction.
    surface->offsetGeometry(3, -2);
    EXPECT_EQ(surface->origin.x, 7);
    EXPECT_EQ(surface->origin.y, 3);
    EXPECT_EQ(surface->bitmapRect.xmin, 3);
    EXPECT_EQ(surface->bitmapRect.ymax, 8);
    EXPECT_TRUE(rectIsEmpty(&surface->drawRect)) << "an empty rectangle stays empty";
}

// A true result means the surface is drawn without a cached image.
TEST_F(SurfaceUpdateTest, OnlyCachingFlagsAndUsableSizesUseTheCache)
{
    // Usable sizes come first, so that the first answer can come only from the missing cache flag;
    // later the width of 0 is the one thing that changes.
    surface->bitmapWidth = surface->bitmapHeight = 10;
    surface->filteredWidth = surface->filteredHeight = 10;
    surface->requested.flags = coreplayer::Surface::kOpaqueBackground | coreplayer::Surface::kScrollRect;
    EXPECT_TRUE(surface->sizeInvalid(nullptr)) << "drawn directly with its clip and background";
    surface->requested.flags = coreplayer::Surface::kCacheAsBitmap;
    EXPECT_FALSE(surface->sizeInvalid(nullptr));
    surface->bitmapWidth = 0;
    EXPECT_TRUE(surface->sizeInvalid(nullptr));
}

}  // namespace
