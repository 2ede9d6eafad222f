// A movie built with the SWF builder (background colour, two shapes, a clip
// layer over one of them and a morph tweened over ten frames) played by its
// timeline onto the display list and drawn after every frame by the screen
// update: each incrementally updated frame equals a full redraw of it, and
// the morph and the mask show where the frame puts them. With
// ZINTH_DISPLAY_DUMP_DIR set, every frame is written there as a PNG.
#include "tests/player/display/RenderTest.h"

#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint16_t kBackId = 1;
constexpr uint16_t kFrontId = 2;
constexpr uint16_t kMaskId = 3;
constexpr uint16_t kMorphId = 4;
constexpr int kFrames = 10;
constexpr int32_t kSize = 100;  // pixels

swftest::Rgba colourOf(uint32_t argb)
{
    return swftest::Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

std::vector<uint8_t> squareRecords(int32_t x, int32_t y, int32_t side, bool withStyles,
                                   const swftest::ShapeStyles* styles)
{
    return RenderTest::rectangleRecords(x, y, side, side, styles, false, withStyles);
}

swftest::SwfTag square(uint16_t id, int32_t x, int32_t y, int32_t side, uint32_t argb)
{
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {x * 20, (x + side) * 20, y * 20, (y + side) * 20, {}};
    swftest::ShapeStyles styles;
    styles.fills.push_back(swftest::FillStyle::solid(colourOf(argb)));
    shape.shape = squareRecords(x, y, side, true, &styles);
    return swftest::defineShape(shape);
}

swftest::PlaceObject2 placing(uint16_t depth, uint16_t id)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

// The morph's left side at a frame: 0 at the first frame, 60 at the last.
int32_t morphLeft(int frame)
{
    return 60 * frame / (kFrames - 1);
}

uint16_t ratioAt(int frame)
{
    return static_cast<uint16_t>(65535 * frame / (kFrames - 1));
}

swftest::SwfMovieBuilder movie()
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    b.add(swftest::setBackgroundColor({0x20, 0x40, 0x60}));
    b.add(square(kBackId, 0, 0, 50, 0xFFFF0000));
    b.add(square(kFrontId, 50, 50, 50, 0xFF0000FF));
    b.add(square(kMaskId, 0, 0, 60, 0xFF00FF00));
    swftest::DefineMorphShape morph;
    morph.id = kMorphId;
    morph.startBounds = {0, 20 * 20, 70 * 20, 90 * 20, {}};
    morph.endBounds = {60 * 20, 80 * 20, 70 * 20, 90 * 20, {}};
    swftest::MorphFillStyle fill;
    fill.startColor = colourOf(0xFFFFFF00);
    fill.endColor = colourOf(0xFFFFFF00);
    morph.styles.fills.push_back(fill);
    morph.startEdges = squareRecords(0, 70, 20, true, nullptr);
    morph.endEdges = squareRecords(60, 70, 20, false, nullptr);
    b.add(swftest::defineMorphShape(morph));

    // Frame 1: the back square, the clip layer over it (masking depth 3
    // only), the front square and the morph.
    b.add(swftest::placeObject2(placing(1, kBackId)));
    swftest::PlaceObject2 mask = placing(2, kMaskId);
    mask.clipDepth = 3;
    b.add(swftest::placeObject2(mask));
    b.add(swftest::placeObject2(placing(3, kFrontId)));
    swftest::PlaceObject2 tween = placing(4, kMorphId);
    tween.ratio = ratioAt(0);
    b.add(swftest::placeObject2(tween));
    b.add(swftest::showFrame());
    for (int frame = 1; frame < kFrames; ++frame) {
        swftest::PlaceObject2 step;
        step.depth = 4;
        step.move = true;
        step.ratio = ratioAt(frame);
        b.add(swftest::placeObject2(step)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b;
}

}  // namespace

class MovieRenderTest : public RenderTest {};

TEST_F(MovieRenderTest, EveryFrameOfAPlayedMovieIsDrawnAsAFullRedrawDrawsIt)
{
    ScriptPlayer* m = installRootMovie(movie());
    attach(kSize, kSize);
    const char* dumpDir = std::getenv("ZINTH_DISPLAY_DUMP_DIR");

    constexpr uint32_t kBackground = 0xFF204060;
    constexpr uint32_t kYellow = 0xFFFFFF00;
    ASSERT_EQ(m->seekFrame(0, false), 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        if (frame > 0)
            m->advanceFrame(1, false);
        ASSERT_EQ(m->m_currentFrame, frame);
        list->updateScreen();
        const std::vector<uint8_t> incremental = target()->rgba8();
        if (dumpDir)
            target()->writePngFrame(std::string(dumpDir) + "/movie-frame-" + std::to_string(frame + 1) + ".png");

        // The frame as the screen shows it.
        EXPECT_EQ(target()->pixel32(10, 10), kRed) << "the back square";
        EXPECT_EQ(target()->pixel32(40, 10), kRed) << "the back square, outside the mask";
        EXPECT_EQ(target()->pixel32(55, 55), kBlue) << "the front square inside its mask";
        EXPECT_EQ(target()->pixel32(65, 65), kBackground) << "the front square outside its mask";
        EXPECT_EQ(target()->pixel32(morphLeft(frame) + 10, 80), kYellow) << "the morph";
        if (morphLeft(frame) > 2) {
            EXPECT_EQ(target()->pixel32(morphLeft(frame) - 2, 80), kBackground) << "behind the morph";
        }

        // A full redraw of the same state paints the same pixels.
        list->invalidateAll();
        list->updateScreen();
        EXPECT_EQ(target()->rgba8(), incremental);
    }
    EXPECT_FALSE(player->quitRequested());
}
