// The East Asian and space justifiers: class and trim tables, pair spacing,
// the French and Thai rules, the break comparison of each style, creation
// failures, and composition with each.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/text/GlyphBufferTest.h"
#include "tests/support/text/LineParagraph.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

class Justifiers : public test::GlyphBufferTest {
protected:
    std::vector<tykJustifier*> made;

    void TearDown() override
    {
        for (tykJustifier* j : made)
            tykJustifierRelease(j);
        GlyphBufferTest::TearDown();
    }
    tykJustifier* eastAsian(std::uint32_t style = 0)
    {
        tykJustifier* j = tykEastAsianJustifierCreate(&memory, &status, tykLocaleRoot());
        EXPECT_NE(j, nullptr);
        tykEastAsianSetStyle(j, style);
        made.push_back(j);
        return j;
    }
    tykJustifier* spaces(const char* locale)
    {
        tykJustifier* j = tykSpaceJustifierCreate(&memory, &status, tykFindLocale(locale));
        EXPECT_NE(j, nullptr);
        made.push_back(j);
        return j;
    }
    void paragraph(const std::u16string& text, const tykJustifier* j, test::ParagraphSpec spec = {})
    {
        reset();
        append(text);
        test::shapeForLines(buffer, spec);
        tykAssignBreakClasses(buffer, 0, buffer->count, j);
    }
};

TEST_F(Justifiers, EastAsianClassesByOrientation)
{
    struct Case {
        std::uint32_t cp;
        std::uint32_t horizontal, vertical;
    };
    const Case cases[] = {
        {0x0000, 0, 0},   {0x0009, 1, 1},   {0x000A, 2, 2},   {0x2029, 2, 2},   {0x300C, 5, 5},
        {0xFE41, 25, 5},  {0xFF08, 6, 6},   {0xFE35, 25, 6},  {0x3008, 7, 7},   {0xF8BE, 25, 7},
        {0x300F, 8, 8},   {0xFF09, 9, 9},   {0x301F, 10, 10}, {0x3001, 11, 11}, {0xF8B5, 25, 11},
        {0xFF0C, 12, 12}, {0x3002, 13, 13}, {0xFF0E, 14, 14}, {0x30FB, 15, 15}, {0xFF1A, 16, 25},
        {0xFF1F, 17, 17}, {0x2026, 18, 18}, {0xFE31, 25, 18}, {0x00A3, 19, 19}, {0x2103, 20, 20},
        {0x3000, 21, 21}, {0x3041, 22, 22}, {0x30FC, 22, 22}, {0x3042, 23, 23}, {0x309F, 23, 23},
        {0x30A2, 24, 24}, {0xFF71, 24, 24}, {0x4E00, 25, 25}, {0xAC00, 25, 25}, {0xFF10, 26, 26},
        {0x0035, 27, 25}, {0x0041, 28, 25}, {0x10400, 28, 25}, {0x20000, 25, 25}, {0x10FFFF, 28, 25},
        {0x0020, 29, 29}, {0x205F, 29, 29}, {0x00AD, 0, 0},   {0x200D, 0, 0},   {0xFEFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cp);
        EXPECT_EQ(tykEastAsianCharacterClass(c.cp, 0), c.horizontal);
        EXPECT_EQ(tykEastAsianCharacterClass(c.cp, 1), c.vertical);
    }
}

TEST_F(Justifiers, TrimClassesAreExactMatches)
{
    tykJustifier* j = eastAsian();
    struct Case {
        std::uint32_t cp, horizontal, vertical;
    };
    const Case cases[] = {
        {0x2018, 0, 0}, {0xFF5F, 0, 0}, {0x2010, 1, 1}, {0xFF1B, 1, 3}, {0x3001, 2, 2}, {0xFF60, 2, 2},
        {0xFE35, 3, 0}, {0xF8B9, 3, 1}, {0xFE44, 3, 2}, {0x4E00, 3, 3}, {0x3003, 3, 3}, {0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cp);
        EXPECT_EQ(tykEastAsianTrimClass(j, c.cp, 0), c.horizontal);
        EXPECT_EQ(tykEastAsianTrimClass(j, c.cp, 1), c.vertical);
    }
    // Through the break-class pass, with the glyph's rotation picking the column.
    reset();
    append(u"\u3001\uFF1B\uFF1B");
    test::shapeForLines(buffer, {});
    tykGlyphSetRotation(buffer, 2, 1);
    tykAssignBreakClasses(buffer, 0, buffer->count, j);
    EXPECT_EQ(tykGlyphTrimClass(buffer, 0), 2u);
    EXPECT_EQ(tykGlyphTrimClass(buffer, 1), 1u);
    EXPECT_EQ(tykGlyphTrimClass(buffer, 2), 3u);
}

TEST_F(Justifiers, EastAsianPairSpacing)
{
    tykJustifier* j = eastAsian();
    struct Case {
        const char* name;
        std::uint32_t cls, neighbour, side;
        int record;  // -1 none, else the optimum expected
        std::int32_t shrinkPriority, minimum, optimum, maximum;
    };
    const Case cases[] = {
        {"U+3001 owns half an em after it before an ideograph", 11, 25, 0, 6, 2, 0, 1024, 1024},
        {"the ideograph owns nothing after U+3001", 25, 11, 1, -1, 0, 0, 0, 0},
        {"U+300C owns half an em before it after an ideograph", 5, 25, 1, 7, 3, 0, 1024, 1024},
        {"the ideograph owns nothing before U+300C", 25, 5, 0, -1, 0, 0, 0, 0},
        {"between ideographs: up to an em of stretch", 25, 25, 0, 1, 0, 0, 0, 2048},
        {"a missing neighbour gets nothing", 11, 2, 0, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tykSpacingRecord* r = tykEastAsianPairSpacing(j, c.cls, c.neighbour, c.side);
        if (c.record < 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->shrinkPriority, c.shrinkPriority);
        EXPECT_EQ(r->minimum, c.minimum);
        EXPECT_EQ(r->optimum, c.optimum);
        EXPECT_EQ(r->maximum, c.maximum);
        EXPECT_EQ(r->stretchPriority, c.shrinkPriority);
    }
    // A space inside a longer cluster is not a space.
    paragraph(u"a \u0301b", j);
    EXPECT_EQ(tykGlyphJustificationClass(buffer, 1), 28u);
    EXPECT_EQ(tykGlyphJustificationClass(buffer, 2), 28u);
    tykJustifier* s = spaces("en");
    paragraph(u"a \u0301b", s);
    EXPECT_EQ(tykGlyphJustificationClass(buffer, 1), 0u);
}

TEST_F(Justifiers, EastAsianBreakComparisonByStyle)
{
    // Candidate A fits exactly; candidate B must shrink, by 1 px out of a
    // 2 px capacity, or cannot.
    tykWidthAccumulator a{}, b{}, stuck{};
    a.words[0] = 36 * kPixel;
    b.words[0] = 37 * kPixel;
    b.words[1] = 2 * kPixel;
    stuck.words[0] = 37 * kPixel;
    struct Case {
        const char* name;
        std::uint32_t style;
        std::u16string text;  // A ends after glyph 1, B after glyph 2
        bool bCanShrink;
        int keepA;
    };
    const Case cases[] = {
        {"style 0: B's line would end with U+3001: push in", 0, u"\u4E00\u4E00\u3001\u4E00", true, 0},
        {"style 0: push in impossible", 0, u"\u4E00\u4E00\u3001\u4E00", false, 1},
        {"style 0: A's next line would start with an opening bracket", 0, u"\u4E00\u4E00\u300C\u4E00", true, 0},
        {"style 0: nothing to avoid", 0, u"\u4E00\u4E00\u4E00\u4E00", true, 1},
        {"style 0: small kana ends B", 0, u"\u4E00\u4E00\u3041\u4E00", true, 0},
        {"style 1 always pushes out", 1, u"\u4E00\u4E00\u3001\u4E00", true, 1},
        {"style 2 takes the lower badness", 2, u"\u4E00\u4E00\u4E00\u4E00", true, 0},
        {"style 2 keeps A on a tie or worse", 2, u"\u4E00\u4E00\u4E00\u4E00", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykJustifier* j = eastAsian(c.style);
        paragraph(c.text, j);
        if (c.style == 2) {
            // A must stretch by an em with no capacity: the worst stretch badness.
            tykWidthAccumulator shortA{};
            shortA.words[0] = 35 * kPixel;
            EXPECT_EQ(tykEastAsianPreferBreak(j, &shortA, 2, c.bCanShrink ? &b : &stuck, 3, 36 * kPixel, buffer) != 0,
                      c.keepA != 0);
            continue;
        }
        EXPECT_EQ(tykEastAsianPreferBreak(j, &a, 2, c.bCanShrink ? &b : &stuck, 3, 36 * kPixel, buffer) != 0,
                  c.keepA != 0);
    }
}

// The space justifier's classes: 1 tabs, 2 line ends, 5 the word space, 6
// other white space, 0 everything else; a cluster of several glyphs takes 0
// unless it starts with a tab or a line end, and every glyph of a cluster
// takes its first glyph's class.
TEST_F(Justifiers, SpaceClassesOfEveryKindOfCharacter)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::uint32_t> joined;  // glyphs that continue the cluster before them
        std::vector<std::uint32_t> classes;
    };
    const Case cases[] = {
        {"single glyphs",
         u"a\tb\r\nc\u0085d\u2028e\u2029f g\u00A0h\u3000i\u2002j\fk\vl\u00E9m\u4E00\u00FF\u0100\u1680",
         {},
         {0, 1, 0, 2, 2, 0, 2, 0, 2, 0, 2, 0, 5, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 0, 0, 0, 0, 0, 6}},
        {"clusters", u"x \t\ty\r\u0301z\u2028\u0301 \u0301\u3000\u0301\u00A0\u0301",
         {2, 4, 6, 9, 11, 13, 15},
         {0, 0, 0, 1, 1, 2, 2, 0, 2, 2, 0, 0, 0, 0, 0, 0}},
    };
    tykJustifier* j = spaces("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        append(c.text);
        ASSERT_EQ(buffer->count, c.classes.size());
        for (std::uint32_t i = 0; i < buffer->count; i++)
            tykGlyphSetClusterStart(buffer, i, 1);
        for (std::uint32_t i : c.joined)
            tykGlyphSetClusterStart(buffer, i, 0);
        tykAssignBreakClasses(buffer, 0, buffer->count, j);
        for (std::uint32_t i = 0; i < buffer->count; i++)
            EXPECT_EQ(tykGlyphJustificationClass(buffer, i), c.classes[i]) << "glyph " << i;
    }
}

TEST_F(Justifiers, FrenchSpacesAndThaiLetterSpacing)
{
    tykJustifier* fr = spaces("fr");
    EXPECT_EQ(fr->style & 0xFF, 1u);
    paragraph(u"a ; \u00AB b \u00BB c :", fr);
    struct Case {
        std::uint32_t index, cls, breakAfter;
    };
    // Break class after each space: 1 where the French rule forbids a break.
    const Case cases[] = {{1, 7, 1}, {3, 5, 2}, {5, 6, 1}, {7, 6, 1}, {9, 5, 2}, {11, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(tykGlyphJustificationClass(buffer, c.index), c.cls);
        EXPECT_EQ(tykGlyphBreakClass(buffer, c.index + 1), c.breakAfter);
    }
    // The half-em space before ";" never stretches; the word space does.
    tykJustifierSetMode(fr, 2);
    paragraph(u"a ;", fr);
    tykLineResult r{};
    tykLineCompose(buffer, 0, buffer->count, 0, 40 * kPixel, 1, fr, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(r.naturalWidth, 7 * kPixel + 7 * kPixel / 2 + 7 * kPixel);
    EXPECT_EQ(r.finalWidth, 40 * kPixel);
    // The excess goes to the first priority with items: the thin space is
    // fixed at priority 1, the letter pairs (zero) at 2, so nothing at 0
    // exists and the excess lands at priority 1.
    EXPECT_NEAR(double(test::spacedWidth(buffer, 0, 3)), 40.0 * kPixel, 4.0);

    // Thai: letters open up to an em at priority 2 once word spaces are full.
    for (const char* locale : {"th", "lo", "en"}) {
        SCOPED_TRACE(locale);
        tykJustifier* j = spaces(locale);
        tykJustifierSetMode(j, 2);
        paragraph(u"ab cd", j);
        tykLineCompose(buffer, 0, buffer->count, 0, 50 * kPixel, 1, j, nullptr, nullptr, nullptr, &r);
        EXPECT_EQ(r.finalWidth, 50 * kPixel);
        bool letters = std::string(locale) != "en";
        // The word space reaches its maximum (10.5 px) first in Thai and Lao;
        // in English it takes everything.
        std::int32_t space = tykGlyphTrailingSpace(buffer, 2);
        if (letters) {
            // Its own 3.5 px of stretch, plus its share of letter spacing.
            EXPECT_GT(space, 7 * kPixel / 2);
            EXPECT_LT(space, 15 * kPixel);
            EXPECT_GT(tykGlyphTrailingSpace(buffer, 0), 0);
            EXPECT_GT(tykGlyphLeadingSpace(buffer, 1), 0);
        } else {
            EXPECT_EQ(tykGlyphTrailingSpace(buffer, 0), 0);
            EXPECT_NEAR(double(space), 15.0 * kPixel, 4.0);
        }
        // Ratios keep 11 fractional bits: a justified line is within a
        // 2048th of its stretch capacity of the width.
        EXPECT_NEAR(double(test::spacedWidth(buffer, 0, 5)), 50.0 * kPixel, 64.0);
    }
}

TEST_F(Justifiers, JapaneseLinesNeverStartWithCommaOrStopAndFillTheWidth)
{
    tykJustifier* j = eastAsian(0);
    const char16_t pool[] = u"\u4E00\u4E8C\u4E09\u3042\u3044\u30A2\u30A4\u3001\u3002\u300C\u300D\u3041";
    std::mt19937 random(5);
    std::u16string text;
    for (int i = 0; i < 2000; i++)
        text += pool[random() % (sizeof pool / sizeof *pool - 1)];
    test::ParagraphSpec spec;
    spec.advance = 12 * kPixel;
    paragraph(text, j, spec);
    auto lines = test::composeAll(buffer, 0, buffer->count, 0, 240 * kPixel, 1, j);
    ASSERT_GT(lines.size(), 50u);
    for (std::size_t k = 0; k < lines.size(); k++) {
        SCOPED_TRACE(k);
        std::uint32_t first = lines[k].first;
        EXPECT_NE(tykGlyphCode(buffer, first), 0x3001u);
        EXPECT_NE(tykGlyphCode(buffer, first), 0x3002u);
        if (k + 1 < lines.size()) {
            EXPECT_EQ(lines[k].result.finalWidth, 240 * kPixel);
            // Within a 2048th of the line's stretch capacity (ratios keep 11 bits).
            EXPECT_NEAR(double(test::spacedWidth(buffer, first, lines[k].result.contentEnd)), 240.0 * kPixel,
                        kPixel / 8.0);
        }
    }
    EXPECT_EQ(lines.back().result.lineEnd, buffer->count);
}

TEST_F(Justifiers, CreationSettersAndRelease)
{
    memory.failAfter(1);
    tykStatus s = 0;
    EXPECT_EQ(tykEastAsianJustifierCreate(&memory, &s, nullptr), nullptr);
    EXPECT_EQ(s, 0x35A3801u);
    memory.failAfter(1);
    s = 0;
    EXPECT_EQ(tykSpaceJustifierCreate(&memory, &s, tykLocaleRoot()), nullptr);
    EXPECT_EQ(s, 0x10E3701u);
    memory.neverFail();

    tykJustifier* e = eastAsian(2);
    EXPECT_EQ(e->mode, 1u);
    EXPECT_EQ(e->style & 0xFF, 2u);
    EXPECT_EQ(e->lineBreakClass, nullptr);
    EXPECT_EQ(tykEastAsianJustifierTouch(e), e);
    tykJustifier* j = spaces("en");
    EXPECT_EQ(tykSpaceJustifierTouch(j), j);
    EXPECT_EQ(j->trimClass, nullptr);
    EXPECT_EQ(j->style & 0xFF, 0u);
    auto* sj = reinterpret_cast<tykSpaceJustifier*>(j);
    EXPECT_EQ(sj->records[1].minimum, 1024);
    EXPECT_EQ(sj->records[1].maximum, 3072);
    EXPECT_EQ(sj->letterSpacing.maximum, 0);
    tykSpaceSetSpacing(j, 1, 1, 2, 3);
    tykSpaceSetSpacing(j, 2, 4, 5, 6);
    tykSpaceSetLetterSpacing(j, 0, 0, 2048);
    tykSpaceSetFrench(j, 1);
    EXPECT_EQ(sj->records[1].shrinkPriority, 0);
    EXPECT_EQ(sj->records[1].optimum, 2);
    EXPECT_EQ(sj->records[2].stretchPriority, 1);
    EXPECT_EQ(sj->letterSpacing.shrinkPriority, 2);
    EXPECT_EQ(sj->letterSpacing.maximum, 2048);
    EXPECT_EQ(j->style & 0xFF, 1u);
    EXPECT_EQ(reinterpret_cast<tykSpaceJustifier*>(spaces("th"))->letterSpacing.maximum, 2048);
    // Tracking and own spacing of the space justifier.
    EXPECT_EQ(tykSpaceOwnSpacing(j, 5), &sj->records[1]);
    EXPECT_EQ(tykSpaceOwnSpacing(j, 6), &sj->records[0]);
    EXPECT_EQ(tykSpaceOwnSpacing(j, 7), &sj->records[2]);
    EXPECT_EQ(tykSpaceOwnSpacing(j, 0), nullptr);
    EXPECT_FALSE(tykSpaceTrackingApplies(j, 1, 0, 0));
    EXPECT_FALSE(tykSpaceTrackingApplies(j, 0, 2, 0));
    EXPECT_FALSE(tykSpaceTrackingApplies(j, 6, 0, 1));
    EXPECT_TRUE(tykSpaceTrackingApplies(j, 5, 0, 1));
}

} // namespace
} // namespace tyk
