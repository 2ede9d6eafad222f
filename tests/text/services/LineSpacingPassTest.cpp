// The spacing a flat-composed line gets walks its words: letters of the
// recorded runs, and letters checked one by one, take one entry, word spaces
// alike take another, and the walk stops before anything else. Every line
// must come out as the general spacing walk gives it, whatever the glyphs
// held before: the paragraphs here are composed again and again in one
// buffer (at every width and mode in turn, the way a text field lays out a
// paragraph it is resized through), some of them from spacing left on the
// glyphs, on records of their own, by an earlier composition.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/text/GlyphBufferTest.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/text/services/LinesShared.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

// What a paragraph carries besides its text.
enum Variation : unsigned {
    kLeftover = 1,       // spacing left on every glyph, some of it on attribute records of their own
    kOwnRecords = 2,     // some letters and spaces on attribute records of their own that hold nothing
    kSpaceAdvances = 4,  // word spaces of several advances
    kMixedSizes = 8,     // a letter here and there, and a space now and then, in a size of its own
    kOtherSpaces = 16,   // some word spaces are no-break spaces (another class)
    kLongWords = 32,     // every word is long, so runs are long and lines wide enough hold many
    kGroups = 64,        // now and then a group between the letters of a word, spaced as a letter
    kGroupsFirst = 128,  // with kGroups: the group is the word's first letter, right after its space
    kTrackedHere = 256,      // now and then a letter or a space tracked before or after it, on a record of its own
    kDoubleSpaces = 512,  // every sixth word space doubled
    kAccents = 1024,      // a combining accent after every e of every third word: clusters of two glyphs
    kLetterAdvances = 2048,  // letters of several advances
};

// A client's pair spacing and own spacing (nothing for the justifier's own).
using PairSpacing = const tykSpacingRecord* (*)(const tykJustifier*, std::uint32_t, std::uint32_t, std::uint32_t);
using OwnSpacing = const tykSpacingRecord* (*)(const tykJustifier*, std::uint32_t);

struct SpacingCase {
    const char* name;
    std::u16string text;
    bool eastAsian;
    const char* locale;
    unsigned variations;
    PairSpacing pairSpacing = nullptr;
    OwnSpacing ownSpacing = nullptr;
};

// The space justifier's pair spacing, but a letter (class 0) next to a word
// space (class 5) on one side only, the space after it (side 0) or before it
// (side 1), takes a record with room of its own.
const tykSpacingRecord towardSpaceRecord{2, -100, 300, 900, 2};
template <std::uint32_t spaceSide>
const tykSpacingRecord* letterTowardSpace(const tykJustifier* j, std::uint32_t c, std::uint32_t n, std::uint32_t side)
{
    if (c == 0 && n == 5 && side == spaceSide)
        return &towardSpaceRecord;
    return tykSpacePairSpacing(j, c, n, side);
}

// The space justifier's pair spacing, but a word space (class 5) next to
// another takes a record with room of its own toward it.
const tykSpacingRecord* spaceTowardSpace(const tykJustifier* j, std::uint32_t c, std::uint32_t n, std::uint32_t side)
{
    if (c == 5 && n == 5)
        return &towardSpaceRecord;
    return tykSpacePairSpacing(j, c, n, side);
}

// The space justifier's own spacing, but letters (class 0) have some too,
// so that each letter's spacing grows with its advance.
const tykSpacingRecord growingLettersRecord{0, 1800, 2048, 2600, 0};
const tykSpacingRecord* lettersSpacedByAdvance(const tykJustifier* j, std::uint32_t c)
{
    return c == 0 ? &growingLettersRecord : tykSpaceOwnSpacing(j, c);
}

// Words of letters alone and single spaces between them, of one to seven
// letters: lines of such words have nothing else on them.
std::u16string bareWords(std::size_t count)
{
    const char16_t* const words[] = {u"lorem", u"a", u"ipsum", u"do", u"sit", u"consect", u"amet"};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++)
        text += (i ? u" " : u"") + std::u16string(words[(i * 5 + i / 7) % 7]);
    return text;
}

// Words of one to nine letters, with punctuation and hyphens within them.
std::u16string spacingWords(std::size_t count, bool longWords)
{
    static const char16_t* const words[] = {u"the", u"a", u"quick", u"well-known", u"of", u"dogs,", u"i",
                                            u"financial", u"x", u"today.", u"reports", u"an"};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        if (i)
            text += u' ';
        text += words[(i * 5 + i / 4) % (sizeof words / sizeof *words)];
        if (longWords)
            text += u"abcdefghijklmnopqrst";
    }
    return text;
}

class LineSpacingPass : public test::GlyphBufferTest {
protected:
    tykJustifier* justifier = nullptr;

    void TearDown() override
    {
        tykLinesUseFlatPasses(true);
        tykJustifierRelease(justifier);
        GlyphBufferTest::TearDown();
    }

    void prepare(const SpacingCase& c)
    {
        reset();
        append(c.text);
        test::shapeForLines(buffer, test::ParagraphSpec{});
        if (c.variations & kGroups) {
            // Two letters of every fifth word of four letters or more (from its
            // second letter, or its first), last first so that indexes stay valid.
            const std::uint32_t from = (c.variations & kGroupsFirst) ? 0 : 1;
            std::vector<std::uint32_t> starts;
            for (std::uint32_t i = 0, word = 0, length = 0; i <= buffer->count; i++) {
                if (i == buffer->count || tykGlyphCode(buffer, i) == u' ') {
                    if (length >= 4 && word++ % 5 == 0)
                        starts.push_back(i - length + from);
                    length = 0;
                } else {
                    length++;
                }
            }
            for (std::size_t k = starts.size(); k-- > 0;)
                tykGlyphBufferMakeGroup(buffer, starts[k], starts[k] + 2);
        }
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        std::mt19937 random(211);
        for (std::uint32_t i = 0; i < buffer->count; i++) {
            const bool space = tykGlyphCode(buffer, i) == u' ' || tykGlyphCode(buffer, i) == 0xA0;
            if (tykGlyphKind(buffer, i) == tykGlyphGroup) {
                tykGlyphSetJustificationClass(buffer, i, 0);
                tykGlyphBuffer* inner = tykGlyphGroupContent(buffer, i);
                for (std::uint32_t k = 0; inner && k < inner->count; k++)
                    tykGlyphSetAdvance(inner, k, 7 * kPixel);
            }
            if ((c.variations & kLetterAdvances) && !space)
                tykGlyphSetAdvance(buffer, i, (5 + std::int32_t(i % 4)) * kPixel);
            if ((c.variations & kSpaceAdvances) && space && i % 3 == 1)
                tykGlyphSetAdvance(buffer, i, (3 + std::int32_t(i % 4)) * kPixel);
            if ((c.variations & kMixedSizes) && (space ? i % 7 == 3 : i % 11 == 5))
                tykGlyphSetFontSize(buffer, i, 15 * kPixel);
            if ((c.variations & kOwnRecords) && i % 9 == 4) {
                // A record of its own that ends up holding what the shared one holds.
                tykGlyphSetLeadingSpace(buffer, i, 1);
                tykGlyphSetLeadingSpace(buffer, i, 0);
            }
            if ((c.variations & kTrackedHere) && (i % 13 == 6 || i % 17 == 8)) {
                if (i % 13 == 6)
                    tykGlyphSetTrackingAfter(buffer, i, 3 * kPixel / 2);
                else
                    tykGlyphSetTrackingBefore(buffer, i, -kPixel);
            }
            if (c.variations & kLeftover) {
                tykGlyphSetTrailingSpace(buffer, i, std::int32_t(random() % 4000) - 2000);
                if (random() % 3 == 0)
                    tykGlyphSetLeadingSpace(buffer, i, std::int32_t(random() % 4000) - 2000);
            }
        }
        ASSERT_EQ(buffer->status, 0u);
    }

    // Composes the paragraph at every width in every mode, one after the
    // other in the same buffer, and returns every line's result and every
    // glyph's spacing, advance and line end. *shaped counts the lines whose
    // spacing was shrunk and stretched (natural width above and below the
    // final one).
    std::vector<std::int64_t> composeInTurn(const SpacingCase& c, std::uint32_t shaped[2])
    {
        const std::int32_t widths[] = {37 * kPixel, 100 * kPixel + 77, 240 * kPixel, 61 * kPixel,
                                       1000 * kPixel, 0x7fffffff, 150 * kPixel - 3};
        std::vector<std::int64_t> out;
        prepare(c);
        for (std::uint32_t mode = 0; mode < 3; mode++)
            for (std::int32_t width : widths) {
                tykJustifierSetMode(justifier, mode);
                for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier)) {
                    const tykLineResult& r = l.result;
                    out.insert(out.end(), {l.first, r.contentEnd, r.lineEnd, r.naturalWidth, r.finalWidth});
                    shaped[0] += r.naturalWidth > r.finalWidth;
                    shaped[1] += r.naturalWidth < r.finalWidth;
                    for (std::uint32_t i = l.first; i < r.lineEnd; i++)
                        out.insert(out.end(), {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i),
                                               tykGlyphAdvance(buffer, i), tykGlyphLineEnd(buffer, i)});
                }
                out.push_back(buffer->status);
                for (std::uint32_t i = 0; i < buffer->count; i++)
                    if (tykGlyphKind(buffer, i) == tykGlyphGroup)
                        if (const tykGlyphBuffer* inner = tykGlyphGroupContent(buffer, i))
                            for (std::uint32_t k = 0; k < inner->count; k++)
                                out.insert(out.end(),
                                           {tykGlyphLeadingSpace(inner, k), tykGlyphTrailingSpace(inner, k)});
            }
        return out;
    }
};

TEST_F(LineSpacingPass, GivesTheGeneralSpacing)
{
    const std::u16string french =
        u"Quoi\u00A0? \u00AB\u00A0oui\u00A0\u00BB ; non : " + spacingWords(50, false) + u" \u00ABa\u00BB ! b ; c";
    const std::u16string eastAsian =
        u"\u65E5\u672C\u8A9E\u306E\u6587\u3001\u300C\u3042\u3044\u300D\u3002" + spacingWords(40, false) +
        u" \u300Cipsum\u300D dolor \uFF08a\uFF09 " + spacingWords(20, false);
    const SpacingCase cases[] = {
        {"plain words", spacingWords(150, false), false, "en", 0},
        {"plain words from leftover spacing", spacingWords(150, false), false, "en", kLeftover},
        {"words on records of their own", spacingWords(150, false), false, "en", kOwnRecords | kLeftover},
        {"word spaces of several advances", spacingWords(150, false), false, "en", kSpaceAdvances},
        {"sizes mixed on a line", spacingWords(150, false), false, "en", kMixedSizes | kLeftover},
        {"no-break spaces among the word spaces", spacingWords(150, false), false, "en", kOtherSpaces},
        {"long words, many to a line", spacingWords(120, true), false, "en", kLongWords | kSpaceAdvances},
        {"groups within words", spacingWords(150, false), false, "en", kGroups | kLeftover},
        {"groups starting words", spacingWords(150, false), false, "en", kGroups | kGroupsFirst | kLeftover},
        {"groups starting words, long words", spacingWords(120, true), false, "en", kGroups | kGroupsFirst},
        {"letter spacing", spacingWords(120, false), false, "th", 0},
        {"letter spacing from leftover spacing, sizes mixed", spacingWords(120, false), false, "th",
         kLeftover | kMixedSizes | kOwnRecords},
        {"letter spacing, spaces of several advances", spacingWords(120, false), false, "th", kSpaceAdvances},
        {"French spaces", french, false, "fr", kLeftover},
        {"East Asian classes", eastAsian, true, "ja", kLeftover | kMixedSizes},
        {"letters spaced toward the space after them", spacingWords(150, false), false, "en", kLeftover,
         letterTowardSpace<0>},
        {"letters spaced toward the space before them", spacingWords(150, false), false, "en", kLeftover,
         letterTowardSpace<1>},
        {"letters and spaces tracked here and there", spacingWords(150, false), false, "en", kTrackedHere | kLeftover},
        {"letters with spacing of their own", spacingWords(150, false), false, "en", kLetterAdvances | kLeftover,
         nullptr, lettersSpacedByAdvance},
        {"word spaces doubled, spaced toward each other", spacingWords(150, false), false, "en",
         kDoubleSpaces | kLeftover, spaceTowardSpace},
        {"accents of their own within words", spacingWords(150, false), false, "en", kAccents | kLeftover},
        {"lines of words alone, one after another", bareWords(150), false, "en", 0},
        {"lines of words alone from leftover spacing", bareWords(150), false, "en", kLeftover},
        {"lines of words alone, letter spacing", bareWords(150), false, "th", kLeftover},
    };
    std::uint32_t shrunk = 0, stretched = 0;
    for (const SpacingCase& base : cases) {
        SCOPED_TRACE(base.name);
        SpacingCase c = base;
        if (c.variations & kOtherSpaces)
            for (std::size_t i = 0, seen = 0; i < c.text.size(); i++)
                if (c.text[i] == u' ' && ++seen % 4 == 0)
                    c.text[i] = 0xA0;
        if (c.variations & kDoubleSpaces)
            for (std::size_t i = 0, seen = 0; i < c.text.size(); i++)
                if (c.text[i] == u' ' && ++seen % 6 == 0)
                    c.text.insert(i++, 1, u' ');
        if (c.variations & kAccents)
            for (std::size_t i = 0, words = 0; i < c.text.size(); i++) {
                words += c.text[i] == u' ';
                if (c.text[i] == u'e' && words % 3 == 0)
                    c.text.insert(++i, 1, char16_t(0x0301));
            }
        tykJustifierRelease(justifier);
        justifier = c.eastAsian ? tykEastAsianJustifierCreate(&memory, &status, nullptr)
                                : tykSpaceJustifierCreate(&memory, &status, tykFindLocale(c.locale));
        ASSERT_NE(justifier, nullptr);
        if (c.pairSpacing)
            justifier->pairSpacing = c.pairSpacing;
        if (c.ownSpacing)
            justifier->ownSpacing = c.ownSpacing;
        std::uint32_t shapedFlat[2] = {}, shapedGeneral[2] = {};
        tykLinesUseFlatPasses(true);
        const std::uint64_t before = tykLinesFlatComposed();
        const std::vector<std::int64_t> flat = composeInTurn(c, shapedFlat);
        EXPECT_GT(tykLinesFlatComposed() - before, 20u);
        tykLinesUseFlatPasses(false);
        const std::vector<std::int64_t> general = composeInTurn(c, shapedGeneral);
        EXPECT_GT(shapedGeneral[0], 0u);
        EXPECT_GT(shapedGeneral[1], 0u);
        shrunk += shapedGeneral[0];
        stretched += shapedGeneral[1];
        ASSERT_EQ(flat.size(), general.size());
        for (std::size_t i = 0; i < flat.size(); i++)
            ASSERT_EQ(flat[i], general[i]) << "word " << i;
    }
    EXPECT_GT(shrunk, 50u);
    EXPECT_GT(stretched, 50u);
}

// The spacing each glyph of a justified line takes, worked out by hand for
// the space justifier: letters take none, and each word space (7 pixels,
// between 3.5 and 10.5 by its record) stretches or shrinks by its share of
// what the line lacks or has too much, up to its room and then by an equal
// share of the rest; the space held back after the line takes none, and so
// does every glyph of a line with nothing to share or not justified.
// Spacing left on the glyphs by the composition before (in the same buffer)
// never stays.
TEST_F(LineSpacingPass, SharesALineWidthAmongItsWordSpaces)
{
    justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    ASSERT_NE(justifier, nullptr);
    // Ten words of four letters, 343 pixels, and a long word that never fits
    // after them.
    std::u16string text;
    for (int w = 0; w < 10; w++)
        text += (w ? u" " : u"") + std::u16string(u"abcd");
    text += u" " + std::u16string(16, u'z') + u" end";
    constexpr std::int32_t kNatural = 343 * kPixel, kSpace = 7 * kPixel;
    struct Row {
        const char* name;
        std::uint32_t mode;
        std::int32_t width;
        std::int32_t spaceTrailing;  // what every word space of the first line takes
    };
    const Row rows[] = {
        {"stretched by half the room", 1, kNatural + 9 * kSpace / 4, kSpace / 4},
        {"shrunk by half the room", 1, kNatural - 9 * kSpace / 4, -kSpace / 4},
        {"exact", 1, kNatural, 0},
        {"stretched by all the room", 2, kNatural + 9 * kSpace / 2, kSpace / 2},
        {"not justified", 0, kNatural + 9 * kSpace / 4, 0},
        {"stretched past the room", 1, kNatural + 9 * kSpace, kSpace},
        {"shrunk by a quarter of the room", 2, kNatural - 9 * kSpace / 8, -kSpace / 8},
    };
    for (bool flat : {true, false}) {
        tykLinesUseFlatPasses(flat);
        reset();
        append(text);
        test::shapeForLines(buffer, test::ParagraphSpec{});
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        const std::uint64_t before = tykLinesFlatComposed();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (flat ? ", flat" : ", general"));
            tykJustifierSetMode(justifier, row.mode);
            tykLineResult r{};
            tykLineCompose(buffer, 0, buffer->count, 0, row.width, 1, justifier, nullptr, nullptr, nullptr, &r);
            ASSERT_EQ(r.contentEnd, 49u);  // ten words
            ASSERT_EQ(r.lineEnd, 50u);     // and the space after them, held back
            for (std::uint32_t i = 0; i < r.lineEnd; i++) {
                const std::int32_t expected = i % 5 == 4 && i < r.contentEnd ? row.spaceTrailing : 0;
                EXPECT_EQ(tykGlyphLeadingSpace(buffer, i), 0) << i;
                EXPECT_EQ(tykGlyphTrailingSpace(buffer, i), expected) << i;
            }
            EXPECT_EQ(test::spacedWidth(buffer, 0, r.contentEnd),
                      row.mode == 0 ? std::int64_t(kNatural) : std::int64_t(row.width));
        }
        EXPECT_EQ(tykLinesFlatComposed() - before, flat ? std::size(rows) : 0u);
    }
}

// The space justifier's pair spacing, but letters of class 3 take a record
// with room of their own toward each other.
const tykSpacingRecord* classThreeSpaced(const tykJustifier* j, std::uint32_t c, std::uint32_t n, std::uint32_t side)
{
    if (c == 3 && n == 3)
        return &towardSpaceRecord;
    return tykSpacePairSpacing(j, c, n, side);
}

// A line of words alone the measuring walked from its first glyph is spaced
// from what the measuring found there, its glyphs not checked again: every
// such line must still come out as the general walk gives it where what the
// measuring found and what the spacing needs part, at the edges of the
// lines (the first glyphs, the last letters, the space held back after
// them and the glyphs after it) and within them. Each glyph there is changed in turn, before
// the paragraph is composed or between two compositions of it, in each way
// that matters to the spacing; and a word space is doubled at each word in
// turn. With letter spacing (Thai) letters take spacing by their size.
TEST_F(LineSpacingPass, MeasuredWordsGiveTheGeneralSpacingAtTheirEdges)
{
    enum class Change { Size, Advance, OtherClass, SpacedClass, WordOfClassThree, Tracking, OwnLeading, JoinedCluster };
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"a size of its own", Change::Size},
        {"another advance", Change::Advance},
        {"the other class (a letter a space's, a space a letter's)", Change::OtherClass},
        {"a class with spacing of its own", Change::SpacedClass},
        {"its word's letters of class 3", Change::WordOfClassThree},
        {"tracking after it", Change::Tracking},
        {"a leading space on a record of its own", Change::OwnLeading},
        {"in the cluster before it", Change::JoinedCluster},
    };
    const std::int32_t widths[] = {61 * kPixel, 150 * kPixel - 3, 240 * kPixel};
    // Words alone, and (East Asian) words of letters of two classes: Latin
    // words after words of kana.
    std::u16string mixed;
    for (std::size_t w = 0; w < 40; w++)
        mixed += w % 3 == 1 ? u"\u3042\u3044\u3046 " : w % 5 == 2 ? u"ab\u3042 " : u"word ";
    mixed += u"end";
    const struct {
        const char* locale;  // (nothing: the East Asian justifier)
        std::u16string text;
        PairSpacing pairSpacing = nullptr;
    } paragraphs[] = {{"en", test::benchmarkParagraph(40)},
                      {"th", test::benchmarkParagraph(40)},
                      {nullptr, mixed},
                      {"en", test::benchmarkParagraph(40), classThreeSpaced}};
    auto change = [&](Change what, std::uint32_t i) {
        const bool space = tykGlyphCode(buffer, i) == u' ';
        switch (what) {
        case Change::Size:
            tykGlyphSetFontSize(buffer, i, 15 * kPixel);
            break;
        case Change::Advance:
            tykGlyphSetAdvance(buffer, i, tykGlyphAdvance(buffer, i) + 2 * kPixel);
            break;
        case Change::OtherClass:
            tykGlyphSetJustificationClass(buffer, i, space ? 0 : 5);
            break;
        case Change::SpacedClass:
            tykGlyphSetJustificationClass(buffer, i, space ? 6 : 7);
            break;
        case Change::WordOfClassThree:
            for (std::uint32_t k = i; k < buffer->count && tykGlyphCode(buffer, k) != u' '; k++)
                tykGlyphSetJustificationClass(buffer, k, 3);
            for (std::uint32_t k = i; k-- > 0 && tykGlyphCode(buffer, k) != u' ';)
                tykGlyphSetJustificationClass(buffer, k, 3);
            break;
        case Change::Tracking:
            tykGlyphSetTrackingAfter(buffer, i, kPixel);
            break;
        case Change::OwnLeading:
            tykGlyphSetLeadingSpace(buffer, i, 3 * kPixel);
            break;
        case Change::JoinedCluster:
            tykGlyphSetClusterStart(buffer, i, 0);
            break;
        }
    };
    // The paragraph shaped afresh, composed, and composed again: every
    // line's result and every glyph's spacing, both times. edit: what is
    // changed, before the first composition or (between) after it.
    std::uint64_t hyphenEnds = 0;
    auto composeTwice = [&](const std::u16string& paragraph, bool flat, std::int32_t width, bool between,
                            const std::function<void()>& edit) {
        tykLinesUseFlatPasses(flat);
        reset();
        append(paragraph);
        test::shapeForLines(buffer, test::ParagraphSpec{});
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        std::vector<std::int64_t> out;
        for (int round = 0; round < 2; round++) {
            if (round == int(between))
                edit();
            for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier)) {
                const tykLineResult& r = l.result;
                out.insert(out.end(), {l.first, r.contentEnd, r.lineEnd, r.naturalWidth, r.finalWidth});
                for (std::uint32_t i = l.first; i < r.lineEnd; i++)
                    out.insert(out.end(), {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i)});
                hyphenEnds += r.contentEnd > l.first && tykGlyphCode(buffer, r.contentEnd - 1) == u'-';
            }
            out.push_back(buffer->status);
        }
        return out;
    };
    auto expectSame = [&](const std::u16string& paragraph, std::int32_t width, bool between,
                          const std::function<void()>& edit) {
        const std::vector<std::int64_t> flat = composeTwice(paragraph, true, width, between, edit);
        const std::vector<std::int64_t> general = composeTwice(paragraph, false, width, between, edit);
        ASSERT_EQ(flat.size(), general.size());
        for (std::size_t i = 0; i < flat.size(); i++)
            ASSERT_EQ(flat[i], general[i]) << "word " << i;
    };
    for (const auto& p : paragraphs) {
        const std::u16string& text = p.text;
        const std::string locale =
            std::string(p.locale ? p.locale : "East Asian") + (p.pairSpacing ? ", class 3 spaced" : "");
        tykJustifierRelease(justifier);
        justifier = p.locale ? tykSpaceJustifierCreate(&memory, &status, tykFindLocale(p.locale))
                             : tykEastAsianJustifierCreate(&memory, &status, nullptr);
        ASSERT_NE(justifier, nullptr);
        if (p.pairSpacing)
            justifier->pairSpacing = p.pairSpacing;
        tykJustifierSetMode(justifier, 1);
        for (std::int32_t width : widths) {
            // The edges of the first lines, as composed without a change.
            std::vector<std::uint32_t> edges;
            composeTwice(text, true, width, false, [] {});
            const auto lines = test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier, nullptr, nullptr, 4);
            for (const auto& l : lines)
                for (std::uint32_t i : {l.first, l.first + 1, l.first + 2, (l.first + l.result.contentEnd) / 2,
                                        l.result.contentEnd - 2,
                                        l.result.contentEnd - 1, l.result.contentEnd, l.result.contentEnd + 1,
                                        l.result.contentEnd + 2})
                    if (i > 0 && i < buffer->count && std::find(edges.begin(), edges.end(), i) == edges.end())
                        edges.push_back(i);
            ASSERT_GT(edges.size(), 20u);
            const std::uint64_t flatBefore = tykLinesFlatComposed();
            for (const auto& c : changes)
                for (std::uint32_t at : edges)
                    for (bool between : {false, true}) {
                        SCOPED_TRACE(locale + ", width " + std::to_string(width) + ": glyph " +
                                     std::to_string(at) + " given " + c.name + (between ? " between" : " before"));
                        expectSame(text, width, between, [&] { change(c.change, at); });
                    }
            // Flat lines, most of them (the general walk counts none).
            EXPECT_GT(tykLinesFlatComposed() - flatBefore, 20u * std::size(changes) * edges.size());
            // A word space doubled, at each word of the first lines.
            for (std::uint32_t word = 0, seen = 0; word < text.size() && seen < 24; word++) {
                if (text[word] != u' ')
                    continue;
                SCOPED_TRACE(locale + ", width " + std::to_string(width) + ": space " +
                             std::to_string(seen++) + " doubled");
                std::u16string doubled = text;
                doubled.insert(word, 1, u' ');
                expectSame(doubled, width, false, [] {});
            }
        }
    }
    // Some lines end after a hyphen, within a word.
    EXPECT_GT(hyphenEnds, 0u);
}

} // namespace
} // namespace tyk
