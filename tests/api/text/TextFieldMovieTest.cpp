// Real use of the text fields along the application's path: a built movie
// (SWF 10, a DefineFont3 "Digits" drawn as whole-pixel blocks, the four
// read-only fields of the application's timeline in that font) whose
// MovieClip document class holds the fields in slots typed TextField. Frame
// 1's script writes the level through `text`, gives the closing line to the
// word-wrapped field and makes a field of its own in the embedded font. The
// player draws each frame with its software rasteriser into a memory
// canvas; the ink is checked against the fields' boxes and colours and
// against the same movie whose record holds the level's text from the start.
#include "tests/player/core/CanvasMovieTest.h"

#include "fieldmovie.ids.h"

#include "api/text/TextFieldObject.h"
#include "player/display/node/SObject.h"
#include "tests/api/text/BlockFont.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace text_field_movie_test {

constexpr int32_t kStage = 300;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kClosingLine = "Trata de hacerlo sin fallos ni reinicios.";
constexpr uint16_t kFontId = 9;
// The text colours of the placed fields and of the script's format (ARGB as
// the canvas stores them).
constexpr swftest::Rgba kBlue{0x00, 0x00, 0xFF, 0xFF};
constexpr uint32_t kBluePixel = 0xFF0000FFu;
constexpr uint32_t kRedPixel = 0xFFFF0000u;
// The ink of one glyph: the block font's 10 x 14 pixel block.
constexpr int32_t kGlyphInk = 10 * 14;

namespace slots = tolvane::aot::fieldmovie::MainTimeline::offset;

struct Box {
    const char* name;
    int32_t x, y, width, height;
    uint32_t ink;
    // The document class's slot holding the field.
    uint32_t slot;
};
constexpr Box kLevel{"caja_nivel", 10, 10, 60, 30, kBluePixel, slots::caja_nivel};
constexpr Box kRestarts{"caja_reinicios", 80, 10, 60, 30, kBluePixel, slots::caja_reinicios};
constexpr Box kMisses{"caja_fallos", 150, 10, 60, 30, kBluePixel, slots::caja_fallos};
constexpr Box kClosing{"caja_testofinal", 10, 60, 200, 120, kBluePixel, slots::caja_testofinal};
// The script-made field: the default 100 x 100 box at (10, 200).
constexpr Box kMade{"marcador", 10, 200, 100, 100, kRedPixel, slots::marcador};
constexpr const Box* kBoxes[] = {&kLevel, &kRestarts, &kMisses, &kClosing, &kMade};

// The block font under the name the script's format asks for.
swftest::SwfTag digitsFont()
{
    swftest::DefineFont2 f;
    f.version = 3;
    f.id = kFontId;
    f.name = "Digits";
    for (uint16_t code = 32; code < 127; ++code) {
        swftest::FontGlyph g;
        g.shape = code == ' ' ? block_font::emptyShape() : block_font::blockShape();
        g.code = code;
        g.advance = static_cast<int16_t>(block_font::kAdvancePixels * block_font::kPixel);
        f.glyphs.push_back(g);
    }
    f.layout = swftest::FontLayout{static_cast<uint16_t>(16 * block_font::kPixel),
                                   static_cast<uint16_t>(4 * block_font::kPixel), 0, {}};
    return swftest::defineFont2(f);
}

swftest::DefineEditText fieldRecord(uint16_t id, const Box& box)
{
    swftest::DefineEditText text;
    text.id = id;
    text.bounds = {0, box.width * 20, 0, box.height * 20, {}};
    text.readOnly = true;
    text.noSelect = true;
    text.useOutlines = true;
    text.fontId = kFontId;
    text.fontHeight = 400;
    text.color = kBlue;
    return text;
}

// The movie; levelText: the level field's initial text in its record.
std::vector<uint8_t> fieldMovie(const std::vector<uint8_t>& stub, std::optional<std::string> levelText)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.frameRect({0, kStage * 20, 0, kStage * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
    b.add(digitsFont());
    swftest::DefineEditText level = fieldRecord(1, kLevel);
    level.initialText = levelText;
    b.add(swftest::defineEditText(level));
    swftest::DefineEditText counter = fieldRecord(2, kRestarts);
    counter.initialText = "0";
    b.add(swftest::defineEditText(counter));
    swftest::DefineEditText closing = fieldRecord(3, kClosing);
    closing.multiline = true;
    closing.wordWrap = true;
    b.add(swftest::defineEditText(closing));
    const std::pair<uint16_t, const Box*> placed[] = {{1, &kLevel}, {2, &kRestarts}, {2, &kMisses}, {3, &kClosing}};
    uint16_t depth = 1;
    for (const auto& [id, box] : placed) {
        swftest::PlaceObject2 place;
        place.depth = depth++;
        place.characterId = id;
        place.matrix = swftest::Matrix::translation(box->x * 20, box->y * 20);
        place.name = box->name;
        b.add(swftest::placeObject2(place));
    }
    b.add(swftest::doAbc2(0, "fieldmovie", stub));
    const swftest::AssetEntry entries[] = {{0, "MainTimeline"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TextFieldMovieTest : public coreplayer_test::CanvasMovieTest {
protected:
    TextFieldMovieTest() : CanvasMovieTest(&tolvane::aot::fieldmovie::kAbcInfo, ZINTH_FIELDMOVIE_STUB, kStage) {}

    // Plays the movie to its second frame: the document class constructed,
    // frame 1's script run and frame 2 drawn.
    ScriptPlayer* playToFrame2(std::optional<std::string> levelText)
    {
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), fieldMovie(stub, std::move(levelText)));
        EXPECT_NE(movie, nullptr);
        if (!movie)
            return nullptr;
        EXPECT_TRUE(tickUntilDocumentClass(movie)) << trace->text;
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_GT(screens, 0);
        return movie;
    }
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kStage; ++y)
            for (int32_t x = 0; x < kStage; ++x)
                out.push_back(canvas()->pixel32(x, y));
        return out;
    }
    // What the document class's typed slot of the box holds, as a field.
    static tolvane::TextFieldObject* slotField(ScriptPlayer* movie, const Box& box)
    {
        const auto* document = reinterpret_cast<const uint8_t*>(movie->rootNode()->getScriptObject());
        auto* held = *reinterpret_cast<tolvane::ScriptObject* const*>(document + box.slot);
        return dynamic_cast<tolvane::TextFieldObject*>(held);
    }
};

TEST_F(TextFieldMovieTest, TypedSlotsHoldTheFieldsAndEachFieldInksOnlyItsBoxInItsColour)
{
    ScriptPlayer* movie = playToFrame2(std::nullopt);
    ASSERT_NE(movie, nullptr);
    // The frame script's own view: caja_nivel is a TextField reading "1";
    // the script-made field measured its "0" on one line.
    EXPECT_EQ(trace->text, "true 1 true 1\n");
    for (const Box* box : kBoxes) {
        tolvane::TextFieldObject* field = slotField(movie, *box);
        ASSERT_NE(field, nullptr) << box->name;
    }
    tolvane::TextFieldObject* closing = slotField(movie, kClosing);
    EXPECT_GT(closing->get_numLines(), 1);

    // Every inked pixel lies inside a field's box and has that field's
    // colour; each field's ink is its glyphs' blocks.
    std::vector<int32_t> ink(std::size(kBoxes), 0);
    int wrong = 0;
    for (int32_t y = 0; y < kStage; ++y) {
        for (int32_t x = 0; x < kStage; ++x) {
            const uint32_t got = canvas()->pixel32(x, y);
            if (got == kWhite)
                continue;
            size_t at = 0;
            while (at < std::size(kBoxes) && !(x >= kBoxes[at]->x && x < kBoxes[at]->x + kBoxes[at]->width &&
                                                y >= kBoxes[at]->y && y < kBoxes[at]->y + kBoxes[at]->height))
                ++at;
            if (at < std::size(kBoxes) && got == kBoxes[at]->ink) {
                ++ink[at];
            } else if (wrong++ < 8) {
                char line[96];
                std::snprintf(line, sizeof line, "pixel (%d, %d) is %08X outside a field's ink", x, y, got);
                ADD_FAILURE() << line;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    int32_t closingGlyphs = 0;
    for (const char* c = kClosingLine; *c; ++c)
        closingGlyphs += *c != ' ';
    const int32_t glyphs[] = {1, 1, 1, closingGlyphs, 1};
    for (size_t i = 0; i < std::size(kBoxes); ++i)
        EXPECT_EQ(ink[i], glyphs[i] * kGlyphInk) << kBoxes[i]->name;
}

TEST_F(TextFieldMovieTest, ALevelWrittenByScriptDrawsAsTheRecordsOwnText)
{
    ASSERT_NE(playToFrame2(std::nullopt), nullptr);
    const std::vector<uint32_t> written = pixels();
    // The same movie on a new player, its level record holding "1": the
    // script finds the text there and leaves it.
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ScriptPlayer* again = playToFrame2(std::string("1"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(trace->text, "true 1 true 1\n");
    const std::vector<uint32_t> recorded = pixels();
    ASSERT_EQ(written.size(), recorded.size());
    size_t differing = 0;
    for (size_t i = 0; i < written.size(); ++i)
        differing += written[i] != recorded[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace text_field_movie_test
