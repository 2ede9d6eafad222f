// Setting edges up for scan conversion, and the active edge list.
#include <gtest/gtest.h>

#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RasterTables.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

class RasterEdgeSetup : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        red = solid(0, 0, 255, 255);
    }

    RActiveEdge setUpAt(const REdge* edge, int32_t row, bool exact)
    {
        RActiveEdge active{};
        rasterSetupActiveEdge(&active, &r, edge, row, exact);
        return active;
    }

    // The x of the active list, head first.
    std::vector<int> activeXs()
    {
        std::vector<int> xs;
        for (RActiveEdge* e = r.activeEdges; e; e = e->next)
            xs.push_back(e->x);
        return xs;
    }

    RColor* red = nullptr;
};

TEST_F(RasterEdgeSetup, LinesGetTheirSlopeAndKind)
{
    const struct {
        const char* name;
        int16_t x0, y0, x1, y1;
        int32_t row;
        uint8_t kind;
        int32_t slope;
        int32_t x16;
        int16_t x;
    } cases[] = {
        // dy = 0: the slope is dx << 16 unless dx is 0.
        {"horizontal", 3, 8, 10, 8, 8, kActiveEdgeSloped, 7 << 16, 3 << 16, 3},
        {"point", 3, 8, 3, 8, 8, kActiveEdgeVertical, 0, 3 << 16, 3},
        {"vertical", 5, 0, 5, 40, 17, kActiveEdgeVertical, 0, 5 << 16, 5},
        // (dx << 16) / dy truncates toward zero: -65536 / 3 = -21845.
        {"sloped", 10, 4, 9, 7, 6, kActiveEdgeSloped, -21845, (10 << 16) - 2 * 21845, 9},
        {"at its first row", 10, 4, 30, 14, 4, kActiveEdgeSloped, 2 << 16, 10 << 16, 10},
        // 0x10000 / 3 = 21845; at row 1: 0x5555 rounds down, at row 2 0xAAAA up.
        {"rounding down", 0, 0, 1, 3, 1, kActiveEdgeSloped, 21845, 21845, 0},
        {"rounding up", 0, 0, 1, 3, 2, kActiveEdgeSloped, 21845, 43690, 1},
    };
    for (const auto& c : cases) {
        const RActiveEdge a = setUpAt(line(c.x0, c.y0, c.x1, c.y1, red), c.row, false);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.xStep, c.slope) << c.name;
        EXPECT_EQ(a.x16, c.x16) << c.name;
        EXPECT_EQ(a.x, c.x) << c.name;
        EXPECT_EQ(a.lastRow, c.y1) << c.name;
        EXPECT_EQ(a.color0, red) << c.name;  // the main thread's clone is the colour
    }
}

TEST_F(RasterEdgeSetup, SetUpCopiesTheRuleAndDirectionAndTheColours)
{
    RColor* green = solid(0, 255, 0, 255);
    REdge* edge = line(4, 0, 8, 8, red, green, 2);
    edge->direction = -1;
    const RActiveEdge a = setUpAt(edge, 3, false);
    EXPECT_EQ(a.fillRule, 2);
    EXPECT_EQ(a.direction, -1);
    EXPECT_EQ(a.color0, red);
    EXPECT_EQ(a.color1, green);
    REdge* single = curve(4, 0, 6, 4, 8, 8, red);
    EXPECT_EQ(setUpAt(single, 3, false).color1, nullptr);
}

TEST_F(RasterEdgeSetup, CurvesStepToTheirRowByFactor)
{
    // The curve (0, 0) (0, 0) (4, 12): x = y / 3 along it. n = 24 steps,
    // t = 0x1000000 / 24 = 699050, t2 = (t^2 + 0x800000) >> 24 = 29127; x
    // second difference 8 t2 = 233016, y second difference 24 t2 = 699048,
    // first differences 0.
    REdge* edge = curve(0, 0, 0, 0, 4, 12, red);

    // At or above its first anchor nothing is stepped.
    for (int32_t row : {-3, 0}) {
        const RActiveEdge a = setUpAt(edge, row, true);
        EXPECT_EQ(a.kind, kActiveEdgeCurveExact);
        EXPECT_EQ(a.steps, 24);
        EXPECT_EQ(a.x, 0);
        EXPECT_EQ(a.x16, 0);
        EXPECT_EQ(a.y16, 0);
        EXPECT_EQ(a.xStep, 0);
        EXPECT_EQ(a.yStep, 0);
        EXPECT_EQ(a.xStep2, 233016);
        EXPECT_EQ(a.yStep2, 699048);
    }

    // Row 10 after 23 steps: x16 = 230274, y16 = 690844 (10.54). Stepped to
    // the nearest step x rounds to 4. Interpolated to the exact row: the
    // product (655360 - 690844) x 230274 = -8171042616 shifted right by 16
    // with the bit below added gives P = -124680; K = (P << 17) / 690844 =
    // -23655, halved with rounding -11827; (230274 + 0x8000 - 11827) >> 16 = 3.
    const RActiveEdge nearest = setUpAt(edge, 10, false);
    EXPECT_EQ(nearest.kind, kActiveEdgeCurveNearest);
    EXPECT_EQ(nearest.x16, 230274);
    EXPECT_EQ(nearest.y16, 690844);
    EXPECT_EQ(nearest.steps, 24 - 23);
    EXPECT_EQ(nearest.x, 4);
    const RActiveEdge exact = setUpAt(edge, 10, true);
    EXPECT_EQ(exact.x16, 230274);  // the stored position stays the stepped one
    EXPECT_EQ(exact.x, 3);
}

TEST_F(RasterEdgeSetup, TheFactorChoosesTheCurveKind)
{
    const struct {
        int32_t factor;
        uint8_t kind;
    } cases[] = {{1, kActiveEdgeCurveExact}, {2, kActiveEdgeCurveNearest}, {4, kActiveEdgeCurveNearest}};
    for (const auto& c : cases) {
        attachCanvas(20, 20, kPixelFormatArgb32, c.factor);
        rasterTakeThreadAllocators(&r, 0);
        r.activeEdgeAllocator->reset();
        rasterAddEdges(&r, curve(2, 0, 9, 5, 3, 10, red), false);
        r.currentRow = 0;
        rasterActivateEdges(&r, 0);
        ASSERT_NE(r.activeEdges, nullptr);
        EXPECT_EQ(r.activeEdges->kind, c.kind) << c.factor;
    }
}

TEST_F(RasterEdgeSetup, ActivationKeepsXOrderAndPutsEqualXAfter)
{
    attachCanvas(40, 20, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    // Bucket order is the reverse of the list order.
    REdge* a = line(30, 4, 30, 20, red);
    REdge* b = line(10, 4, 10, 20, red);
    REdge* c = line(20, 4, 20, 20, red);
    REdge* d = line(10, 4, 11, 20, red);
    REdge* e = line(5, 4, 5, 20, red);
    REdge* flat = line(0, 4, 50, 4, red);  // never reaches below its row
    rasterAddEdges(&r, chain({flat, e, d, c, b, a}), false);
    r.currentRow = 4;
    rasterActivateEdges(&r, 4);
    EXPECT_EQ(activeXs(), (std::vector<int>{5, 10, 10, 20, 30}));
    // The bucket holds a, b, c, d, e: d, inserted after b, goes after it.
    EXPECT_EQ(r.activeEdges->next->xStep, 0);
    EXPECT_EQ(r.activeEdges->next->next->xStep, 0x10000 / 16);
    EXPECT_EQ(r.classCounters[1], 3);  // 10, 20 and 30 are on the pixel grid
    EXPECT_EQ(r.classCounters[2], 2);
}

TEST_F(RasterEdgeSetup, EdgesAboveABandAreSetUpAtItsFirstRow)
{
    attachCanvas(40, 20, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    REdge* early = line(0, 2, 16, 18, red);  // slope 1
    REdge* ended = line(7, 3, 7, 6, red);
    rasterAddEdges(&r, chain({early, ended}), false);
    // The paint of a band from row 8 activates the buckets above it at row 8.
    for (r.currentRow = 0; r.currentRow < 8; ++r.currentRow)
        rasterActivateEdges(&r, 8);
    EXPECT_EQ(activeXs(), std::vector<int>{6});
    EXPECT_EQ(r.activeEdges->x16, 6 << 16);
}

TEST_F(RasterEdgeSetup, ABandsCatchUpPassesOverEndedBucketsButKeepsTheirTallEdges)
{
    // Buckets (factor 2, 40 x 40 pixels: rows 0..80): bucket 0 takes an
    // edge from above the clip; bucket 2 one edge that ends at row 6 and one
    // that reaches row 30; bucket 5 only an edge ending at row 7.
    attachCanvas(40, 40, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    REdge* fromAbove = line(20, -10, 20, 12, red);
    REdge* shortAt2 = line(3, 2, 3, 6, red);
    REdge* tallAt2 = line(9, 2, 9, 30, red);
    REdge* endedAt5 = line(12, 5, 12, 7, red);
    rasterAddEdges(&r, chain({fromAbove, shortAt2, tallAt2, endedAt5}), false);
    const int32_t* ends = rasterBucketEnds(&r);
    EXPECT_EQ(ends[0], 12);
    EXPECT_EQ(ends[1], INT32_MIN);
    EXPECT_EQ(ends[2], 30);
    EXPECT_EQ(ends[5], 7);
    const struct {
        int32_t bandStart;
        std::vector<int> xs;
    } cases[] = {
        {4, {3, 9, 20}},  // no edge above row 4 has ended
        {6, {9, 12, 20}},  // the short edge of bucket 2 ended at its row
        {10, {9, 20}},    // bucket 5 ended: passed over
        {12, {9}},        // the edge from above ended too
        {31, {}},
    };
    for (const auto& c : cases) {
        r.activeEdgeAllocator->reset();
        r.activeEdges = nullptr;
        for (r.currentRow = 0; r.currentRow < c.bandStart; ++r.currentRow)
            rasterActivateEdges(&r, c.bandStart);
        EXPECT_EQ(activeXs(), c.xs) << c.bandStart;
    }
    // A new clip empties the buckets and their ends alike.
    attachCanvas(40, 40, kPixelFormatArgb32, 2);
    rasterAddEdges(&r, line(5, 2, 5, 4, red), false);
    EXPECT_EQ(rasterBucketEnds(&r)[0], INT32_MIN);
    EXPECT_EQ(rasterBucketEnds(&r)[2], 4);
}

TEST_F(RasterEdgeSetup, ActivationStopsWhenTheAllocatorCannotGrow)
{
    attachCanvas(40, 20, kPixelFormatArgb32, 2);
    RActiveEdgeAllocator allocator;
    allocator.setTableLimitForTesting(0);
    r.activeEdgeAllocator = &allocator;
    rasterAddEdges(&r, chain({line(1, 0, 1, 9, red), line(2, 0, 2, 9, red)}), false);
    r.currentRow = 0;
    rasterActivateEdges(&r, 0);
    EXPECT_EQ(r.activeEdges, nullptr);
    EXPECT_EQ(r.classCounters[1] + r.classCounters[2], 0);
}

TEST_F(RasterEdgeSetup, AllocatorReusesItsBlocksAfterAReset)
{
    RActiveEdgeAllocator allocator;
    const int32_t perBlock = RActiveEdgeAllocator::kRecordsPerBlock;
    ASSERT_GT(perBlock, 1);
    RActiveEdge* first = allocator.alloc();
    for (int32_t i = 1; i < perBlock; ++i)
        EXPECT_EQ(allocator.alloc(), first + i);
    ASSERT_NE(allocator.alloc(), nullptr);
    EXPECT_EQ(allocator.blockCount(), 2);
    for (int32_t i = 0; i < RActiveEdgeAllocator::kInitialTableCapacity * perBlock; ++i)
        ASSERT_NE(allocator.alloc(), nullptr);
    EXPECT_EQ(allocator.tableCapacity(), 2 * RActiveEdgeAllocator::kInitialTableCapacity);
    const int32_t blocks = allocator.blockCount();
    allocator.reset();
    EXPECT_EQ(allocator.alloc(), first);
    EXPECT_EQ(allocator.blockCount(), blocks);
}

TEST_F(RasterEdgeSetup, ResortIsAStableInsertionSort)
{
    attachCanvas(40, 20, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    std::vector<REdge*> edges;
    for (int16_t x : {3, 8, 12, 20})
        edges.push_back(line(x, 0, x, 9, red));
    rasterAddEdges(&r, chain({edges[3], edges[2], edges[1], edges[0]}), false);
    r.currentRow = 0;
    rasterActivateEdges(&r, 0);
    ASSERT_EQ(activeXs(), (std::vector<int>{3, 8, 12, 20}));
    // Stepping moved them: 3 -> 15, 8 -> 12 (ties with the old 12), 20 -> 1.
    RActiveEdge* e3 = r.activeEdges;
    RActiveEdge* e8 = e3->next;
    RActiveEdge* e12 = e8->next;
    RActiveEdge* e20 = e12->next;
    e3->x = 15;
    e8->x = 12;
    e20->x = 1;

    rasterSortActiveEdges(&r);  // the flag is not set: nothing moves
    EXPECT_EQ(r.activeEdges, e3);
    r.resort = 1;
    rasterSortActiveEdges(&r);
    EXPECT_EQ(r.resort, 0);
    std::vector<RActiveEdge*> order;
    for (RActiveEdge* e = r.activeEdges; e; e = e->next) {
        order.push_back(e);
        if (e->next) {
            EXPECT_EQ(e->next->prev, e);
        }
    }
    EXPECT_EQ(order, (std::vector<RActiveEdge*>{e20, e8, e12, e3}));
    EXPECT_EQ(r.activeEdges->prev, nullptr);
}

TEST_F(RasterEdgeSetup, ClassifyFindsVerticalEdgesOnThePixelGrid)
{
    const SRECT clip{0, 20, 2, 10};
    attachCanvas(40, 20, kPixelFormatArgb32, 2, &clip);  // edge rows 4..20
    RColor* clip5 = clipColour();
    const struct {
        const char* name;
        REdge* edge;
        int32_t mask;
        int32_t edgeClass;
    } cases[] = {
        {"aligned", line(6, 4, 6, 12, red), 1, 1},
        {"clip colour", line(6, 4, 6, 12, clip5), 1, 0},
        {"odd x", line(7, 4, 7, 12, red), 1, 2},
        {"odd top", line(6, 5, 6, 12, red), 1, 2},
        {"odd top above the clip", line(6, 3, 6, 12, red), 1, 1},
        {"odd bottom", line(6, 4, 6, 13, red), 1, 2},
        {"odd bottom at the clip's end", line(6, 4, 6, 21, red), 1, 1},
        {"sloped", line(6, 4, 8, 12, red), 1, 2},
        {"straight curve", curve(6, 4, 6, 8, 6, 12, red), 1, 2},
        {"factor 4, x 6", line(6, 4, 6, 12, red), 3, 2},
        {"factor 4, x 8", line(8, 4, 8, 12, red), 3, 1},
        {"factor 1", line(7, 5, 7, 13, red), 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rasterClassifyEdge(&r, c.edge, c.mask), c.edgeClass) << c.name;
}

}  // namespace
}  // namespace raster_test
