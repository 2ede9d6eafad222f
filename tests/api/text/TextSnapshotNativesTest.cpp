// TextSnapshot natives over a script movie whose first frame places two
// static texts ("AB" and "BA") in a DefineFont3 font with layout: the
// snapshot comes from the root's textSnapshot, and every native is checked
// against what the text nodes hold.
#include "api/display/MovieClipObject.h"
#include "api/text/TextSnapshotObject.h"
#include "player/display/text/TextSelection.h"
#include "tests/api/display/PlayedMovieFixture.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "vm/values/arrays/ArrayObject.h"

#include <climits>

namespace tolvane {

namespace {

// Plays a small movie in SetUp, takes one snapshot from its root, and lets the tests call the
// natives on that shared object. The snapshot numbers glyphs through both texts as one run,
// "ABBA": indexes 0 and 1 belong to the first text node, 2 and 3 to the second. Selection is
// written through the snapshot but checked in the records the text nodes hold, so both ends of the
// path are covered. TearDown frees those records before the base fixture ends.
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFirstTextId = 2;
constexpr uint16_t kSecondTextId = 3;
// The glyphs' advances and the font's ascent and descent (font units of an
// em of 20480; the texts are 20480 twips high, so these are twips).
constexpr int16_t kAdvanceA = 9000;
constexpr int16_t kAdvanceB = 7000;
constexpr int16_t kAscent = 16000;
constexpr int16_t kDescent = 4000;
// The baselines of the two texts, in twips. With the ascent and descent the first line covers 4000
// to 24000 and the second 14000 to 34000, so they overlap between 14000 and 24000, where a hit
// could belong to either.
constexpr int16_t kLineY = 20000;
constexpr int16_t kSecondLineY = 30000;

}  // namespace

class TextSnapshotNatives : public PlayedMovieFixture {
protected:
    void SetUp() override
    {
        PlayedMovieFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the player is used.
        if (HasFatalFailure())
            return;
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(24 << 8);
        b.add(swftest::fileAttributes());
        swftest::DefineFont2 font;
        // Version 3 selects the em of 20480 units that the advances and the layout are given in.
        font.version = 3;
        font.id = kFontId;
        font.name = "Snap";
        auto glyph = [](uint16_t code, int16_t advance) {
            swftest::FontGlyph g;
            g.shape = {0x10, 0x00};
            g.code = code;
            g.advance = advance;
            return g;
        };
        // The order fixes the glyph indexes that the texts use: 0 is 'A' and 1 is 'B'.
        font.glyphs = {glyph('A', kAdvanceA), glyph('B', kAdvanceB)};
        font.layout = swftest::FontLayout{kAscent, kDescent, 0, {}};
        b.add(swftest::defineFont2(font));
        // Each entry pairs a glyph index with its advance. The first text has the lower depth and
        // so comes first among the root's children, which the tests rely on when they ask for node
        // 0 or 1.
        addText(b, kFirstTextId, 1, kLineY, {{0, kAdvanceA}, {1, kAdvanceB}});
        addText(b, kSecondTextId, 2, kSecondLineY, {{1, kAdvanceB}, {0, kAdvanceA}});
        b.add(swftest::showFrame());
        b.add(swftest::end());
        SObject* first = playFirstFrame(b, true);
        ASSERT_NE(first, nullptr);
        rootNode = first->parent;
        // An object of another type becomes null in the cast and stops at the next assertion.
        root = dynamic_cast<MovieClipObject*>(constructParked(DisplayObject::kMovieClipClassId, rootNode));
        ASSERT_NE(root, nullptr);
        // The property is read inside run so that a script error is caught and reported by the
        // assertion below; keep holds the object for the rest of the test.
        const Thrown thrown = run([&] { snapshot = keep(root->get_textSnapshot()); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        ASSERT_NE(snapshot, nullptr);
    }
    void TearDown() override
    {
        // rootNode is still null when SetUp stopped early, and the loop then does nothing.
        for (SObject* n = rootNode ? static_cast<SObject*>(rootNode->firstChild) : nullptr; n; n = n->nextSibling)
            n->freeTextSelection();
        PlayedMovieFixture::TearDown();
    }
    static void addText(swftest::SwfMovieBuilder& b, uint16_t id, uint16_t depth, int16_t y,
                        std::vector<swftest::GlyphEntry> glyphs)
    {
        swftest::DefineText text;
        text.id = id;
        text.bounds = {0, 40000, 0, 40000, {}};
        swftest::TextRecord record;
        record.fontId = kFontId;
        record.height = 20480;
        record.xOffset = 0;
        record.yOffset = y;
        record.glyphs = std::move(glyphs);
        text.records = {record};
        b.add(swftest::defineText(text));
        swftest::PlaceObject2 place;
        place.depth = depth;
        place.characterId = id;
        b.add(swftest::placeObject2(place));
    }
    // Walks the siblings from the root's first child; an index past the last child gives null.
    SObject* textNode(int index)
    {
        SObject* n = rootNode->firstChild;
        for (int i = 0; n && i < index; ++i)
            n = n->nextSibling;
        return n;
    }
    // Gives one digit per glyph of a text, '1' for selected. A node without a selection record
    // reads as "00", the same as one whose glyphs are all unselected.
    std::string selectionOf(int index)
    {
        const auto* s = static_cast<const TextSelection*>(textNode(index)->ext().textSelection);
        std::string out;
        for (int i = 0; i < 2; ++i)
            out += s && s->byteAt(i) ? '1' : '0';
        return out;
    }
    String* str(const char* text) { return core->newStringFromUtf8CString(text); }
    double number(Atom value) { return core->atomToNumber(value); }

    SObject* rootNode = nullptr;
    MovieClipObject* root = nullptr;
    TextSnapshotObject* snapshot = nullptr;
};

TEST_F(TextSnapshotNatives, TheRootsSnapshotReadsAndSearchesItsStaticText)
{
    EXPECT_EQ(snapshot->get_charCount(), 4);
    struct TextCase {
        int32_t begin;
        int32_t end;
        bool lineEndings;
        const char* text;
    };
    // getText clips its range to the text, so -9 to 99 reads everything, while an end before the
    // begin reads nothing. The range 1 to 3 crosses from one text into the other, and a line
    // ending appears only between texts.
    const TextCase texts[] = {
        {0, 2, false, "AB"}, {0, 4, false, "ABBA"}, {1, 3, false, "BB"},  {0, 4, true, "AB\nBA"},
        {-9, 99, false, "ABBA"}, {3, 1, false, ""}, {INT32_MIN, INT32_MAX, false, "ABBA"},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(text(snapshot->getText(c.begin, c.end, c.lineEndings)), c.text) << c.begin << ".." << c.end;
    struct FindCase {
        int32_t begin;
        const char* pattern;
        bool caseSensitive;
        int32_t index;
    };
    // findText does not clip: a negative begin finds nothing, although getText accepts one. In
    // "ABBA" the first "BA" starts at 2, across no text boundary, and a search from 3 no longer
    // finds "AB".
    const FindCase finds[] = {
        {0, "BA", true, 2}, {0, "ba", false, 2}, {0, "ba", true, -1}, {3, "A", true, 3},
        {4, "A", true, -1}, {-1, "A", true, -1}, {INT32_MAX, "A", true, -1}, {3, "AB", true, -1},
    };
    for (const FindCase& c : finds)
        EXPECT_EQ(snapshot->findText(c.begin, str(c.pattern), c.caseSensitive), c.index) << c.begin << " " << c.pattern;
    const Thrown thrown = run([&] { snapshot->findText(0, nullptr, true); });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(thrown.className, "TypeError");
}

TEST_F(TextSnapshotNatives, SelectionTakesExclusiveEndsAndIgnoresRangesOutsideTheText)
{
    struct Case {
        int32_t begin;
        int32_t end;
        const char* first;
        const char* second;
    };
    // Unlike getText, a range that reaches outside the text is dropped whole: -1 to 2 and 0 to 5
    // select nothing, not even the glyphs they cover. The range 1 to 3 takes the last glyph of the
    // first text and the first of the second, hence "01" and "10".
    const Case cases[] = {
        {0, 1, "10", "00"},        {1, 3, "01", "10"},        {2, 4, "00", "11"},
        {0, 4, "11", "11"},        {-1, 2, "00", "00"},       {0, 5, "00", "00"},
        {4, 5, "00", "00"},        {INT32_MIN, INT32_MIN, "00", "00"},
        {INT32_MAX, INT32_MAX, "00", "00"},
        // An end before the start selects the start: the end less one is
        // taken in 64 bits and does not wrap past the text.
        {0, INT32_MIN, "10", "00"}, {3, 0, "00", "01"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case selected, since all cases share one snapshot.
        snapshot->setSelected(0, 4, false);
        snapshot->setSelected(c.begin, c.end, true);
        EXPECT_EQ(selectionOf(0), c.first) << c.begin << ".." << c.end;
        EXPECT_EQ(selectionOf(1), c.second) << c.begin << ".." << c.end;
        const bool any = std::string(c.first) != "00" || std::string(c.second) != "00";
        EXPECT_EQ(snapshot->getSelected(c.begin, c.end), any) << c.begin << ".." << c.end;
    }
    // The last case above leaves glyph 3 selected, which would otherwise show up in the selected
    // text.
    snapshot->setSelected(0, 4, false);
    snapshot->setSelected(1, 3, true);
    EXPECT_EQ(text(snapshot->getSelectedText(false)), "BB");
    EXPECT_EQ(text(snapshot->getSelectedText(true)), "B\nB");
    // A script's colour is drawn opaque.
    snapshot->setSelectColor(0x00FF00);
    // The second node is read to show that the colour reaches every text of the snapshot, not just
    // the first.
    const auto* record = static_cast<const TextSelection*>(textNode(1)->ext().textSelection);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->colour, 0xFF00FF00u);
}

TEST_F(TextSnapshotNatives, RunInfoObjectsCarryTheGlyphsFontPlaceAndCorners)
{
    // Only glyph 2 is selected, so the two run entries below must differ in their "selected"
    // member.
    snapshot->setSelected(2, 3, true);
    // The end is inclusive here, unlike in getText and setSelected: 1 to 2 gives two entries.
    ArrayObject* runs = snapshot->getTextRunInfo(1, 2);
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->getLength(), 2u);
    ScriptObject* b = atomToObject(runs->getUintProperty(0));
    ScriptObject* second = atomToObject(runs->getUintProperty(1));
    EXPECT_EQ(text(core->atomToString(toplevel->getPublicProperty(b, "font"))), "Snap");
    // The index starts again in each text: glyph 1 is the second of its run, glyph 2 the first of
    // the next.
    EXPECT_EQ(number(toplevel->getPublicProperty(b, "indexInRun")), 1);
    EXPECT_EQ(number(toplevel->getPublicProperty(second, "indexInRun")), 0);
    EXPECT_EQ(toplevel->getPublicProperty(b, "selected"), kFalseAtom);
    EXPECT_EQ(toplevel->getPublicProperty(second, "selected"), kTrueAtom);
    EXPECT_EQ(number(toplevel->getPublicProperty(b, "height")), 20480 / 20.0);
    // A DefineFont3 glyph of a text as high as the em: 1 / 20 of an em of
    // 1024.
    EXPECT_DOUBLE_EQ(number(toplevel->getPublicProperty(b, "matrix_a")), 1.0 / 20);
    // Twips become pixels by dividing by 20: the B starts after the A's advance, at 9000 / 20 =
    // 450, on the baseline at 1000.
    EXPECT_DOUBLE_EQ(number(toplevel->getPublicProperty(b, "matrix_tx")), kAdvanceA / 20.0);
    EXPECT_DOUBLE_EQ(number(toplevel->getPublicProperty(b, "matrix_ty")), kLineY / 20.0);
    struct Corner {
        const char* name;
        double value;
    };
    // The box comes from the advance, ascent and descent, not from the glyph's outline. Its left
    // and right are 450 and 800, its top (20000 - 16000) / 20 = 200 and its bottom 1200.
    const Corner corners[] = {
        {"corner0x", kAdvanceA / 20.0},
        {"corner0y", (kLineY - kAscent) / 20.0},
        {"corner1x", (kAdvanceA + kAdvanceB) / 20.0},
        {"corner2y", (kLineY + kDescent) / 20.0},
        {"corner3x", kAdvanceA / 20.0},
        {"corner3y", (kLineY + kDescent) / 20.0},
    };
    for (const Corner& c : corners)
        EXPECT_DOUBLE_EQ(number(toplevel->getPublicProperty(b, c.name)), c.value) << c.name;
    // Hits: the first glyph of the second line, and nothing far away.
    EXPECT_EQ(snapshot->hitTestTextNearPos(10, (kSecondLineY - 100) / 20.0, 0), 2);
    EXPECT_EQ(snapshot->hitTestTextNearPos(-500, -500, 0), -1);
}

TEST_F(TextSnapshotNatives, TheSnapshotLivesAsLongAsItsObject)
{
    // Only the object (kept by the test) holds the display list's snapshot.
    gc->collect(false);
    gc->collect(false);
    EXPECT_EQ(snapshot->get_charCount(), 4);
    EXPECT_EQ(text(snapshot->getText(0, 4, false)), "ABBA");
}

TEST_F(TextSnapshotNatives, ScriptCannotConstructASnapshot)
{
    ClassClosure* cls = toplevel->resolveClassById(TextSnapshotObject::kTextSnapshotClassId);
    ASSERT_NE(cls, nullptr);
    const Thrown thrown = run([&] {
        // The first slot is the receiver and is not counted, so this is a construction without
        // arguments.
        Atom argv[] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.id, 2012);
    EXPECT_EQ(thrown.className, "ArgumentError");
    // Every read of textSnapshot makes a new object over a new snapshot.
    TextSnapshotObject* again = nullptr;
    // The first snapshot is still kept, so a different address really means a different object.
    run([&] { again = keep(root->get_textSnapshot()); });
    EXPECT_NE(again, snapshot);
    EXPECT_EQ(again->get_charCount(), 4);
}

}  // namespace tolvane

namespace tolvane {

// setSelectColor called without its argument takes the declared default,
// 16776960 (yellow), drawn opaque.
TEST_F(TextSnapshotNatives, SetSelectColorWithoutAnArgumentUsesYellow)
{
    // The selection reaches into the second text, whose record is read below.
    snapshot->setSelected(1, 3, true);
    // The call goes by name with an empty signature, so the default comes from the method's
    // declaration and not from a C++ argument.
    const Thrown thrown = run([&] { toplevel->callMethodWithSignature(snapshot, "setSelectColor", ""); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    const auto* record = static_cast<const TextSelection*>(textNode(1)->ext().textSelection);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->colour, 0xFF000000u | 16776960u);
}

}  // namespace tolvane
