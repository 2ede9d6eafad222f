// A version-8 movie whose PlaceObject3 tags give one sprite a hard drop
// shadow and another a blur, played by the core player on the manual clock,
// each tick's screen step drawing into a memory canvas: the shadow lies
// where its distance and angle put it, the blur softens the square's edges
// and keeps its middle, and a later frame that only moves the shadowed
// sprite shows it at its new place from the image already drawn.
//
// And a version-10 movie on a 960 x 640 stage: one sprite of 200 squares
// whose last child moves 3 pixels right each of its 60 frames, placed
// twice, with cacheAsBitmap on the left and without it on the right. Every
// frame the two halves are equal pixel for pixel, and the cached one is
// drawn again only in part, with only the squares near the moved one's old
// and new places, and the stage composites only that part of its image.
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

#include <algorithm>
#include <string>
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
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, canvasWidth(), canvasHeight()));
    }
    void TearDown() override
    {
        m_canvas.detach();
        CoreTest::TearDown();
    }
    virtual int32_t canvasWidth() const { return kStageSide; }
    virtual int32_t canvasHeight() const { return kStageSide; }
    uint32_t pixel(int32_t x, int32_t y) { return m_canvas.canvas()->pixel32(x, y); }
    static int green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    // Plays the movie's first frame onto the whole canvas: its root node.
    SObject* loadAndDraw(const std::vector<uint8_t>& file)
    {
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        EXPECT_NE(movie, nullptr);
        if (!movie)
            return nullptr;
        m_canvas.list->invalidateAll();
        m_canvas.list->updateScreen();
        return movie->rootNode();
    }

    coreplayer_test::MovieCanvas m_canvas;
};

TEST_F(CachedSurfaceMovieTest, PlacedFiltersAreDrawnAndAMoveReusesTheImage)
{
    SObject* root = loadAndDraw(movieBytes());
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

constexpr int32_t kStageWidth = 960;
constexpr int32_t kStageHeight = 640;
constexpr int32_t kHalf = kStageWidth / 2;
constexpr int32_t kSide = 20;  // pixels
constexpr int kChildren = 200;
constexpr int kFrames = 60;
constexpr int32_t kStep = 3;  // pixels a frame
// Redrawn pixels lie this close to the moved square: its bounds carry a
// pixel for the edges, the dirty list grows by two more and the part drawn
// again is rounded out to whole pixels.
constexpr int32_t kReach = 4;
constexpr uint16_t kColours = 8;
constexpr uint16_t kSprite = 100;
enum SpriteDepth : uint16_t { kCachedDepth = 1, kPlainDepth };

// Where child i (0-based, depth i + 1) stands in the sprite's first frame;
// the last one moves from (10, 10) by kStep each frame.
SRECT placeOf(int i, int frame)
{
    if (i == kChildren - 1) {
        const int32_t x = 10 + kStep * frame;
        return SRECT{x, x + kSide, 10, 10 + kSide};
    }
    const int32_t x = (i * 37) % (kHalf - 2 * kSide);
    const int32_t y = (i * 53) % (kStageHeight - 2 * kSide);
    return SRECT{x, x + kSide, y, y + kSide};
}

std::vector<uint8_t> spriteMovieBytes()
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.frameRect(swftest::Rect{0, kStageWidth * kTwips, 0, kStageHeight * kTwips, std::nullopt});
    b.add(swftest::setBackgroundColor(swftest::Rgb{255, 255, 255}));
    for (uint16_t c = 0; c < kColours; ++c) {
        const auto level = static_cast<uint8_t>(30 * c);
        const swftest::Rgba colour{255, level, static_cast<uint8_t>(255 - level), 255};
        b.add(swftest::squareShape(static_cast<uint16_t>(c + 1), kSide, swftest::FillStyle::solid(colour)));
    }
    swftest::DefineSprite sprite;
    sprite.id = kSprite;
    for (int i = 0; i < kChildren; ++i) {
        swftest::PlaceObject2 child;
        child.depth = static_cast<uint16_t>(i + 1);
        child.characterId = static_cast<uint16_t>(i % kColours + 1);
        const SRECT place = placeOf(i, 0);
        child.matrix = at(place.xmin, place.ymin);
        sprite.tags.push_back(swftest::placeObject2(child));
    }
    sprite.tags.push_back(swftest::showFrame());
    for (int frame = 1; frame < kFrames; ++frame) {
        swftest::PlaceObject2 move;
        move.move = true;
        move.depth = kChildren;
        const SRECT place = placeOf(kChildren - 1, frame);
        move.matrix = at(place.xmin, place.ymin);
        sprite.tags.push_back(swftest::placeObject2(move));
        sprite.tags.push_back(swftest::showFrame());
    }
    b.add(swftest::defineSprite(sprite));
    swftest::PlaceObject3 cached;
    cached.depth = kCachedDepth;
    cached.characterId = kSprite;
    cached.matrix = at(0, 0);
    cached.cacheAsBitmap = 1;
    b.add(swftest::placeObject3(cached));
    swftest::PlaceObject2 plain;
    plain.depth = kPlainDepth;
    plain.characterId = kSprite;
    plain.matrix = at(kHalf, 0);
    b.add(swftest::placeObject2(plain));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class CachedSpriteMovieTest : public CachedSurfaceMovieTest {
protected:
    int32_t canvasWidth() const override { return kStageWidth; }
    int32_t canvasHeight() const override { return kStageHeight; }
    // Pixels of the left half that differ from the right half's.
    int64_t halvesDiffering()
    {
        int64_t differing = 0;
        for (int32_t y = 0; y < kStageHeight; ++y) {
            for (int32_t x = 0; x < kHalf; ++x)
                differing += pixel(x, y) != pixel(x + kHalf, y) ? 1 : 0;
        }
        return differing;
    }
    // The movie played to its first frame: the cached sprite's surface,
    // drawn through its image (null when not).
    coreplayer::Surface* cachedSpriteSurface()
    {
        SObject* root = loadAndDraw(spriteMovieBytes());
        SObject* cachedNode = root ? childAtDepth(root, kCachedDepth) : nullptr;
        coreplayer::Surface* surface = cachedNode ? cachedNode->ext().cachedSurface : nullptr;
        return surface && surface->bitmap ? surface : nullptr;
    }
};

TEST_F(CachedSpriteMovieTest, EachFrameRedrawsOnlyTheMovedSquaresPartAndEqualsTheUncachedTwin)
{
    SObject* root = loadAndDraw(spriteMovieBytes());
    ASSERT_NE(root, nullptr);
    SObject* cachedNode = childAtDepth(root, kCachedDepth);
    ASSERT_NE(cachedNode, nullptr);
    coreplayer::Surface* surface = cachedNode->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->bitmap, nullptr) << "drawn through its image";
    EXPECT_EQ(halvesDiffering(), 0) << "the first frame";
    const Canvas* kept = surface->bitmap;
    const int64_t imageArea = int64_t{kept->width()} * kept->height();

    for (int frame = 1; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        const uint32_t partial = surface->partialDrawCount;
        const int64_t redrawn = surface->redrawnPixels;
        const int64_t nodes = surface->nodesDrawn;
        const int64_t composited = surface->compositedPixels;
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_EQ(surface->partialDrawCount, partial + 1) << "drawn again in part";
        EXPECT_EQ(surface->bitmap, kept) << "into the kept canvas";
        // The moved square's old and new places and the reach around them.
        const SRECT before = placeOf(kChildren - 1, frame - 1);
        const SRECT after = placeOf(kChildren - 1, frame);
        SRECT reach{std::min(before.xmin, after.xmin), std::max(before.xmax, after.xmax),
                    std::min(before.ymin, after.ymin), std::max(before.ymax, after.ymax)};
        rectInflate(kReach, &reach);
        const int64_t reachArea = int64_t{reach.xmax - reach.xmin} * (reach.ymax - reach.ymin);
        int64_t near = 0;
        for (int i = 0; i < kChildren; ++i) {
            SRECT place = placeOf(i, frame);
            rectInflate(1, &place);
            near += rectOverlaps(&place, &reach) ? 1 : 0;
        }
        EXPECT_GT(surface->redrawnPixels - redrawn, 0);
        EXPECT_LE(surface->redrawnPixels - redrawn, reachArea) << "image pixels drawn again";
        EXPECT_GE(surface->nodesDrawn - nodes, 1);
        EXPECT_LE(surface->nodesDrawn - nodes, near) << "squares drawn again";
        EXPECT_GT(surface->compositedPixels - composited, 0);
        EXPECT_LE(surface->compositedPixels - composited, reachArea) << "stage pixels composited";
        EXPECT_LT(reachArea * 50, imageArea);
        ASSERT_EQ(halvesDiffering(), 0) << "cached and uncached halves";
    }
}

// The live frame's surface pass decides what of the image is drawn again:
// each frame it prepares the cached sprite (no whole redraw), its dirty list
// then holds only the moved square's old and new places (with the edges'
// reach), and the render repaints no image pixel outside that list: a
// marker laid over the whole kept image before the frame survives
// everywhere else. The uncached twin still equals it.
TEST_F(CachedSpriteMovieTest, TheSurfacePassLeavesOnlyTheMovedSquaresPlacesToRepaint)
{
    coreplayer::Surface* surface = cachedSpriteSurface();
    ASSERT_NE(surface, nullptr) << "drawn through its image";
    constexpr uint32_t kMarker = 0x12345678u;
    for (int frame = 1; frame < 12; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        const uint32_t prepared = surface->preparedFrames;
        const uint32_t wholeRedraws = surface->fullRedraws;
        Canvas* kept = surface->bitmap;
        ASSERT_NE(kept, nullptr);
        for (int32_t y = 0; y < surface->bitmapHeight; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(kept->pixels() + static_cast<intptr_t>(y) * kept->rowBytes());
            std::fill(line, line + surface->bitmapWidth, kMarker);
        }
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(surface->preparedFrames, prepared + 1) << "prepared once a frame";
        EXPECT_EQ(surface->fullRedraws, wholeRedraws) << "the pass asked for no whole redraw";
        ASSERT_EQ(surface->bitmap, kept);

        // The dirty list, in stage pixels: within the moved square's old and
        // new places and their reach (a pixel more, as the list keeps it
        // before the redrawn part is rounded to whole pixels), and covering
        // both.
        const int32_t k = std::max(surface->unitSize, 1);
        const SPOINT at = surface->originPixels();
        const SRECT before = placeOf(kChildren - 1, frame - 1);
        const SRECT after = placeOf(kChildren - 1, frame);
        SRECT reach{std::min(before.xmin, after.xmin), std::max(before.xmax, after.xmax),
                    std::min(before.ymin, after.ymin), std::max(before.ymax, after.ymax)};
        rectInflate(kReach + 1, &reach);
        ASSERT_FALSE(surface->redrawnRects.empty());
        EXPECT_LE(surface->redrawnRects.size(), 2u) << "the old and the new place";
        std::vector<SRECT> listed;
        for (const SRECT& r : surface->redrawnRects) {
            const SRECT stage{at.x + r.xmin / k, at.x + (r.xmax + k - 1) / k, at.y + r.ymin / k,
                              at.y + (r.ymax + k - 1) / k};
            EXPECT_GE(stage.xmin, reach.xmin);
            EXPECT_LE(stage.xmax, reach.xmax);
            EXPECT_GE(stage.ymin, reach.ymin);
            EXPECT_LE(stage.ymax, reach.ymax);
            listed.push_back(stage);
        }
        const auto covered = [&listed](int32_t x, int32_t y) {
            for (const SRECT& r : listed) {
                if (x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax)
                    return true;
            }
            return false;
        };
        for (const SRECT& place : {before, after}) {
            for (int32_t y = place.ymin; y < place.ymax; ++y)
                for (int32_t x = place.xmin; x < place.xmax; ++x)
                    ASSERT_TRUE(covered(x, y)) << "(" << x << ", " << y << ") of the square's places";
        }
        // Repainted image pixels: inside the union of the list, which is
        // what the render draws again.
        SRECT unionStage = listed.front();
        for (const SRECT& r : listed)
            rectUnion(&unionStage, &r, &unionStage);
        int64_t repainted = 0;
        int64_t outside = 0;
        for (int32_t y = 0; y < surface->bitmapHeight; ++y) {
            const auto* line =
                reinterpret_cast<const uint32_t*>(kept->pixels() + static_cast<intptr_t>(y) * kept->rowBytes());
            for (int32_t x = 0; x < surface->bitmapWidth; ++x) {
                if (line[x] == kMarker)
                    continue;
                ++repainted;
                const int32_t sx = at.x + x;
                const int32_t sy = at.y + y;
                outside += sx < unionStage.xmin || sx >= unionStage.xmax || sy < unionStage.ymin ||
                                   sy >= unionStage.ymax
                               ? 1
                               : 0;
            }
        }
        EXPECT_GT(repainted, 0);
        EXPECT_EQ(outside, 0) << "image pixels repainted outside the dirty list";
        ASSERT_EQ(halvesDiffering(), 0) << "cached and uncached halves";
    }
}

// A node drawn under its cached matrix is asked to draw its image again (its
// device scale changed, or the matrix was set anew): the next frame draws
// the image whole, once, and the frames after draw it in part again; the
// halves stay equal. A node without such an image is left as it is.
TEST_F(CachedSpriteMovieTest, AnImageUnderItsCachedMatrixIsDrawnWholeOnceWhenAsked)
{
    SObject* root = loadAndDraw(spriteMovieBytes());
    ASSERT_NE(root, nullptr);
    SObject* cachedNode = childAtDepth(root, kCachedDepth);
    SObject* plainNode = childAtDepth(root, kPlainDepth);
    ASSERT_NE(cachedNode, nullptr);
    ASSERT_NE(plainNode, nullptr);
    MATRIX identity;
    matrixSetIdentity(&identity, nullptr);
    cachedNode->setCachedSurfaceMatrix(&identity);
    ASSERT_NE(cachedNode->getCachedSurfaceMatrix(), nullptr);
    coreplayer::Surface* surface = cachedNode->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);

    EXPECT_FALSE(coreplayer::Surface::redrawUnderCachedMatrix(nullptr));
    EXPECT_FALSE(coreplayer::Surface::redrawUnderCachedMatrix(plainNode));
    EXPECT_EQ(plainNode->ext().cachedSurface, nullptr) << "no surface made for the uncached twin";
    // The line of the core player with nothing to draw changes nothing.
    player->redrawCachedMatrixBitmap(nullptr, nullptr);

    struct Row {
        const char* name;
        int asks;
        uint32_t wholeDraws, partialDraws;
    };
    const Row rows[] = {
        {"a frame not asked", 0, 0, 1},
        {"the frame asked for", 1, 1, 0},
        {"the frame after", 0, 0, 1},
        {"asked twice before one frame", 2, 1, 0},
        {"the frame after that", 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t draws = surface->drawCount;
        const uint32_t partial = surface->partialDrawCount;
        for (int k = 0; k < row.asks; ++k)
            ASSERT_TRUE(coreplayer::Surface::redrawUnderCachedMatrix(cachedNode));
        coreplayer_test::tickOneFrame(player.get(), clock);
        const uint32_t partialDraws = surface->partialDrawCount - partial;
        EXPECT_EQ(partialDraws, row.partialDraws);
        EXPECT_EQ(surface->drawCount - draws - partialDraws, row.wholeDraws);
        EXPECT_EQ(surface->state & coreplayer::Surface::kForceRedraw, 0u) << "the ask is used up";
        ASSERT_EQ(halvesDiffering(), 0) << "cached and uncached halves";
    }
}

}  // namespace cached_surface_movie_test
