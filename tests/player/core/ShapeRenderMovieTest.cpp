// A built movie whose document class draws through the Graphics of Shapes it
// makes itself (a filled rectangle, a filled circle with a 4-pixel stroke,
// and a square in a Shape inside a moved Sprite), played headless by the
// core player: each tick's screen step draws the main display list with the
// software rasteriser into a memory canvas, and every pixel of the frame is
// checked against the drawing's geometry.
#include "tests/player/core/CanvasMovieTest.h"

#include "coreshape.ids.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/player/core/shapeapp/ShapeScene.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace shape_render_movie_test {

namespace scene = shape_scene;

constexpr int32_t kStageSide = 100;  // pixels
constexpr uint8_t kBackground[3] = {0x10, 0x20, 0x30};
constexpr uint32_t kOpaque = 0xFF000000u;

std::vector<uint8_t> drawingMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({kBackground[0], kBackground[1], kBackground[2]}));
    b.add(swftest::doAbc2(0, "coreshape", stub));
    const swftest::AssetEntry entries[] = {{0, "Drawing"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What the drawing puts at a pixel, judged at the pixel's centre; Mixed
// where an edge crosses the pixel (anti-aliased, not checked).
enum class Paint { Background, Rect, Circle, Stroke, Square, Mixed };

bool insideRect(const scene::Rect& r, double dx, double dy, double px, double py)
{
    return px >= r.x + dx && px < r.x + dx + r.width && py >= r.y + dy && py < r.y + dy + r.height;
}

Paint expectedPaint(int32_t x, int32_t y)
{
    const double px = x + 0.5;
    const double py = y + 0.5;
    // The circle's stroke is centred on its outline; later drawing covers
    // earlier drawing.
    const double half = scene::kStrokeWidth / 2.0;
    const double distance = std::hypot(px - scene::kCircle.x, py - scene::kCircle.y);
    if (std::abs(distance - (scene::kCircle.radius - half)) < 1.0 ||
        std::abs(distance - (scene::kCircle.radius + half)) < 1.0)
        return Paint::Mixed;
    if (insideRect(scene::kSquare, scene::kHolderX, scene::kHolderY, px, py))
        return Paint::Square;
    if (distance < scene::kCircle.radius + half)
        return distance > scene::kCircle.radius - half ? Paint::Stroke : Paint::Circle;
    if (insideRect(scene::kRect, 0, 0, px, py))
        return Paint::Rect;
    return Paint::Background;
}

uint32_t colourOf(Paint paint)
{
    switch (paint) {
    case Paint::Rect:
        return kOpaque | scene::kRectColour;
    case Paint::Circle:
        return kOpaque | scene::kCircleColour;
    case Paint::Stroke:
        return kOpaque | scene::kStrokeColour;
    case Paint::Square:
        return kOpaque | scene::kSquareColour;
    default:
        return kOpaque | (uint32_t{kBackground[0]} << 16) | (uint32_t{kBackground[1]} << 8) | kBackground[2];
    }
}

class ShapeRenderMovieTest : public coreplayer_test::CanvasMovieTest {
protected:
    ShapeRenderMovieTest() : CanvasMovieTest(&tolvane::aot::coreshape::kAbcInfo, ZINTH_CORESHAPE_STUB, kStageSide) {}
};

TEST_F(ShapeRenderMovieTest, ScriptDrawnShapesAndASpritesChildShapeReachTheCanvas)
{
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), drawingMovie(stub));
    ASSERT_NE(movie, nullptr);
    // The document class is constructed by the frame work of a tick; the
    // screen step of the tick after it draws what it added.
    int tick = 0;
    for (; tick < 4; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        SObject* root = movie->rootNode();
        if (root && root->getScriptObject())
            break;
    }
    ASSERT_LT(tick, 4) << trace->text;
    SObject* root = movie->rootNode();
    ASSERT_NE(root->firstChild.value(), nullptr) << "the document class added its shape";
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_GT(screens, 0);
    ASSERT_NE(canvas(), nullptr);
    ASSERT_EQ(canvas()->width(), kStageSide);

    // Every pixel of the stage, by what the drawing puts there.
    int counted[6] = {};
    int wrong = 0;
    for (int32_t y = 0; y < kStageSide; ++y) {
        for (int32_t x = 0; x < kStageSide; ++x) {
            const Paint paint = expectedPaint(x, y);
            if (paint == Paint::Mixed)
                continue;
            ++counted[static_cast<int>(paint)];
            const uint32_t got = canvas()->pixel32(x, y);
            if (got != colourOf(paint) && wrong++ < 8) {
                char line[96];
                std::snprintf(line, sizeof line, "pixel (%d, %d) is %08X, wants %08X", x, y, got, colourOf(paint));
                ADD_FAILURE() << line;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Each part covered pixels of its own: none is hidden by the others.
    EXPECT_EQ(counted[static_cast<int>(Paint::Rect)], static_cast<int>(scene::kRect.width * scene::kRect.height));
    EXPECT_EQ(counted[static_cast<int>(Paint::Square)],
              static_cast<int>(scene::kSquare.width * scene::kSquare.height));
    EXPECT_GT(counted[static_cast<int>(Paint::Circle)], 200);
    EXPECT_GT(counted[static_cast<int>(Paint::Stroke)], 50);
}

}  // namespace shape_render_movie_test
