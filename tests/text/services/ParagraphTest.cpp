// Paragraph analysis: explicit and implicit bidi levels, clusters, words,
// scripts, kerning and case conversion, and one paragraph as a client uses it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/text/GlyphBufferTest.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/sites/ParagraphSites.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace paragraph_test {

using test::TestMemory;

class Paragraph : public test::GlyphBufferTest {
protected:
    std::vector<std::uint32_t> levels() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            out.push_back(tykGlyphLevel(buffer, i));
        return out;
    }

    std::vector<std::uint32_t> analysedLevels(const std::u16string& text, std::uint32_t base)
    {
        reset();
        append(text);
        tykAnalyseParagraph(buffer, 0, buffer->count, base);
        return levels();
    }

    std::vector<std::uint32_t> clusterStarts() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i <= buffer->count; i++)
            if (tykGlyphClusterStart(buffer, i))
                out.push_back(i);
        return out;
    }

};

struct Edge {
    const char* name;
    std::function<void()> run;
};

std::u16string repeat(char16_t c, int n) { return std::u16string(std::size_t(n), c); }

TEST_F(Paragraph, EdgeCases)
{
    const Edge cases[] = {
        {"RLE at 60 gives 61, the next overflows, PDFs consume the overflow first",
         [&] {
             // Thirty LREs lift the level to 60.
             std::u16string text = repeat(0x202A, 30) + u"\u202B\u202Bab\u202Cc\u202Cd";
             reset();
             append(text);
             std::uint32_t n = buffer->count;
             std::vector<std::uint8_t> cls(n), lev(n);
             tykBidiExplicit(buffer, 0, n, 0, cls.data(), lev.data());
             EXPECT_EQ(lev[29], 60);
             EXPECT_EQ(lev[30], 61);  // the first RLE
             EXPECT_EQ(lev[31], 61);  // the second overflows
             EXPECT_EQ(lev[32], 61);  // a
             EXPECT_EQ(lev[34], 61);  // the first PDF consumed the overflow
             EXPECT_EQ(lev[35], 61);  // c
             EXPECT_EQ(lev[36], 60);  // the second PDF popped
             EXPECT_EQ(lev[37], 60);  // d
             EXPECT_EQ(cls[30], tykBidiBN);
             tykAnalyseParagraph(buffer, 0, n, 0);
             EXPECT_EQ(tykGlyphLevel(buffer, 32), 62u);  // L at an odd level
             EXPECT_EQ(tykGlyphLevel(buffer, 37), 60u);
         }},
        {"EN - EN after AL resolve to AN ON AN",
         [&] {
             reset();
             append(u"\u0627" u"1-2");
             std::vector<std::uint8_t> cls(4), lev(4);
             tykBidiExplicit(buffer, 0, 4, 0, cls.data(), lev.data());
             tykBidiResolveImplicit(cls.data(), lev.data(), 4, 0);
             EXPECT_EQ(cls[1], tykBidiAN);
             EXPECT_EQ(cls[3], tykBidiAN);
             // The hyphen stayed ON through the weak rules (W4 does not
             // join AN with ES) and N1 then made it R between numbers.
             EXPECT_EQ(cls[2], tykBidiR);
             EXPECT_EQ(std::vector<std::uint8_t>(lev.begin(), lev.end()), (std::vector<std::uint8_t>{1, 2, 1, 2}));
         }},
        {"a tab always takes the base level",
         [&] {
             EXPECT_EQ(analysedLevels(u"a\tb", 1), (std::vector<std::uint32_t>{2, 1, 2}));
             EXPECT_EQ(analysedLevels(u"\u202Ba\tb\u202C", 0), (std::vector<std::uint32_t>{0, 2, 0, 2, 2}));
             EXPECT_EQ(analysedLevels(u"\u05D0\t\u05D1", 0), (std::vector<std::uint32_t>{1, 0, 1}));
         }},
        {"CR LF, LV T and consonant virama consonant are single clusters",
         [&] {
             reset();
             append(u"a\r\nb\uAC00\u11A8\u0915\u094D\u0937\u0915\u094D\u0BB7");
             tykAnalyseParagraph(buffer, 0, buffer->count, 0);
             // a | CR LF | b | LV T | KA VIRAMA SSA | KA VIRAMA (Tamil SSA: another script)
             EXPECT_EQ(clusterStarts(), (std::vector<std::uint32_t>{0, 1, 3, 4, 6, 9, 11, 12}));
             EXPECT_EQ(tykGlyphMayEndLine(buffer, 2), 0u);
             EXPECT_EQ(tykGlyphMayEndLine(buffer, 3), 1u);
         }},
        {"automatic kerning only between two non-CJK glyphs",
         [&] {
             reset();
             append(u"ab\u4E00c\u3042\u30A2de");
             tykAnalyseParagraph(buffer, 0, buffer->count, 0);
             std::vector<std::uint32_t> kerning;
             for (std::uint32_t i = 0; i <= buffer->count; i++)
                 kerning.push_back(tykGlyphKerning(buffer, i));
             EXPECT_EQ(kerning, (std::vector<std::uint32_t>{0, 1, 0, 0, 0, 0, 0, 1, 0}));
         }},
    };
    for (const Edge& edge : cases) {
        SCOPED_TRACE(edge.name);
        edge.run();
        EXPECT_EQ(buffer->status, 0u);
    }
}

TEST_F(Paragraph, WeakAndNeutralRules)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::uint32_t base;
        std::vector<std::uint32_t> levels;
    };
    const Case cases[] = {
        {"plain left to right", u"ab c", 0, {0, 0, 0, 0}},
        {"plain right to left at base 1", u"\u05D0 \u05D1", 1, {1, 1, 1}},
        {"neutral between R and L takes the embedding", u"\u05D0 a", 0, {1, 0, 0}},
        {"neutral between R and R", u"\u05D0 \u05D1", 0, {1, 1, 1}},
        {"NSM after R", u"\u05D0\u0300a", 0, {1, 1, 0}},
        {"NSM at the start takes sor", u"\u0300\u05D0", 1, {1, 1}},
        {"EN after L becomes L", u"a1", 1, {2, 2}},
        {"EN after R", u"\u05D0" u"1", 0, {1, 2}},
        {"ES between EN", u"\u05D0" u"1+2", 0, {1, 2, 2, 2}},
        {"CS between EN", u"\u05D0" u"1,2", 0, {1, 2, 2, 2}},
        {"two separators are not joined", u"\u05D0" u"1,,2", 0, {1, 2, 1, 1, 2}},
        {"ET before EN", u"\u05D0$1", 0, {1, 2, 2}},
        {"ET after EN", u"\u05D0" u"1%", 0, {1, 2, 2}},
        {"ET alone is neutral", u"\u05D0$", 0, {1, 0}},
        {"CS between AN", u"\u0660,\u0661", 0, {2, 2, 2}},
        {"AN ES AN is not joined", u"\u0660+\u0661", 0, {2, 1, 2}},
        {"AL makes EN AN", u"\u0627 1", 0, {1, 1, 2}},
        {"numbers next to L", u"a 1", 0, {0, 0, 0}},
        {"LRO overrides", u"\u202D\u05D0\u05D1\u202C", 0, {0, 2, 2, 2}},
        {"RLO overrides", u"\u202Eab\u202C", 0, {0, 1, 1, 1}},
        {"RLE nests", u"a\u202Bb\u202Cc", 0, {0, 0, 2, 2, 0}},
        {"paragraph separator is a neutral", u"\u05D0\u2029\u05D1", 0, {1, 1, 1}},
        {"BN at the start takes the base level", u"\u200B\u05D0", 0, {0, 1}},
        {"BN takes the level before it", u"\u05D0\u200Ba", 0, {1, 1, 0}},
        // Left to right inside a left-to-right embedding: terminator,
        // separator, a mark after it, BN and a tab all settle as the Unicode
        // algorithm says (the tab at the base level).
        {"left-to-right embedding of weak and neutral classes", u"\u202Aa$,\u0300\u200B\tb\u202C", 0,
         {0, 2, 2, 2, 2, 2, 0, 2, 2}},
        {"at base 1 neutrals before a tab take the embedding direction", u"a \u0300\tb", 1, {2, 1, 1, 1, 2}},
        {"at base 0 they stay left to right", u"a \u0300\tb", 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analysedLevels(c.text, c.base), c.levels);
    }
}

TEST_F(Paragraph, GroupsAndObjects)
{
    append(u"\u05D0bcd\u05D1");
    tykGlyphBufferMakeGroup(buffer, 1, 4);
    // An object glyph (graphic) is a neutral in its own cluster.
    const std::u16string more = u"x";
    tykGlyphBufferAppendText(buffer, more.data(), 0, 1, tykDecodeUtf16, 5);
    tykGlyphSetKind(buffer, 3, tykGlyphGraphic);
    tykAnalyseParagraph(buffer, 0, buffer->count, 1);
    EXPECT_EQ(buffer->status, 0u);
    tykGlyphBuffer* nested = tykGlyphGroupContent(buffer, 1);
    // The group glyph takes the base level, its content its resolved levels.
    EXPECT_EQ(levels(), (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(tykGlyphLevel(nested, 0), 2u);
    EXPECT_EQ(tykGlyphLevel(nested, 2), 2u);
    // Word boundaries before the group; the group's content is marked inside.
    EXPECT_EQ(tykGlyphWordBoundary(buffer, 1), 1u);
    EXPECT_EQ(tykGlyphWordBoundary(nested, 0), 1u);
    EXPECT_EQ(tykGlyphScript(nested, 0), 35u);
    EXPECT_EQ(tykGlyphClusterStart(buffer, 3), 1u);
    EXPECT_EQ(tykGlyphClusterStart(buffer, 4), 1u);
    // The map holds the content's boundaries in place of the group's.
    std::vector<std::uint32_t> map;
    for (std::uint32_t k = 0; k < buffer->clusterMapCount; k++)
        map.push_back(buffer->clusterMap[k] & tykAuxIndexMask);
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(Paragraph, ScriptsOfClusters)
{
    append(u"12 \u05D0 a\u0300 \u0915\u094D\u0937 ...");
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    std::vector<std::uint32_t> scripts;
    for (std::uint32_t i = 0; i < buffer->count; i++)
        scripts.push_back(tykGlyphScript(buffer, i));
    // Leading common clusters take the first script; later ones the one before.
    EXPECT_EQ(scripts, (std::vector<std::uint32_t>{26, 26, 26, 26, 26, 35, 35, 35, 14, 14, 14, 14, 14, 14, 14}));
    // An object glyph stands alone, keeps its script field and ends words.
    reset();
    append(u"1\u05D0x\u05D1b");
    tykGlyphSetKind(buffer, 2, tykGlyphGraphic);
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    scripts.clear();
    for (std::uint32_t i = 0; i < buffer->count; i++)
        scripts.push_back(tykGlyphScript(buffer, i));
    EXPECT_EQ(scripts, (std::vector<std::uint32_t>{26, 26, 127, 26, 35}));
    EXPECT_EQ(clusterStarts(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    for (std::uint32_t i : {2u, 3u})
        EXPECT_EQ(tykGlyphWordBoundary(buffer, i), 1u) << i;
    EXPECT_EQ(tykGlyphWordBoundary(buffer, 1), 0u);  // a number runs on into letters
    EXPECT_EQ(tykGlyphWordBoundary(buffer, 4), 0u);
    EXPECT_EQ(tykGlyphLevel(buffer, 2), 1u);  // a neutral between two R
    // A paragraph with no script at all is common.
    reset();
    append(u"1 2");
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    EXPECT_EQ(tykGlyphScript(buffer, 1), tykScriptCommon);
}

TEST_F(Paragraph, BidiArrayFailureLeavesLevelsAndRunsTheRest)
{
    append(u"\u05D0ab");
    tykGlyphSetLevel(buffer, 0, 9);
    memory.failAfter(1);  // the bidi arrays
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    memory.neverFail();
    EXPECT_EQ(buffer->status, sites::kAnalyseBidiArrays);
    EXPECT_EQ(levels(), (std::vector<std::uint32_t>{9, 0, 0}));
    EXPECT_EQ(clusterStarts(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(tykGlyphScript(buffer, 0), 26u);
    EXPECT_EQ(tykGlyphWordBoundary(buffer, 3), 1u);
}

// ---- case

std::u32string caseGlyphByGlyph(const std::u16string& text, std::uint32_t mode, TestMemory& memory)
{
    tykStatus status = 0;
    tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &status);
    tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    for (std::uint32_t i = 0; i < b->count;) {
        std::uint32_t out[3];
        std::uint32_t n = mode == tykCaseLower ? tykToLower(b->records[i].code, 4, out)
                                               : tykToUpper(b->records[i].code, 4, out);
        tykGlyphBufferExpand(b, i, out, n);
        i += n;
    }
    std::u32string result;
    for (std::uint32_t i = 0; i < b->count; i++)
        result += char32_t(b->records[i].code);
    tykGlyphBufferDestroy(b);
    return result;
}

TEST_F(Paragraph, CaseModes)
{
    struct Case {
        std::u16string text;
        std::uint32_t mode;
        std::u32string want;
        std::vector<std::uint32_t> marks;
    };
    const Case cases[] = {
        {u"Stra\u00DFe", tykCaseUpper, U"STRASSE", {2, 2, 2, 2, 2, 2, 2}},
        {u"Stra\u00DFe", tykCaseLower, U"stra\u00DFe", {0, 0, 0, 0, 0, 0}},
        {u"Ab\u00DF1", tykCaseSmallCaps, U"ABSS1", {0, 3, 3, 3, 0}},
        {u"\u1F80\u0345", tykCaseUpper, U"\u1F88\u0345", {2, 2}},  // condition 4 always applies
        {u"\u0130I", tykCaseLower, U"i\u0307i", {0, 0, 0}},
        {u"ab", tykCaseNone, U"ab", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        reset();
        append(c.text);
        std::uint32_t end = tykApplyCase(buffer, 0, buffer->count, c.mode);
        EXPECT_EQ(end, buffer->count);
        EXPECT_EQ(codes(), c.want);
        std::vector<std::uint32_t> marks;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            marks.push_back(tykGlyphCaseMark(buffer, i));
        EXPECT_EQ(marks, c.marks);
    }
    // Turkic locales lower I to dotless i and upper i to dotted I.
    reset();
    append(u"Ii");
    for (std::uint32_t i = 0; i < 2; i++)
        tykGlyphSetLocale(buffer, i, tykFindLocale("tr"));
    tykApplyCase(buffer, 0, 2, tykCaseLower);
    EXPECT_EQ(codes(), U"\u0131i");
    tykApplyCase(buffer, 0, 2, tykCaseUpper);
    EXPECT_EQ(codes(), U"I\u0130");
    // Object glyphs are skipped; glyphs after the range move with the growth.
    reset();
    append(u"\u00DFx\u00DFy");
    tykGlyphSetKind(buffer, 1, tykGlyphGraphic);
    EXPECT_EQ(tykApplyCase(buffer, 0, 3, tykCaseUpper), 5u);
    EXPECT_EQ(codes(), U"SSxSSy");
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 5), 3u);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 6), 4u);
}

TEST_F(Paragraph, CaseExpansionEqualsGlyphByGlyph)
{
    const std::u16string text = u"\u00DF\u0149a\uFB03\u0390 \u1F80z\u0130\u00DF";
    for (std::uint32_t mode : {tykCaseUpper, tykCaseLower}) {
        reset();
        append(text);
        tykGlyphSetXPlacement(buffer, 3, 11);  // an owned record is copied per new glyph
        tykApplyCase(buffer, 0, buffer->count, mode);
        EXPECT_EQ(codes(), caseGlyphByGlyph(text, mode, memory)) << mode;
        if (mode == tykCaseUpper) {
            for (std::uint32_t i = 5; i < 8; i++)  // the three glyphs of U+FB03
                EXPECT_EQ(tykGlyphXPlacement(buffer, i), 11) << i;
        }
    }
}

TEST_F(Paragraph, CaseExpansionIsLinear)
{
    // Expanding glyph by glyph moves the rest of the paragraph each time:
    // a million expansions would take hours. The memory is paged in by a
    // first round, so that the timed round measures the expansion itself.
    memory.recycleLargeBlocks = true;
    const std::u16string text(1000000, u'\u00DF');
    double seconds = 0;
    for (int round = 0; round < 2; round++) {
        reset();
        append(text);
        const double start = testsupport::threadCpuSeconds();
        std::uint32_t end = tykApplyCase(buffer, 0, buffer->count, tykCaseUpper);
        seconds = testsupport::threadCpuSeconds() - start;
        ASSERT_EQ(end, 2000000u);
    }
    EXPECT_EQ(buffer->count, 2000000u);
    EXPECT_EQ(buffer->records[1999999].code, std::uint32_t('S'));
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 1999998), 999999u);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 2000000), 1000000u);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(seconds, 0.5);
#else
    (void)seconds;  // instrumented code is slower; correctness is checked above
#endif
}

TEST_F(Paragraph, CaseExpansionKeepsClustersConsistent)
{
    append(u"Stra\u00DFe");
    tykApplyCase(buffer, 0, buffer->count, tykCaseUpper);
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    EXPECT_EQ(codes(), U"STRASSE");
    EXPECT_EQ(clusterStarts(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 6, 7}));
    std::vector<std::uint32_t> map;
    for (std::uint32_t k = 0; k < buffer->clusterMapCount; k++)
        map.push_back(buffer->clusterMap[k] & tykAuxIndexMask);
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tykClusterMapNext(buffer, 4, 0), 5);
    EXPECT_EQ(tykClusterMapPrevious(buffer, 5, 0), 4);
    EXPECT_EQ(tykGlyphBreakClass(buffer, 5), 1u);
    EXPECT_EQ(tykGlyphMayEndLine(buffer, 5), 0u);
}

// ---- one paragraph as a client uses it

struct LineClasses : tykClassSource {
    const tykGlyphBuffer* buffer;
};

TEST_F(Paragraph, RealUse)
{
    // Latin words, Hebrew with European digits, Arabic inside LRE...PDF, a
    // Devanagari conjunct, Hangul jamo L V T, ideographs, a tab, CR LF.
    const std::u16string text = u"Hi \u05D0\u05D1 12 \u202A\u0633\u0644\u202C \u0915\u094D\u0937 "
                                u"\u1100\u1161\u11A8 \u6F22\u5B57\ta\r\n";
    append(text);
    ASSERT_EQ(buffer->count, 28u);

    struct Row {
        std::uint32_t level0, level1, cluster, word, script, kerning;
    };
    // One row per glyph, then the end boundary (cluster, word, kerning only).
    const Row rows[29] = {
        {0, 2, 1, 1, 35, 0},  // H
        {0, 2, 1, 0, 35, 1},  // i
        {0, 1, 1, 1, 35, 1},  // space
        {1, 1, 1, 1, 26, 1},  // alef
        {1, 1, 1, 0, 26, 1},  // bet
        {1, 1, 1, 1, 26, 1},  // space
        {2, 2, 1, 1, 26, 1},  // 1
        {2, 2, 1, 0, 26, 1},  // 2
        {0, 1, 1, 1, 26, 1},  // space
        {0, 1, 1, 0, 26, 1},  // LRE: the level before it
        {3, 3, 1, 1, 1, 1},   // seen
        {3, 3, 1, 0, 1, 1},   // lam
        {3, 3, 1, 0, 1, 1},   // PDF: the level before it
        {0, 2, 1, 1, 1, 1},   // space
        {0, 2, 1, 1, 14, 1},  // ka
        {0, 2, 0, 0, 14, 1},  // virama
        {0, 2, 0, 0, 14, 1},  // ssa
        {0, 2, 1, 1, 14, 1},  // space
        {0, 2, 1, 1, 23, 1},  // L
        {0, 2, 0, 0, 23, 1},  // V
        {0, 2, 0, 0, 23, 1},  // T
        {0, 2, 1, 1, 23, 1},  // space
        {0, 2, 1, 1, 24, 0},  // ideograph
        {0, 2, 1, 1, 24, 0},  // ideograph
        {0, 1, 1, 1, 24, 0},  // tab: the base level
        {0, 2, 1, 1, 35, 0},  // a
        {0, 1, 1, 1, 35, 1},  // CR
        {0, 1, 0, 0, 35, 1},  // LF
        {0, 0, 1, 1, 0, 0},   // end
    };
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    ASSERT_EQ(buffer->status, 0u);
    std::vector<std::uint32_t> level0;
    for (std::uint32_t i = 0; i <= 28; i++) {
        SCOPED_TRACE(::testing::Message() << "glyph " << i);
        EXPECT_EQ(tykGlyphClusterStart(buffer, i), rows[i].cluster);
        EXPECT_EQ(tykGlyphMayEndLine(buffer, i), i < 28 ? rows[i].cluster : 0u);
        EXPECT_EQ(tykGlyphWordBoundary(buffer, i), rows[i].word);
        EXPECT_EQ(tykGlyphKerning(buffer, i), rows[i].kerning);
        if (i == 28)
            break;
        EXPECT_EQ(tykGlyphLevel(buffer, i), rows[i].level0);
        EXPECT_EQ(tykGlyphScript(buffer, i), rows[i].script);
    }
    // The cluster map holds every cluster start; carets move over clusters and words.
    EXPECT_EQ(buffer->clusterMapCount, 24u);
    EXPECT_EQ(tykClusterMapNext(buffer, 14, 0), 17);
    EXPECT_EQ(tykClusterMapPrevious(buffer, 21, 0), 18);
    EXPECT_EQ(tykClusterMapNext(buffer, 3, 1), 5);
    EXPECT_EQ(tykClusterMapPrevious(buffer, 26, 0), 25);

    tykAnalyseParagraph(buffer, 0, buffer->count, 1);
    for (std::uint32_t i = 0; i < 28; i++)
        EXPECT_EQ(tykGlyphLevel(buffer, i), rows[i].level1) << "glyph " << i;

    // Line breaks over the same text.
    LineClasses classes;
    classes.buffer = buffer;
    classes.classAt = [](tykClassSource* self, std::uint32_t i) {
        return tykLineBreakClass(static_cast<LineClasses*>(self)->buffer->records[i].code);
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> breaks;
    for (std::uint32_t at = 0; at < buffer->count;) {
        std::uint32_t kind = 0;
        at = tykFindLineBreak(at, buffer->count, &classes, &kind);
        breaks.push_back({at, kind});
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> wantBreaks = {
        {3, 2}, {6, 2}, {9, 2}, {14, 2}, {18, 2}, {22, 2}, {23, 2}, {25, 2}, {28, 1}};
    EXPECT_EQ(breaks, wantBreaks);

    // Upper case turns the German sharp s into SS with consistent indexes.
    reset();
    append(u"Fu\u00DF");
    tykApplyCase(buffer, 0, buffer->count, tykCaseUpper);
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    EXPECT_EQ(codes(), U"FUSS");
    EXPECT_EQ(clusterStarts(), (std::vector<std::uint32_t>{0, 1, 2, 4}));
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 2), 2u);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 4), 3u);
    EXPECT_EQ(tykGlyphCaseMark(buffer, 3), 2u);
}

} // namespace
} // namespace tyk
