// A built movie with two static texts ("AB" and "BA") in a DefineFont3 of
// two drawn glyphs, whose document class reads its text through its
// textSnapshot, selects the first character in green and traces what the
// snapshot answers; played headless by the core player, each tick drawing
// the main display list into a memory canvas. The trace lines give the
// snapshot's answers; the canvas shows the highlight behind the selected
// glyph only.
#include "tests/player/core/CanvasMovieTest.h"

#include "coretextsnap.ids.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/player/display/SquaresFont.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace text_snapshot_movie_test {

constexpr int32_t kStageSide = 100;  // pixels
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFirstTextId = 2;
constexpr uint16_t kSecondTextId = 3;
// The first text's origin and baseline (pixels); the second's baseline.
constexpr int32_t kOriginX = 10;
constexpr int32_t kBaseline = 30;
constexpr int32_t kSecondBaseline = 70;
// Each glyph advances 20 pixels; its box reaches 16 pixels above the
// baseline and 2 below; the highlight reaches 32 twips (1.6 pixels) past it.
constexpr int32_t kAdvance = 20;
constexpr int32_t kAscent = 16;
constexpr int32_t kDescent = 2;
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

void addText(swftest::SwfMovieBuilder& b, uint16_t id, uint16_t depth, int32_t baseline,
             std::vector<swftest::GlyphEntry> glyphs)
{
    const int16_t advance = static_cast<int16_t>(kAdvance * 20);
    for (swftest::GlyphEntry& g : glyphs)
        g.advance = advance;
    swftest::TextRecord record;
    record.fontId = kFontId;
    record.height = 20 * 20;
    record.xOffset = static_cast<int16_t>(kOriginX * 20);
    record.yOffset = static_cast<int16_t>(baseline * 20);
    record.color = swftest::Rgba{0, 0, 0, 255};
    record.glyphs = std::move(glyphs);
    swftest::DefineText text;
    text.id = id;
    text.bounds = {0, kStageSide * 20, 0, kStageSide * 20, {}};
    text.records = {record};
    b.add(swftest::defineText(text));
    swftest::PlaceObject2 place;
    place.depth = depth;
    place.characterId = id;
    b.add(swftest::placeObject2(place));
}

std::vector<uint8_t> snapshotMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
    b.add(squares_font::fontTag(kFontId));
    addText(b, kFirstTextId, 1, kBaseline, {{0, 0}, {1, 0}});
    addText(b, kSecondTextId, 2, kSecondBaseline, {{1, 0}, {0, 0}});
    b.add(swftest::doAbc2(0, "coretextsnap", stub));
    const swftest::AssetEntry entries[] = {{0, "Reader"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TextSnapshotMovieTest : public coreplayer_test::CanvasMovieTest {
protected:
    TextSnapshotMovieTest() : CanvasMovieTest(&tolvane::aot::coretextsnap::kAbcInfo, ZINTH_CORETEXTSNAP_STUB, kStageSide) {}
};

TEST_F(TextSnapshotMovieTest, TheDocumentClassReadsAndSelectsItsStaticText)
{
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), snapshotMovie(stub));
    ASSERT_NE(movie, nullptr);
    int tick = 0;
    for (; tick < 4; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        SObject* root = movie->rootNode();
        if (root && root->getScriptObject())
            break;
    }
    ASSERT_LT(tick, 4) << trace->text;
    EXPECT_EQ(trace->text, "count 4\n"
                           "text AB\n"
                           "find 2\n"
                           "selected A\n"
                           "runs 2 Squares false\n");
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_NE(canvas(), nullptr);

    struct Probe {
        const char* what;
        int32_t x;
        int32_t y;
        uint32_t colour;
    };
    const int32_t x0 = kOriginX;
    const int32_t top = kBaseline - kAscent;
    const Probe probes[] = {
        // The selected 'A': the square in ink over the green highlight,
        // which fills its box and the margin around it.
        {"A's square", x0 + 8, kBaseline - 8, kInk},
        {"A's box left of the square", x0 + 1, kBaseline - 8, kGreen},
        {"A's box above the square", x0 + 8, top + 1, kGreen},
        {"A's box below the baseline", x0 + 8, kBaseline + 1, kGreen},
        {"the margin left of A's box", x0 - 1, kBaseline - 8, kGreen},
        {"beyond the margin", x0 - 3, kBaseline - 8, kPaper},
        // The unselected 'B' beside it: its stem in ink, no highlight.
        {"B's stem", x0 + kAdvance + 4, kBaseline - 10, kInk},
        {"B's box right of the stem", x0 + kAdvance + 16, kBaseline - 10, kPaper},
        // The second text, nothing selected.
        {"the second text's B", x0 + 4, kSecondBaseline - 10, kInk},
        {"the second text's A", x0 + kAdvance + 8, kSecondBaseline - 8, kInk},
        {"beside the second text's A", x0 + kAdvance + 1, kSecondBaseline - 8, kPaper},
    };
    (void)kDescent;
    for (const Probe& p : probes) {
        char got[16];
        std::snprintf(got, sizeof got, "%08X", canvas()->pixel32(p.x, p.y));
        char want[16];
        std::snprintf(want, sizeof want, "%08X", p.colour);
        EXPECT_STREQ(got, want) << p.what << " at (" << p.x << ", " << p.y << ")";
    }

    // A selection made after the text was drawn shows on the next frame,
    // and goes again when its record is freed: each change drops the
    // node's drawing.
    SObject* second = movie->rootNode()->firstChild.value()->nextSibling;
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->depth, 2);
    const int32_t bx = x0 + 16;
    const int32_t by = kSecondBaseline - 10;
    ASSERT_EQ(canvas()->pixel32(bx, by), kPaper) << "beside the second text's B";
    second->setTextRangeSelected(2, 0, 0, 1);
    coreplayer_test::tickOneFrame(player.get(), clock);
    // The script's colour reached every text of the snapshot.
    EXPECT_EQ(canvas()->pixel32(bx, by), kGreen);
    EXPECT_EQ(canvas()->pixel32(x0 + 4, by), kInk) << "the B over its highlight";
    second->freeTextSelection();
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(canvas()->pixel32(bx, by), kPaper);
}

}  // namespace text_snapshot_movie_test
