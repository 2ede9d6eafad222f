// The context: construction, attaching a canvas, row buffers, queueing edges,
// the busy flag and layers.
#include <gtest/gtest.h>

#include "render/software/RColor.h"
#include "render/software/RasterTables.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

class RasterContext : public RasterTest {
protected:
    // The edges in a bucket, in bucket order.
    std::vector<REdge*> bucket(int32_t index)
    {
        std::vector<REdge*> edges;
        // The index counts from the clip's first edge row, not from row 0, and is not checked here
        // against bucketCapacity.
        for (REdge* e = r.rowBuckets[index]; e; e = e->link)
            edges.push_back(e);
        return edges;
    }
};

TEST_F(RasterContext, InitSetsTheConstructionState)
{
    EXPECT_EQ(r.antialias, 2);
    EXPECT_EQ(r.dither, 1);
    EXPECT_EQ(r.empty, 1);
    EXPECT_EQ(r.edgesAdded, 0);
    EXPECT_EQ(r.threadSlot, -1);
    EXPECT_EQ(r.touchedRowMin, 0x7FFFFFFF);
    EXPECT_EQ(r.touchedXMax, 0);
    EXPECT_EQ(r.rowBuckets, nullptr);
    EXPECT_EQ(r.owner, &globals);

    // The background colour has a clone slot per worker; the sentinel pair
    // is linked and single-coloured.
    ASSERT_NE(r.background, nullptr);
    EXPECT_NE(r.background->workerClones, nullptr);
    ASSERT_NE(r.sentinelEdges, nullptr);
    EXPECT_EQ(r.sentinelEdges[0].next, &r.sentinelEdges[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.sentinelEdges[i].color0, r.background);
        EXPECT_EQ(r.sentinelEdges[i].color1, nullptr);
        EXPECT_EQ(r.sentinelEdges[i].fillRule, 1);
        EXPECT_EQ(r.sentinelEdges[i].direction, 0);
    }
}

TEST_F(RasterContext, AttachTakesTheCanvasAndTheVersion)
{
    const struct {
        int32_t version;
        int32_t limit;
    } versions[] = {{6, 12}, {7, 12}, {8, 24}, {10, 24}};
    for (const auto& v : versions) {
        player.version = v.version;
        attachCanvas(40, 30, kPixelFormatArgb32, 0);
        EXPECT_EQ(r.version, v.version);
        EXPECT_EQ(r.colorStackLimit, v.limit);
    }

    MemoryCanvas* canvas = attachCanvas(40, 30, kPixelFormatRgb555, 4, nullptr, {.bottomUp = true, .rowPadding = 6});
    EXPECT_EQ(r.antialias, 4);
    EXPECT_EQ(r.pixelBase, canvas->pixels());
    // 40 pixels of 2 bytes plus 6 of padding. A bottom-up canvas keeps its plain base and a
    // positive row size, so code that finds a row's address has to consult the bottomUp flag.
    EXPECT_EQ(r.rowBytes, 86);
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(r.canvasHeight, 30);
    EXPECT_EQ(r.pixelFormat, kPixelFormatRgb555);
    EXPECT_EQ(r.spanWriter, &spanWrite16);
    EXPECT_EQ(r.spanReader, &spanRead16);
    EXPECT_EQ(r.pixelClip, (SRECT{0, 40, 0, 30}));
    // The edge clip is the pixel clip times the factor, written with both x bounds before the y
    // bounds. The row at its lower bound counts too, hence 120 - 0 + 1 = 121 rows.
    EXPECT_EQ(r.edgeClip, (SRECT{0, 160, 0, 120}));
    EXPECT_EQ(r.rowCount, 121);

    // A zero factor keeps the factor; a clip is intersected.
    const SRECT clip{10, 100, -5, 20};
    attachCanvas(40, 30, kPixelFormatArgb32, 0, &clip);
    EXPECT_EQ(r.antialias, 4);
    EXPECT_EQ(r.pixelClip, (SRECT{10, 40, 0, 20}));
    EXPECT_EQ(r.rowCount, 81);

    // Without a canvas the pixel clip stays.
    rasterAttachCanvas(&r, nullptr, nullptr, 2);
    EXPECT_EQ(r.canvas, nullptr);
    EXPECT_EQ(r.pixelBase, nullptr);
    EXPECT_EQ(r.pixelClip, (SRECT{10, 40, 0, 20}));
    // The factor still takes effect without a canvas: the kept pixel clip, x 10..40 and y 0..20,
    // is scaled by 2.
    EXPECT_EQ(r.edgeClip, (SRECT{20, 80, 0, 40}));
}

TEST_F(RasterContext, ACanvasThatCompositesOnTheGpuGivesNoPixelBaseAndTakesNoEdges)
{
    attachCanvas(40, 30, kPixelFormatArgb32, 2, nullptr, {.gpuCompositing = true});
    EXPECT_EQ(r.pixelBase, nullptr);
    EXPECT_EQ(r.rowBytes, 0);
    RColor* red = solid(0, 0, 255, 255);
    rasterAddEdges(&r, line(0, 0, 0, 20, red), false);
    // Bucket 0 is where this edge would go. Without a pixel base there is nothing to paint into,
    // so the edge is refused before any state changes.
    EXPECT_EQ(r.rowBuckets[0], nullptr);
    EXPECT_EQ(r.edgesAdded, 0);
    EXPECT_EQ(r.empty, 1);
}

TEST_F(RasterContext, AnInvertedClipHasNoRowsAndTakesNoEdges)
{
    // A first canvas leaves buckets behind.
    attachCanvas(40, 30, kPixelFormatArgb32, 2);
    const SRECT inverted{0, 40, 20, 10};
    // In edge rows this clip runs from 40 to 20, which would count as 20 - 40 + 1 = -19 rows; the
    // count is held at 0. The 61 buckets of the first canvas are still allocated, so a row count
    // of 0, not a missing array, has to keep edges out, and the loop below checks the whole
    // capacity.
    attachCanvas(40, 30, kPixelFormatArgb32, 2, &inverted);
    EXPECT_EQ(r.rowCount, 0);
    RColor* red = solid(0, 0, 255, 255);
    rasterAddEdges(&r, line(0, 0, 0, 20, red), false);
    EXPECT_EQ(r.edgesAdded, 0);
    EXPECT_EQ(r.touchedRowMax, 0);
    for (int32_t i = 0; i < r.bucketCapacity; ++i)
        EXPECT_EQ(r.rowBuckets[i], nullptr) << i;
}

TEST_F(RasterContext, EdgesGoToTheBucketOfTheirFirstRowAndWidenTheTouchedRange)
{
    const SRECT clip{0, 50, 10, 30};
    attachCanvas(50, 40, kPixelFormatArgb32, 2, &clip);  // edge rows 20..60
    ASSERT_EQ(r.rowCount, 41);
    RColor* red = solid(0, 0, 255, 255);
    REdge* above = line(7, 4, 9, 30, red);          // starts above the clip: bucket 0
    REdge* inside = curve(30, 25, -3, 40, 12, 50, red);
    REdge* sameRow = line(60, 25, 61, 26, red);
    REdge* belowClip = line(70, 61, 70, 90, red);   // starts below ymax: skipped
    REdge* endsAtTop = line(1, 2, 80, 20, red);     // ends at ymin: skipped
    rasterAddEdges(&r, chain({above, inside, sameRow, belowClip, endsAtTop}), false);

    EXPECT_EQ(bucket(0), std::vector<REdge*>{above});
    // Pushed at the head: the later edge first.
    EXPECT_EQ(bucket(5), (std::vector<REdge*>{sameRow, inside}));
    // The range holds the edges' own coordinates, not clipped ones: row 4 comes from the edge that
    // went to bucket 0. Skipped edges leave no trace, or row 90 of belowClip and x 80 of endsAtTop
    // would show in the maxima.
    EXPECT_EQ(r.touchedRowMin, 4);
    EXPECT_EQ(r.touchedRowMax, 50);
    EXPECT_EQ(r.touchedXMin, -3);  // the control point counts
    EXPECT_EQ(r.touchedXMax, 61);
    // A flag and not a count: three edges were queued.
    EXPECT_EQ(r.edgesAdded, 1);
    EXPECT_EQ(r.empty, 0);
    EXPECT_EQ(player.quitRequests, 0);

    // The last clip row still takes edges.
    REdge* lastRow = line(3, 60, 3, 70, red);
    rasterAddEdges(&r, lastRow, false);
    // Row 60 is index 60 - 20 = 40, the last of the 41 buckets. With one row fewer in the count
    // this edge would fall outside the array.
    EXPECT_EQ(bucket(40), std::vector<REdge*>{lastRow});
}

TEST_F(RasterContext, CorruptEdgesStopTheListAndAskThePlayerToQuit)
{
    attachCanvas(50, 40, kPixelFormatArgb32, 2);
    RColor* red = solid(0, 0, 255, 255);
    // The third edge has no first colour.
    REdge* a = line(1, 2, 1, 9, red);
    REdge* b = line(2, 2, 2, 9, red);
    REdge* c = line(3, 2, 3, 9, nullptr);
    REdge* d = line(4, 2, 4, 9, red);
    rasterAddEdges(&r, chain({a, b, c, d}), false);
    // Edges queued before the bad one stay in their bucket, while the valid d behind it is never
    // reached. The player is asked once for the list.
    EXPECT_EQ(bucket(2), (std::vector<REdge*>{b, a}));
    EXPECT_EQ(player.quitRequests, 1);
    EXPECT_EQ(r.edgesAdded, 1);

    // A curve 300 rows tall would step past the reciprocal table.
    rasterEnsureRowBuffers(&r);
    // The buckets were just emptied, so those checked below hold edges of this list only. The
    // player's count of quit requests is not reset and goes on from 1 to 2.
    REdge* first = line(5, 1, 5, 8, red);
    REdge* tall = curve(0, 3, 40, 150, 0, 303, red);
    REdge* after = line(6, 1, 6, 8, red);
    rasterAddEdges(&r, chain({first, tall, after}), false);
    EXPECT_EQ(bucket(1), std::vector<REdge*>{first});
    EXPECT_EQ(bucket(3), std::vector<REdge*>{});
    EXPECT_EQ(player.quitRequests, 2);

    // 256 rows is the tallest curve taken.
    REdge* tallest = curve(0, 3, 40, 150, 0, 259, red);
    // 259 - 3 = 256 rows, so the height check has to let the limit itself through.
    rasterAddEdges(&r, tallest, false);
    EXPECT_EQ(bucket(3), std::vector<REdge*>{tallest});
    EXPECT_EQ(player.quitRequests, 2);
}

TEST_F(RasterContext, AddingEdgesCanForgetTheColoursClones)
{
    attachCanvas(50, 40, kPixelFormatArgb32, 2);
    RColor* clip = clipColour();
    RColor* first = solid(0, 0, 255, 255);
    RColor* second = solid(0, 255, 0, 255);
    first->clip = clip;
    // The three colours use different slots, 0, 3 and 2, so clearing a single worker's slot would
    // not be enough to pass.
    first->workerClones[0] = first;
    second->workerClones[3] = second;
    clip->workerClones[2] = clip;

    rasterAddEdges(&r, line(1, 2, 1, 9, first, second, 0), false);
    EXPECT_EQ(first->workerClones[0], first);
    rasterAddEdges(&r, line(1, 2, 1, 9, first, second, 0), true);
    EXPECT_EQ(first->workerClones[0], nullptr);
    EXPECT_EQ(second->workerClones[3], nullptr);
    EXPECT_EQ(clip->workerClones[2], nullptr);  // the clip chain too
}

TEST_F(RasterContext, EnsureRowBuffersResetsThePass)
{
    attachCanvas(20, 10, kPixelFormatArgb32, 2);
    REdge** buckets = r.rowBuckets;
    EXPECT_EQ(r.bucketCapacity, 21);
    RColor* red = solid(0, 0, 255, 255);
    rasterAddEdges(&r, line(1, 2, 1, 9, red), false);
    // Values other than zero are planted here so that the resets below can be seen.
    r.layer = 0x30000;
    r.classCounters[1] = 3;
    r.rowShift = 1;
    r.compositingValue = 9;

    rasterEnsureRowBuffers(&r);
    EXPECT_EQ(r.rowBuckets, buckets);  // big enough: kept
    EXPECT_EQ(r.rowBuckets[2], nullptr);
    EXPECT_EQ(r.edgesAdded, 0);
    EXPECT_EQ(r.empty, 1);
    EXPECT_EQ(r.layer, 0u);
    EXPECT_EQ(r.classCounters[1], 0);
    EXPECT_EQ(r.rowShift, 0);
    EXPECT_EQ(r.compositingValue, 0u);
    EXPECT_EQ(r.touchedRowMin, 0x7FFFFFFF);

    // A taller clip needs a new array of exactly the new row count.
    attachCanvas(20, 30, kPixelFormatArgb32, 2);
    EXPECT_EQ(r.bucketCapacity, 61);
    // A smaller one keeps the larger array.
    attachCanvas(20, 5, kPixelFormatArgb32, 2);
    // 5 x 2 + 1 = 11 rows are in use out of 61 allocated. The capacity is therefore no measure of
    // the clip; rowCount tells which buckets belong to it.
    EXPECT_EQ(r.bucketCapacity, 61);
    EXPECT_EQ(r.rowCount, 11);
}

TEST_F(RasterContext, TheBusyFlagIsTakenOnceAndReleasedByItsScope)
{
    {
        RasterLock lock(&r);
        EXPECT_TRUE(lock.taken());
        // A second request is refused at once instead of waiting, even on the same thread, so a
        // holder cannot block itself but has to look at taken() before going on.
        RasterLock nested(&r);
        EXPECT_FALSE(nested.taken());
        EXPECT_EQ(r.busy, 1);
    }
    EXPECT_EQ(r.busy, 0);
    EXPECT_TRUE(rasterTryLock(&r));
    EXPECT_FALSE(rasterTryLock(&r));
    rasterUnlock(&r);
    EXPECT_TRUE(rasterTryLock(&r));
    rasterUnlock(&r);
}

TEST_F(RasterContext, NextLayerRecordsTheLayerAtTheListsCount)
{
    uint16_t list[4] = {2, 0, 0, 0};
    rasterNextLayer(&r, nullptr);
    // The layer number sits in the upper 16 bits and grows by 0x10000 a call. The call with no
    // list has already moved it to 1; this one stores that 1 at list[2], the index given by
    // list[0], and then moves on to 2.
    rasterNextLayer(&r, list);
    EXPECT_EQ(list[2], 1);
    EXPECT_EQ(r.layer, 0x20000u);
    // 0x103 & 0xFF is 3, the last entry; the full value 259 would index far past the array.
    list[0] = 0x103;  // only the low byte counts
    rasterNextLayer(&r, list);
    EXPECT_EQ(list[3], 2);
    EXPECT_EQ(r.layer, 0x30000u);
}

TEST_F(RasterContext, NextBucketRowSkipsEmptyBuckets)
{
    const SRECT clip{0, 50, 5, 30};
    attachCanvas(50, 40, kPixelFormatArgb32, 2, &clip);  // edge rows 10..60
    RColor* red = solid(0, 0, 255, 255);
    rasterAddEdges(&r, chain({line(1, 12, 1, 20, red), line(1, 33, 1, 40, red)}), false);
    // Rows go in and come out as absolute edge rows, not bucket indices. A row above the clip
    // starts the search at the clip's first row; otherwise it begins after the given row, so 12
    // leads to 33 and not to itself.
    EXPECT_EQ(rasterNextBucketRow(&r, 5), 12);
    EXPECT_EQ(rasterNextBucketRow(&r, 11), 12);
    EXPECT_EQ(rasterNextBucketRow(&r, 12), 33);
    // With no bucket left the result is 61, one past the last clip row, so a loop over rows can
    // end by comparing with that bound.
    EXPECT_EQ(rasterNextBucketRow(&r, 33), 10 + 51);
}

}  // namespace
}  // namespace raster_test
