// Static text walks: glyphs handed out with their fonts, colours, matrices
// and selection bytes; glyph boxes from font layouts; the characters of a
// text extracted through each font kind's code table, with line breaks.
// Texts and fonts come from built movies played onto the display list.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/display/text/ClassicTextSnapshot.h"
#include "player/foundation/text/StringRep16.h"
#include "player/display/text/StaticText.h"
#include "player/display/text/StaticTextQueries.h"
#include "player/display/text/StaticTextSnapshot.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MATRIX.h"
#include "tests/player/display/DisplayTest.h"
#include "tests/support/display/FakeFontServices.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <string>
#include <vector>

namespace static_text_test {

constexpr uint16_t kFont3Id = 1;
constexpr uint16_t kFont2Id = 2;
constexpr uint16_t kFont1Id = 3;
constexpr uint16_t kFont4Id = 4;
constexpr uint16_t kShapeId = 5;
// The text ids start above the fonts and the shape because tests count upwards from here: the
// second text of a pair takes 11, and the megabyte test runs from 10 up to 73.
constexpr uint16_t kTextId = 10;

// An empty glyph shape: one fill bit, no line bits, the end record.
const std::vector<uint8_t> kEmptyGlyph{0x10, 0x00};

// The shape can be the same empty one for each glyph, since what the tests compare comes from the
// code, the advance and the font's layout, not from outlines.
swftest::FontGlyph glyphOf(uint16_t code, int16_t advance)
{
    swftest::FontGlyph g;
    g.shape = kEmptyGlyph;
    g.code = code;
    g.advance = advance;
    return g;
}

// The fonts every test movie defines: a DefineFont3 with layout ('A', 'B'),
// a DefineFont2 with 8-bit codes ('x', 'y', 'z'), a DefineFont with a
// FontInfo block ('p', 'q'), and a DefineFont4 over the fake font.
std::vector<swftest::SwfTag> fontTags(int fontInfoVersion = 1)
{
    std::vector<swftest::SwfTag> tags;
    // The numbers here are much larger than those of the DefineFont2 below because a DefineFont3
    // em has 20480 units against 1024. The first two layout numbers are the ascent and descent
    // that reappear in the glyph boxes as -18000 and 4000.
    swftest::DefineFont2 f3;
    f3.version = 3;
    f3.id = kFont3Id;
    f3.name = "Three";
    f3.glyphs = {glyphOf('A', 900), glyphOf('B', 700)};
    f3.layout = swftest::FontLayout{18000, 4000, 0, {}};
    tags.push_back(swftest::defineFont2(f3));
    swftest::DefineFont2 f2;
    f2.id = kFont2Id;
    f2.name = "Two";
    f2.glyphs = {glyphOf('x', 500), glyphOf('y', 600), glyphOf('z', 300)};
    f2.layout = swftest::FontLayout{800, 200, 0, {}};
    tags.push_back(swftest::defineFont2(f2));
    // This font carries neither character codes nor a layout. Its characters come only from the
    // info tag that follows, and a glyph box asked of it is not found.
    swftest::DefineFont f1;
    f1.id = kFont1Id;
    f1.glyphs = {kEmptyGlyph, kEmptyGlyph};
    tags.push_back(swftest::defineFont(f1));
    // The info names the font by id, so it is added after the DefineFont it completes. Glyph 0
    // becomes 'p' and glyph 1 becomes 'q' by their position in codes.
    swftest::DefineFontInfo info;
    info.version = fontInfoVersion;
    info.fontId = kFont1Id;
    info.name = "One";
    info.language = 1;
    info.codes = {'p', 'q'};
    tags.push_back(swftest::defineFontInfo(info));
    swftest::DefineFont4 f4;
    f4.id = kFont4Id;
    f4.name = "Four";
    // These bytes belong to the same fake that SetUp installs as the player's text services. Tests
    // use glyphs 1 and 2 of it, 'A' and 'B'; index 3 is already past its end.
    f4.data = display_test::FakeFontServices::fontBytes();
    tags.push_back(swftest::defineFont4(f4));
    return tags;
}

// An empty optional leaves that field out of the record. The walk then goes on with the font, x or
// y reached by the records before it, which several tests rely on.
swftest::TextRecord recordOf(std::optional<uint16_t> font, uint16_t height, std::optional<int16_t> x,
                             std::optional<int16_t> y, std::vector<swftest::GlyphEntry> glyphs)
{
    swftest::TextRecord r;
    r.fontId = font;
    r.height = height;
    r.xOffset = x;
    r.yOffset = y;
    r.glyphs = std::move(glyphs);
    return r;
}

// What a walk saw of one glyph.
struct SeenGlyph {
    // The values are copied out of the walk's glyph, with the font reduced to its id, so that a
    // log can be compared after the walk has ended.
    uint16_t font;
    uint16_t glyph;
    int32_t indexInNode;
    int32_t indexInRun;
    MATRIX matrix;
    uint32_t colour;
    uint8_t selected;
};

// Counts without storing anything, for a text of about two million glyphs where a log of matrices
// would dominate the measured time. The walk's user pointer must be a size_t here.
bool countGlyph(StaticTextGlyph& g)
{
    ++*static_cast<size_t*>(g.user);
    return true;
}

struct WalkLog {
    std::vector<SeenGlyph> glyphs;
    // The default is a count no walk reaches, so a plain WalkLog takes the whole text.
    size_t stopAfter = SIZE_MAX;
};

// The glyph is stored before the limit is tested, so stopAfter = 1 logs one glyph and then answers
// false to end the walk. The user pointer must be a WalkLog.
bool recordGlyph(StaticTextGlyph& g)
{
    auto* log = static_cast<WalkLog*>(g.user);
    // The walk hands out the bytes as red, green, blue, alpha, and they are packed here with alpha
    // on top: 0x11, 0x22, 0x33, 0x80 becomes 0x80112233.
    const uint32_t colour = uint32_t{g.colour[3]} << 24 | uint32_t{g.colour[0]} << 16 | uint32_t{g.colour[1]} << 8 |
                            g.colour[2];
    log->glyphs.push_back({g.font->m_id, g.glyphIndex, g.indexInNode, g.indexInRun, g.matrix, colour, g.selected});
    return log->glyphs.size() < log->stopAfter;
}

// Base of the fixtures below. A test describes a text with recordOf and textOf, plays it with
// playText and then runs the walks on the node it gets back, which is null if nothing was placed.
class StaticTextTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // textServices is an untyped pointer, so the fake is first converted to its
        // EmbeddedFontServices base. A cast straight from the fake could store a different address
        // if that base did not lie at its start.
        player->textServices = static_cast<void*>(static_cast<EmbeddedFontServices*>(&fake));
    }
    // Plays a movie of the version with the fonts, the text (and any further
    // definitions), and answers the text's node.
    SObject* playText(const swftest::DefineText& text, int version = 10, int fontInfoVersion = 1,
                      const std::vector<swftest::SwfTag>& more = {})
    {
        swftest::SwfMovieBuilder b;
        b.version(static_cast<uint8_t>(version));
        // Order matters: the fonts come first, then the extra tags, then the text that may refer
        // to either, and its placement last. A text placed by the extra tags is therefore on the
        // list before this one.
        b.add(fontTags(fontInfoVersion));
        b.add(more);
        b.add(swftest::defineText(text));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = text.id;
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        // The bytes stay in the fixture, so the data of earlier movies is still there when a test
        // plays several. Growing the outer vector moves the inner ones, but their buffers keep
        // their addresses.
        files.push_back(b.bytes());
        auto* m = new (gc) ScriptPlayer(player.get());
        keep(m);
        ScriptThread::attachToPlayer(m, player.get());
        // Each movie's root at a layer of its own.
        m->m_layer = ++movieLayers;
        // Tests that loop over cases call this again and again on one player. The first movie
        // becomes the root movie, and later ones only get further layers.
        if (movieLayers == 1)
            player->setRootMovie(m);
        ScriptThread::setDisplayList(m, list->asView(), false);
        swftest::installMovieData(m, files.back(), b.tagOffsets().front(), b.countedFrames());
        player->rootVersion = m->m_version;
        // Playing frame 0 runs the definitions and the placement, so the root has a text child
        // only after this. The data and the display list must be in place by then.
        EXPECT_EQ(m->seekFrame(0, false), 0);
        SObject* root = m->rootNode();
        // The first child is the one at the lowest depth, not the one placed first. Extra texts
        // are put at depth 2 and up, so this stays the text at depth 1.
        return root ? static_cast<SObject*>(root->firstChild) : nullptr;
    }
    // Version 2 stands for DefineText2, whose record colours have an alpha byte; a test that
    // checks alpha has to ask for it. The bounds are the same for any records and are not fitted
    // to the glyphs.
    static swftest::DefineText textOf(std::vector<swftest::TextRecord> records, int version = 1)
    {
        swftest::DefineText t;
        t.version = version;
        t.id = kTextId;
        t.bounds = {0, 2000, 0, 2000, {}};
        t.records = std::move(records);
        return t;
    }
    // Makes UTF-16 results comparable with plain literals: a line break shows as '|', so "AB",
    // break, "z" reads "AB|z", and anything outside ASCII shows as '?'.
    static std::string narrow(const std::u16string& s)
    {
        std::string out;
        for (char16_t c : s)
            out += c == u'\n' ? '|' : (c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    // The range and separator go to extractText as they are. ok receives its result and broke
    // whether it met a line break; a caller that passes neither compares the text alone.
    std::string extract(SObject* node, int32_t first, int32_t last, const char16_t* separator, bool* ok = nullptr,
                        bool* broke = nullptr)
    {
        std::u16string out;
        bool hadBreak = false;
        const bool result = StaticText::extractText(node, first, last, separator, &out, &hadBreak);
        if (ok)
            *ok = result;
        if (broke)
            *broke = hadBreak;
        return narrow(out);
    }

    // The player's textServices points at this member, so it has to stay put for as long as the
    // player may ask for a font.
    display_test::FakeFontServices fake;
    std::vector<std::vector<uint8_t>> files;
};

TEST_F(StaticTextTest, EveryFontKindMapsItsGlyphsToCharacters)
{
    // version is the SWF version of the movie and fontInfoVersion the kind of info tag given to
    // the DefineFont. The fonts are the same in each row apart from that.
    struct Case {
        const char* name;
        uint16_t font;
        int version;
        int fontInfoVersion;
        std::vector<uint32_t> glyphs;
        const char* text;
    };
    const Case cases[] = {
        {"DefineFont3", kFont3Id, 10, 1, {0, 1, 1, 0}, "ABBA"},
        {"DefineFont2, 8-bit codes", kFont2Id, 10, 1, {0, 1, 2, 1}, "xyzy"},
        {"DefineFont and DefineFontInfo", kFont1Id, 10, 1, {0, 1, 1, 0}, "pqqp"},
        {"DefineFontInfo2 from SWF 6", kFont1Id, 6, 2, {0, 1, 1, 0}, "pqqp"},
        {"DefineFont4 through its character map", kFont4Id, 10, 1, {1, 2, 2, 1}, "ABBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<swftest::GlyphEntry> glyphs;
        // The advance of 100 has no bearing on the result, as only the glyph index goes through
        // the font's code table. The DefineFont4 row counts from 1 because that is where its 'A'
        // lies.
        for (uint32_t g : c.glyphs)
            glyphs.push_back({g, 100});
        SObject* node = playText(textOf({recordOf(c.font, 240, 0, 240, glyphs)}), c.version, c.fontInfoVersion);
        ASSERT_NE(node, nullptr);
        bool ok = false;
        // The end of 100 lies far past the four glyphs, so this also relies on the range being cut
        // to the text.
        EXPECT_EQ(extract(node, 0, 100, u"\n", &ok), c.text);
        EXPECT_TRUE(ok);
    }
}

TEST_F(StaticTextTest, RecordsOnOneLineContinueAndLowerOnesBreak)
{
    // Line 1 at y 240: "AB" then, at the same y, "B"; line 2 lower than the
    // previous y plus its height: "A"; then a record without offsets.
    SObject* node = playText(textOf({
        recordOf(kFont3Id, 240, 0, 240, {{0, 100}, {1, 100}}),
        recordOf(std::nullopt, 240, 500, 240, {{1, 100}}),
        recordOf(kFont3Id, 240, 0, 600, {{0, 100}}),
        recordOf(std::nullopt, 240, std::nullopt, std::nullopt, {{1, 100}}),
    }));
    ASSERT_NE(node, nullptr);
    // Here last is inclusive, and a line break takes an index of its own: A0 B1 B2 break3 A4 B5.
    // So 2..4 gives "B|A". An end before the start means the start alone, so 4..2 gives the 'A' at
    // 4. A start past the end falls back to the last character, so 50..60 gives "B".
    struct Case {
        int32_t first;
        int32_t last;
        const char16_t* separator;
        const char* text;
        bool broke;
    };
    const Case cases[] = {
        {0, 100, u"\n", "ABB|AB", true},
        {0, 100, nullptr, "ABBAB", false},
        {0, 100, u"--", "ABB--AB", true},
        {2, 4, u"\n", "B|A", true},
        {4, 2, u"\n", "A", true},
        {-5, 1, u"\n", "AB", true},
        {50, 60, u"\n", "B", true},
    };
    for (const Case& c : cases) {
        bool broke = false;
        bool ok = false;
        EXPECT_EQ(extract(node, c.first, c.last, c.separator, &ok, &broke), c.text) << c.first << ".." << c.last;
        EXPECT_TRUE(ok);
        // The flag tells of a break anywhere in the text, not only in the part taken: -5..1 yields
        // "AB" from the first line and still reports one. Without a separator it stays false.
        EXPECT_EQ(broke, c.broke) << c.first << ".." << c.last;
    }
    // By glyph (A0 B1 B2 | A3 B4): separators only between two glyphs taken.
    struct GlyphCase {
        int32_t first;
        int32_t last;
        const char* text;
    };
    // Breaks take no index here, so 'A' of the second line is 3, where the character ranges above
    // call it 4. In 9..1 the start is cut to 4 and the end raised to it, which leaves "B".
    const GlyphCase byGlyph[] = {{0, 4, "ABB|AB"}, {2, 3, "B|A"}, {3, 4, "AB"}, {4, 4, "B"}, {-2, 0, "A"}, {9, 1, "B"}};
    for (const GlyphCase& c : byGlyph) {
        std::u16string out;
        EXPECT_TRUE(StaticText::extractGlyphRange(node, c.first, c.last, u"\n", &out));
        EXPECT_EQ(narrow(out), c.text) << c.first << ".." << c.last;
    }
}

TEST_F(StaticTextTest, GlyphWalkGivesMatricesColoursAndSelection)
{
    swftest::TextRecord first = recordOf(kFont3Id, 400, 100, 300, {{0, 250}, {1, 300}});
    first.color = swftest::Rgba{0x11, 0x22, 0x33, 0x80};
    // This record brings neither offsets nor a colour. It therefore starts at x = 100 + 250 + 300
    // = 650 on the first record's line and keeps its colour, while font and height change.
    swftest::TextRecord second = recordOf(kFont2Id, 2048, std::nullopt, std::nullopt, {{2, 10}});
    SObject* node = playText(textOf({first, second}, 2));
    ASSERT_NE(node, nullptr);
    auto* selection = new TextSelection;
    // The 7 shows that the walk hands the stored byte on unchanged rather than turning it into 0
    // or 1.
    uint8_t bytes[3] = {0, 7, 0};
    selection->bytes = bytes;
    selection->length = 3;
    selection->selectedCount = 1;
    node->setTextSelection(selection);

    WalkLog log;
    // Scales are 16.16 fixed point, so 0x10000 is 1.0. With this matrix the positions in the log
    // are the text's own twips.
    const MATRIX identity = [] {
        MATRIX m{};
        matrixSetScale(0x10000, 0x10000, &m);
        return m;
    }();
    ASSERT_TRUE(StaticText::forEachGlyph(node, &identity, recordGlyph, &log));
    // The record is detached before it is deleted, and before its bytes on this stack frame go
    // away, so the node does not keep a pointer to either.
    node->setTextSelection(nullptr);
    delete selection;
    ASSERT_EQ(log.glyphs.size(), 3u);
    // The values follow from the two records: 100 + 250 = 350 for the second glyph, and a scale of
    // 2048 / 1024 = 2 for the last. indexInRun starts again at 0 with the new record, while
    // indexInNode goes on counting.
    struct Expected {
        uint16_t font;
        uint16_t glyph;
        int32_t indexInNode;
        int32_t indexInRun;
        double scale;
        int32_t tx;
        int32_t ty;
        uint32_t colour;
        uint8_t selected;
    };
    // DefineFont3 scales by height / 20480, older fonts by height / 1024; x
    // grows by each advance and carries over to a record without offsets.
    const Expected expected[] = {
        {kFont3Id, 0, 0, 0, 400.0 / 20480.0, 100, 300, 0x80112233, 0},
        {kFont3Id, 1, 1, 1, 400.0 / 20480.0, 350, 300, 0x80112233, 7},
        {kFont2Id, 2, 2, 0, 2.0, 650, 300, 0x80112233, 0},
    };
    for (size_t i = 0; i < 3; ++i) {
        const SeenGlyph& g = log.glyphs[i];
        const Expected& e = expected[i];
        EXPECT_EQ(g.font, e.font) << i;
        EXPECT_EQ(g.glyph, e.glyph) << i;
        EXPECT_EQ(g.indexInNode, e.indexInNode) << i;
        EXPECT_EQ(g.indexInRun, e.indexInRun) << i;
        EXPECT_NEAR(matrixGetA(&g.matrix), e.scale, 1e-6) << i;
        EXPECT_NEAR(matrixGetD(&g.matrix), e.scale, 1e-6) << i;
        EXPECT_EQ(g.matrix.tx, e.tx) << i;
        EXPECT_EQ(g.matrix.ty, e.ty) << i;
        EXPECT_EQ(g.colour, e.colour) << i;
        EXPECT_EQ(g.selected, e.selected) << i;
    }
    // A callback answering false ends the walk.
    WalkLog once;
    once.stopAfter = 1;
    // Being stopped by the callback is still a success; false is kept for nodes and fonts that
    // cannot be walked.
    EXPECT_TRUE(StaticText::forEachGlyph(node, &identity, recordGlyph, &once));
    EXPECT_EQ(once.glyphs.size(), 1u);
}

TEST_F(StaticTextTest, WalksRefuseFontsTheyCannotUse)
{
    // walks and extracts are separate because a DefineFont4 glyph can be turned into a character
    // through the font's map, though forEachGlyph does not hand it out.
    struct Case {
        const char* name;
        uint16_t font;
        bool walks;
        bool extracts;
    };
    const Case cases[] = {
        {"DefineFont4: no walk, text extracted", kFont4Id, false, true},
        {"missing font", 77, false, false},
        {"not a font", kShapeId, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second DefineText is defined under kShapeId. The id then names a character that exists
        // but is no font, which is a different case from id 77, where the dictionary holds
        // nothing.
        swftest::DefineText shape = textOf({recordOf(kFont3Id, 240, 0, 0, {{0, 10}})});
        shape.id = kShapeId;
        SObject* node = playText(textOf({recordOf(c.font, 240, 0, 0, {{1, 10}})}), 10, 1, {swftest::defineText(shape)});
        ASSERT_NE(node, nullptr);
        WalkLog log;
        EXPECT_EQ(StaticText::forEachGlyph(node, nullptr, recordGlyph, &log), c.walks);
        // A refused walk must not have called back for any glyph before it gave up.
        EXPECT_TRUE(log.glyphs.empty());
        bool ok = false;
        const std::string text = extract(node, 0, 10, u"\n", &ok);
        EXPECT_EQ(ok, c.extracts);
        // A failed extraction leaves the output empty. In the case that succeeds, glyph 1 of the
        // DefineFont4 is its 'A'.
        EXPECT_EQ(text, c.extracts ? "A" : "");
    }
    // A node that is not static text walks nothing.
    SObject* root = list->getRootNode();
    WalkLog log;
    EXPECT_FALSE(StaticText::forEachGlyph(root, nullptr, recordGlyph, &log));
    std::u16string out;
    EXPECT_FALSE(StaticText::extractText(root, 0, 1, nullptr, &out, nullptr));
}

TEST_F(StaticTextTest, GlyphIndicesPastTheFontAreDroppedEverywhere)
{
    // The three-glyph DefineFont2 with indices 3 (= count) and 8 (count + 5)
    // between valid ones; the two-glyph DefineFont and the DefineFont4 font
    // likewise.
    struct Case {
        // The bad indices carry an advance of 1000 and the good ones 100, so a dropped glyph that
        // still moved the pen would show at once in xs.
        uint16_t font;
        std::vector<swftest::GlyphEntry> glyphs;
        const char* text;
        std::vector<int32_t> xs;
    };
    // In the first row glyph 0 stands at 0 and moves x to 100. Index 3 is dropped with its 1000,
    // glyph 1 stands at 100, index 8 is dropped too, and glyph 2 stands at 200.
    const Case cases[] = {
        {kFont2Id, {{0, 100}, {3, 1000}, {1, 100}, {8, 1000}, {2, 100}}, "xyz", {0, 100, 200}},
        {kFont1Id, {{2, 1000}, {1, 100}, {7, 1000}, {0, 100}}, "qp", {0, 100}},
        {kFont3Id, {{0, 100}, {2, 1000}, {255, 1000}}, "A", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SObject* node = playText(textOf({recordOf(c.font, 1024, 0, 0, c.glyphs)}));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(extract(node, 0, 100, nullptr), c.text);
        WalkLog log;
        ASSERT_TRUE(StaticText::forEachGlyph(node, nullptr, recordGlyph, &log));
        ASSERT_EQ(log.glyphs.size(), c.xs.size());
        // The node's own x is taken off, which leaves the offset that the kept glyphs' advances
        // add up to.
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ(log.glyphs[i].matrix.tx - node->matrix.tx, c.xs[i]) << i;
    }
    // DefineFont4: index = count and count + 5 give no characters.
    SObject* node = playText(textOf({recordOf(kFont4Id, 240, 0, 0, {{1, 10}, {3, 10}, {8, 10}, {2, 10}})}));
    ASSERT_NE(node, nullptr);
    // Only the extraction is checked for this font, since the glyph walk refuses a DefineFont4.
    EXPECT_EQ(extract(node, 0, 100, nullptr), "AB");
}

TEST_F(StaticTextTest, GlyphBoxesComeFromTheFontLayout)
{
    SObject* node = playText(textOf({recordOf(kFont3Id, 240, 0, 0, {{0, 10}})}));
    ASSERT_NE(node, nullptr);
    // Font ids are looked up per movie, so the dictionary search needs the movie that defined the
    // text's character.
    ScriptPlayer* movie = node->character->m_player;
    struct Case {
        uint16_t font;
        uint16_t glyph;
        bool found;
        SRECT box;
    };
    // A box runs from 0 to the glyph's advance and from minus the ascent to the descent, in font
    // units with y downwards. The rows not found are an index past the two glyphs, a font without
    // a layout and a DefineFont4.
    const Case cases[] = {
        {kFont3Id, 0, true, {0, 900, -18000, 4000}},
        {kFont3Id, 1, true, {0, 700, -18000, 4000}},
        {kFont2Id, 2, true, {0, 300, -800, 200}},
        {kFont3Id, 2, false, {}},
        {kFont1Id, 0, false, {}},
        {kFont4Id, 1, false, {}},
    };
    for (const Case& c : cases) {
        SRECT box{};
        SCharacter* font = CharacterDictionary::find(movie, c.font);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(StaticText::glyphBox(node, font, c.glyph, &box), c.found) << c.font << "/" << c.glyph;
        // The box is compared only where one was found; for the other rows just the answer counts.
        if (c.found) {
            EXPECT_EQ(box.xmin, c.box.xmin);
            EXPECT_EQ(box.xmax, c.box.xmax);
            EXPECT_EQ(box.ymin, c.box.ymin);
            EXPECT_EQ(box.ymax, c.box.ymax);
        }
    }
    // Only for static-text nodes.
    SRECT box{};
    EXPECT_FALSE(StaticText::glyphBox(list->getRootNode(), CharacterDictionary::find(movie, kFont3Id), 0, &box));
}

TEST_F(StaticTextTest, LargeAndTruncatedTextsStayInBoundsAndTime)
{
    // 8000 records of 255 glyphs (about a megabyte of text records).
    constexpr size_t kRecords = 8000;
    std::vector<swftest::TextRecord> records;
    // y alternates between 0 and 240 at a height of 240. A line breaks only when it is lower than
    // the previous y plus its height, and 240 is not lower than 0 + 240. The text therefore gets
    // no separators, and its length is exactly 8000 * 255 = 2040000.
    for (size_t i = 0; i < kRecords; ++i) {
        std::vector<swftest::GlyphEntry> glyphs(255, swftest::GlyphEntry{1, 3});
        records.push_back(recordOf(kFont2Id, 240, std::nullopt, static_cast<int16_t>(i % 2 ? 240 : 0), glyphs));
    }
    // Processor time of this thread is measured instead of the clock, so that other work on the
    // machine does not fail the limit. The limit itself is stretched by the slowdown factor for
    // sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    SObject* node = playText(textOf(records));
    ASSERT_NE(node, nullptr);
    size_t walked = 0;
    ASSERT_TRUE(StaticText::forEachGlyph(node, nullptr, countGlyph, &walked));
    EXPECT_EQ(walked, kRecords * 255u);
    std::u16string out;
    ASSERT_TRUE(StaticText::extractText(node, 0, INT32_MAX, u"\n", &out, nullptr));
    EXPECT_EQ(out.size(), kRecords * 255u);
    EXPECT_LT(testsupport::threadCpuSeconds() - start,
              20.0 * testsupport::kSanitizerSlowdown) << "seconds of this thread's processor time";

    // Every truncation of a small text's data reads inside it.
    SObject* small = playText(textOf({recordOf(kFont3Id, 240, 0, 0, {{0, 10}, {1, 10}}),
                                      recordOf(kFont2Id, 240, 5, 500, {{2, 10}})}, 2));
    ASSERT_NE(small, nullptr);
    // The loop below swaps this character's data pointer and length for shortened copies, so both
    // originals are kept to be put back.
    SCharacter* text = small->character;
    const int32_t full = text->m_dataLength;
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(text->m_data),
                              static_cast<const uint8_t*>(text->m_data) + full);
    const void* original = text->m_data;
    for (int32_t length = 1; length < full; ++length) {
        // The cut goes into a vector of its own. A read past the cut then leaves that block, where
        // a memory checker can notice it, and does not land in the rest of the full data.
        std::vector<uint8_t> cut(copy.begin(), copy.begin() + length);
        text->m_data = cut.data();
        text->m_dataLength = length;
        WalkLog cutLog;
        StaticText::forEachGlyph(small, nullptr, recordGlyph, &cutLog);
        // Whether a cut text can be walked is left open, as the result is not looked at. It just
        // cannot hold more than the full text: three glyphs, or "AB|z", which is four characters
        // with the break.
        EXPECT_LE(cutLog.glyphs.size(), 3u);
        std::u16string cutText;
        StaticText::extractText(small, 0, 10, u"\n", &cutText, nullptr);
        EXPECT_LE(cutText.size(), 4u);
    }
    // The last cut is gone once the loop ends, so the character must point at its own data again
    // before the movie is torn down.
    text->m_data = original;
    text->m_dataLength = full;
}

// Two text nodes in the DefineFont2 font: "xy" at depth 1, and "zx" with
// "y" on a new line at depth 2; glyph boxes in twips equal font units.
class SnapshotQueryTest : public StaticTextTest {
protected:
    void SetUp() override
    {
        StaticTextTest::SetUp();
        // The second record is at y 5000, lower than 3000 + 1024, so 'y' starts a new line. It has
        // no x offset and thus stands at x = 300 + 500 = 800.
        swftest::DefineText second = textOf({recordOf(kFont2Id, 1024, 0, 3000, {{2, 300}, {0, 500}}),
                                             recordOf(std::nullopt, 1024, std::nullopt, 5000, {{1, 600}})});
        second.id = kTextId + 1;
        swftest::PlaceObject2 place;
        place.depth = 2;
        place.characterId = second.id;
        // The second text is defined and placed through the extra tags, so it comes earlier in the
        // movie. Its depth of 2 still makes it the sibling after the first text.
        SObject* first = playText(textOf({recordOf(kFont2Id, 1024, 0, 1000, {{0, 500}, {1, 600}})}), 10, 1,
                                  {swftest::defineText(second), swftest::placeObject2(place)});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->nextSibling, nullptr);
        // The numbers are the glyph counts of the nodes. They fix the numbering across both: 0 and
        // 1 lie in the first node, 2 to 4 in the second.
        nodes = {{first, 2}, {first->nextSibling, 3}};
        // The snapshot's plain text: every node's characters without breaks.
        for (const SnapshotNode& n : nodes) {
            std::u16string part;
            ASSERT_TRUE(StaticText::extractText(n.node, 0, INT32_MAX, nullptr, &part, nullptr));
            plain += part;
        }
    }
    // Tests hang selections from their own stack on the nodes, and those are gone when this runs.
    // The pointers are cleared before the base class takes the display list apart.
    void TearDown() override
    {
        for (const SnapshotNode& n : nodes)
            n.node->setTextSelection(nullptr);
        StaticTextTest::TearDown();
    }

    std::vector<SnapshotNode> nodes;
    std::u16string plain;
};

TEST_F(SnapshotQueryTest, TextOfARangeWithAndWithoutLineEndings)
{
    ASSERT_EQ(narrow(plain), "xyzxy");
    struct Case {
        int32_t begin;
        int32_t end;
        bool lineEndings;
        const char* text;
    };
    // The end is exclusive and both ends are cut to the text; a reversed range is empty. Line
    // endings appear between the nodes and at the second node's own break, but not at the end of
    // what was taken: 1..4 gives "y|zx" although 'y' on the next line follows.
    const Case cases[] = {
        {0, 5, false, "xyzxy"}, {1, 3, false, "yz"},  {-3, 99, false, "xyzxy"}, {4, 2, false, ""},
        {5, 9, false, ""},      {0, 5, true, "xy|zx|y"}, {0, 2, true, "xy"},     {1, 4, true, "y|zx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrow(StaticTextQueries::getText(nodes, plain, c.begin, c.end, c.lineEndings)), c.text)
            << c.begin << ".." << c.end << (c.lineEndings ? " with line endings" : "");
}

TEST_F(SnapshotQueryTest, SelectedGlyphsGiveTheSelectedText)
{
    // The bytes stand for the glyphs of their node: 'y' of "xy", then 'z' and the last 'y' of
    // "zxy". length and selectedCount are filled in by hand and must agree with them.
    uint8_t firstBytes[2] = {0, 1};
    uint8_t secondBytes[3] = {1, 0, 1};
    TextSelection first;
    first.bytes = firstBytes;
    first.length = 2;
    first.selectedCount = 1;
    TextSelection second;
    second.bytes = secondBytes;
    second.length = 3;
    second.selectedCount = 2;
    EXPECT_EQ(StaticTextQueries::getSelectedText(nodes, plain, false), u"");
    nodes[0].node->setTextSelection(&first);
    nodes[1].node->setTextSelection(&second);
    EXPECT_EQ(narrow(StaticTextQueries::getSelectedText(nodes, plain, false)), "yzy");
    // The break between the nodes is given. None stands between 'z' and the last 'y', though they
    // are on different lines, as the 'x' between them is not selected.
    EXPECT_EQ(narrow(StaticTextQueries::getSelectedText(nodes, plain, true)), "y|zy");
    // A record shorter than the node's glyphs selects nothing past its end.
    second.length = 1;
    EXPECT_EQ(narrow(StaticTextQueries::getSelectedText(nodes, plain, false)), "yz");
}

TEST_F(SnapshotQueryTest, HitsAreExactOrTheNearestWithinTheDistance)
{
    // Positions are in pixels. Glyph 1 covers 500..1100 by 200..1200 twips, that is 25..55 by
    // 10..60 pixels, so (40, 30) hits it and (60, 30) misses by 5. The distance counts from the
    // centre at (40, 35): 10 is too short, 30 is enough, and -30 works like 30.
    struct Case {
        double x;
        double y;
        double maxDistance;
        int32_t index;
    };
    // Glyph 1's box centre is about 20.6 pixels from (60, 30).
    const Case cases[] = {
        {10, 30, 0, 0},   {40, 30, 0, 1},  {5, 130, 0, 2},  {60, 30, 0, -1},      {60, 30, 10, -1},
        {60, 30, 30, 1},  {60, 30, -30, 1}, {60, 30, 1e9, 1}, {60, 30, 0x7FFF, 1}, {-900, -900, 30, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StaticTextQueries::hitTestTextNearPos(nodes, c.x, c.y, c.maxDistance), c.index)
            << c.x << "," << c.y << " within " << c.maxDistance;
}

TEST_F(SnapshotQueryTest, ASelectionGrowsTheNodeBoundsByTheHighlight)
{
    // The first node's boxes span x 0..1100, y 200..1200 (twips); twice
    // that on the device, 32 twips further on every side.
    SObject* node = nodes[0].node;
    const MATRIX toDevice = [] {
        MATRIX m;
        matrixSetScale(0x20000, 0x20000, &m);
        m.tx = 7;
        return m;
    }();
    SRECT bounds;
    // Starting from the empty rectangle makes the union below equal to the node's own bounds.
    rectSetEmpty(&bounds);
    EXPECT_FALSE(StaticText::addSelectionBounds(node, &toDevice, &bounds));
    uint8_t bytes[2] = {0, 0};
    TextSelection selection;
    selection.bytes = bytes;
    selection.length = 2;
    node->setTextSelection(&selection);
    // A record alone is not enough: with no glyph selected there is no highlight, so the bounds
    // are left as they were.
    EXPECT_FALSE(StaticText::addSelectionBounds(node, &toDevice, &bounds));
    bytes[1] = 1;
    // The count is set together with the byte, as the record is filled in here without the node's
    // help.
    selection.selectedCount = 1;
    EXPECT_TRUE(StaticText::addSelectionBounds(node, &toDevice, &bounds));
    const int32_t m = StaticText::kHighlightMargin;
    // The margin is added before the matrix, so it doubles too: x runs from 2 * (0 - 32) + 7 = -57
    // to 2 * (1100 + 32) + 7 = 2271. The whole node counts although only its second glyph is
    // selected.
    EXPECT_EQ(bounds, (SRECT{2 * (0 - m) + 7, 2 * (1100 + m) + 7, 2 * (200 - m), 2 * (1200 + m)}));
    // Existing bounds are united with.
    SRECT wide{-5000, -4000, 0, 10};
    EXPECT_TRUE(StaticText::addSelectionBounds(node, &toDevice, &wide));
    // The members are in the order xmin, xmax, ymin, ymax. The union keeps -5000 and 0 from the
    // old rectangle and takes the right and bottom edges, 2271 and 2464, from the highlight.
    EXPECT_EQ(wide, (SRECT{-5000, 2 * (1100 + m) + 7, 0, 2 * (1200 + m)}));
}

TEST_F(SnapshotQueryTest, RunGlyphsOfARangeCarrySnapshotIndices)
{
    struct Case {
        int32_t begin;
        int32_t end;
        std::vector<int32_t> indices;
    };
    // The end is inclusive, both ends are cut to the text, and an end before the start leaves the
    // start alone, so 4..1 gives glyph 4.
    const Case cases[] = {
        {1, 2, {1, 2}}, {-5, 0, {0}}, {3, 99, {3, 4}}, {4, 1, {4}}, {0, 4, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        WalkLog log;
        StaticTextQueries::forEachGlyphInRange(nodes, c.begin, c.end, recordGlyph, &log);
        std::vector<int32_t> seen;
        // For this query indexInNode holds the index in the whole snapshot: 'z' is glyph 0 of its
        // node but is seen as 2.
        for (const SeenGlyph& g : log.glyphs)
            seen.push_back(g.indexInNode);
        EXPECT_EQ(seen, c.indices) << c.begin << ".." << c.end;
    }
}

// Snapshots of the movie root holding the two text nodes ("xy", then "zx"
// and "y"): five characters numbered across the nodes.
class TextSnapshotTest : public SnapshotQueryTest {
protected:
    void SetUp() override
    {
        SnapshotQueryTest::SetUp();
        root = nodes[0].node->parent;
        snapshot = StaticTextSnapshot::create(player.get(), root, false);
        ASSERT_NE(snapshot, nullptr);
        keep(snapshot);
    }
    // In these tests the nodes have records of their own, made by the snapshot's calls, and they
    // are freed here. This has to come before the base class, which only sets the pointers to
    // null.
    void TearDown() override
    {
        for (const SnapshotNode& n : nodes)
            n.node->freeTextSelection();
        SnapshotQueryTest::TearDown();
    }
    // The selection bytes of a node as digits ("0" per glyph without a
    // record).
    std::string bytesOf(size_t node) const
    {
        // A node has no record until something selects or colours in it, so null is normal here
        // and reads as a row of zeros.
        const auto* selection = static_cast<const TextSelection*>(nodes[node].node->ext().textSelection);
        std::string out;
        for (int32_t i = 0; i < nodes[node].glyphCount; ++i)
            out += selection && selection->byteAt(i) ? '1' : '0';
        return out;
    }

    SObject* root = nullptr;
    StaticTextSnapshot* snapshot = nullptr;
};

TEST_F(TextSnapshotTest, BuildingGathersTheContainersTextNodesInOrder)
{
    EXPECT_EQ(snapshot->getCharCount(), 5);
    EXPECT_EQ(snapshot->itemCount(), 2);
    // An item remembers the depth of its node, and findItemNode gets from the container and an
    // item number back to the node.
    EXPECT_EQ(snapshot->item(0).depth, nodes[0].node->depth);
    EXPECT_EQ(snapshot->item(1).depth, nodes[1].node->depth);
    EXPECT_EQ(snapshot->item(0).charCount, 2);
    EXPECT_EQ(snapshot->item(1).charCount, 3);
    EXPECT_EQ(narrow(snapshot->getText(player.get(), 0, 5, false)), "xyzxy");
    EXPECT_EQ(snapshot->findContainer(player.get()), root);
    EXPECT_EQ(snapshot->findItemNode(player.get(), root, 1), nodes[1].node);
    EXPECT_EQ(snapshot->findItemNode(player.get(), root, 2), nullptr);
    // A text node is no container.
    EXPECT_EQ(StaticTextSnapshot::create(player.get(), nodes[0].node, false), nullptr);
}

TEST_F(TextSnapshotTest, ContainersDeeperThanThirtyTwoLevelsGetNoSnapshot)
{
    // Sprite nodes below the movie root (level 1): the last of 31 lies 32
    // levels below the stage root, one more lies 33 below.
    SObject* parent = root;
    std::vector<SObject*> chain;
    for (int i = 0; i < StaticTextSnapshot::kMaxLevels; ++i) {
        auto* n = new (gc) SObject();
        n->kind = SCharacter::kSprite;
        // The depths start above 1 and 2, which the text nodes already take below the movie root.
        n->depth = 7 + i;
        parent->addChild(n);
        chain.push_back(n);
        parent = n;
    }
    // Only the two containers asked for stand for timelines (borrowing the
    // movie root's for the query).
    SObject* last = chain[chain.size() - 2];
    last->thread = root->thread.value();
    chain.back()->thread = root->thread.value();
    StaticTextSnapshot* deepest = StaticTextSnapshot::create(player.get(), last, false);
    StaticTextSnapshot* tooDeep = StaticTextSnapshot::create(player.get(), chain.back(), false);
    // The borrowed threads are taken back before the first ASSERT, because a failing one leaves
    // the test and the sprites would keep them.
    last->thread = nullptr;
    chain.back()->thread = nullptr;
    ASSERT_NE(deepest, nullptr);
    keep(deepest);
    EXPECT_EQ(deepest->levelCount(), StaticTextSnapshot::kMaxLevels);
    EXPECT_EQ(deepest->findContainer(player.get()), last);
    EXPECT_EQ(tooDeep, nullptr);
}

TEST_F(TextSnapshotTest, SelectionRangesMapOntoTheNodesAndOutsideRangesDoNothing)
{
    struct Case {
        int32_t from;
        int32_t to;
        const char* first;
        const char* second;
    };
    // to is inclusive: 1..3 marks 'y' in the first node and 'z' and 'x' in the second, hence "01"
    // and "110". Ranges that touch the outside are refused whole rather than cut, so 0..5 selects
    // nothing even though 0..4 is the full text.
    const Case cases[] = {
        {0, 0, "10", "000"},
        {1, 3, "01", "110"},
        {3, 4, "00", "011"},
        {4, 4, "00", "001"},
        {0, 4, "11", "111"},
        // An end before the start selects the start.
        {2, 1, "00", "100"},
        // Not inside the text: nothing.
        {-1, 2, "00", "000"},
        {0, 5, "00", "000"},
        {5, 5, "00", "000"},
        {5, 2, "00", "000"},
        {INT32_MIN, INT32_MAX, "00", "000"},
        {INT32_MAX, INT32_MAX, "00", "000"},
        {INT32_MIN, INT32_MIN, "00", "000"},
    };
    for (const Case& c : cases) {
        // The selection outlives a row, so it is cleared before the next range is tried.
        snapshot->clearSelection(player.get());
        snapshot->setSelected(player.get(), c.from, c.to, true);
        EXPECT_EQ(bytesOf(0), c.first) << c.from << ".." << c.to;
        EXPECT_EQ(bytesOf(1), c.second) << c.from << ".." << c.to;
        const bool any = std::string(c.first).find('1') != std::string::npos ||
                         std::string(c.second).find('1') != std::string::npos;
        // Asking for the very range just selected must agree with the bytes, including false for
        // the refused ranges and true for 2..1, which is read as 2 alone.
        EXPECT_EQ(snapshot->getSelected(player.get(), c.from, c.to), any) << c.from << ".." << c.to;
    }
    // Deselecting inside a selection clears only its part.
    snapshot->setSelected(player.get(), 0, 4, true);
    snapshot->setSelected(player.get(), 1, 2, false);
    // Taking 1 and 2 out of 0..4 leaves characters 0, 3 and 4, which are 'x', 'x' and 'y'.
    EXPECT_EQ(bytesOf(0), "10");
    EXPECT_EQ(bytesOf(1), "011");
    EXPECT_EQ(narrow(snapshot->getSelectedText(player.get(), false)), "xxy");
}

TEST_F(TextSnapshotTest, SelectingInAnItemTestsAndMarksOnlyThatItemsNode)
{
    SObject* first = nodes[0].node;
    SObject* second = nodes[1].node;
    snapshot->setSelected(player.get(), 1, 1, true);
    EXPECT_TRUE(snapshot->getSelected(player.get(), 1, 2));
    EXPECT_FALSE(snapshot->getSelected(player.get(), 2, 4));
    // The range lay in the first node alone, so the second did not even get a record.
    EXPECT_EQ(second->ext().textSelection, nullptr);

    // A change marks the node and its ancestors; the same value again does
    // not.
    first->flags &= ~SObject::Changed;
    // Flags left by the earlier selection are cleared first; otherwise the checks below could not
    // tell which call set them.
    root->flags &= ~SObject::ChildChanged;
    snapshot->setSelected(player.get(), 1, 1, true);
    EXPECT_EQ(first->flags & SObject::Changed, 0u);
    snapshot->setSelected(player.get(), 0, 0, true);
    EXPECT_NE(first->flags & SObject::Changed, 0u);
    EXPECT_NE(root->flags & SObject::ChildChanged, 0u);
    // Characters 1 and 0 are counted once each: selecting 1 a second time did not raise the count.
    EXPECT_EQ(static_cast<const TextSelection*>(first->ext().textSelection)->selectedCount, 2);

    // Freeing a record with nothing selected leaves the node unmarked.
    second->ensureTextSelection(3);
    second->flags &= ~SObject::Changed;
    second->freeTextSelection();
    EXPECT_EQ(second->flags & SObject::Changed, 0u);
    first->flags &= ~SObject::Changed;
    // This record still has two selected characters. Dropping it changes what the node shows, so
    // the node is marked, unlike in the case above.
    first->freeTextSelection();
    EXPECT_NE(first->flags & SObject::Changed, 0u);
    EXPECT_EQ(first->ext().textSelection, nullptr);
}

TEST_F(TextSnapshotTest, ARecordOfAnotherLengthIsRebuiltWithItsColour)
{
    SObject* node = nodes[0].node;
    // Setting the colour also gives nodes without a record one, as nothing has been selected
    // before this.
    snapshot->setSelectColor(player.get(), 0xFF123456u);
    auto colourOf = [](SObject* n) { return static_cast<const TextSelection*>(n->ext().textSelection)->colour; };
    EXPECT_EQ(colourOf(node), 0xFF123456u);
    EXPECT_EQ(colourOf(nodes[1].node), 0xFF123456u);
    // The arguments are the record length, the first and last character and the new value. The
    // node's record has length 2, so asking for 7 builds a new one, in which only character 6 is
    // selected.
    node->setTextRangeSelected(7, 6, 6, 1);
    const auto* rebuilt = static_cast<const TextSelection*>(node->ext().textSelection);
    EXPECT_EQ(rebuilt->length, 7u);
    EXPECT_EQ(rebuilt->colour, 0xFF123456u);
    EXPECT_EQ(rebuilt->selectedCount, 1);
    EXPECT_TRUE(node->isTextRangeSelected(6, 6));
    // Ranges outside the record are neither valid nor selected.
    const int64_t outside[][2] = {{-1, 0}, {0, 7}, {3, 2}, {INT64_MIN, INT64_MAX}, {6, INT64_MAX}};
    for (const auto& r : outside) {
        EXPECT_FALSE(node->isTextRangeValid(r[0], r[1])) << r[0] << ".." << r[1];
        EXPECT_FALSE(node->isTextRangeSelected(r[0], r[1])) << r[0] << ".." << r[1];
    }
    // Only static text keeps a record.
    EXPECT_FALSE(root->ensureTextSelection(2));
    EXPECT_EQ(root->ext().textSelection, nullptr);
}

TEST_F(TextSnapshotTest, FindTextSearchesFromTheStartInsideTheText)
{
    struct Case {
        int32_t start;
        const char16_t* text;
        bool caseSensitive;
        int32_t index;
    };
    // The search runs over "xyzxy", which has no breaks in it, so "xy" is found at 3 although its
    // 'y' stands on a new line. An empty pattern is not found anywhere, and from 4 there is too
    // little left for "yz".
    const Case cases[] = {
        {0, u"xy", true, 0},   {1, u"xy", true, 3},    {4, u"y", true, 4},       {0, u"XY", false, 0},
        {0, u"XY", true, -1},  {2, u"ZX", false, 2},   {0, u"", true, -1},       {0, u"xyzxyx", true, -1},
        // Starts outside the text, and a pattern running past its end.
        {5, u"y", true, -1},   {-1, u"x", true, -1},   {INT32_MAX, u"x", true, -1}, {INT32_MIN, u"x", true, -1},
        {4, u"yz", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshot->findText(c.start, c.text, c.caseSensitive), c.index)
            << c.start << " " << narrow(c.text) << (c.caseSensitive ? "" : " any case");
}

TEST_F(TextSnapshotTest, RunInfoReportsFontColourMatrixCornersAndSelection)
{
    snapshot->setSelected(player.get(), 2, 2, true);
    TextRunInfoRequest request;
    ASSERT_TRUE(snapshot->getTextRunInfo(player.get(), 1, 2, &request));
    ASSERT_EQ(request.runs.size(), 2u);
    const TextRunInfo& y = request.runs[0];
    const TextRunInfo& z = request.runs[1];
    EXPECT_EQ(y.font, "Two");
    EXPECT_TRUE(y.hasFont);
    EXPECT_EQ(y.indexInRun, 1);
    // 'y' is the second glyph of its record and 'z' the first of the next node's, so the index
    // starts again.
    EXPECT_EQ(z.indexInRun, 0);
    EXPECT_FALSE(y.selected);
    EXPECT_TRUE(z.selected);
    // Height 1024 twips in a font of em 1024: the glyph matrix is the
    // identity in an em of 1024.
    EXPECT_DOUBLE_EQ(y.height, 1024 / 20.0);
    EXPECT_DOUBLE_EQ(y.matrix[0], 1.0);
    EXPECT_DOUBLE_EQ(y.matrix[1], 0.0);
    EXPECT_DOUBLE_EQ(y.matrix[3], 1.0);
    // 'y' follows 'x' (advance 500) on the line at 1000 twips; its box is
    // its advance (600) wide from the ascent (800) to the descent (200).
    EXPECT_DOUBLE_EQ(y.tx, 500 / 20.0);
    EXPECT_DOUBLE_EQ(y.ty, 1000 / 20.0);
    ASSERT_TRUE(y.hasCorners);
    // The corners go round from the top left: (25, 10), (55, 10), (55, 60), (25, 60) in pixels.
    // They come from x = 500 to 500 + 600 and y = 1000 - 800 to 1000 + 200 twips.
    const double expected[8] = {500 / 20.0,  200 / 20.0,  1100 / 20.0, 200 / 20.0,
                                1100 / 20.0, 1200 / 20.0, 500 / 20.0,  1200 / 20.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(y.corners[i], expected[i]) << "corner value " << i;
    // A range past the text is clamped to its last glyph.
    ASSERT_TRUE(snapshot->getTextRunInfo(player.get(), 4, INT32_MAX, &request));
    // The request is used a second time, and the two runs of the first call must be gone from it.
    ASSERT_EQ(request.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(request.runs[0].ty, 5000 / 20.0);
}

TEST_F(TextSnapshotTest, ReleasingFreesTheNodesSelections)
{
    snapshot->setSelected(player.get(), 0, 4, true);
    ASSERT_NE(nodes[0].node->ext().textSelection, nullptr);
    snapshot->release(player.get());
    EXPECT_EQ(nodes[0].node->ext().textSelection, nullptr);
    EXPECT_EQ(nodes[1].node->ext().textSelection, nullptr);
    // After the release the snapshot object is still usable but answers as an empty one.
    EXPECT_EQ(snapshot->getCharCount(), 0);
    EXPECT_EQ(snapshot->itemCount(), 0);
    EXPECT_EQ(snapshot->findText(0, u"x", true), -1);
}

// The classic TextSnapshot object over the container's snapshot: calls
// made as classic code makes them, with their exact argument counts.
class ClassicTextSnapshotTest : public TextSnapshotTest {
protected:
    void SetUp() override
    {
        TextSnapshotTest::SetUp();
        timeline = root->thread.value();
        ASSERT_NE(timeline, nullptr);
        self = player->newScriptObject(0);
        ASSERT_NE(self, nullptr);
        // Holds self for the length of the test; TearDown lets go of it before the base classes
        // take the movie down.
        held = ScriptAtom::object(self);
        // The constructor is given the clip as a handle to its timeline, not as a plain object,
        // and the type check below makes sure of that.
        clip.setObjectHandle(timeline);
        ASSERT_EQ(clip.typeCode(), ScriptAtom::kTypeHandle);
    }
    void TearDown() override
    {
        held.setUndefined();
        TextSnapshotTest::TearDown();
    }
    // Calls the native directly with a hand-made call record. argc is exactly the number of atoms
    // given, which lets tests pass wrong counts. The result starts as undefined, so an entry that
    // sets nothing reads as "undefined". args is a copy that lives through the call, since argv
    // points into it.
    ScriptAtom call(ScriptObject* on, int32_t entry, std::vector<ScriptAtom> args, ScriptThread* from)
    {
        NativeCallInfo record{};
        record.player = player.get();
        record.thread = from;
        record.argc = static_cast<int32_t>(args.size());
        record.argv = args.data();
        record.isConstructor = entry == classictextsnapshot::kConstructor;
        record.result = ScriptAtom::undefined();
        record.thisAtom = ScriptAtom::object(on);
        record.methodIndex = static_cast<uintptr_t>(entry);
        classictextsnapshot::textSnapshotNative(&record);
        return record.result;
    }
    ScriptAtom call(int32_t entry, std::vector<ScriptAtom> args) { return call(self, entry, std::move(args), timeline); }
    ScriptAtom text(const char* t) { return ScriptAtom::string(StringRep16::createFromCString(player.get(), t, 10)); }
    static ScriptAtom number(int32_t n) { return ScriptAtom::integer(n); }
    // A number outside the integer atoms' range.
    ScriptAtom big(double x)
    {
        ScriptAtom out;
        out.setDouble(x, player.get());
        return out;
    }
    // A result as text: "undefined", "null", "true"/"false", the number, or
    // the string in quotes.
    std::string shown(ScriptAtom value)
    {
        if (value.isUndefined())
            return "undefined";
        if (value.isNull())
            return "null";
        if (value.typeCode() == ScriptAtom::kTypeBoolean)
            return value.boolValue() ? "true" : "false";
        if (value.isNumberType()) {
            const double n = player->atomToNumber(value, true);
            // The fraction is cut off here, so tests that go through this text use values that are
            // whole numbers, such as 500 / 20 = 25.
            return std::to_string(static_cast<int64_t>(n));
        }
        if (value.isStringType()) {
            StringRep16* s = value.stringValue();
            const uint16_t* units = s->chars();
            return "'" + narrow(std::u16string(reinterpret_cast<const char16_t*>(units), s->length())) + "'";
        }
        return "other";
    }

    ScriptThread* timeline = nullptr;
    ScriptObject* self = nullptr;
    RCScriptAtom held;
    ScriptAtom clip;
};

TEST_F(ClassicTextSnapshotTest, OnlyAConstructionWithOneClipFromATimelineMakesASnapshot)
{
    struct Row {
        const char* what;
        std::vector<ScriptAtom> args;
        bool fromTimeline;
        bool made;
    };
    const Row rows[] = {
        {"the clip", {clip}, true, true},
        {"the clip's name as a string", {text("_level0")}, true, false},
        {"no argument", {}, true, false},
        {"the clip twice", {clip, clip}, true, false},
        {"no calling timeline", {clip}, false, false},
        {"a number", {number(1)}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new object for each row, so that one successful construction cannot make a later row
        // look successful.
        ScriptObject* made = player->newScriptObject(0);
        RCScriptAtom keepMade;
        keepMade = ScriptAtom::object(made);
        call(made, classictextsnapshot::kConstructor, row.args, row.fromTimeline ? timeline : nullptr);
        EXPECT_EQ(classictextsnapshot::snapshotOf(made) != nullptr, row.made);
        // The object's kind changes only together with the snapshot being stored; a refused
        // construction leaves it as it was.
        EXPECT_EQ(made->kind() == classictextsnapshot::kKindTextSnapshot, row.made);
        // An object left plain answers nothing.
        EXPECT_EQ(shown(call(made, classictextsnapshot::kCharCount, {}, timeline)), row.made ? "5" : "undefined");
    }
}

TEST_F(ClassicTextSnapshotTest, EachMethodTakesItsExactArgumentCounts)
{
    call(classictextsnapshot::kConstructor, {clip});
    ASSERT_NE(classictextsnapshot::snapshotOf(self), nullptr);
    using namespace classictextsnapshot;
    // In order: each row's call runs, then its result is compared.
    struct Row {
        int32_t entry;
        std::vector<ScriptAtom> args;
        const char* result;
    };
    const ScriptAtom yes = ScriptAtom::boolean(true);
    const ScriptAtom no = ScriptAtom::boolean(false);
    // The selection carries over from row to row, so the order counts. 1..3 gives 'yz', the row
    // ending at INT32_MIN adds character 0 and makes it 'xyz', clearing 0..1 brings back 'yz', and
    // clearing 1..3 leaves ''. A row put in between changes what later rows read.
    const Row rows[] = {
        {kCharCount, {}, "5"},
        {kCharCount, {number(0)}, "undefined"},
        {kGetText, {number(0), number(5)}, "'xyzxy'"},
        {kGetText, {number(1), number(3)}, "'yz'"},
        {kGetText, {number(2), number(2)}, "''"},
        {kGetText, {number(0), number(5), no}, "'xyzxy'"},
        {kGetText, {number(0)}, "undefined"},
        {kGetText, {number(0), number(5), no, no}, "undefined"},
        // Ends are exclusive: 1..3 selects "yz" (characters 1 and 2).
        {kSetSelected, {number(1), number(3), yes}, "undefined"},
        {kGetSelected, {number(1), number(3)}, "true"},
        {kGetSelected, {number(2), number(3)}, "true"},
        {kGetSelected, {number(0), number(1)}, "false"},
        {kGetSelected, {number(3), number(4)}, "false"},
        {kGetSelected, {number(1)}, "undefined"},
        {kGetSelectedText, {}, "'yz'"},
        {kGetSelectedText, {no}, "'yz'"},
        {kGetSelectedText, {no, no}, "undefined"},
        // A wrong count selects nothing.
        {kSetSelected, {number(0), number(5)}, "undefined"},
        {kGetSelected, {number(0), number(1)}, "false"},
        // An end before the start stands for the start alone, also when
        // the end less one runs below INT32_MIN.
        {kSetSelected, {number(0), big(INT32_MIN), yes}, "undefined"},
        {kGetSelected, {number(0), number(1)}, "true"},
        {kGetSelectedText, {}, "'xyz'"},
        {kSetSelected, {number(0), number(1), no}, "undefined"},
        {kGetSelected, {number(0), number(1)}, "false"},
        // Ranges outside the text select nothing and report false.
        {kSetSelected, {big(INT32_MAX), big(INT32_MIN), yes}, "undefined"},
        {kSetSelected, {number(-3), number(2), yes}, "undefined"},
        {kGetSelected, {number(0), number(1)}, "false"},
        {kGetSelected, {number(4), number(99)}, "false"},
        {kFindText, {number(0), text("zx"), yes}, "2"},
        {kFindText, {number(0), text("ZX"), no}, "2"},
        {kFindText, {number(0), text("ZX"), yes}, "-1"},
        {kFindText, {number(4), text("y"), yes}, "4"},
        {kFindText, {number(0), text("x")}, "undefined"},
        {kSetSelected, {number(1), number(3), no}, "undefined"},
        {kGetSelectedText, {}, "''"},
        {kHitTestTextNearPos, {number(0)}, "undefined"},
        {kSetSelectColor, {}, "undefined"},
        {kGetTextRunInfo, {number(0)}, "undefined"},
        {99, {}, "undefined"},
    };
    // Many rows share an entry number, so the step tells in a failure message which one it was.
    int step = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("row " + std::to_string(step++) + ", entry " + std::to_string(row.entry));
        EXPECT_EQ(shown(call(row.entry, row.args)), row.result);
    }
}

TEST_F(ClassicTextSnapshotTest, ColourRunInfoAndHitTestsReachTheSnapshot)
{
    using namespace classictextsnapshot;
    call(kConstructor, {clip});
    ASSERT_NE(snapshotOf(self), nullptr);
    // The colour's three low bytes, made opaque.
    call(kSetSelectColor, {big(0x7F123456)});
    auto colourOf = [](SObject* n) { return static_cast<const TextSelection*>(n->ext().textSelection)->colour; };
    EXPECT_EQ(colourOf(nodes[0].node), 0xFF123456u);
    EXPECT_EQ(colourOf(nodes[1].node), 0xFF123456u);

    // The end is exclusive in this call, so only character 2, the 'z', is selected.
    call(kSetSelected, {number(2), number(3), ScriptAtom::boolean(true)});
    // For run info both ends are inclusive, unlike for the text and the selection: 1 and 2 give
    // two elements, 'y' and 'z'.
    const ScriptAtom runs = call(kGetTextRunInfo, {number(1), number(2)});
    ASSERT_TRUE(runs.isObject());
    ScriptObject* array = runs.objectValue();
    RCScriptAtom keepRuns;
    keepRuns = runs;
    ASSERT_EQ(array->getLength(), 2);
    // Elements are looked up by their index written as a name. A missing element or member comes
    // back as a text, so the comparison fails with a readable message and no null is followed.
    auto field = [&](int32_t index, const char* name) {
        ScriptVariable* element = array->findVariableByCString(std::to_string(index).c_str());
        if (!element || !element->m_value.atom().isObject())
            return std::string("missing element");
        ScriptVariable* record = element->m_value.atom().objectValue()->findVariableByCString(name);
        return record ? shown(record->m_value.atom()) : std::string("missing");
    };
    EXPECT_EQ(field(0, "font"), "'Two'");
    EXPECT_EQ(field(0, "indexInRun"), "1");
    EXPECT_EQ(field(1, "indexInRun"), "0");
    EXPECT_EQ(field(0, "selected"), "false");
    EXPECT_EQ(field(1, "selected"), "true");
    EXPECT_EQ(field(0, "matrix_tx"), "25");
    EXPECT_EQ(field(0, "matrix_ty"), "50");
    // The corners are numbered from 0 at the top left, so 2 is the bottom right: 1100 / 20 = 55
    // and 1200 / 20 = 60.
    EXPECT_EQ(field(0, "corner2x"), "55");
    EXPECT_EQ(field(0, "corner2y"), "60");
    EXPECT_EQ(field(0, "corner3y"), "60");

    // The hit test answers the same index as the snapshot itself.
    const int32_t direct = snapshotOf(self)->hitTestTextNearPos(player.get(), 30, 55, 0);
    // (30, 55) lies in the box of 'y', 25..55 by 10..60 pixels. The classic calls must answer the
    // same with the distance left out and with 0.
    EXPECT_GE(direct, 0) << "the point lies on a glyph";
    EXPECT_EQ(shown(call(kHitTestTextNearPos, {number(30), number(55)})), std::to_string(direct));
    EXPECT_EQ(shown(call(kHitTestTextNearPos, {number(30), number(55), number(0)})), std::to_string(direct));
}

TEST_F(StaticTextTest, SnapshotsSkipGlyphIndicesPastTheFontsGlyphs)
{
    // The DefineFont2 font has three glyphs: indices 3 and 8 name none.
    SObject* node = playText(textOf({recordOf(kFont2Id, 1024, 0, 1000, {{0, 500}, {3, 400}, {8, 300}, {2, 200}})}));
    ASSERT_NE(node, nullptr);
    StaticTextSnapshot* snapshot = StaticTextSnapshot::create(player.get(), node->parent, false);
    ASSERT_NE(snapshot, nullptr);
    keep(snapshot);
    EXPECT_EQ(snapshot->getCharCount(), 2);
    EXPECT_EQ(narrow(snapshot->getText(player.get(), 0, 99, true)), "xz");
    TextRunInfoRequest request;
    ASSERT_TRUE(snapshot->getTextRunInfo(player.get(), 0, 99, &request));
    ASSERT_EQ(request.runs.size(), 2u);
    // The dropped glyphs do not advance: 'z' follows 'x' by its advance.
    EXPECT_DOUBLE_EQ(request.runs[1].tx - request.runs[0].tx, 500 / 20.0);
    snapshot->setSelected(player.get(), 0, 1, true);
    // The record is as long as the two glyphs that count, not the four in the text's data;
    // otherwise its bytes would not line up with the snapshot's characters.
    EXPECT_EQ(static_cast<const TextSelection*>(node->ext().textSelection)->length, 2u);
    // This fixture does not free records in its TearDown, so the test does it itself.
    node->freeTextSelection();
}

TEST_F(StaticTextTest, RunInfoNamesEveryFontKind)
{
    SObject* node = playText(textOf({recordOf(kFont3Id, 1024, 0, 1000, {{0, 500}})}));
    ASSERT_NE(node, nullptr);
    ScriptPlayer* movie = node->character->m_player;
    struct Case {
        uint16_t font;
        const char* name;
    };
    const Case cases[] = {{kFont3Id, "Three"}, {kFont2Id, "Two"}, {kFont1Id, "One"}, {kFont4Id, "Four"}};
    for (const Case& c : cases) {
        // The glyph is built by hand with only node and font, so run info can be asked of fonts
        // the placed text does not use, including the DefineFont4 that the walk refuses.
        StaticTextGlyph glyph;
        glyph.node = node;
        glyph.font = CharacterDictionary::find(movie, c.font);
        ASSERT_NE(glyph.font, nullptr);
        TextRunInfoRequest request;
        request.end = 0;
        EXPECT_TRUE(StaticTextSnapshot::addRunInfo(glyph, &request));
        ASSERT_EQ(request.runs.size(), 1u);
        EXPECT_EQ(request.runs[0].font, c.name);
    }
    // A DefineFont4 without a stored name.
    SCharacter* four = CharacterDictionary::find(movie, kFont4Id);
    const char* stored = four->u.font.cffName;
    four->u.font.cffName = nullptr;
    StaticTextGlyph glyph;
    glyph.node = node;
    glyph.font = four;
    TextRunInfoRequest request;
    EXPECT_TRUE(StaticTextSnapshot::addRunInfo(glyph, &request));
    // The name is put back before the checks, as the character stays in the movie's dictionary.
    four->u.font.cffName = stored;
    ASSERT_EQ(request.runs.size(), 1u);
    EXPECT_EQ(request.runs[0].font, "Builtin-Notdef");
    // Glyphs outside the request are skipped; a font record whose name runs
    // past it fails the request.
    glyph.indexInNode = 3;
    EXPECT_TRUE(StaticTextSnapshot::addRunInfo(glyph, &request));
    // A skipped glyph counts as success and adds nothing.
    EXPECT_EQ(request.runs.size(), 1u);
    SCharacter* two = CharacterDictionary::find(movie, kFont2Id);
    const int32_t nameField = two->u.font.nameToOffsets;
    two->u.font.nameToOffsets = 4;
    // The index goes back into the requested range first. With 3 the glyph would be skipped with
    // true, and the damaged name would not be looked at.
    glyph.indexInNode = 0;
    glyph.font = two;
    EXPECT_FALSE(StaticTextSnapshot::addRunInfo(glyph, &request));
    EXPECT_TRUE(request.failed);
    two->u.font.nameToOffsets = nameField;
}

TEST_F(StaticTextTest, SnapshotOfAMegabyteOfTextRecordsStaysInBoundsAndTime)
{
    // 64 text nodes of 64 records of 255 glyphs each: about a megabyte of
    // text records, over a million characters; the very last one differs.
    constexpr int kTexts = 64;
    constexpr size_t kRecordsEach = 64;
    constexpr size_t kGlyphsEach = kRecordsEach * 255;
    // Builds one text of 64 * 255 = 16320 characters, all 'y'. With last set, its final glyph is
    // 'z', which gives the search something to find at the very end. The y offsets alternate
    // without causing a line break.
    auto bigText = [&](uint16_t id, bool last) {
        std::vector<swftest::TextRecord> records;
        for (size_t i = 0; i < kRecordsEach; ++i) {
            std::vector<swftest::GlyphEntry> glyphs(255, swftest::GlyphEntry{1, 300});
            if (last && i + 1 == kRecordsEach)
                glyphs.back() = swftest::GlyphEntry{2, 300};
            records.push_back(recordOf(kFont2Id, 240, std::nullopt, static_cast<int16_t>(i % 2 ? 240 : 0), glyphs));
        }
        swftest::DefineText t = textOf(records);
        t.id = id;
        return t;
    };
    std::vector<swftest::SwfTag> more;
    // Starts at 1 because playText itself defines and places text 0 at depth 1. The others get the
    // following ids and depths, so the nodes keep this order.
    for (int i = 1; i < kTexts; ++i) {
        more.push_back(swftest::defineText(bigText(static_cast<uint16_t>(kTextId + i), i + 1 == kTexts)));
        swftest::PlaceObject2 place;
        place.depth = static_cast<uint16_t>(1 + i);
        place.characterId = static_cast<uint16_t>(kTextId + i);
        more.push_back(swftest::placeObject2(place));
    }
    size_t recordBytes = 0;
    for (const swftest::SwfTag& tag : more)
        recordBytes += tag.body.size();
    // Guards the test's own data: if the records became smaller than a megabyte, the time limit
    // below would say little.
    EXPECT_GT(recordBytes, size_t{1} << 20);

    const double start = testsupport::threadCpuSeconds();
    SObject* first = playText(bigText(kTextId, false), 10, 1, more);
    ASSERT_NE(first, nullptr);
    SObject* root = first->parent;
    StaticTextSnapshot* big = StaticTextSnapshot::create(player.get(), root, false);
    ASSERT_NE(big, nullptr);
    keep(big);
    // 64 * 16320 = 1044480, counted in 64 bits like the selection calls take it. It fits the
    // 32-bit arguments it is cast to further down.
    const int64_t total = int64_t{kTexts} * kGlyphsEach;
    EXPECT_EQ(big->itemCount(), kTexts);
    EXPECT_EQ(big->getCharCount(), total);
    // The one "z" is the last character; a search from the start walks the
    // whole text.
    EXPECT_EQ(big->findText(0, u"z", true), total - 1);
    // From the last character only 'z' is left, so a pattern of two cannot match and must not be
    // read past the end.
    EXPECT_EQ(big->findText(static_cast<int32_t>(total - 1), u"yz", true), -1);
    EXPECT_EQ(narrow(big->getText(player.get(), static_cast<int32_t>(total - 3), static_cast<int32_t>(total), false)),
              "yyz");
    // Selecting the last character marks the last node only.
    big->setSelected(player.get(), total - 1, total - 1, true);
    EXPECT_TRUE(big->getSelected(player.get(), total - 1, total - 1));
    // The range covers the whole text but the last character, so it has to go through the nodes
    // without finding a selected one.
    EXPECT_FALSE(big->getSelected(player.get(), 0, total - 2));
    big->release(player.get());
    EXPECT_LT(testsupport::threadCpuSeconds() - start,
              30.0 * testsupport::kSanitizerSlowdown) << "seconds of this thread's processor time";
}

} // namespace static_text_test
