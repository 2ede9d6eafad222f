// A version-8 movie whose PlaceObject3 tags give one sprite a hard drop
// shadow and another a blur, played by the core player on the manual clock,
// each tick's screen step drawing into a memory canvas: the shadow lies
// where its distance and angle put it, the blur softens the square's edges
// and keeps its middle, and a later frame that only moves the shadowed
// sprite shows it at its new place from the image already drawn.
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/FilterRecordBytes.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <vector>

namespace cached_surface_movie_test {

using filter_record_bytes::FilterBytes;

constexpr int32_t kStageSide = 100;  // pixels
constexpr int32_t kTwips = 20;
constexpr int32_t kSquare = 20;  // pixels
constexpr int32_t kShadowDistance = 5;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr int32_t kBlur = 8;

enum CharacterId : uint16_t { kSquareShape = 1, kShadowSprite, kBlurSprite };
enum Depth : uint16_t { kShadowDepth = 1, kBlurDepth };
// Where the sprites lie (pixels).
constexpr int32_t kShadowX = 10, kShadowY = 10, kMovedY = 50;
constexpr int32_t kBlurX = 50, kBlurY = 10;

swftest::Matrix at(int32_t x, int32_t y)
{
    return swftest::Matrix::translation(x * kTwips, y * kTwips);
}

std::vector<uint8_t> movieBytes()
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    b.add(swftest::setBackgroundColor(swftest::Rgb{255, 255, 255}));
    b.add(swftest::squareShape(kSquareShape, kSquare, swftest::FillStyle::solid(swftest::Rgba{255, 0, 0, 255})));
    for (uint16_t id : {kShadowSprite, kBlurSprite}) {
        swftest::DefineSprite sprite;
        sprite.id = id;
        swftest::PlaceObject2 inner;
        inner.depth = 1;
        inner.characterId = kSquareShape;
        sprite.tags = {swftest::placeObject2(inner), swftest::showFrame()};
        b.add(swftest::defineSprite(sprite));
    }
    swftest::PlaceObject3 shadowed;
    shadowed.depth = kShadowDepth;
    shadowed.characterId = kShadowSprite;
    shadowed.matrix = at(kShadowX, kShadowY);
    // A blue shadow without blur, kShadowDistance pixels to the right.
    shadowed.filters =
        FilterBytes().u8(1).append(filter_record_bytes::dropShadowRecord(kBlue, 0, 0, 0, kShadowDistance)).bytes;
    b.add(swftest::placeObject3(shadowed));
    swftest::PlaceObject3 blurred;
    blurred.depth = kBlurDepth;
    blurred.characterId = kBlurSprite;
    blurred.matrix = at(kBlurX, kBlurY);
    blurred.filters = FilterBytes().u8(1).append(filter_record_bytes::blurRecord(kBlur, kBlur, 1)).bytes;
    b.add(swftest::placeObject3(blurred));
    b.add(swftest::showFrame());
    // The second frame moves the shadowed sprite down.
    swftest::PlaceObject2 move;
    move.move = true;
    move.depth = kShadowDepth;
    move.matrix = at(kShadowX, kMovedY);
    b.add(swftest::placeObject2(move)).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class CachedSurfaceMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, kStageSide, kStageSide));
    }
    void TearDown() override
    {
        m_canvas.detach();
        CoreTest::TearDown();
    }
    uint32_t pixel(int32_t x, int32_t y) { return m_canvas.canvas()->pixel32(x, y); }
    static int green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }

    coreplayer_test::MovieCanvas m_canvas;
};

TEST_F(CachedSurfaceMovieTest, PlacedFiltersAreDrawnAndAMoveReusesTheImage)
{
    const std::vector<uint8_t> file = movieBytes();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    m_canvas.list->invalidateAll();
    m_canvas.list->updateScreen();
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    SObject* shadowed = childAtDepth(root, kShadowDepth);
    SObject* blurred = childAtDepth(root, kBlurDepth);
    ASSERT_NE(shadowed, nullptr);
    ASSERT_NE(blurred, nullptr);
    coreplayer::Surface* shadowSurface = shadowed->ext().cachedSurface;
    ASSERT_NE(shadowSurface, nullptr);
    ASSERT_NE(shadowSurface->filters, nullptr) << "the placement's list is the surface's";
    ASSERT_NE(blurred->ext().cachedSurface, nullptr);
    EXPECT_EQ(shadowSurface->drawCount, 1u);

    struct Probe {
        int32_t x, y;
        uint32_t colour;
        const char* what;
    };
    const Probe first[] = {
        {kShadowX + 10, kShadowY + 10, kRed, "the square over its shadow"},
        {kShadowX + kSquare, kShadowY, kBlue, "the shadow's first column"},
        {kShadowX + kSquare + kShadowDistance - 1, kShadowY + kSquare - 1, kBlue, "the shadow's last pixel"},
        {kShadowX + kSquare + kShadowDistance, kShadowY + 10, kWhite, "beyond the shadow"},
        {kShadowX + 10, kShadowY + kSquare, kWhite, "below the square"},
        {kBlurX + 10, kBlurY + 10, kRed, "the blurred square's middle"},
        {kBlurX + 10, kBlurY + kSquare + kBlur, kWhite, "far below the blurred square"},
    };
    for (const Probe& p : first)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
    // Both sides of the blurred square's left edge mix red with white: the
    // green channel (white's alone) is partly there.
    for (int32_t x : {kBlurX - 1, kBlurX}) {
        const uint32_t c = pixel(x, kBlurY + 10);
        EXPECT_GT(green(c), 0) << "column " << x;
        EXPECT_LT(green(c), 255) << "column " << x;
        EXPECT_EQ(c >> 16 & 0xFF, 0xFFu) << "red stays full on white, column " << x;
    }

    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(shadowSurface->drawCount, 1u) << "moved only: the image is reused";
    const Probe second[] = {
        {kShadowX + 10, kShadowY + 10, kWhite, "the old place is empty"},
        {kShadowX + 10, kMovedY + 10, kRed, "the square at its new place"},
        {kShadowX + kSquare + 2, kMovedY + 10, kBlue, "its shadow beside it"},
        {kBlurX + 10, kBlurY + 10, kRed, "the blurred square stays"},
    };
    for (const Probe& p : second)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
}

}  // namespace cached_surface_movie_test
