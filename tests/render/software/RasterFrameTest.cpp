// A whole frame through the context: a background rectangle and a
// translucent triangle queued edge by edge, activated and resolved row by
// row by a small sweep written here, the way the paint loop will drive it.
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/FrameHashes.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

class RasterFrame : public RasterTest {
protected:
    using Sums = std::vector<std::array<uint32_t, 2>>;

    // One edge row: the colours between two edges are the ones the edges
    // crossed so far have toggled on; each sub-column gets the stack's colour
    // (the upper colours over the lowest). Then the edges move to the next
    // row or retire.
    void sweepRow(int32_t row, Sums& sums)
    {
        std::vector<RColor*> inside;
        for (RActiveEdge* e = r.activeEdges; e; e = e->next) {
            e->color0->inside = !e->color0->inside;
            if (e->color0->inside)
                inside.push_back(e->color0);
            else
                std::erase(inside, e->color0);
            if (!e->next || inside.empty())
                continue;
            std::sort(inside.begin(), inside.end(), [](RColor* a, RColor* b) { return a->order < b->order; });
            RPixel sample = inside[0]->rgba;
            for (size_t i = 1; i < inside.size(); ++i)
                sample = overPixel(inside[i]->rgba, sample);
            for (int32_t c = std::max<int32_t>(e->x, 0); c < std::min<int32_t>(e->next->x, 960); ++c) {
                sums[c >> 1][0] += pixelWord0(sample);
                sums[c >> 1][1] += pixelWord1(sample);
            }
        }
        for (RActiveEdge* e = r.activeEdges; e;) {
            RActiveEdge* next = e->next;
            e->color0->inside = 0;
            if (row + 1 < e->lastRow) {
                if (e->kind == kActiveEdgeSloped) {
                    e->x16 += e->xStep;
                    const auto x = static_cast<int16_t>((e->x16 + 0x8000) >> 16);
                    r.resort |= x != e->x;
                    e->x = x;
                }
            } else {
                (e->prev ? e->prev->next : r.activeEdges) = e->next;
                if (e->next)
                    e->next->prev = e->prev;
                --r.classCounters[e->edgeClass];
            }
            e = next;
        }
    }
};

TEST_F(RasterFrame, TranslucentTriangleOverTheBackground)
{
    MemoryCanvas* canvas = attachCanvas(480, 320, kPixelFormatArgb32, 2);
    rasterTakeThreadAllocators(&r, 0);
    r.activeEdgeAllocator->reset();

    RColor* background = solid(0x80, 0x40, 0x20, 255);
    background->order = 1;
    RColor* red = solid(0, 0, 128, 128);  // 255 at alpha 128, premultiplied
    red->order = 2;
    for (RColor* colour : {background, red})
        colour->setUp();
    // The background between two sentinel-like verticals, then the triangle
    // (201, 100) (201, 500) (601, 500) in edge units.
    for (REdge* edge : {line(0, 0, 0, 640, background), line(960, 0, 960, 640, background),
                        line(201, 100, 201, 500, red), line(201, 100, 601, 500, red)})
        rasterAddEdges(&r, edge, false);
    EXPECT_EQ(r.touchedRowMin, 0);
    EXPECT_EQ(r.touchedXMax, 960);

    for (int32_t py = 0; py < 320; ++py) {
        Sums sums(480, {0, 0});
        for (int32_t row = 2 * py; row < 2 * py + 2; ++row) {
            r.currentRow = row;
            rasterActivateEdges(&r, row);
            rasterSortActiveEdges(&r);
            sweepRow(row, sums);
        }
        rasterSelectRow(&r, py);
        for (int32_t px = 0; px < 480; ++px) {
            RPixelAccumulator pixel{&r, {sums[px][0], sums[px][1]}, px};
            rasterResolvePixel(&pixel);
        }
    }
    EXPECT_EQ(r.activeEdges, nullptr);
    EXPECT_EQ(r.classCounters[1] + r.classCounters[2], 0);

    // The frame by hand (see expected/frames.txt).
    const auto expected = [](int32_t px, int32_t py) -> uint32_t {
        if (py < 50 || py > 249 || px < 100)
            return 0xFF204080;
        if (px == 100)
            return py == 50 ? 0xFF3C3870 : 0xFF583060;
        if (px < py + 50)
            return 0xFF902040;
        return px == py + 50 ? 0xFF742850 : 0xFF204080;
    };
    int32_t wrong = 0;
    for (int32_t py = 0; py < 320; ++py) {
        for (int32_t px = 0; px < 480; ++px) {
            if (canvas->pixel32(px, py) != expected(px, py) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << std::hex << canvas->pixel32(px, py);
        }
    }
    EXPECT_EQ(wrong, 0);

    const std::map<std::string, uint64_t> hashes = readFrameHashes(ZINTH_RASTER_EXPECTED_DIR "/frames.txt");
    ASSERT_EQ(hashes.count("triangle-crop"), 1u);
    EXPECT_EQ(canvas->hashCrop(96, 48, 16, 16), hashes.at("triangle-crop"));

    const std::filesystem::path frame = std::filesystem::current_path() / "raster-triangle-frame.png";
    EXPECT_TRUE(canvas->writePngFrame(frame.string()));
    EXPECT_GT(std::filesystem::file_size(frame), 100u);
}

}  // namespace
}  // namespace raster_test
