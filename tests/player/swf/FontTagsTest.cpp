// The font and text definition tags read by a timeline over tags written by
// the test-support builder: font records, their name registration, glyph
// offsets, layout bounds and kerning, alignment zones, CFF fonts, FontInfo,
// CSM settings, static and edit texts, and mutated tags under the sanitizers.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "player/foundation/tables/HashTable.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfTextTags.h"

namespace {

using swftest::SwfTag;

// Builds a closed right triangle as a bare glyph shape: size to the right, size down, then (-size,
// -size) back to the origin. The two header index widths are 1 and 0, so the fill index 1 fits and
// there is no line style. Different sizes give shapes a test can tell apart.
std::vector<uint8_t> glyphShape(int32_t size)
{
    swftest::ShapeRecordWriter w(1);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = std::pair{0, 0};
    start.fill0 = 1;
    w.styleChange(start);
    w.straightEdge(size, 0);
    w.straightEdge(0, size);
    w.straightEdge(-size, -size);
    w.end();
    return w.bytes();
}

// Glyph i is numbered throughout: code 'A' + i, advance 200 + i, bounds {0, 100 + i, -(1000 + i),
// 0}. A reader that mixes up glyphs or loses its place therefore yields a wrong number; glyph 2,
// for instance, must come back as code 'C' with bounds {0, 102, -1002, 0}. The id is left at the
// builder's default, which the tests find as 1.
swftest::DefineFont2 font2(const std::string& name, int glyphs, bool layout)
{
    swftest::DefineFont2 font;
    font.name = name;
    for (int i = 0; i < glyphs; ++i) {
        swftest::FontGlyph glyph;
        glyph.shape = glyphShape(100 + i);
        glyph.code = static_cast<uint16_t>('A' + i);
        glyph.advance = static_cast<int16_t>(200 + i);
        glyph.bounds = swftest::Rect{0, 100 + i, -(1000 + i), 0, std::nullopt};
        font.glyphs.push_back(glyph);
    }
    // The layout is created with its default contents; a test that wants kerning pairs fills them
    // in afterwards, so layout must be true before it touches font.layout.
    if (layout)
        font.layout = swftest::FontLayout{};
    return font;
}

class FontTagsTest : public DefinitionTagsTest {
protected:
    // Reads the tags through their handlers, each from its header to its
    // end, as the dispatch does. The data stays alive for the test.
    void run(const std::vector<SwfTag>& tags) { run(m, tags); }
    // The overload with a target lets a test load tags into a second player; the one above uses
    // the fixture's own m.
    void run(ScriptPlayer* target, const std::vector<SwfTag>& tags) { m_runner.run(target, tags, &dispatch); }

    // Static so that it can be passed as a plain function. Its parameter m hides the fixture's
    // member, so the handler runs on the player being read, which may be an imported movie. Codes
    // that share a handler are versions of one tag, and the handler has to tell them apart itself.
    // A code not listed here is skipped, so a new tag needs its case before a test can reach its
    // handler.
    static void dispatch(ScriptPlayer* m, int32_t code)
    {
        switch (code) {
        case 10: m->defineFont(); break;
        case 48:
        case 75: m->defineFont2(); break;
        case 91: m->defineFont4(); break;
        case 13:
        case 62: m->defineFontInfo(); break;
        case 73: m->defineFontAlignZones(); break;
        case 74: m->defineCSMTextSettings(); break;
        case 11:
        case 33: m->defineText(); break;
        case 37: m->defineEditText(); break;
        default: break;
        }
    }

    SCharacter* find(uint16_t id) { return CharacterDictionary::find(m, id); }
    // The key is a style byte followed by the font name. The style byte is 0x20 with 1 added for
    // bold and 2 for italic, so bold italic Arial is 0x23 then "Arial". CFF fonts are looked up in
    // a table of their own. The table stores the record's address as an integer, and a missing key
    // gives null.
    SCharacter* fontNamed(const std::string& key, bool cff = false)
    {
        uintptr_t value = 0;
        VarHashTable& table = cff ? m->m_fontNamesCff : m->m_fontNames;
        return table.lookup(key.c_str(), &value) ? reinterpret_cast<SCharacter*>(value) : nullptr;
    }

};

TEST_F(FontTagsTest, FontsRegisterUnderStyleAndNameAndTheFirstStays)
{
    swftest::DefineFont2 first = font2("Arial", 2, false);
    swftest::DefineFont2 second = font2("Arial", 1, false);
    second.id = 2;
    swftest::DefineFont2 boldItalic = font2("Arial", 1, false);
    boldItalic.version = 3;
    boldItalic.id = 3;
    boldItalic.bold = boldItalic.italic = true;
    run({defineFont2(first), defineFont2(second), defineFont2(boldItalic)});
    // The key is written as two literals because a hex escape takes in as many hex digits as
    // follow: in "\x20Arial" the A would become part of the escape. Font 2 has the same key as
    // font 1 and must not replace it.
    EXPECT_EQ(fontNamed("\x20" "Arial"), find(1));
    // Names match without regard to case.
    EXPECT_EQ(fontNamed("\x20" "ARIAL"), find(1));
    EXPECT_EQ(fontNamed("\x23" "Arial"), find(3));
    ASSERT_NE(find(3), nullptr);
    EXPECT_EQ(find(3)->m_type, SCharacter::kFont);
    // Version 3 of the builder's font writes tag 75, which shares its handler with 48; the record
    // remembers which of the two it came from.
    EXPECT_EQ(find(3)->m_tagCode, 75);
    EXPECT_EQ(find(1)->u.font.glyphCount, 2);
    EXPECT_NE(find(1)->m_data, nullptr);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(FontTagsTest, AFontFreedAloneLeavesNoNameBehind)
{
    swftest::DefineFont2 kept = font2("Kept", 1, false);
    swftest::DefineFont2 gone = font2("Gone", 1, false);
    gone.id = 2;
    run({defineFont2(kept), defineFont2(gone)});
    ASSERT_EQ(fontNamed("\x20" "Gone"), find(2));
    ASSERT_NE(find(2), nullptr);

    // Freeing one character has to take its name entry along, since the table holds the bare
    // address of the record and a later lookup would return freed memory. The neighbour's entry
    // must survive.
    m->freeCharacter(2, true);
    EXPECT_EQ(find(2), nullptr);
    EXPECT_EQ(fontNamed("\x20" "Gone"), nullptr);
    EXPECT_EQ(fontNamed("\x20" "Kept"), find(1));
    EXPECT_EQ(m->findFont("Gone", 0, false, false), nullptr);
}

TEST_F(FontTagsTest, LanguageCodesFollowTheMovieVersion)
{
    struct Case {
        int version;
        uint8_t language;
        bool shiftJis;
        uint8_t expected;
    };
    // Before version 6 the stored language byte is ignored and the Shift-JIS flag decides: set
    // gives 2, clear gives 1, even with 7 in the tag. From version 6 the byte counts and the flag
    // does not, so 3 stays 3, while a stored 0 is read as 1.
    for (const Case& c : {Case{5, 0, true, 2}, Case{5, 7, false, 1}, Case{6, 0, false, 1}, Case{6, 3, true, 3}}) {
        // Each case defines id 1 again, so the previous font has to go first, and the version must
        // be set before the tag is read.
        m->freeCharacters();
        m->m_version = c.version;
        swftest::DefineFont2 font = font2("F", 1, false);
        font.language = c.language;
        font.shiftJis = c.shiftJis;
        run({defineFont2(font)});
        ASSERT_NE(find(1), nullptr);
        EXPECT_EQ(find(1)->u.font.language, c.expected) << c.version << " " << int(c.language);
    }
}

TEST_F(FontTagsTest, LayoutGivesGlyphBoundsAndKerning)
{
    swftest::DefineFont2 font = font2("K", 3, true);
    // The pair (65, 86) comes twice with different adjustments to show which one the table keeps.
    font.layout->kerning = {{65, 86, -20}, {66, 65, 7}, {65, 86, -30}};
    run({defineFont2(font)});
    const SCharacter::FontData& f = find(1)->u.font;
    ASSERT_NE(f.glyphBounds, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.glyphBounds[i], (SRECT{0, 100 + i, -(1000 + i), 0}));
    ASSERT_NE(f.kerning, nullptr);
    uintptr_t value = 0;
    // A kerning key holds the left code in the upper 16 bits and the right code in the lower: 65 *
    // 65536 + 86 = 4259926. The order matters, as (66, 65) and (65, 66) are different pairs.
    ASSERT_TRUE(f.kerning->lookup(65u * 65536u + 86u, &value));
    // The adjustment is signed but kept in an unsigned word, so it has to be narrowed to 16 bits
    // to get -30 back.
    EXPECT_EQ(static_cast<int16_t>(value), -30);  // a later pair replaces
    ASSERT_TRUE(f.kerning->lookup(66u * 65536u + 65u, &value));
    EXPECT_EQ(static_cast<int16_t>(value), 7);
    // Three glyphs need four 2-byte offsets, one per glyph and one for the code table, which makes
    // 8 bytes. The shapes follow directly, so the code table begins at 8 plus the three shape
    // lengths, counted from the start of the offset table.
    EXPECT_EQ(find(1)->getCodeTableOffset(), 2 * 4 + static_cast<int32_t>(
                  glyphShape(100).size() + glyphShape(101).size() + glyphShape(102).size()));
}

// A layout cut after two of five RECTs keeps those two; the rest stay zero.
TEST_F(FontTagsTest, CutLayoutLeavesZeroBounds)
{
    swftest::DefineFont2 font = font2("Cut", 5, true);
    SwfTag tag = defineFont2(font);
    // The bytes to drop are counted from the end of the tag: the 2-byte kerning count, then the
    // RECTs of glyphs 4, 3 and 2. RECTs are bit-packed and vary in length, so each is measured.
    // The body then ends exactly after glyph 1's bounds.
    size_t cut = 2;  // the kerning count
    for (int i = 2; i < 5; ++i)
        cut += swftest::rectBytes(font.glyphs[static_cast<size_t>(i)].bounds).size();
    tag.body.resize(tag.body.size() - cut);
    run({tag});
    const SCharacter::FontData& f = find(1)->u.font;
    ASSERT_NE(f.glyphBounds, nullptr);
    EXPECT_EQ(f.glyphBounds[1], (SRECT{0, 101, -1001, 0}));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(f.glyphBounds[i], (SRECT{0, 0, 0, 0})) << i;
    // With the kerning count cut off, no table is made at all, rather than an empty one.
    EXPECT_EQ(f.kerning, nullptr);
}

TEST_F(FontTagsTest, BadOffsetTablesAskToQuit)
{
    struct Case {
        const char* name;
        std::vector<int32_t> offsets;
    };
    // Two glyphs take three offsets, the last for the code table. The first, 6, is right, because
    // the three 2-byte entries fill 6 bytes. The middle one is bad: -16 points in front of the
    // table and 0x7000 (28672) far behind the end of this small tag.
    for (const Case& c : {Case{"before the table", {6, -16, 30}}, Case{"past the tag", {6, 0x7000, 30}}}) {
        m->freeCharacters();
        // The quit request stays set once made, so it is cleared here; otherwise the second case
        // would pass on the first one's failure.
        player->setQuitRequested(false);
        swftest::DefineFont2 font = font2("Bad", 2, false);
        font.offsets = c.offsets;
        run({defineFont2(font)});
        EXPECT_TRUE(player->quitRequested()) << c.name;
        ASSERT_NE(find(1), nullptr);
        // The record itself remains in the dictionary after a bad table, but without data, so
        // users of a font have to expect a null m_data.
        EXPECT_EQ(find(1)->m_data, nullptr) << c.name;
    }
    // A name longer than its tag registers nothing.
    m->freeCharacters();
    player->setQuitRequested(false);
    swftest::DefineFont2 font = font2("Short", 1, false);
    // The length byte claims 200 characters, more than the whole tag holds.
    font.nameLength = 200;
    run({defineFont2(font)});
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(fontNamed("\x20" "Short"), nullptr);
}

TEST_F(FontTagsTest, FontInfoNamesAClassicFont)
{
    swftest::DefineFont font;
    font.glyphs = {glyphShape(50)};
    swftest::DefineFontInfo info;
    info.name = "Courier";
    info.bold = true;
    info.shiftJis = true;
    info.codes = {65};
    // The copy keeps the bold flag, so both names are registered under style byte 0x21. It is
    // written as tag 62, which carries a language of its own.
    swftest::DefineFontInfo again = info;
    again.version = 2;
    again.name = "Other";
    again.language = 4;
    run({defineFont(font), defineFontInfo(info), defineFontInfo(again)});
    SCharacter* record = find(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fontNamed("\x21" "Courier"), record);
    // A second FontInfo adds a name and does not remove the first; both lead to the same record.
    EXPECT_EQ(fontNamed("\x21" "Other"), record);
    // Language and tag code come from the later tag, although the body kept below is the earlier
    // one.
    EXPECT_EQ(record->u.font.language, 4);
    EXPECT_EQ(record->u.font.fontInfoTagCode, 62);
    EXPECT_EQ(record->u.font.csmTableHint, 1);
    // The first FontInfo body stays.
    ASSERT_NE(record->u.font.fontInfo, nullptr);
    // The body starts with the name's length. Had the second tag replaced it, this byte would be
    // 5, for "Other".
    EXPECT_EQ(record->u.font.fontInfo[0], 7);  // "Courier"'s length byte
    EXPECT_NE(record->m_data, nullptr);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(FontTagsTest, DefineFont4KeepsNameDataAndTextServices)
{
    swftest::DefineFont4 font;
    font.name = "Cff";
    font.italic = true;
    font.data = {1, 2, 3, 4, 5};
    swftest::DefineFont4 again = font;
    again.id = 2;
    run({defineFont4(font), defineFont4(again)});
    SCharacter* record = find(1);
    ASSERT_NE(record, nullptr);
    // The name is found in the CFF table and, on the next line, not in the ordinary one. The
    // second font has the same name and style, so the first keeps the entry.
    EXPECT_EQ(fontNamed("\x22" "Cff", true), record);
    EXPECT_EQ(fontNamed("\x22" "Cff"), nullptr);
    EXPECT_STREQ(record->u.font.cffName, "Cff");
    EXPECT_EQ(record->u.font.isCff, 1);
    // The data begins after the name's terminator, so the length counts the five font bytes alone.
    EXPECT_EQ(record->m_dataLength, 5);
    EXPECT_EQ(static_cast<const uint8_t*>(record->m_data)[4], 5);
    EXPECT_EQ(record->u.font.textServices, player->textServices);
    // Text services are requested per font, also for the second one, whose name was already taken.
    EXPECT_EQ(player->callsStartingWith("text services").size(), 2u);

    // An unterminated name with no data reads nothing past the block.
    m->freeCharacters();
    swftest::DefineFont4 open;
    open.name = "Open";
    open.terminateName = false;
    run({defineFont4(open)});
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(find(1)->u.font.textServices, nullptr);
}

TEST_F(FontTagsTest, AlignZonesKeepZeroWordsForOneZoneAndFailWhenCut)
{
    swftest::DefineFont2 font = font2("Z", 2, true);
    font.version = 3;
    swftest::DefineFontAlignZones zones;
    zones.csmTableHint = 2;
    // One entry per glyph, in glyph order: its zone pairs, then the two flags that make up the
    // mask. 'A' has a single pair and 'B' has two.
    zones.zones = {{{{0x1111, 0x2222}}, true, false}, {{{0x3333, 0x4444}, {0x5555, 0x6666}}, false, true}};
    // Without zones the font takes the medium table's hint.
    run({defineFont2(font)});
    EXPECT_EQ(find(1)->u.font.csmTableHint, 1);
    m->freeCharacters();
    run({defineFont2(font), defineFontAlignZones(zones)});
    SCharacter::FontData& f = find(1)->u.font;
    EXPECT_EQ(f.csmTableHint, 2);
    ASSERT_NE(f.alignZones, nullptr);
    uintptr_t value = 0;
    ASSERT_TRUE(f.alignZones->lookup('A', &value));
    auto* one = reinterpret_cast<SCharacter::FontAlignZone*>(value);
    // A glyph with fewer than two zones still gets an entry, but its words stay zero; 0x1111 and
    // 0x2222 are dropped. The mask is kept all the same: the first flag is bit 0 and the second
    // bit 1, giving 1 here and 2 for 'B'.
    EXPECT_EQ(one->zones[0], 0u);
    EXPECT_EQ(one->zones[1], 0u);
    EXPECT_EQ(one->mask, 1);
    ASSERT_TRUE(f.alignZones->lookup('B', &value));
    auto* two = reinterpret_cast<SCharacter::FontAlignZone*>(value);
    // Each word packs a pair with its first value in the low half: 0x3333 and 0x4444 become
    // 0x44443333.
    EXPECT_EQ(two->zones[0], 0x44443333u);
    EXPECT_EQ(two->zones[1], 0x66665555u);
    EXPECT_EQ(two->mask, 2);

    // A zone tag cut short empties the font.
    m->freeCharacters();
    SwfTag cut = defineFontAlignZones(zones);
    // Two bytes less leaves the last glyph's zone record incomplete. The failure reaches the font
    // defined before it, which loses its data, its glyph count and the zones already read for 'A'.
    cut.body.resize(cut.body.size() - 2);
    run({defineFont2(font), cut});
    EXPECT_EQ(find(1)->u.font.alignZones, nullptr);
    EXPECT_EQ(find(1)->m_data, nullptr);
    EXPECT_EQ(find(1)->u.font.glyphCount, 0);
    EXPECT_TRUE(player->quitRequested());
}

TEST_F(FontTagsTest, TextsAndTheirSettings)
{
    swftest::DefineText text;
    text.id = 5;
    text.bounds = swftest::Rect{-20, 400, 0, 240, std::nullopt};
    text.records.push_back(swftest::TextRecord{});
    swftest::CsmTextSettings settings;
    settings.textId = 5;
    swftest::CsmTextSettings onShape;
    onShape.textId = 6;
    swftest::DefineEditText outlines;
    outlines.id = 7;
    outlines.useOutlines = true;
    outlines.bounds = swftest::Rect{0, 2000, 0, 400, std::nullopt};
    swftest::DefineEditText device = outlines;
    device.id = 8;
    device.useOutlines = false;

    FakeView* view = player->newView();
    player->name(view->opaque(), "view");
    // The view must be set before the tags run, as the edit text handler reports device text to
    // it. The name given to it is what appears in the call log.
    m->m_view = view->opaque();
    // Character 6 is made by hand and stays a shape, so the settings tag aimed at it meets a
    // record of the wrong type.
    SCharacter* shape = m->createCharacter(6);
    ASSERT_NE(shape, nullptr);
    run({defineText(text), csmTextSettings(settings), csmTextSettings(onShape), defineEditText(outlines),
         defineEditText(device)});

    SCharacter* staticText = find(5);
    ASSERT_NE(staticText, nullptr);
    EXPECT_EQ(staticText->m_type, SCharacter::kText);
    EXPECT_EQ(staticText->m_bounds, (SRECT{-20, 400, 0, 240}));
    EXPECT_EQ(staticText->m_edgeBounds, staticText->m_bounds);
    ASSERT_NE(staticText->u.text.csmSettings, nullptr);
    // The kept settings start after the 2-byte text id, which leaves 10 of the body's 12 bytes.
    EXPECT_EQ(staticText->u.text.csmSettingsLength, 10);
    EXPECT_EQ(staticText->u.text.csmSettings[0] >> 6, 1);  // the renderer bits
    // Settings for a shape change nothing of it.
    EXPECT_EQ(shape->m_type, SCharacter::kShape);
    EXPECT_EQ(shape->u.shape.cache[0], nullptr);
    EXPECT_EQ(shape->u.shape.cache[1], nullptr);
    EXPECT_EQ(shape->u.shape.flags, 0);
    SCharacter* edit = find(8);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_type, SCharacter::kEditText);
    EXPECT_EQ(edit->m_bounds, (SRECT{0, 2000, 0, 400}));
    // Exactly one call is expected: the edit text with outlines, id 7, must not report device
    // text.
    EXPECT_EQ(player->callsStartingWith("device text"), std::vector<std::string>{"device text view"});
}

swftest::DefineFont2 styled(uint16_t id, const std::string& name, bool bold, bool italic)
{
    swftest::DefineFont2 font = font2(name, 1, false);
    font.id = id;
    font.bold = bold;
    font.italic = italic;
    return font;
}

TEST_F(FontTagsTest, LookupFallsBackToOtherStylesFromVersion9)
{
    // Fonts 1 and 3 are both regular Arial, while 2 is bold italic; plain bold and plain italic
    // are missing on purpose.
    run({defineFont2(styled(1, "Arial", false, false)), defineFont2(styled(2, "Arial", true, true)),
         defineFont2(styled(3, "Arial", false, false))});
    struct Case {
        int version;
        uint8_t style;
        bool fallBack;
        int expected;  // id, 0 for none
    };
    const Case cases[] = {
        {8, 1, true, 0},   // bold, only regular: none before 9
        {9, 1, true, 1},   // regular
        {10, 2, true, 1},  // italic: regular comes before bold italic
        {10, 3, true, 2},
        {10, 1, false, 0},
        {10, 0, false, 1},  // the first definition
        {10, 0x40, true, 0},  // the extra bit stays in every key
    };
    for (const Case& c : cases) {
        m->m_version = c.version;
        // The name is given in lower case. With version 9 and style 1, key byte 0x21 finds nothing
        // and the fall-back tries 0x20, which gives font 1. With 0x40 added the regular key would
        // be 0x60, which no font has, so falling back does not help either.
        SCharacter* font = m->findFont("arial", c.style, false, c.fallBack);
        EXPECT_EQ(font ? font->m_id : 0, c.expected) << c.version << " " << int(c.style);
    }
}

TEST_F(FontTagsTest, LookupKeepsCffFontsApartAndSearchesImports)
{
    ScriptPlayer* imported = movie("imported");
    // The second player is made its own movie, so that its fonts and version are the ones a lookup
    // through it uses.
    imported->m_movie = imported;
    imported->m_version = 10;
    swftest::DefineFont4 cff;
    cff.id = 4;
    cff.name = "Arial";
    run({defineFont4(cff)});
    run(imported, {defineFont2(styled(9, "Lib", false, false))});
    EXPECT_EQ(m->findFont("ARIAL", 0, false, true), nullptr);
    ASSERT_NE(m->findFont("ARIAL", 0, true, true), nullptr);
    EXPECT_EQ(m->findFont("Arial", 0, true, true)->m_id, 4);

    // Imports are searched from version 9 on; a cycle of imports ends.
    m->m_importedFrom.insert(1, reinterpret_cast<uintptr_t>(imported));
    imported->m_importedFrom.insert(1, reinterpret_cast<uintptr_t>(m));
    m->m_version = 8;
    EXPECT_EQ(m->findFont("Lib", 0, false, true), nullptr);
    m->m_version = 9;
    ASSERT_NE(m->findFont("Lib", 1, false, true), nullptr);
    // Bold "Lib" is asked for and the import has just the regular one, so fall-back applies inside
    // imports too. The record found still belongs to the imported player.
    EXPECT_EQ(m->findFont("Lib", 1, false, true)->m_player, imported);
    EXPECT_EQ(m->findFont("Nothing", 0, false, true), nullptr);

    // A timeline asks its movie, then its second movie.
    ScriptThread* clip = timeline("clip", imported);
    clip->m_secondMovie = m;
    EXPECT_EQ(clip->findFont("Arial", 0, true)->m_id, 4);
    EXPECT_EQ(clip->findFont("Lib", 0, false)->m_id, 9);
    // The import tables hold bare addresses of the two players, so both are emptied before the
    // fixture tears them down.
    m->m_importedFrom.removeAll();
    imported->m_importedFrom.removeAll();
}

TEST_F(FontTagsTest, RegisteredFontsOnlyForActionScript3Movies)
{
    // This font merely supplies a record to hand out. Its own name is "Other", so a hit for
    // "Arial" can come from nowhere but the registered fonts.
    run({defineFont2(styled(1, "Other", false, false))});
    SCharacter* registered = find(1);
    player->registeredFonts["Arial bold"] = registered;
    player->vmCore = true;

    m->m_isAS3 = 0;
    EXPECT_EQ(m->findFont("Arial", 1, false, true), nullptr);
    EXPECT_TRUE(player->callsStartingWith("registered font").empty());

    m->m_isAS3 = 1;
    EXPECT_EQ(m->findFont("Arial", 1, false, true), registered);
    EXPECT_EQ(player->callsStartingWith("registered font"), std::vector<std::string>{"registered font Arial bold"});
    // Without fall-back only the requested style is asked; italic falls back
    // to bold after regular.
    EXPECT_EQ(m->findFont("Arial", 2, false, false), nullptr);
    EXPECT_EQ(m->findFont("Arial", 2, false, true), registered);
    // The log adds up over the test: one bold query from before, one italic without fall-back,
    // then italic, regular, boldItalic and bold from the last lookup, six in all. The order shows
    // the fall-back sequence.
    EXPECT_EQ(player->callsStartingWith("registered font"),
              (std::vector<std::string>{"registered font Arial bold", "registered font Arial italic",
                                        "registered font Arial italic", "registered font Arial regular",
                                        "registered font Arial boldItalic", "registered font Arial bold"}));
    // No script core yet: nothing is asked.
    player->vmCore = false;
    EXPECT_EQ(m->findFont("Arial", 1, false, true), nullptr);
    EXPECT_EQ(player->callsStartingWith("registered font").size(), 6u);
}

// Mutated font and text tags: every read stays inside the data, and a
// failure is a flag or a quit.
TEST_F(FontTagsTest, MutatedTagsStayInsideTheirData)
{
    swftest::DefineFont2 layout = font2("Mut", 3, true);
    layout.layout->kerning = {{65, 66, 5}};
    swftest::DefineFont2 wide = font2("Wide", 2, true);
    wide.version = 3;
    swftest::DefineFontAlignZones zones;
    zones.zones = {{{{1, 2}, {3, 4}}, true, true}, {{{5, 6}}, false, true}};
    swftest::DefineFont classic;
    classic.glyphs = {glyphShape(10), glyphShape(20)};
    swftest::DefineFontInfo info;
    info.name = "Info";
    info.codes = {65, 66};
    swftest::DefineFont4 cff;
    cff.name = "C";
    cff.data = {9, 9, 9};
    swftest::DefineText text;
    text.records.push_back(swftest::TextRecord{});
    swftest::DefineEditText edit;
    edit.initialText = "x";
    const std::vector<std::vector<SwfTag>> seeds = {
        {defineFont2(layout)},
        {defineFont2(wide), defineFontAlignZones(zones)},
        {defineFont(classic), defineFontInfo(info)},
        {defineFont4(cff)},
        {defineText(text), swftest::csmTextSettings(swftest::CsmTextSettings{})},
        {defineEditText(edit)},
    };
    // What a reader keeps of a tag lies inside the movie's data: a span
    // [start, start + length) it recorded is within the block.
    const auto inside = [](const SharedDataRef* block, const void* start, int64_t length) {
        const auto* first = static_cast<const uint8_t*>(start);
        return first >= block->data && length >= 0 && first + length <= block->data + block->length;
    };
    // The fixed seed makes a run repeatable. The generator's state carries over from one iteration
    // to the next, so a failing iteration is reproduced by running from the start, not by jumping
    // to it.
    std::mt19937 random(4711);
    const uint64_t iterations = definitionFuzzIterations();
    int records = 0;
    for (uint64_t i = 0; i < iterations; ++i) {
        m->freeCharacters();
        // The seed is copied because mutateTags changes tags in place. Taking i modulo the six
        // seeds gives each tag group an equal share.
        std::vector<SwfTag> tags = seeds[i % seeds.size()];
        mutateTags(&tags, &random, 3);
        run(tags);
        // The block is fetched after the run, since the kept pointers refer to the data of this
        // run's tags.
        const SharedDataRef* block = m->m_script;
        ASSERT_NE(block, nullptr);
        for (const SCharacter* head : m->m_dictionary.heads) {
            for (const SCharacter* c = head; c; c = c->m_next) {
                ++records;
                // A record whose length is marked unknown has no span to check.
                if (c->m_data && c->m_dataLength != SCharacter::kUnknownLength) {
                    ASSERT_TRUE(inside(block, c->m_data, c->m_dataLength)) << "iteration " << i << ", id " << c->m_id;
                }
                if (c->m_type != SCharacter::kFont)
                    continue;
                const SCharacter::FontData& font = c->u.font;
                if (font.data) {
                    ASSERT_TRUE(inside(block, font.data, font.dataLength)) << "iteration " << i;
                }
                if (font.fontInfo) {
                    ASSERT_TRUE(inside(block, font.fontInfo, font.fontInfoLength)) << "iteration " << i;
                }
                if (font.cffName) {
                    // The name has no stored length, so just its first byte is checked.
                    ASSERT_TRUE(inside(block, font.cffName, 1)) << "iteration " << i;
                }
                // Tables read from the data hold no more entries than the
                // data has records for: a kerning record takes at least 4
                // bytes, and zones are kept per glyph.
                if (font.kerning) {
                    // With 40 bytes of data at most 10 pairs can exist. Below 4 bytes the quotient
                    // is 0 and the limit is raised to 1.
                    ASSERT_LE(font.kerning->numItems(), std::max(c->m_dataLength / 4, 1)) << "iteration " << i;
                }
                if (font.alignZones) {
                    ASSERT_LE(font.alignZones->numItems(), int{font.glyphCount}) << "iteration " << i;
                }
            }
        }
        // Both failure flags outlast a run and mutated tags are allowed to set them, so they are
        // cleared before the next iteration.
        m->m_outOfRange = false;
        player->setQuitRequested(false);
    }
    // Guards against a loop that checks nothing: if the tags defined no records, all assertions
    // above would be skipped and the test would pass.
    EXPECT_GT(records, 0) << "some mutated tags still define records";
}

}  // namespace
