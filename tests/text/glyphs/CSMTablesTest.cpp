// The CSM tables: the 49 built-in entries and their row blocks as loaded
// (sizes × 4/3, cut-offs swapped into place), the table search by name and
// style, the table choice for a font, the row choice by size and colour
// with the movie's anti-alias override, and the working row of a run.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/text/glyphs/FakeGlyphPlayer.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"

namespace csm_tables_test {

using namespace pellior;
using glyphs_test::FakeGlyphPlayer;
using glyphs_test::FakeMovie;

// Sizes are compared with EXPECT_EQ, not approximately, so this factor must be the same float the
// loader multiplies by. A stored 12 becomes exactly 16 after rounding, and a stored 9 becomes 12,
// which the boundary cases below rely on.
constexpr float kPixels = 1.3333334f;
// These three are the SWF tag codes of the font definitions, given to the fake player as a font's
// kind. The kind matters to the table choice: in the cases below a DefineFont4 font gets Arial
// whatever its name.
constexpr uint32_t kDefineFont2 = 48;
constexpr uint32_t kDefineFont3 = 75;
constexpr uint32_t kDefineFont4 = 91;

// The block letter exists only in this test. It groups entries that must carry identical rows and
// is the key into kBlocks.
struct Entry {
    const char* name;
    int32_t style;
    char block;
};
// The built-in list in its order.
constexpr Entry kEntries[] = {
    {"default", 0, 'A'}, {"Andale Mono IPA", 0, 'B'}, {"Arial", 0, 'C'}, {"Arial Italic", 0, 'C'},
    {"Arial", 2, 'D'}, {"Arial Black", 0, 'E'}, {"Bell MT", 0, 'B'}, {"Bernard MT Condensed", 0, 'F'},
    {"Bodoni MT", 0, 'G'}, {"Bookman OS", 0, 'C'}, {"Calisto MT", 0, 'B'}, {"Castellar", 0, 'J'},
    {"Centaur", 0, 'G'}, {"Century Gothic", 0, 'H'}, {"Century Schoolbook", 0, 'C'}, {"Colona MT", 0, 'B'},
    {"Comic Sans MS", 0, 'I'}, {"Courier New", 0, 'J'}, {"Curlz MT", 0, 'K'}, {"Engravers MT", 0, 'G'},
    {"Felix Titling", 0, 'G'}, {"Footlight MT Light", 0, 'G'}, {"Forte", 0, 'E'}, {"Garamond", 0, 'G'},
    {"Georgia", 0, 'L'}, {"Georgia", 2, 'M'}, {"Gill Sans MT", 0, 'C'}, {"Helvetica", 0, 'N'},
    {"Impact", 0, 'O'}, {"Imprint MT Shadow", 0, 'G'}, {"Lucida Console", 0, 'C'}, {"Lucida Sans Regular", 0, 'C'},
    {"Matura MT Script Capitals", 0, 'E'}, {"OCR A Extended", 0, 'C'}, {"Old English Text MT", 0, 'C'},
    {"Onyx", 0, 'C'}, {"Palace Script MT", 0, 'G'}, {"Perpetua", 0, 'G'}, {"Perpetua Titling MT Light", 0, 'J'},
    {"Rockwell", 0, 'C'}, {"Script MT Bold", 0, 'E'}, {"Tahoma", 0, 'C'}, {"Times New Roman", 0, 'G'},
    {"Times New Roman", 2, 'P'}, {"Trebuchet MS", 0, 'Q'}, {"Tw Cen MT", 0, 'C'}, {"Verdana", 0, 'B'},
    {"Webdings", 0, 'E'}, {"Windgdings", 0, 'E'},
};

// Per block: the dark and light row counts and the first dark and light
// rows as the table gives them (stored size, inside, outside).
struct Block {
    char letter;
    size_t dark, light;
    float darkSize, darkInside, darkOutside;
    float lightSize, lightInside, lightOutside;
};
// Each letter used in kEntries needs exactly one line here and the reverse, because the test
// compares the two counts before it looks blocks up by letter.
constexpr Block kBlocks[] = {
    {'A', 4, 4, 16, 0.5f, -0.56f, 16, 0.5f, -0.56f},      {'B', 5, 4, 6, 0.304f, -0.405f, 6, 0.075f, -0.675f},
    {'C', 5, 4, 6, 0.436f, -0.44f, 6, 0.075f, -0.675f},   {'D', 3, 4, 6, 0.316f, -0.416f, 6, 0.065f, -0.685f},
    {'E', 3, 4, 6, 0.56f, -0.42f, 6, 0.175f, -0.575f},    {'F', 3, 3, 6, 0.77f, -0.29f, 6, 0.393f, -0.473f},
    {'G', 3, 4, 6, 0.336f, -0.485f, 6, 0.105f, -0.765f},  {'H', 3, 4, 6, 0.33f, -0.45f, 6, 0.035f, -0.715f},
    {'I', 3, 4, 6, 0.365f, -0.415f, 6, 0.075f, -0.675f},  {'J', 4, 4, 6, 0.25f, -0.53f, 6, 0.075f, -0.825f},
    {'K', 3, 3, 6, 0.336f, -0.485f, 6, 0.01f, -0.781f},   {'L', 5, 4, 6, 0.56f, -0.5f, 6, 0.025f, -0.725f},
    {'M', 3, 4, 6, 0.315f, -0.465f, 6, 0.025f, -0.725f},  {'N', 5, 4, 6, 0.373f, -0.407f, 6, 0.075f, -0.675f},
    {'O', 2, 4, 6, 0.77f, -0.29f, 6, 0.075f, -0.675f},    {'P', 3, 4, 6, 0.337f, -0.437f, 6, 0.015f, -0.735f},
    {'Q', 5, 4, 6, 0.42f, -0.36f, 6, 0.075f, -0.675f},
};

using RowValues = std::vector<std::tuple<float, uint32_t, float, float, float>>;

// Copies the rows out as values so that two tables can be compared by content; comparing the rows
// themselves would compare pointers, which differ between tables. Row order counts. The two
// adjusted cut-offs are left out, as the list test checks them separately for zero.
RowValues valuesOf(const CSMTable* table)
{
    RowValues out;
    for (const CSMRow* row : table->rows())
        out.emplace_back(row->fontSize, row->colorType, row->insideCutoff, row->outsideCutoff, row->gamma);
    return out;
}

// Takes the first row of the colour in stored order, wherever the other colour's rows lie, and
// gives null when there is none.
const CSMRow* firstOf(const CSMTable* table, uint32_t colorType)
{
    for (const CSMRow* row : table->rows())
        if (row->colorType == colorType)
            return row;
    return nullptr;
}

// The player must stay declared before the renderer, whose initialiser already uses it. Googletest
// builds a new fixture for each test, so tables added to the movie in one test are not seen in the
// next.
struct TablesFixture : ::testing::Test {
    FakeGlyphPlayer player;
    Pellior* renderer = getPelliorInstance(&player);
    FakeMovie movie;

    // Gives null for a name the list lacks, so a misspelt expectation could match a failed search.
    // Callers that use the result as the expected value need a check against that.
    const CSMTable* builtin(const char* name, int32_t style = CSMTable::kPlain)
    {
        return renderer->builtinTables().find(name, style);
    }
    // Adds an empty table when the movie has no exact match, so merely calling this changes which
    // tables a later font or row search can find.
    CSMTable* movieTable(const char* name, int32_t style)
    {
        return player.movieCSMTables(FakeGlyphPlayer::handle(movie))->findOrAdd(name, style);
    }
};

TEST_F(TablesFixture, TheBuiltInListHoldsItsEntriesAndBlocksInOrder)
{
    const OwnedList<CSMTable>& list = renderer->builtinTables().list();
    // This has to be an ASSERT: the loop below indexes kEntries by the list's position and would
    // run past its end if the list were longer.
    ASSERT_EQ(list.size(), std::size(kEntries));
    std::map<char, const CSMTable*> blockTables;
    for (size_t i = 0; i < list.size(); ++i) {
        const Entry& e = kEntries[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(list[i]->name(), e.name);
        EXPECT_EQ(list[i]->style(), e.style);
        // Every entry of a block carries the same rows.
        const auto [seen, first] = blockTables.emplace(e.block, list[i]);
        // For a letter already in the map, emplace keeps the earlier table and answers false.
        // Later entries are therefore measured against the first of their block: "Bell MT" against
        // "Andale Mono IPA", both block B.
        if (!first) {
            EXPECT_EQ(valuesOf(list[i]), valuesOf(seen->second)) << "block " << e.block;
        }
    }
    // Guards the lookup by operator[] below, which would quietly insert a null table for a letter
    // that no entry uses.
    ASSERT_EQ(blockTables.size(), std::size(kBlocks));
    for (const Block& b : kBlocks) {
        SCOPED_TRACE(std::string("block ") + b.letter);
        const CSMTable* table = blockTables[b.letter];
        ASSERT_NE(table, nullptr);
        size_t dark = 0, light = 0;
        for (const CSMRow* row : table->rows()) {
            (row->colorType == kCSMDarkText ? dark : light) += 1;
            EXPECT_EQ(row->gamma, 1.0f);
            // The adjusted cut-offs are still zero after loading; they belong to a run's working
            // row and are filled in by pelliorBlendCSMRows.
            EXPECT_EQ(row->adjustedInside, 0.0f);
            EXPECT_EQ(row->adjustedOutside, 0.0f);
        }
        EXPECT_EQ(dark, b.dark);
        EXPECT_EQ(light, b.light);
        const CSMRow* d = firstOf(table, kCSMDarkText);
        const CSMRow* l = firstOf(table, kCSMLightText);
        ASSERT_TRUE(d && l);
        // The expected size is the stored one times the factor, so block A's first dark row of 16
        // must read 21.333334, while the cut-offs are compared unscaled.
        EXPECT_EQ(d->fontSize, b.darkSize * kPixels);
        EXPECT_EQ(d->insideCutoff, b.darkInside);
        EXPECT_EQ(d->outsideCutoff, b.darkOutside);
        EXPECT_EQ(l->fontSize, b.lightSize * kPixels);
        EXPECT_EQ(l->insideCutoff, b.lightInside);
        EXPECT_EQ(l->outsideCutoff, b.lightOutside);
        // Block A stores its light rows first, the others their dark rows.
        EXPECT_EQ(table->rows()[0]->colorType, b.letter == 'A' ? kCSMLightText : kCSMDarkText);
    }
}

TEST_F(TablesFixture, TablesAreFoundByExactNameAndStyleWithTheBoldItalicStandIn)
{
    CSMTables tables;
    CSMTable* plain = tables.findOrAdd("X", 0);
    CSMTable* boldItalic = tables.findOrAdd("X", 3);
    tables.findOrAdd("Y", 3);
    // A second bold-italic "X" only a direct append can make.
    auto* laterBoldItalic = new CSMTable("X", 3);
    tables.list().append(laterBoldItalic);
    // Asking again for an existing name and style must hand back the same table and add nothing.
    // The four tables are X plain, X bold italic twice, and Y bold italic.
    EXPECT_EQ(tables.findOrAdd("X", 0), plain);
    EXPECT_EQ(tables.list().size(), 4u);
    // The writers find their table exactly: a bold table is made beside the
    // bold-italic one, never in its place.
    CSMTable* boldItalicY = tables.find("Y", 3);
    boldItalicY->appendRow(12, kCSMDarkText, 0.8f, -0.8f, 1.0f);
    // At this moment find("Y", 1) would answer with the bold-italic table. If findOrAdd searched
    // the same way, rows meant for bold would be written into that table.
    CSMTable* bold = tables.findOrAdd("Y", 1);
    EXPECT_NE(bold, boldItalicY);
    EXPECT_EQ(tables.list().size(), 5u);
    EXPECT_EQ(tables.find("Y", 1), bold) << "the exact table now answers";
    EXPECT_EQ(boldItalicY->rows().size(), 1u);
    const struct {
        const char* name;
        int32_t style;
        const CSMTable* found;
    } cases[] = {
        {"X", 0, plain},
        {"X", 3, boldItalic},          // an exact match answers at once
        {"X", 1, laterBoldItalic},     // the last bold-italic table stands in
        {"X", 2, laterBoldItalic},
        {"Y", 0, nullptr},             // a plain request never takes one
        {"Y", 2, boldItalicY},
        {"x", 0, nullptr},             // names compare exactly
        {"X ", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tables.find(c.name, c.style), c.found) << (c.name ? c.name : "null") << " " << c.style;
}

TEST_F(TablesFixture, AFontTakesTheFirstTableOfItsChoice)
{
    CSMTable* digits = movieTable("Digits", 0);
    CSMTable* italicArial = movieTable("Arial", 2);
    CSMTable* boldItalicGeorgia = movieTable("Georgia", 3);
    CSMTable* timesOwn = movieTable("Times New Roman", 0);
    const struct {
        const char* what;
        uint32_t kind;
        uint8_t style;
        uint8_t hint;
        const char* name;
        bool withMovie;
        const CSMTable* expected;
    } cases[] = {
        {"plain Arial: block C", kDefineFont2, 0, 1, "Arial", false, builtin("Arial")},
        {"italic Arial: block D", kDefineFont2, 2, 1, "Arial", false, builtin("Arial", 2)},
        {"bold italic Arial: the plain table", kDefineFont2, 3, 1, "Arial", false, builtin("Arial")},
        {"bold Arial: the plain table", kDefineFont2, 1, 1, "Arial", false, builtin("Arial")},
        {"unknown DefineFont3 without zones", kDefineFont3, 0, 1, "Unknown", false, builtin("Arial")},
        {"unknown DefineFont3, thin", kDefineFont3, 0, 0, "Unknown", false, builtin("Courier New")},
        {"unknown DefineFont3, thick", kDefineFont3, 0, 2, "Unknown", false, builtin("Arial Black")},
        {"unknown DefineFont3, hint 3", kDefineFont3, 0, 3, "Unknown", false, builtin("default")},
        {"a DefineFont4 font is Arial", kDefineFont4, 2, 0, "Times New Roman", true, builtin("Arial")},
        {"the movie's table of the name", kDefineFont2, 0, 1, "Digits", true, digits},
        {"bold takes the movie's plain table", kDefineFont2, 1, 1, "Digits", true, digits},
        {"the movie's style before the built-in one", kDefineFont3, 2, 1, "Arial", true, italicArial},
        {"the movie's bold italic stands in for italic", kDefineFont2, 2, 1, "Georgia", true, boldItalicGeorgia},
        {"the built-in style before the movie's plain", kDefineFont2, 2, 1, "Times New Roman", true,
         builtin("Times New Roman", 2)},
        {"the movie's plain before the built-in plain", kDefineFont2, 0, 1, "Times New Roman", true, timesOwn},
        {"another movie's tables do not count", kDefineFont2, 0, 1, "Digits", false, builtin("Arial")},
        {"no name: by the hint", kDefineFont2, 0, 0, nullptr, true, builtin("Courier New")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a built-in name missing from the list would make the expected value null,
        // and a search that also found nothing would pass.
        ASSERT_NE(c.expected, nullptr);
        SCharacter* font = player.font(c.kind, c.style, c.hint);
        EXPECT_EQ(renderer->findCSMTable(c.withMovie ? FakeGlyphPlayer::handle(movie) : nullptr, c.name, font),
                  c.expected);
    }
}

// The lower row is the largest whose size does not exceed the request, the upper the smallest
// above it. A size equal to a row belongs to the lower side: at 16 the light 12 row (16 pixels) is
// the lower, at 15.99 it is the upper.
TEST_F(TablesFixture, RowsBracketTheSizeWithinTheirColourType)
{
    const CSMTable* arial = builtin("Arial");
    const struct {
        float size;
        uint32_t colorType;
        float lower;  // stored sizes; 0: none
        float upper;
    } cases[] = {
        {16.0f, kCSMLightText, 12, 20},        // the light 12 row serves 16 pixels
        {15.99f, kCSMLightText, 9, 12},
        {7.0f, kCSMLightText, 0, 6},           // below every row: no lower
        {8.0f, kCSMLightText, 6, 9},
        {100.0f, kCSMLightText, 20, 0},        // above every row: no upper
        {12.0f, kCSMDarkText, 9, 13},
        {10.666667f, kCSMDarkText, 8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const CSMRow* lower = nullptr;
        const CSMRow* upper = nullptr;
        // With neither node nor player there is no override to consult, and the returned table is
        // the one whose rows were used.
        EXPECT_EQ(arial->findRows(nullptr, nullptr, c.size, c.colorType, &lower, &upper), arial);
        if (c.lower == 0) {
            EXPECT_EQ(lower, nullptr);
        } else {
            ASSERT_NE(lower, nullptr);
            EXPECT_EQ(lower->fontSize, c.lower * kPixels);
            EXPECT_EQ(lower->colorType, c.colorType);
        }
        if (c.upper == 0) {
            EXPECT_EQ(upper, nullptr);
        } else {
            ASSERT_NE(upper, nullptr);
            EXPECT_EQ(upper->fontSize, c.upper * kPixels);
        }
    }
    // Block A's equal sizes: the later lower and the first upper win.
    const CSMTable* fallback = builtin("default");
    const CSMRow* lower = nullptr;
    const CSMRow* upper = nullptr;
    // Row 2 lies at or below 30 and row 1 above it, so the rows are not stored in ascending size
    // and a search that stopped at the first larger row would be wrong.
    fallback->findRows(nullptr, nullptr, 30.0f, kCSMLightText, &lower, &upper);
    EXPECT_EQ(lower, fallback->rows()[2]);
    EXPECT_EQ(upper, fallback->rows()[1]);
    // A table without rows of the colour gives none and no table.
    CSMTable* own = movieTable("Digits", 0);
    own->appendRow(12, kCSMDarkText, 0.8f, -0.8f, 1.0f);
    // Both pointers still hold the default table's rows from the search above; they are cleared so
    // that the null checks below speak only of this search.
    lower = upper = nullptr;
    EXPECT_EQ(own->findRows(nullptr, nullptr, 12.0f, kCSMLightText, &lower, &upper), nullptr);
    EXPECT_EQ(lower, nullptr);
    EXPECT_EQ(upper, nullptr);
}

// An override of 0 or 1 replaces the movie's table with the built-in one of the same name, and 999
// leaves it in use. Even then a movie table without rows of the wanted colour falls back to the
// built-in one, provided a node is given.
TEST_F(TablesFixture, TheMoviesOverrideSendsRowChoiceToTheBuiltInTables)
{
    CSMTable* digits = movieTable("Digits", 0);
    digits->appendRow(12, kCSMDarkText, 0.8f, -0.8f, 1.0f);
    CSMTable* arial = movieTable("Arial", 0);
    arial->appendRow(12, kCSMDarkText, 0.9f, -0.9f, 1.0f);
    SObject* node = player.nodeOf(&movie);
    SObject* stranger = player.nodeOf(nullptr);
    const CSMTable* builtinArial = builtin("Arial");
    // The inside cut-off shows whose row was chosen: 0.8 is the movie's Digits, 0.9 its Arial,
    // 0.56 the built-in dark Arial row for 16 pixels and 0.44 the light one.
    const struct {
        const char* what;
        int32_t override;
        const CSMTable* table;
        SObject* node;
        uint32_t colorType;
        const CSMTable* gives;
        float lowerInside;  // of the lower row; 0: none
    } cases[] = {
        {"default: the movie's rows", 999, digits, node, kCSMDarkText, digits, 0.8f},
        {"on: no built-in Digits, no rows", 1, digits, node, kCSMDarkText, nullptr, 0},
        {"off: no built-in Digits, no rows", 0, digits, node, kCSMDarkText, nullptr, 0},
        {"on: the built-in Arial rows", 1, arial, node, kCSMDarkText, builtinArial, 0.56f},
        {"default, no light rows: the built-in light rows", 999, arial, node, kCSMLightText, builtinArial, 0.44f},
        {"without a node nothing else is tried", 1, arial, nullptr, kCSMLightText, nullptr, 0},
        {"a node without a movie has no override", 1, digits, stranger, kCSMDarkText, digits, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        movie.antiAliasOverride = c.override;
        const CSMRow* lower = nullptr;
        const CSMRow* upper = nullptr;
        // The player is withheld together with the node. The movie's override is still set to 1 in
        // that case, and it must have no effect.
        EXPECT_EQ(c.table->findRows(c.node, c.node ? &player : nullptr, 16.0f, c.colorType, &lower, &upper), c.gives);
        if (c.lowerInside == 0) {
            EXPECT_EQ(lower, nullptr);
            EXPECT_EQ(upper, nullptr);
        } else {
            ASSERT_NE(lower, nullptr);
            EXPECT_EQ(lower->insideCutoff, c.lowerInside);
        }
    }
}

TEST(CSMRows, TheWorkingRowBlendsBetweenSizesAndShiftsBySettings)
{
    const CSMRow ten{{}, 10.0f, kCSMDarkText, 0.1f, 0.5f, 1.0f, 0, 0};
    const CSMRow twenty{{}, 20.0f, kCSMDarkText, 0.3f, 1.0f, 1.0f, 0, 0};
    CSMSettings plain(nullptr, 0);
    CSMRow out = kDefaultCSMRow;
    pelliorBlendCSMRows(plain, 15.0f, &out, &ten, &twenty);
    EXPECT_FLOAT_EQ(out.outsideCutoff, 0.75f);
    EXPECT_FLOAT_EQ(out.adjustedOutside, 0.75f);
    EXPECT_FLOAT_EQ(out.adjustedInside, 0.2f);
    EXPECT_EQ(out.fontSize, 10.0f);
    // Sharpness and thickness are clamped, then scale with the size.
    CSMSettings strong(nullptr, 0);
    strong.sharpness = 1000.0f;
    strong.thickness = 100.0f;
    // With only a lower row its cut-offs are used unblended. Sharpness moves the two cut-offs
    // apart by half its amount each, and thickness moves both the same way: outside 0.5 + 15 ×
    // 0.01 = 0.65, inside 0.1 - 15 × 0.03 = -0.35.
    pelliorBlendCSMRows(strong, 15.0f, &out, &ten, nullptr);
    EXPECT_FLOAT_EQ(out.adjustedOutside, 0.5f + 15.0f * (0.5f * 0.04f - 0.01f));
    EXPECT_FLOAT_EQ(out.adjustedInside, 0.1f + 15.0f * (-0.5f * 0.04f - 0.01f));
    // With fixed offsets the shifts alone, from the upper row when alone.
    CSMSettings fixed(nullptr, 0);
    // Compared with the values above, these show the clamps. Sharpness -100 counts as -0.01, yet
    // 1000 counted only as 0.04; thickness 100 counted as -0.01, yet -1000 counts only as 0.02.
    fixed.sharpness = -100.0f;
    fixed.thickness = -1000.0f;
    fixed.fixedOffsets = true;
    pelliorBlendCSMRows(fixed, 10.0f, &out, nullptr, &twenty);
    EXPECT_EQ(out.fontSize, 20.0f);
    // The upper row's own cut-offs, 0.3 and 1.0, do not enter: the results are 10 × 0.025 = 0.25
    // inside and 10 × 0.015 = 0.15 outside.
    EXPECT_FLOAT_EQ(out.adjustedInside, 10.0f * (-0.5f * -0.01f + 0.02f));
    EXPECT_FLOAT_EQ(out.adjustedOutside, 10.0f * (0.5f * -0.01f + 0.02f));
    // Neither row: the given working row keeps its cut-offs.
    out = kDefaultCSMRow;
    // The working row is both input and output here, which is why it was set back to the default
    // first; otherwise the cut-offs left by the previous blend would be the ones kept.
    pelliorBlendCSMRows(plain, 12.0f, &out, nullptr, nullptr);
    EXPECT_EQ(out.insideCutoff, 0.5f);
    EXPECT_FLOAT_EQ(out.adjustedOutside, -0.56f);
}

}  // namespace csm_tables_test
