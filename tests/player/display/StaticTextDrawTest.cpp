// Static text drawn in software onto the memory canvas: the glyph shapes of
// a DefineFont3 font at 20 pixels, a selected glyph's highlight behind it,
// record colours, glyph indices past the font, and a large text in time.
// The font's glyphs lie on whole pixels at 20 pixels so that every glyph
// pixel is exact.
#include "player/display/text/StaticText.h"
#include "player/display/text/TextSelection.h"
#include "tests/player/display/RenderTest.h"
#include "tests/player/display/SquaresFont.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <string>

namespace static_text_draw_test {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kTextId = 2;
constexpr uint16_t kCoverId = 3;
// One pixel at a 20-pixel text height in DefineFont3 units (20480 / 20).
constexpr int32_t kPixel = squares_font::kPixel;
constexpr uint32_t kInk = 0xFF000000;
constexpr uint32_t kRedInk = 0xFFFF0000;
constexpr uint32_t kPaper = 0xFFFFFFFF;
constexpr uint32_t kHighlight = 0xFF00FF00;

// A record of the font at 20 pixels on the baseline y (pixels), from x.
swftest::TextRecord lineOf(std::vector<swftest::GlyphEntry> glyphs, int16_t x, int16_t baseline,
                           std::optional<swftest::Rgba> colour = {})
{
    swftest::TextRecord r;
    r.fontId = kFontId;
    r.height = 400;
    r.color = colour;
    r.xOffset = static_cast<int16_t>(x * 20);
    r.yOffset = static_cast<int16_t>(baseline * 20);
    r.glyphs = std::move(glyphs);
    return r;
}

swftest::GlyphEntry glyph(uint32_t index)
{
    return swftest::GlyphEntry{index, 400};
}

class StaticTextDrawTest : public RenderTest {
protected:
    // Plays a movie of the font and the text with the text at depth 1, and
    // answers its node; the canvas is width x height pixels of white. As a
    // mask, the text clips a red shape covering the canvas at depth 2.
    SObject* playText(std::vector<swftest::TextRecord> records, int32_t width, int32_t height, bool asMask = false)
    {
        swftest::SwfMovieBuilder b;
        b.version(10);
        b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
        b.add(squares_font::fontTag(kFontId));
        swftest::DefineText t;
        t.version = 2;
        t.id = kTextId;
        t.bounds = {0, width * 20, 0, height * 20, {}};
        t.records = std::move(records);
        b.add(swftest::defineText(t));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kTextId;
        if (asMask) {
            place.clipDepth = 2;
            swftest::DefineShape cover;
            cover.version = 3;
            cover.id = kCoverId;
            cover.bounds = {0, width * 20, 0, height * 20, {}};
            swftest::ShapeStyles styles;
            styles.fills.push_back(swftest::FillStyle::solid(rgba(kRedInk)));
            cover.shape = rectangleRecords(0, 0, width, height, &styles, false, true);
            b.add(swftest::defineShape(cover));
        }
        b.add(swftest::placeObject2(place));
        if (asMask) {
            swftest::PlaceObject2 under;
            under.depth = 2;
            under.characterId = kCoverId;
            b.add(swftest::placeObject2(under));
        }
        b.add(swftest::showFrame());
        b.add(swftest::end());
        files.push_back(b.bytes());
        auto* m = new (gc) ScriptPlayer(player.get());
        keep(m);
        ScriptThread::attachToPlayer(m, player.get());
        player->setRootMovie(m);
        ScriptThread::setDisplayList(m, list->asView(), false);
        swftest::installMovieData(m, files.back(), b.tagOffsets().front(), b.countedFrames());
        player->rootVersion = m->m_version;
        attach(width, height);
        EXPECT_EQ(m->seekFrame(0, false), 0);
        SObject* root = m->rootNode();
        return root ? static_cast<SObject*>(root->firstChild) : nullptr;
    }
    std::string picture()
    {
        return legendPicture(target(),
                             {{kInk, '#'}, {kRedInk, 'r'}, {kPaper, '.'}, {kHighlight, 'h'}});
    }

    std::vector<std::vector<uint8_t>> files;
};

// "AB" at 20 pixels on the baseline 20, from x 0.
const char* const kPlainAB =
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........####..................\n"
    "..############........##########............\n"
    "..############........##########............\n"
    "..############........##########............\n"
    "..############........##########............\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n"
    "............................................\n";

TEST_F(StaticTextDrawTest, TextAtTwentyPixelsDrawsItsGlyphShapes)
{
    SObject* node = playText({lineOf({glyph(0), glyph(1)}, 0, 20)}, 44, 26);
    ASSERT_NE(node, nullptr);
    list->updateScreen();
    EXPECT_EQ(picture(), kPlainAB);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(StaticTextDrawTest, ASelectedGlyphHasTheHighlightBehindIt)
{
    SObject* node = playText({lineOf({glyph(0), glyph(1)}, 0, 20)}, 44, 26);
    ASSERT_NE(node, nullptr);
    uint8_t bytes[2] = {0, 1};
    TextSelection selection;
    selection.colour = kHighlight;
    selection.bytes = bytes;
    selection.length = 2;
    selection.selectedCount = 1;
    node->setTextSelection(&selection);
    node->propagateInvalidation();
    list->invalidateAll();
    list->updateScreen();
    // B's box: x 20..40, y 4..22 pixels, grown by 32 twips (1.6 pixels) on
    // every side; the rectangle's corners land on whole pixels.
    const std::string shown = picture();
    node->setTextSelection(nullptr);
    node->propagateInvalidation();
    const std::string expected =
        "............................................\n"
        "............................................\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh####hhhhhhhhhhhhhhhh..\n"
        "..############....hhhh##########hhhhhhhhhh..\n"
        "..############....hhhh##########hhhhhhhhhh..\n"
        "..############....hhhh##########hhhhhhhhhh..\n"
        "..############....hhhh##########hhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "..................hhhhhhhhhhhhhhhhhhhhhhhh..\n"
        "............................................\n"
        "............................................\n";
    EXPECT_EQ(shown, expected);
    // Without the selection the text draws plain again.
    list->invalidateAll();
    list->updateScreen();
    EXPECT_EQ(picture(), kPlainAB);
}

TEST_F(StaticTextDrawTest, GlyphIndicesPastTheFontDrawNothingAndDoNotAdvance)
{
    // The font holds two glyphs: index 2 (its count) and 7 (count + 5)
    // between A and B leave B where it would be without them.
    SObject* node = playText({lineOf({glyph(0), glyph(2), glyph(7), glyph(1)}, 0, 20)}, 44, 26);
    ASSERT_NE(node, nullptr);
    list->updateScreen();
    EXPECT_EQ(picture(), kPlainAB);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(StaticTextDrawTest, EachRecordDrawsInItsColour)
{
    // A black, then B in red on the same line, continuing from A's advance.
    swftest::TextRecord second;
    second.color = swftest::Rgba{0xFF, 0, 0, 0xFF};
    second.glyphs = {glyph(1)};
    playText({lineOf({glyph(0)}, 0, 20, swftest::Rgba{0, 0, 0, 0xFF}), second}, 44, 26);
    list->updateScreen();
    std::string expected = kPlainAB;
    for (size_t row = 0; row < 26; ++row) {
        for (size_t col = 20; col < 44; ++col) {
            char& c = expected[row * 45 + col];
            if (c == '#')
                c = 'r';
        }
    }
    EXPECT_EQ(picture(), expected);
}

TEST_F(StaticTextDrawTest, AsAMaskTheGlyphsShowTheLayersTheyClip)
{
    SObject* node = playText({lineOf({glyph(0), glyph(1)}, 0, 20, swftest::Rgba{0, 0, 0xFF, 0xFF})}, 44, 26, true);
    ASSERT_NE(node, nullptr);
    list->updateScreen();
    // The red cover where the glyphs are, nothing of the text's own colour.
    std::string expected = kPlainAB;
    for (char& c : expected) {
        if (c == '#')
            c = 'r';
    }
    EXPECT_EQ(picture(), expected);
}

TEST_F(StaticTextDrawTest, AMegabyteOfGlyphsDrawsInTime)
{
    // 8000 records of 255 glyph entries (about a megabyte of text), all
    // past the font but the first: the whole text is walked once.
    std::vector<swftest::TextRecord> records;
    records.push_back(lineOf({glyph(0)}, 0, 20));
    for (int i = 0; i < 8000; ++i)
        records.push_back(lineOf(std::vector<swftest::GlyphEntry>(255, swftest::GlyphEntry{7, 3}), 0, 20));
    const double start = testsupport::threadCpuSeconds();
    SObject* node = playText(std::move(records), 44, 26);
    ASSERT_NE(node, nullptr);
    list->updateScreen();
    const double elapsed = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(elapsed, 20.0 * testsupport::kSanitizerSlowdown);
    // The square is drawn; the glyphs past the font draw nothing.
    EXPECT_EQ(target()->pixel32(5, 10), kInk);
    EXPECT_EQ(target()->pixel32(25, 10), kPaper);
}

} // namespace static_text_draw_test
