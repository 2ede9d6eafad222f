// A surface's changed regions carried into the surface it draws into
// (grown by its filters, placed by its relative matrix, clipped to where it
// is drawn, with the margin unless the image is active), its render cache
// let go with and without a reset, and points tested against it.
#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/REdge.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Two bare surfaces stand in for a source and the surface it draws into. Regions recorded on the
// source by addDirtyRect are pushed across by propagateDirty and read back from the target's own
// list. The target gets tracking and very wide bounds up front, while the tests set the source's
// tracking and bounds themselves. The other tests use the source alone, for its render cache and
// its hit testing.
class SurfaceDirtyTest : public ::testing::Test {
protected:
    SurfaceDirtyTest()
        : surface(new coreplayer::Surface(nullptr, nullptr)), target(new coreplayer::Surface(nullptr, nullptr))
    {
        // The references taken here are paired with the release calls in the destructor, so both
        // raw pointers stay valid throughout a test body.
        surface->addRef();
        target->addRef();
        target->trackingEnabled = 1;
        // SRECT lists both x limits before the y limits. These limits are wide enough that the
        // target cuts nothing off, leaving the source's drawRect as the clip that shows.
        target->bounds = SRECT{-10000, 10000, -10000, 10000};
        surface->contentBounds = SRECT{0, 400, 0, 300};
        surface->drawRect = SRECT{-10000, 10000, -10000, 10000};
    }
    ~SurfaceDirtyTest() override
    {
        surface->release();
        target->release();
    }
    std::vector<SRECT> targetRects() const
    {
        // Only the first dirtyCount entries count, so setting dirtyCount to 0 is enough to empty
        // the list between rows.
        return std::vector<SRECT>(target->dirtyRects, target->dirtyRects + target->dirtyCount);
    }
    static SRECT inflated(SRECT r, int32_t by)
    {
        // For example, {10, 20, 30, 50} inflated by 2 gives {8, 22, 28, 52}.
        return SRECT{r.xmin - by, r.xmax + by, r.ymin - by, r.ymax + by};
    }

    coreplayer::Surface* surface;
    coreplayer::Surface* target;
};

TEST_F(SurfaceDirtyTest, ChangedRegionsReachTheTargetPlacedGrownAndClipped)
{
    const SRECT region{10, 20, 30, 50};
    struct Row {
        const char* name;
        std::function<void(coreplayer::Surface*)> set;
        SRECT expected;
    };
    const Row rows[] = {
        {"inactive: with the margin", [](coreplayer::Surface*) {}, inflated(region, 2)},
        {"active: as it is", [](coreplayer::Surface* s) { s->cacheActive = 1; }, region},
        {"moved by the relative matrix",
         [](coreplayer::Surface* s) {
             // Being active removes the margin, so the result is the bare translation: x 10..20
             // becomes 110..120 and y 30..50 becomes 10..30.
             s->cacheActive = 1;
             matrixSet(&s->relativeMatrix, 1, 0, 0, 1, 100, -20);
         },
         SRECT{110, 120, 10, 30}},
        {"scaled by the relative matrix",
         [](coreplayer::Surface* s) {
             s->cacheActive = 1;
             matrixSet(&s->relativeMatrix, 2, 0, 0, 3, 0, 0);
         },
         SRECT{20, 40, 90, 150}},
        {"clipped to where it is drawn",
         [](coreplayer::Surface* s) {
             // The overlap of x 10..20 with 15..100 is 15..20, and of y 30..50 with 0..40 is
             // 30..40.
             s->cacheActive = 1;
             s->drawRect = SRECT{15, 100, 0, 40};
         },
         SRECT{15, 20, 30, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share both surfaces, so whatever a row may change is put back before its set
        // function runs.
        matrixSetIdentity(&surface->relativeMatrix, nullptr);
        surface->cacheActive = 0;
        surface->drawRect = SRECT{-10000, 10000, -10000, 10000};
        target->dirtyCount = 0;
        row.set(surface);
        surface->dirtyCount = 0;
        surface->trackingEnabled = 1;
        surface->bounds = SRECT{-10000, 10000, -10000, 10000};
        surface->addDirtyRect(region, false);
        surface->propagateDirty(target);
        // Comparing whole vectors also fails on an extra or missing region, not just a wrong one.
        EXPECT_EQ(targetRects(), std::vector<SRECT>{row.expected});
    }
}

TEST_F(SurfaceDirtyTest, FiltersGrowEachRegionAndOverlappingRegionsMergeFirst)
{
    // An active image adds no margin, so the growth seen below comes from the blur alone.
    surface->cacheActive = 1;
    surface->trackingEnabled = 1;
    surface->bounds = SRECT{-10000, 10000, -10000, 10000};
    SurfaceFilterList blur;
    auto* filter = new BlurFilter();
    filter->blurX = 8;
    filter->blurY = 2;
    blur.append(filter);
    surface->setFilters(&blur);
    // Set again after setFilters, so the regions are recorded against known values whatever that
    // call leaves in these fields.
    surface->trackingEnabled = 1;
    surface->bounds = SRECT{-10000, 10000, -10000, 10000};
    surface->addDirtyRect(SRECT{10, 20, 10, 20}, false);
    // It overlaps the first region in x 15..20 and y 12..20; their union is {10, 25, 10, 22}, the
    // input to growBounds below.
    surface->addDirtyRect(SRECT{15, 25, 12, 22}, false);
    surface->propagateDirty(target);
    ASSERT_EQ(target->dirtyCount, 1) << "the two overlapping regions as one";
    SRECT grown;
    const SRECT content{0, 400, 0, 300};
    // The expected rectangle comes from the filter itself, so this checks merging and propagation,
    // not the blur's arithmetic.
    surface->filters->first()->growBounds(content, SRECT{10, 25, 10, 22}, &grown, target->oversampling, {});
    EXPECT_EQ(target->dirtyRects[0], grown);
    EXPECT_LT(grown.xmin, 10) << "the blur reaches beyond the region";
    // Both minimums started at 10, so the smaller one moved further out, as blurX 8 against blurY
    // 2 should give.
    EXPECT_LT(grown.xmin - 10, grown.ymin - 10) << "further across than down";
}

TEST_F(SurfaceDirtyTest, ReleasingTheRenderCacheLetsTheCanvasesGoAndAResetForgetsTheSizes)
{
    // The first pass drops the canvases, so each pass fills in the whole cache state again.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "with a reset" : "without");
        surface->bitmap = new SurfaceImageCanvas(std::vector<uint32_t>(16, 0u), 4, 4);
        surface->filteredBitmap = new SurfaceImageCanvas(std::vector<uint32_t>(36, 0u), 6, 6);
        surface->bitmapWidth = surface->bitmapHeight = 4;
        surface->allocWidth = surface->allocHeight = 4;
        surface->state |= coreplayer::Surface::kBitmapLocked | coreplayer::Surface::kFilteredLocked;
        surface->purged = 1;
        surface->cacheActive = 1;
        surface->pixelFormat = 8;
        // Requested and applied are made to differ, so their being equal afterwards can only come
        // from the reset.
        surface->requested.flags = coreplayer::Surface::kCacheAsBitmap;
        surface->applied.flags = 0;
        surface->releaseRenderCache(reset);
        EXPECT_EQ(surface->bitmap, nullptr);
        EXPECT_EQ(surface->filteredBitmap, nullptr);
        EXPECT_FALSE(surface->state & (coreplayer::Surface::kBitmapLocked | coreplayer::Surface::kFilteredLocked));
        EXPECT_EQ(surface->purged, 0);
        // A reset leaves -1 as the size; without one the old 4 stays.
        EXPECT_EQ(surface->bitmapWidth, reset ? -1 : 4);
        EXPECT_EQ(surface->allocHeight, reset ? -1 : 4);
        EXPECT_EQ(surface->pixelFormat, reset ? SubDisp::kNoPixelFormat : 8);
        EXPECT_EQ(surface->cacheActive, reset ? 0 : 1);
        EXPECT_EQ(surface->applied == surface->requested, reset);
    }
}

// A point against the surface: bitmapRect gates it (unless forced), an
// active image moves it into its own space, the out matrix gains
// drawMatrix, and a scroll clip under rotation decides by its edges (here a
// diamond inside bitmapRect).
TEST_F(SurfaceDirtyTest, APointHitsWhereTheImageAndItsScrollClipAre)
{
    REdge room[4] = {};
    // The corners touch the middle of each side of bitmapRect, so points near that rectangle's
    // corners pass the rectangle but miss the diamond.
    const SPOINT diamond[4] = {{200, 100}, {300, 150}, {200, 200}, {100, 150}};
    REdge* edges = edgesOfQuadrilateral(diamond, nullptr, room);
    ASSERT_NE(edges, nullptr);
    struct Row {
        const char* name;
        SPOINT point;
        bool force;
        uint8_t active;
        bool scroll;
        bool withEdges;
        bool hits;
        // The point as the call should leave it, since it is passed by address.
        SPOINT after;
    };
    // Origin (100, 100) takes (150, 120) to (50, 20). Both (110, 105) and (110, 140) lie inside
    // bitmapRect but outside the diamond. The first still hits because an active, unrotated image
    // does not consult the edges; the second hits only when there are none.
    const Row rows[] = {
        {"outside the image", {50, 150}, false, 1, false, false, false, {50, 150}},
        {"outside, forced", {50, 150}, true, 0, false, false, true, {50, 150}},
        {"inside, active: into the image's space", {150, 120}, false, 1, false, false, true, {50, 20}},
        {"inside, inactive", {150, 120}, false, 0, false, false, true, {150, 120}},
        {"scroll clip, active and unrotated", {110, 105}, false, 1, true, true, true, {10, 5}},
        {"scroll clip inactive, inside its edges", {200, 140}, false, 0, true, true, true, {200, 140}},
        {"scroll clip inactive, outside its edges", {110, 140}, false, 0, true, true, false, {110, 140}},
        {"scroll clip with no edges", {110, 140}, false, 0, true, false, true, {110, 140}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        surface->bitmapRect = SRECT{100, 300, 100, 200};
        surface->origin = SPOINT{100, 100};
        surface->cacheActive = row.active;
        surface->requested.flags =
            coreplayer::Surface::kCacheAsBitmap | (row.scroll ? coreplayer::Surface::kScrollRect : 0);
        surface->scrollClipEdgeList = row.withEdges ? edges : nullptr;
        matrixSetIdentity(&surface->contentMatrix, nullptr);
        matrixSetIdentity(&surface->drawMatrix, nullptr);
        // Different values for tx and ty would expose swapped axes; out and contentMatrix start as
        // identity and add nothing.
        surface->drawMatrix.tx = 5;
        surface->drawMatrix.ty = 7;
        MATRIX out;
        matrixSetIdentity(&out, nullptr);
        SPOINT p = row.point;
        EXPECT_EQ(surface->hitTestPoint(nullptr, &p, &out, row.force), row.hits);
        // Checked for misses too: a rejected point must come back unmoved, even with an active
        // image.
        EXPECT_EQ(p.x, row.after.x);
        EXPECT_EQ(p.y, row.after.y);
        if (row.hits) {
            EXPECT_EQ(out.tx, 5) << "drawMatrix goes in front";
            EXPECT_EQ(out.ty, 7);
        }
    }
    // The surface outlives this body but the local edge array does not, so the pointer is cleared
    // before the destructor releases the surface.
    surface->scrollClipEdgeList = nullptr;
}

}  // namespace
