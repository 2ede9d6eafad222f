// The yellow focus rectangle a focused sprite shows, drawn by a real core
// player into a memory canvas: it follows the node's own focus-rectangle
// setting, or the stage's when the node defers to it, and goes when the
// focus leaves. A built SWF 8 movie places one sprite holding a red square.
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace focus_rect_movie_test {

constexpr int32_t kStagePixels = 100;
constexpr int32_t kSquareAt = 20;
constexpr int32_t kSquareSide = 40;
constexpr uint16_t kSquareId = 1;
constexpr uint16_t kSpriteId = 2;
constexpr uint16_t kSpriteDepth = 1;
constexpr uint32_t kRedPixel = 0xFFFF0000;
constexpr uint32_t kYellowPixel = 0xFFFFFF00;

std::vector<uint8_t> squareSpriteMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.frameRect({0, kStagePixels * 20, 0, kStagePixels * 20, {}});
    b.add(swftest::squareShape(kSquareId, kSquareSide, swftest::FillStyle::solid(swftest::Rgba{255, 0, 0, 255})));
    swftest::DefineSprite sprite;
    sprite.id = kSpriteId;
    swftest::PlaceObject2 inner;
    inner.depth = 1;
    inner.characterId = kSquareId;
    sprite.tags.push_back(swftest::placeObject2(inner));
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    swftest::PlaceObject2 place;
    place.depth = kSpriteDepth;
    place.characterId = kSpriteId;
    place.name = "box";
    place.matrix = swftest::Matrix::translation(kSquareAt * 20, kSquareAt * 20);
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class FocusRectMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, kStagePixels, kStagePixels));
        list = m_canvas.list;
        file = squareSpriteMovie();
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        box = childAtDepth(movie->rootNode(), kSpriteDepth);
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        m_canvas.detach();
        CoreTest::TearDown();
    }
    void redraw()
    {
        list->invalidateAll();
        list->updateScreen();
    }
    uint32_t pixel(int32_t x, int32_t y) { return m_canvas.canvas()->pixel32(x, y); }

    coreplayer_test::MovieCanvas m_canvas;
    DisplayList* list = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    SObject* box = nullptr;
};

TEST_F(FocusRectMovieTest, AFocusedSpriteShowsTheRectangleItsSettingsAskForUntilTheFocusLeaves)
{
    // The left edge of the square, inside the rectangle's 3-pixel band, and
    // its middle, which the band never reaches.
    const int32_t edgeX = kSquareAt + 1;
    const int32_t middle = kSquareAt + kSquareSide / 2;
    const struct {
        const char* what;
        int ownSetting;  // -1 defers to the stage
        uint8_t stageSetting;
        uint32_t wantEdge;
    } rows[] = {
        {"deferring to a stage that shows it", -1, 1, kYellowPixel},
        {"deferring to a stage that hides it", -1, 0, kRedPixel},
        {"its own setting off", 0, 1, kRedPixel},
        {"its own setting on", 1, 0, kYellowPixel},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        box->setFocusRect(row.ownSetting);
        list->stageFocusRect = row.stageSetting;
        player->setFocus(box);
        ASSERT_EQ(list->focusNode.value(), box);
        redraw();
        EXPECT_EQ(pixel(edgeX, middle), row.wantEdge);
        EXPECT_EQ(pixel(middle, middle), kRedPixel);
        player->setFocus(nullptr);
        redraw();
        EXPECT_EQ(pixel(edgeX, middle), kRedPixel);
    }
}

}  // namespace focus_rect_movie_test
