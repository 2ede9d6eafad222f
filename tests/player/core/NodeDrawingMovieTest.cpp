// A built movie with one of each kind of node drawing, played headless by
// the core player for ten frames on the manual clock, each tick's screen
// step drawing the main display list with the software rasteriser into a
// memory canvas: a solid square, two squares of which the upper multiplies
// its colour onto the lower, a morph shape whose ratio the timeline moves
// every frame, a shape filled with a 2 x 2 bitmap scaled ten times, a sprite
// with a scaling grid stretched to twice its width, a square seen through a
// clip-layer mask, a square cached as a bitmap, and on the movie's root a
// script drawing cleared and redrawn longer every frame as the drawing
// natives would; the ten-frame run also masks the gridded sprite by script. Every checked pixel's
// colour follows from the movie's own numbers. With ZINTH_DISPLAY_DUMP_DIR
// set, every frame is written there as a PNG.
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/CoreTest.h"

#include "player/display/shapes/ShapeDrawer.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace node_drawing_movie_test {

constexpr int32_t kStageWidth = 120;  // pixels
constexpr int32_t kStageHeight = 100;
constexpr int kFrames = 10;
constexpr int32_t kTwips = 20;

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kYellow{255, 255, 0};
constexpr Colour kMagenta{255, 0, 255};
// The two multiplied colours and where their squares lie.
constexpr Colour kLower{128, 255, 64};
constexpr Colour kUpper{200, 100, 50};

enum CharacterId : uint16_t {
    kRedSquare = 1,
    kLowerSquare,
    kUpperSquare,
    kMorph,
    kBitmap,
    kBitmapSquare,
    kGridShape,
    kGridSprite,
    kMaskShape,
    kMaskedSquare,
    kCachedSquare,
    kWindow,
};

enum Depth : uint16_t {
    kRedDepth = 1,
    kLowerDepth,
    kUpperDepth,
    kMorphDepth,
    kBitmapDepth,
    kGridDepth,
    kMaskDepth = 20,
    kMaskedDepth,
    kCachedDepth = 30,
    kWindowDepth = 40,
};

swftest::Rgba rgba(Colour c)
{
    return swftest::Rgba{c.r, c.g, c.b, 255};
}

struct PixelRect {
    int32_t x, y, width, height;
    Colour colour;
};

// One shape of solid rectangles that do not overlap, each its own fill.
swftest::SwfTag rectsShape(uint16_t id, const std::vector<PixelRect>& rects)
{
    swftest::ShapeStyles styles;
    for (const PixelRect& r : rects)
        styles.fills.push_back(swftest::FillStyle::solid(rgba(r.colour)));
    swftest::ShapeRecordWriter w(3);
    w.styles(styles);
    swftest::Rect bounds{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, {}};
    for (size_t i = 0; i < rects.size(); ++i) {
        const PixelRect& r = rects[i];
        swftest::StyleChange start;
        start.moveTo = std::pair{r.x * kTwips, r.y * kTwips};
        start.fill0 = static_cast<uint32_t>(i + 1);
        w.styleChange(start);
        w.straightEdge(r.width * kTwips, 0);
        w.straightEdge(0, r.height * kTwips);
        w.straightEdge(-r.width * kTwips, 0);
        w.straightEdge(0, -r.height * kTwips);
        bounds.xmin = std::min(bounds.xmin, r.x * kTwips);
        bounds.ymin = std::min(bounds.ymin, r.y * kTwips);
        bounds.xmax = std::max(bounds.xmax, (r.x + r.width) * kTwips);
        bounds.ymax = std::max(bounds.ymax, (r.y + r.height) * kTwips);
    }
    w.end();
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = bounds;
    shape.shape = w.bytes();
    return swftest::defineShape(shape);
}

swftest::SwfTag square(uint16_t id, int32_t side, Colour colour)
{
    return rectsShape(id, {{0, 0, side, side, colour}});
}

// The morph: a red 20 x 20 square at ratio 0 that becomes a blue 40 x 20
// rectangle at ratio 65535.
constexpr int32_t kMorphStartWidth = 20;
constexpr int32_t kMorphEndWidth = 40;
constexpr int32_t kMorphHeight = 20;

std::vector<uint8_t> rectEdges(int32_t width, int32_t height, bool withFill)
{
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = std::pair{0, 0};
    if (withFill)
        start.fill0 = 1;
    w.styleChange(start);
    w.straightEdge(width * kTwips, 0);
    w.straightEdge(0, height * kTwips);
    w.straightEdge(-width * kTwips, 0);
    w.straightEdge(0, -height * kTwips);
    w.end();
    return w.bytes();
}

swftest::SwfTag morph()
{
    swftest::DefineMorphShape m;
    m.version = 1;
    m.id = kMorph;
    m.startBounds = {0, kMorphStartWidth * kTwips, 0, kMorphHeight * kTwips, {}};
    m.endBounds = {0, kMorphEndWidth * kTwips, 0, kMorphHeight * kTwips, {}};
    swftest::MorphFillStyle fill;
    fill.startColor = rgba(kRed);
    fill.endColor = rgba(kBlue);
    m.styles.fills.push_back(fill);
    m.startEdges = rectEdges(kMorphStartWidth, kMorphHeight, true);
    m.endEdges = rectEdges(kMorphEndWidth, kMorphHeight, false);
    return swftest::defineMorphShape(m);
}

uint16_t morphRatio(int frame)
{
    return static_cast<uint16_t>(frame * 65535 / (kFrames - 1));
}

// The bitmap: 2 x 2 pixels red, green / blue, yellow, each drawn 10 x 10.
constexpr int32_t kBitmapZoom = 10;
constexpr Colour kBitmapPixels[4] = {kRed, kGreen, kBlue, kYellow};

swftest::SwfTag bitmap()
{
    swftest::DefineBitsLossless b;
    b.version = 1;
    b.id = kBitmap;
    b.format = swftest::kRgb32;
    b.width = 2;
    b.height = 2;
    for (const Colour& c : kBitmapPixels)
        b.pixels.insert(b.pixels.end(), {0xFF, c.r, c.g, c.b});
    return swftest::defineBitsLossless(b);
}

swftest::SwfTag bitmapSquare()
{
    const double zoom = kBitmapZoom * kTwips;
    return swftest::squareShape(kBitmapSquare, 2 * kBitmapZoom,
                                swftest::FillStyle::bitmap(swftest::kClippedBitmapNoSmoothing, kBitmap,
                                                           swftest::Matrix::scaling(zoom, zoom)));
}

// The gridded sprite's shape, 40 x 40: a red 5 x 5 marker in each top
// corner and a blue body under them; the grid's middle cell is (10..30,
// 10..30), so the markers lie in the unscaled corner cells.
constexpr int32_t kGridSide = 40;
constexpr int32_t kMarker = 5;
constexpr int32_t kGridInset = 10;
constexpr double kGridScaleX = 2.0;

swftest::SwfTag gridShape()
{
    return rectsShape(kGridShape, {{0, 0, kMarker, kMarker, kRed},
                                   {kGridSide - kMarker, 0, kMarker, kMarker, kRed},
                                   {0, kGridInset, kGridSide, kGridSide - kGridInset, kBlue}});
}

swftest::SwfTag gridSprite()
{
    swftest::DefineSprite sprite;
    sprite.id = kGridSprite;
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kGridShape;
    sprite.tags.push_back(swftest::placeObject2(place));
    sprite.tags.push_back(swftest::showFrame());
    return swftest::defineSprite(sprite);
}

// Where each part lies on the stage (pixels).
constexpr int32_t kRedX = 5, kRedY = 5, kSide = 20;
constexpr int32_t kLowerX = 30, kUpperX = 40, kPairY = 5;
constexpr int32_t kMorphX = 5, kMorphY = 30;
constexpr int32_t kBitmapX = 60, kBitmapY = 30;
constexpr int32_t kGridX = 5, kGridY = 58;
constexpr int32_t kMaskX = 92, kMaskY = 5, kMaskHeight = 10;
constexpr int32_t kCachedX = 92, kCachedY = 30;
// A red window over part of the gridded sprite, placed only when asked: the
// script makes it the sprite's mask.
constexpr int32_t kWindowX = 60, kWindowWidth = 10;

swftest::Matrix at(int32_t x, int32_t y)
{
    return swftest::Matrix::translation(x * kTwips, y * kTwips);
}

swftest::SwfTag place(uint16_t depth, uint16_t id, const swftest::Matrix& m)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    return swftest::placeObject2(p);
}

// withGrid false leaves the DefineScalingGrid tag out (the same movie drawn
// without its grid); withWindow adds the window.
std::vector<uint8_t> sceneMovie(bool withGrid, bool withWindow = false)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.frameRect({0, kStageWidth * kTwips, 0, kStageHeight * kTwips, {}});
    b.add(swftest::setBackgroundColor({kWhite.r, kWhite.g, kWhite.b}));
    b.add(square(kRedSquare, kSide, kRed));
    b.add(square(kLowerSquare, kSide, kLower));
    b.add(square(kUpperSquare, kSide, kUpper));
    b.add(morph());
    b.add(bitmap());
    b.add(bitmapSquare());
    b.add(gridShape());
    b.add(gridSprite());
    if (withGrid) {
        b.add(swftest::defineScalingGrid(kGridSprite, {kGridInset * kTwips, (kGridSide - kGridInset) * kTwips,
                                                       kGridInset * kTwips, (kGridSide - kGridInset) * kTwips, {}}));
    }
    b.add(rectsShape(kMaskShape, {{0, 0, kSide, kMaskHeight, kRed}}));
    b.add(square(kMaskedSquare, kSide, kGreen));
    b.add(square(kCachedSquare, kSide, kMagenta));

    b.add(place(kRedDepth, kRedSquare, at(kRedX, kRedY)));
    b.add(place(kLowerDepth, kLowerSquare, at(kLowerX, kPairY)));
    swftest::PlaceObject3 upper;
    upper.depth = kUpperDepth;
    upper.characterId = kUpperSquare;
    upper.matrix = at(kUpperX, kPairY);
    upper.blendMode = 3;  // multiply
    b.add(swftest::placeObject3(upper));
    swftest::PlaceObject2 morphPlace;
    morphPlace.depth = kMorphDepth;
    morphPlace.characterId = kMorph;
    morphPlace.matrix = at(kMorphX, kMorphY);
    morphPlace.ratio = morphRatio(0);
    b.add(swftest::placeObject2(morphPlace));
    b.add(place(kBitmapDepth, kBitmapSquare, at(kBitmapX, kBitmapY)));
    swftest::Matrix stretched = swftest::Matrix::scaling(kGridScaleX, 1.0);
    stretched.translateX = kGridX * kTwips;
    stretched.translateY = kGridY * kTwips;
    b.add(place(kGridDepth, kGridSprite, stretched));
    swftest::PlaceObject2 mask;
    mask.depth = kMaskDepth;
    mask.characterId = kMaskShape;
    mask.matrix = at(kMaskX, kMaskY);
    mask.clipDepth = kMaskedDepth;
    b.add(swftest::placeObject2(mask));
    b.add(place(kMaskedDepth, kMaskedSquare, at(kMaskX, kMaskY)));
    swftest::PlaceObject3 cached;
    cached.depth = kCachedDepth;
    cached.characterId = kCachedSquare;
    cached.matrix = at(kCachedX, kCachedY);
    cached.cacheAsBitmap = 1;
    b.add(swftest::placeObject3(cached));
    if (withWindow) {
        b.add(rectsShape(kWindow, {{0, 0, kWindowWidth, kGridSide, kRed}}));
        b.add(place(kWindowDepth, kWindow, at(kWindowX, kGridY)));
    }
    b.add(swftest::showFrame());
    // Every later frame moves the morph's ratio on.
    for (int frame = 1; frame < kFrames; ++frame) {
        swftest::PlaceObject2 move;
        move.move = true;
        move.depth = kMorphDepth;
        move.ratio = morphRatio(frame);
        b.add(swftest::placeObject2(move)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b.bytes();
}

class NodeDrawingMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, kStageWidth, kStageHeight));
        list = m_canvas.list;
    }
    void TearDown() override
    {
        m_canvas.detach();
        CoreTest::TearDown();
    }
    raster_test::MemoryCanvas* canvas() { return m_canvas.canvas(); }
    // Loads the movie (the intake shows its first frame) and draws it whole.
    ScriptPlayer* start(const std::vector<uint8_t>& file)
    {
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        if (!movie)
            return nullptr;
        list->invalidateAll();
        list->updateScreen();
        return movie;
    }
public:
    void dump(const std::string& name)
    {
        if (const char* dir = std::getenv("ZINTH_DISPLAY_DUMP_DIR"))
            canvas()->writePngFrame(std::string(dir) + "/" + name + ".png");
    }
    // The pixel's channels each within tolerance of the colour's.
    ::testing::AssertionResult near(int32_t x, int32_t y, Colour want, int tolerance = 0)
    {
        const uint32_t got = canvas()->pixel32(x, y);
        const int r = (got >> 16) & 0xFF, g = (got >> 8) & 0xFF, b = got & 0xFF;
        if (std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance &&
            std::abs(b - want.b) <= tolerance && (got >> 24) == 0xFF)
            return ::testing::AssertionSuccess();
        char line[128];
        std::snprintf(line, sizeof line, "pixel (%d, %d) is %08X, wants %02X%02X%02X", x, y, got, want.r, want.g,
                      want.b);
        return ::testing::AssertionFailure() << line;
    }

protected:
    coreplayer_test::MovieCanvas m_canvas;
    DisplayList* list = nullptr;
    const int& screens = m_canvas.screens;
};

uint8_t multiplied(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>(a * b / 255);
}

TEST_F(NodeDrawingMovieTest, EachKindOfNodeDrawingLandsOnItsPixels)
{
    ScriptPlayer* movie = start(sceneMovie(true));
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(canvas()->width(), kStageWidth);
    dump("node-drawing-frame0");

    const Colour product{multiplied(kLower.r, kUpper.r), multiplied(kLower.g, kUpper.g),
                         multiplied(kLower.b, kUpper.b)};
    const int32_t mid = kSide / 2;
    const int32_t half = kBitmapZoom / 2;
    const struct {
        const char* what;
        int32_t x, y;
        Colour colour;
        int tolerance;
    } rows[] = {
        {"background", 1, 1, kWhite, 0},
        {"solid square", kRedX + mid, kRedY + mid, kRed, 0},
        {"lower square alone", kLowerX + 5, kPairY + mid, kLower, 0},
        {"multiplied overlap", kUpperX + 5, kPairY + mid, product, 2},
        {"upper square multiplied onto white", kUpperX + 15, kPairY + mid, kUpper, 2},
        {"bitmap top left", kBitmapX + half, kBitmapY + half, kBitmapPixels[0], 0},
        {"bitmap top right", kBitmapX + kBitmapZoom + half, kBitmapY + half, kBitmapPixels[1], 0},
        {"bitmap bottom left", kBitmapX + half, kBitmapY + kBitmapZoom + half, kBitmapPixels[2], 0},
        {"bitmap bottom right", kBitmapX + kBitmapZoom + half, kBitmapY + kBitmapZoom + half, kBitmapPixels[3], 0},
        {"masked square inside the mask", kMaskX + mid, kMaskY + kMaskHeight / 2, kGreen, 0},
        {"masked square outside the mask", kMaskX + mid, kMaskY + kMaskHeight + 5, kWhite, 0},
        {"square cached as a bitmap", kCachedX + mid, kCachedY + mid, kMagenta, 0},
        {"morph at ratio 0 is the start colour", kMorphX + 5, kMorphY + mid, kRed, 0},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(near(row.x, row.y, row.colour, row.tolerance)) << row.what;
}

// The grid keeps the corner cells at their size while the sprite doubles
// its width: each top marker stays 5 pixels wide at its own edge, where the
// same movie without the grid draws it 10 pixels wide.
void expectGridCorners(NodeDrawingMovieTest* test, bool withGrid)
{
    const int32_t y = kGridY + kMarker / 2;
    const int32_t width = static_cast<int32_t>(kGridSide * kGridScaleX);
    const int32_t bodyY = kGridY + kGridInset + 10;
    const Colour innerMarker = withGrid ? kWhite : kRed;
    const struct {
        const char* what;
        int32_t x;
        int32_t y;
        Colour colour;
    } rows[] = {
        {"left marker at the left edge", kGridX + 2, y, kRed},
        {"left marker past 5 pixels", kGridX + kMarker + 2, y, innerMarker},
        {"right marker past 5 pixels from the right edge", kGridX + width - kMarker - 3, y, innerMarker},
        {"right marker at the right edge", kGridX + width - 2, y, kRed},
        {"between the markers", kGridX + width / 2, y, kWhite},
        {"body stretched to the full width", kGridX + width - 2, bodyY, kBlue},
        {"body at the left", kGridX + 2, bodyY, kBlue},
        {"right of the stretched body", kGridX + width + 2, bodyY, kWhite},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(test->near(row.x, row.y, row.colour)) << row.what;
}

TEST_F(NodeDrawingMovieTest, AScalingGridKeepsTheCornersOfAStretchedSpriteUnscaled)
{
    ASSERT_NE(start(sceneMovie(true)), nullptr);
    dump("node-drawing-grid");
    expectGridCorners(this, true);
}

TEST_F(NodeDrawingMovieTest, WithoutItsGridTheSameSpriteStretchesItsCorners)
{
    ASSERT_NE(start(sceneMovie(false)), nullptr);
    dump("node-drawing-nogrid");
    expectGridCorners(this, false);
}

// The script drawing on the movie's root: a blue bar under the cached
// square that grows by two pixels a frame.
constexpr int32_t kBarX = kCachedX, kBarY = kCachedY + kSide + 2, kBarHeight = 4;
constexpr uint32_t kBarColour = 0x0000FF;

int32_t barWidth(int frame)
{
    return 4 + 2 * frame;
}

void drawBar(ShapeDrawer* d, int frame)
{
    d->clear(true);
    d->beginFill(kBarColour, 100, false);
    const int32_t left = kBarX * kTwips;
    const int32_t right = (kBarX + barWidth(frame)) * kTwips;
    d->moveTo(left, kBarY * kTwips);
    d->lineTo(right, kBarY * kTwips);
    d->lineTo(right, (kBarY + kBarHeight) * kTwips);
    d->lineTo(left, (kBarY + kBarHeight) * kTwips);
    d->lineTo(left, kBarY * kTwips);
    d->endFill();
}

// Ten frames: the timeline moves the morph's ratio on each frame and the
// script redraws its bar; the tick's screen step draws the morph at the
// width and colour of its ratio and the bar at its frame's length, the
// gridded sprite only inside the window the script made its mask, and the
// drawings around them stay as they were.
TEST_F(NodeDrawingMovieTest, TenPlayedFramesDrawTheMorphAndTheScriptDrawingOfEachFrame)
{
    ScriptPlayer* movie = start(sceneMovie(true, true));
    ASSERT_NE(movie, nullptr);
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    SObject* gridded = childAtDepth(root, kGridDepth);
    SObject* window = childAtDepth(root, kWindowDepth);
    ASSERT_NE(gridded, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(gridded->setMask(window));
    auto* drawer = new ShapeDrawer(root);
    root->setDynamicShape(drawer);
    size_t bufferWords = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        drawBar(drawer, frame);
        const int before = screens;
        if (frame > 0)
            coreplayer_test::tickOneFrame(player.get(), clock);
        else
            list->updateScreen();
        ASSERT_EQ(movie->m_currentFrame, frame);
        ASSERT_TRUE(frame == 0 || screens > before) << "the tick drew";
        dump("node-drawing-frame" + std::to_string(frame));
        const double t = morphRatio(frame) / 65535.0;
        const double width = kMorphStartWidth + (kMorphEndWidth - kMorphStartWidth) * t;
        const int32_t inside = kMorphX + static_cast<int32_t>(std::floor(width)) - 2;
        const int32_t outside = kMorphX + static_cast<int32_t>(std::ceil(width)) + 1;
        const Colour tween{static_cast<uint8_t>(std::lround(255 * (1 - t))), 0,
                           static_cast<uint8_t>(std::lround(255 * t))};
        EXPECT_TRUE(near(kMorphX + 2, kMorphY + 10, tween, 2)) << "the morph's colour";
        EXPECT_TRUE(near(inside, kMorphY + 10, tween, 2)) << "the morph reaches its width";
        EXPECT_TRUE(near(outside, kMorphY + 10, kWhite)) << "and no further";
        const int32_t barY = kBarY + kBarHeight / 2;
        EXPECT_TRUE(near(kBarX + barWidth(frame) - 1, barY, kBlue)) << "the bar reaches its length";
        EXPECT_TRUE(near(kBarX + barWidth(frame) + 1, barY, kWhite)) << "and no further";
        EXPECT_TRUE(near(kCachedX + 10, kCachedY + 10, kMagenta)) << "the cached square stays";
        EXPECT_TRUE(near(kRedX + 10, kRedY + 10, kRed)) << "the solid square stays";
        EXPECT_TRUE(near(kBitmapX + 5, kBitmapY + 5, kBitmapPixels[0])) << "the bitmap stays";
        const int32_t bodyY = kGridY + kGridInset + 10;
        EXPECT_TRUE(near(kWindowX + kWindowWidth / 2, bodyY, kBlue)) << "the masked sprite inside its mask";
        EXPECT_TRUE(near(kWindowX - 5, bodyY, kWhite)) << "and nothing of it outside";
        EXPECT_TRUE(near(kWindowX + kWindowWidth / 2, kGridY + 2, kWhite)) << "the mask itself is not drawn";
        // Clearing and redrawing reuses the recorder's buffer.
        if (frame == 0)
            bufferWords = drawer->bufferWords();
        EXPECT_EQ(drawer->bufferWords(), bufferWords);
    }
}

}  // namespace node_drawing_movie_test
