// Built movies whose document classes use the drawing, geometry, bitmap and
// filter classes as content does, played headless by the core player into a
// memory canvas. RotatedDrawing draws a rounded rectangle and a
// gradient-filled circle into a Shape, turns it a quarter turn through
// transform.matrix and reads getBounds(stage) and the concatenated matrix;
// BlurredCells blurs a checkerboard BitmapData through applyFilter and shows
// it in a Bitmap with a glow. The readings and the frame's pixels are checked
// against what the geometry and the blur's box kernel give.
#include "tests/player/core/CanvasMovieTest.h"

#include "coredrawn.ids.h"

#include "render/surfaces/filters/BoxBlur.h"
#include "tests/player/core/drawnapp/DrawnScene.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::aot::coredrawn {
extern drawn_scene::RotatedReadings rotatedReadings;
extern drawn_scene::CellReadings cellReadings;
}  // namespace tolvane::aot::coredrawn

namespace drawn_real_use_test {

namespace scene = drawn_scene;
namespace block = tolvane::aot::coredrawn;

constexpr int32_t kStageSide = 100;  // pixels
constexpr uint8_t kBackground[3] = {0x10, 0x20, 0x30};

std::vector<uint8_t> documentMovie(const std::vector<uint8_t>& stub, const char* documentClass)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({kBackground[0], kBackground[1], kBackground[2]}));
    b.add(swftest::doAbc2(0, "coredrawn", stub));
    const swftest::AssetEntry entries[] = {{0, documentClass}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

struct Point {
    double x, y;
};

// A point of the shape's own space on the stage, through the turn.
Point onStage(double x, double y)
{
    const double* t = scene::kTurn;
    return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

uint8_t channel(uint32_t colour, int shift)
{
    return static_cast<uint8_t>(colour >> shift);
}

std::string hex(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", colour);
    return text;
}

class DrawnRealUseTest : public coreplayer_test::CanvasMovieTest {
protected:
    DrawnRealUseTest() : CanvasMovieTest(&block::kAbcInfo, ZINTH_COREDRAWN_STUB, kStageSide) {}
    void SetUp() override
    {
        block::rotatedReadings = {};
        block::cellReadings = {};
        CanvasMovieTest::SetUp();
    }
    // Plays the movie until its document class ran and one more frame drew
    // what it added.
    void play(const char* documentClass)
    {
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), documentMovie(stub, documentClass));
        ASSERT_NE(movie, nullptr);
        ASSERT_TRUE(tickUntilDocumentClass(movie)) << trace->text;
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_GT(screens, 0);
        ASSERT_NE(canvas(), nullptr);
    }
    uint32_t stagePixel(const Point& p) { return canvas()->pixel32(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)); }
};

TEST_F(DrawnRealUseTest, ATurnedDrawingReadsItsStageBoundsAndMatrixAndIsDrawnTurned)
{
    ASSERT_NO_FATAL_FAILURE(play("RotatedDrawing"));
    const scene::RotatedReadings& got = block::rotatedReadings;
    ASSERT_TRUE(got.ran) << trace->text;
    ASSERT_TRUE(got.hadStage) << "the document class is on the stage when it is constructed";

    // The drawing's own box: the rounded rectangle and the circle's box.
    const scene::Rect& r = scene::kRoundRect;
    const scene::Circle& c = scene::kCircle;
    const double left = std::min(r.x, c.x - c.radius), right = std::max(r.x + r.width, c.x + c.radius);
    const double top = std::min(r.y, c.y - c.radius), bottom = std::max(r.y + r.height, c.y + c.radius);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const Point corner : {onStage(left, top), onStage(right, top), onStage(left, bottom), onStage(right, bottom)}) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    const double wantBounds[4] = {minX, minY, maxX - minX, maxY - minY};
    const char* boundNames[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(got.bounds[i], wantBounds[i]) << boundNames[i];
    // The root and the stage add nothing to the shape's own matrix.
    const char* matrixNames[6] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(got.concatenated[i], scene::kTurn[i]) << matrixNames[i];

    // The frame: stage pixels, judged at their centres mapped back into the
    // shape's space.
    const uint32_t background = 0xFF000000u | (uint32_t{kBackground[0]} << 16) | (uint32_t{kBackground[1]} << 8) |
                                kBackground[2];
    struct Spot {
        const char* what;
        Point local;  // in the shape's space
        uint32_t want;
    };
    const double half = scene::kCornerSize / 2;
    const Spot spots[] = {
        {"the rectangle's middle", {r.x + r.width / 2, r.y + r.height / 2}, 0xFF000000u | scene::kRoundRectColour},
        {"inside, beside a corner's curve", {r.x + 1.5, r.y + half + 2.5}, 0xFF000000u | scene::kRoundRectColour},
        {"the corner the curve cuts off", {r.x + 0.5, r.y + 0.5}, background},
        {"beyond the turned rectangle", {r.x - 4.5, r.y + r.height / 2}, background},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(hex(stagePixel(onStage(s.local.x, s.local.y))), hex(s.want));
    }
    // The radial gradient: at distance d the ratio is d / radius of the way
    // from the inner to the outer colour. A pixel shows the gradient at some
    // point inside it: its colour lies between those of its nearest and
    // farthest points from the centre.
    for (const double d : {0.5, 4.5, 8.5}) {
        SCOPED_TRACE("the circle at distance " + std::to_string(d));
        const Point p = onStage(c.x + d, c.y);
        const double px = std::floor(p.x), py = std::floor(p.y);
        double nearest = 1e9, farthest = 0;
        for (const double cx : {px, px + 1}) {
            for (const double cy : {py, py + 1}) {
                // The turn undone: stage (x, y) came from (y - ty, tx - x).
                const double lx = cy - scene::kTurn[5], ly = scene::kTurn[4] - cx;
                const double at = std::hypot(lx - c.x, ly - c.y);
                nearest = std::min(nearest, at);
                farthest = std::max(farthest, at);
            }
        }
        const Point centre = onStage(c.x, c.y);
        if (centre.x >= px && centre.x <= px + 1 && centre.y >= py && centre.y <= py + 1)
            nearest = 0;
        const uint32_t got = stagePixel(p);
        for (const int shift : {16, 8, 0}) {
            const double inner = channel(scene::kInnerColour, shift), outer = channel(scene::kOuterColour, shift);
            const double a = inner + (outer - inner) * nearest / c.radius;
            const double b = inner + (outer - inner) * farthest / c.radius;
            EXPECT_GE(channel(got, shift), std::min(a, b) - 3) << hex(got) << " channel at bit " << shift;
            EXPECT_LE(channel(got, shift), std::max(a, b) + 3) << hex(got) << " channel at bit " << shift;
        }
    }
}

TEST_F(DrawnRealUseTest, ABlurredCheckerboardKeepsItsCellsAndAveragesItsEdges)
{
    ASSERT_NO_FATAL_FAILURE(play("BlurredCells"));
    const scene::CellReadings& got = block::cellReadings;
    ASSERT_TRUE(got.ran) << trace->text;
    // Cell (1, 0) is black; its centre is further from every edge than the
    // blur reaches.
    EXPECT_EQ(hex(got.centre), hex(scene::kBlack));

    // The middle row of the first cell row, with the horizontal box pass of
    // the blur's kernel summed tap by tap (the rows above and below within
    // the kernel's reach are the same, so the vertical pass keeps them).
    const BoxBlurWeights w = boxBlurWeights(effectiveBlur(scene::kBlur, 1.0), scene::kBitmapSide, false);
    ASSERT_LT(w.halfWidth + 1, scene::kCell / 2) << "the vertical pass stays inside the cell row";
    auto source = [](int32_t x) -> int64_t {
        x = std::clamp(x, 0, scene::kBitmapSide - 1);
        return ((x / scene::kCell) & 1) ? 0 : 255;
    };
    auto blurredAt = [&](int32_t x) {
        int64_t sum = 0;
        for (int32_t i = -w.halfWidth; i <= w.halfWidth; ++i)
            sum += int64_t{w.scale} * source(x + i);
        sum += int64_t{w.edgeWeight} * (source(x - w.halfWidth - 1) + source(x + w.halfWidth + 1));
        const auto grey = static_cast<uint32_t>(sum / w.total);
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
    };
    const uint32_t left = blurredAt(scene::kEdgeLeftX), right = blurredAt(scene::kEdgeRightX);
    ASSERT_NE(left, scene::kWhite) << "the kernel reaches across the edge";
    ASSERT_NE(right, scene::kBlack);
    EXPECT_EQ(hex(got.edgeLeft), hex(left));
    EXPECT_EQ(hex(got.edgeRight), hex(right));

    // The filter reads back through new objects with the blur it was given.
    EXPECT_TRUE(got.newFilterObjects);
    EXPECT_EQ(got.glowBlurX, scene::kGlowBlur);

    // On the stage: the Bitmap at the origin shows the blurred pixels, and
    // its glow (red, outside the opaque bitmap) reddens the background just
    // beyond its right side.
    EXPECT_EQ(hex(canvas()->pixel32(scene::kCentreX, scene::kMiddleRow)), hex(scene::kBlack));
    EXPECT_EQ(hex(canvas()->pixel32(scene::kEdgeRightX, scene::kMiddleRow)), hex(right));
    const uint32_t beyond = canvas()->pixel32(scene::kBitmapSide, scene::kBitmapSide / 2);
    EXPECT_GT(channel(beyond, 16), kBackground[0] + 40) << hex(beyond);
    const uint32_t far = canvas()->pixel32(kStageSide - 1, kStageSide - 1);
    EXPECT_EQ(channel(far, 16), kBackground[0]) << "the glow fades before the stage's corner";
}

}  // namespace drawn_real_use_test
