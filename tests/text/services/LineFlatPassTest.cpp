// The flat passes that compose lines of plain text and encode lines shown in
// logical order must give exactly what the general walks give: the same ends
// and widths, the same candidates handed to the justifier's comparison
// (every word of their accumulators, the size sums too), the same spacing on
// every glyph and the same encoded bytes, over paragraphs of varied
// advances, font sizes, tracking, clusters, zero-width clusters, ligatures
// and justifiers, at many widths and every mode. Paragraphs holding what the flat passes leave to the general walks
// (tabs, other levels, hidden glyphs) are in the table too: lines around
// them must come out the same. Lines written by the one-walk encoder are
// among them: every opcode and operand it writes is compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/text/GlyphBufferTest.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/text/services/LinesShared.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {
namespace {

using test::kPixel;

// LettersOwnSpacing: the space justifier with spacing of their own for
// letters (class 0) too, as a client's justifier may give.
// ClosingPairs: the East Asian justifier with spacing between a closing
// bracket (class 11) and whatever follows it, so that what a space adds
// after one differs from what it adds after a letter.
// SpacesTowardLetters: the space justifier with spacing between a word space
// (class 5) and the letters (class 0) on either side, so that word spaces
// take leading space too. LettersTowardLetters: with spacing between a
// letter and a letter or word space next to it, so that every letter takes
// spacing (and is spaced toward word spaces as toward letters).
// LettersSizedAtLineEdges: the space justifier with a record of no space
// for a letter toward no neighbour (at either end of a line), of the word
// spaces' stretch priority: it counts only the letter's size, so the excess
// of a line stretched past its spaces' room is shared with the letters at
// the line's ends too.
enum class Kind {
    Space,
    EastAsian,
    LettersOwnSpacing,
    ClosingPairs,
    SpacesTowardLetters,
    LettersTowardLetters,
    LettersAfterSpaces,
    LettersSizedAtLineEdges
};

const tykSpacingRecord lettersOwnRecord{1, -150, 0, 400, 3};
const tykSpacingRecord* lettersOwnSpacing(const tykJustifier* j, std::uint32_t c)
{
    return c == 0 ? &lettersOwnRecord : tykSpaceOwnSpacing(j, c);
}

const tykSpacingRecord closingPairRecord{2, -100, 300, 700, 4};
const tykSpacingRecord* closingPairSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                           std::uint32_t side)
{
    return c == 11 || neighbour == 11 ? &closingPairRecord : tykEastAsianPairSpacing(j, c, neighbour, side);
}

const tykSpacingRecord spaceToLetterRecord{2, -100, 200, 600, 2};
const tykSpacingRecord* spaceToLetterSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                             std::uint32_t side)
{
    return c == 5 && neighbour == 0 ? &spaceToLetterRecord : tykSpacePairSpacing(j, c, neighbour, side);
}

const tykSpacingRecord letterToLetterRecord{2, -50, 100, 300, 2};
const tykSpacingRecord* letterToLetterSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                              std::uint32_t side)
{
    return c == 0 && (neighbour == 0 || neighbour == 5) ? &letterToLetterRecord
                                                        : tykSpacePairSpacing(j, c, neighbour, side);
}

// Letters that shrink toward letters at a later priority than word spaces
// but do not stretch: a line shrinks past its word spaces' level while one
// short of the width stretches at theirs only.
const tykSpacingRecord shrinkingLettersRecord{2, -60, 0, 0, 0};
const tykSpacingRecord* shrinkingLettersSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                                std::uint32_t side)
{
    return c == 0 && neighbour == 0 ? &shrinkingLettersRecord : tykSpacePairSpacing(j, c, neighbour, side);
}

// Letters spaced toward the word space before them (and only on that side)
// otherwise than toward letters: the letter after each space takes its own
// spacing, so the words cannot be spaced in bulk.
const tykSpacingRecord letterAfterSpaceRecord{2, -40, 80, 240, 2};
const tykSpacingRecord* letterAfterSpaceSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                                std::uint32_t side)
{
    return c == 0 && neighbour == 5 && side == 1 ? &letterAfterSpaceRecord
                                                 : tykSpacePairSpacing(j, c, neighbour, side);
}

const tykSpacingRecord lineEdgeRecord{0, 0, 0, 0, 0};
const tykSpacingRecord* lineEdgeSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                        std::uint32_t side)
{
    return c == 0 && neighbour == 2 ? &lineEdgeRecord : tykSpacePairSpacing(j, c, neighbour, side);
}

// Every accumulator the composer hands the justifier's comparison of its
// fitting and overflowing candidates (all their words: natural width,
// shrink and stretch room, size sums), kept in the order asked, the answer
// left to the justifier's own comparison.
std::vector<std::int64_t> comparedCandidates;
int (*comparedBy)(const tykJustifier*, const tykWidthAccumulator*, std::uint32_t, const tykWidthAccumulator*,
                  std::uint32_t, std::int32_t, const tykGlyphBuffer*) = nullptr;
int recordingCompare(const tykJustifier* j, const tykWidthAccumulator* a, std::uint32_t endA,
                     const tykWidthAccumulator* b, std::uint32_t endB, std::int32_t width,
                     const tykGlyphBuffer* buffer)
{
    for (const auto* acc : {a, b})
        comparedCandidates.insert(comparedCandidates.end(), std::begin(acc->words), std::end(acc->words));
    comparedCandidates.insert(comparedCandidates.end(), {endA, endB, width});
    return comparedBy(j, a, endA, b, endB, width, buffer);
}

// What a paragraph carries besides its text, as shaped glyphs would.
enum Extra : unsigned {
    kStyled = 1,     // fonts, colours, render modes, rotations and heights change by word
    kLigatures = 2,  // some single-glyph clusters stand for two or three characters
    kHidden = 4,     // some glyphs are invisible
    kExtents = 8,    // glyphs reach across their advance (some also before the pen)
    kSpaces = 16,    // word spaces of several widths, one font size for all
    kTracked = 32,   // some glyphs carry tracking, one font size for all
    kSpaceSizes = 64,  // some word spaces in a font size of their own, one size for the rest
    kOpenGap = 128,    // a letter deleted while the buffer holds its gap open: lines are read across the gap
    kSkippedSpaces = 256,  // some word spaces skipped or invisible, and now and then a letter skipped, in the
                           // font and size of their neighbours (so only their kind or bits set them apart)
    kWordSizes = 512,  // the letters of some words in a size of their own, each word space in the size of the
                       // word before it (so the letter after it may differ from both)
    kLaterSize = 1024,  // from a third of the way in, every glyph in another size (advances unchanged)
    kStaleSpacing = 2048,  // some glyphs hold spacing an earlier composition left (a leading space on an
                           // attribute record of their own, a trailing space), which composing overwrites
    kStaleLineEnds = 4096,  // line ends left by compositions at other widths: after some word spaces, inside
                            // every cluster of several glyphs and now and then inside a word, which composing
                            // clears
    kOwnCompare = 8192,  // the justifier compares candidates itself, unrecorded (the composer may then
                         // compare them without asking it)
};

struct FlatCase {
    const char* name;
    std::u16string text;
    Kind kind;
    const char* locale;
    std::uint32_t baseLevel;
    std::uint32_t levelEvery;  // every n-th word (from the second) one level up; 0 for none
    bool varied;               // advances, sizes and tracking differ per glyph
    bool flatExpected;         // some lines are plain enough for the flat passes
    unsigned extras = 0;       // Extra flags
    bool runExpected = false;  // some lines are written by the one-walk encoder
    std::uint32_t cut = 0;     // the glyphs at the paragraph's end left out of the range composed
};

// A case composed with the space justifier, whose pair spacing may be a
// client's (nothing for the justifier's own).
using PairSpacing = const tykSpacingRecord* (*)(const tykJustifier*, std::uint32_t, std::uint32_t, std::uint32_t);
struct SpacedCase {
    FlatCase c;
    PairSpacing pairSpacing;
};

std::u16string flatWords(std::size_t count)
{
    static const char16_t* const words[] = {u"lorem", u"a", u"ipsum", u"dolor,", u"well-known", u"sit.",
                                            u"amet", u"x\u0301y", u"consectetur", u"do"};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        if (i)
            text += i % 17 == 0 ? u"  " : u" ";
        text += words[(i * 7 + i / 3) % (sizeof words / sizeof *words)];
    }
    return text;
}

// flatWords with every fifth separator a line break (after a space or alone).
std::u16string linedWords(std::size_t count)
{
    std::u16string text = flatWords(count);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); i++)
        if (text[i] == u' ' && ++seen % 5 == 0)
            text[i] = seen % 10 == 0 ? u'\u2028' : u'\n';
        else if (text[i] == u' ' && seen % 7 == 3)
            text.insert(++i, 1, u'\n');
    return text;
}

// Words of several letters, each followed by a word of one letter.
std::u16string oneLetterWords(std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; i++)
        text += (i ? u" " : u"") + std::u16string(i % 2 ? u"a" : i % 3 ? u"lorem" : u"ipsum");
    return text;
}

// Words broken after hyphens: one letter or several between them, two
// hyphens in a row, one at a word's end or start, words of several breaks
// that start lines, and plain words between.
std::u16string hyphenedWords(std::size_t count)
{
    static const char16_t* const words[] = {u"well-known", u"a-b-c", u"lorem", u"x-ray", u"up--to", u"re-",
                                            u"ipsum-dolor-sit-amet", u"do", u"i-o", u"-x", u"consectetur-a"};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        if (i)
            text += u' ';
        text += words[(i * 5 + i / 4) % (sizeof words / sizeof *words)];
    }
    return text;
}

// Words of two to four letters, a few to a narrow line.
std::u16string shortWords(std::size_t count)
{
    static const char16_t* const words[] = {u"amet", u"sit.", u"do", u"ab", u"xyz", u"quo"};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++)
        text += (i ? u" " : u"") + std::u16string(words[(i * 5 + i / 3) % (sizeof words / sizeof *words)]);
    return text;
}

class LineFlatPass : public test::GlyphBufferTest {
protected:
    tykJustifier* justifier = nullptr;
    tykFont fontWithoutMetrics{};

    void TearDown() override
    {
        tykLinesUseFlatPasses(true);
        tykJustifierRelease(justifier);
        GlyphBufferTest::TearDown();
    }

    // The space justifier of a case, with its pair spacing.
    void useSpaceJustifier(const SpacedCase& spaced)
    {
        tykJustifierRelease(justifier);
        justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale(spaced.c.locale));
        ASSERT_NE(justifier, nullptr);
        if (spaced.pairSpacing)
            justifier->pairSpacing = spaced.pairSpacing;
    }

    void prepare(const FlatCase& c)
    {
        reset();
        append(c.text);
        test::ParagraphSpec spec;
        std::uint32_t word = 0;
        for (char16_t ch : c.text) {
            if (ch == u' ')
                word++;
            bool up = c.levelEvery && word % c.levelEvery == 1 && ch != u' ';
            spec.levels.push_back(c.baseLevel + (up ? 1 : 0));
        }
        test::shapeForLines(buffer, spec);
        if (c.varied) {
            std::mt19937 random(87);
            for (std::uint32_t i = 0; i < buffer->count; i++) {
                bool alone = tykGlyphClusterStart(buffer, i) && tykGlyphClusterStart(buffer, i + 1);
                if (tykGlyphClusterStart(buffer, i))
                    tykGlyphSetAdvance(buffer, i,
                                       random() % 9 == 0 ? 0 : std::int32_t(kPixel + random() % (11 * kPixel)));
                if (alone && random() % 13 == 0)
                    tykGlyphSetComponentCount(buffer, i, 2 + random() % 2);  // a ligature
                tykGlyphSetFontSize(buffer, i, std::int32_t((9 + random() % 6) * kPixel + random() % kPixel));
                if (random() % 5 == 0)
                    tykGlyphSetTrackingBefore(buffer, i, std::int32_t(random() % 300) - 100);
                if (random() % 5 == 0)
                    tykGlyphSetTrackingAfter(buffer, i, std::int32_t(random() % 300) - 100);
            }
        }
        ASSERT_EQ(buffer->status, 0u);
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        std::uint32_t styleWord = 0;
        for (std::uint32_t i = 0; i < buffer->count; i++) {
            bool space = tykGlyphCode(buffer, i) == u' ';
            styleWord += space;
            const std::uint32_t word = styleWord;
            if ((c.extras & kSpaces) && space)
                tykGlyphSetAdvance(buffer, i, std::int32_t(3 + i % 4) * kPixel + std::int32_t(i % 7));
            if (c.extras & kExtents) {
                tykGlyph& g = buffer->records[tykGlyphSlot(buffer, i)];
                g.extentAfter = g.advance + (i % 5 == 1 ? kPixel / 3 : 0);
                if (i % 13 == 5)
                    tykGlyphSetExtentBefore(buffer, i, kPixel / 2);
            }
            if (c.extras & kStyled) {
                tykGlyph& g = buffer->records[tykGlyphSlot(buffer, i)];
                g.colour = 0x102030u * (word % 3);
                g.renderMode = word % 4 == 1;
                tykGlyphSetRotation(g, word % 9 == 5 ? 2 : 0);
                // A font without metrics: glyphs measure nothing, so the pen
                // moves by their composed advances alone.
                if (word % 5 == 2)
                    tykGlyphSetFont(buffer, i, &fontWithoutMetrics);
                if (word % 6 == 4)
                    tykGlyphSetYPlacement(buffer, i, std::int32_t(i % 3) * kPixel);
                if (word % 7 == 3)
                    tykGlyphSetBaselineOffset(buffer, i, -2 * kPixel);
            }
            bool alone = tykGlyphClusterStart(buffer, i) && tykGlyphClusterStart(buffer, i + 1);
            if ((c.extras & kLigatures) && alone && !space && i % 11 == 3 && tykGlyphFont(buffer, i) == nullptr)
                tykGlyphSetComponentCount(buffer, i, 2 + i % 2);
            if ((c.extras & kHidden) && i % 97 == 40)
                tykGlyphSetInvisible(buffer, i, 1);
            if ((c.extras & kTracked) && i % 23 == 7)
                tykGlyphSetTrackingAfter(buffer, i, std::int32_t(i % 5) * 40 - 60);
            if ((c.extras & kTracked) && i % 29 == 11)
                tykGlyphSetTrackingBefore(buffer, i, 90);
            if ((c.extras & kSkippedSpaces) && ((space && i % 5 == 2) || i % 89 == 30))
                tykGlyphSetKind(buffer, i, tykGlyphSkipped);
            if ((c.extras & kSkippedSpaces) && space && i % 5 == 4)
                tykGlyphSetInvisible(buffer, i, 1);
            if ((c.extras & kSpaceSizes) && space && word % 3 == 1)
                tykGlyphSetFontSize(buffer, i, 15 * kPixel);
            if ((c.extras & kWordSizes) && !space && word % 4 == 2)
                tykGlyphSetFontSize(buffer, i, 15 * kPixel);
            if ((c.extras & kWordSizes) && space && word % 4 == 3)
                tykGlyphSetFontSize(buffer, i, 15 * kPixel);
            if ((c.extras & kLaterSize) && i >= buffer->count / 3)
                tykGlyphSetFontSize(buffer, i, 17 * kPixel);
            // Now and then one glyph, now and then two or three in a row.
            if ((c.extras & kStaleSpacing) && (i % 11 == 3 || i % 29 < 3))
                tykGlyphSetLeadingSpace(buffer, i, 77 + std::int32_t(i % 3));
            if ((c.extras & kStaleSpacing) && i % 5 == 1)
                tykGlyphSetTrailingSpace(buffer, i, 55);
            if ((c.extras & kStaleLineEnds) && ((space && word % 3 == 1) || i % 37 == 20 ||
                                                 (i + 1 < buffer->count && !tykGlyphClusterStart(buffer, i + 1))))
                tykGlyphSetLineEnd(buffer, i + 1, 1);
        }
        if (c.extras & kOpenGap) {
            // A letter alone in its cluster, some way into the paragraph.
            std::uint32_t at = buffer->count / 3;
            while (at + 2 < buffer->count && !(tykGlyphClusterStart(buffer, at) &&
                                                tykGlyphClusterStart(buffer, at + 1) && tykGlyphCode(buffer, at) != u' '))
                at++;
            tykGlyphBufferHoldGap(buffer);
            tykGlyphBufferDelete(buffer, at);
            ASSERT_GT(buffer->gapSize, 0u);
            // Its character goes too, so the glyphs on either side of the
            // gap follow each other a character apart.
            const std::uint32_t gone = tykGlyphCharacterIndex(buffer, at) - tykGlyphCharacterIndex(buffer, at - 1) - 1;
            for (std::uint32_t i = at; i <= buffer->count; i++)
                tykGlyphSetCharacterIndex(buffer, i, tykGlyphCharacterIndex(buffer, i) - gone);
        }
        ASSERT_EQ(buffer->status, 0u);
    }

    // Every line's result, every glyph's spacing, advance and line end, and
    // the encoded line; then the candidates' accumulators the justifier was
    // asked to compare (see recordingCompare, when the justifier has it).
    std::vector<std::int64_t> composeEverything(const FlatCase& c)
    {
        comparedCandidates.clear();
        // 49 and 140 pixels are exact multiples of the plain cases' 7-pixel advances.
        const std::int32_t widths[] = {0,           5 * kPixel,   37 * kPixel,  49 * kPixel, 100 * kPixel + 77,
                                       140 * kPixel, 240 * kPixel, 0x7fffffff};
        std::vector<std::int64_t> out;
        for (std::uint32_t mode = 0; mode < 3; mode++)
            for (std::int32_t width : widths)
                for (int fit = 0; fit < 2; fit++) {
                    prepare(c);
                    tykJustifierSetMode(justifier, mode);
                    for (const auto& l :
                         test::composeAll(buffer, 0, buffer->count - c.cut, c.baseLevel, width, fit, justifier)) {
                        test::appendComposedLine(&out, buffer, l, c.baseLevel);
                    }
                    out.push_back(buffer->status);
                    if (c.extras & kOpenGap) {
                        EXPECT_GT(buffer->gapSize, 0u);  // still open: composing and encoding moved nothing
                        tykGlyphBufferReleaseGap(buffer);
                    }
                }
        out.push_back(std::int64_t(comparedCandidates.size()));
        out.insert(out.end(), comparedCandidates.begin(), comparedCandidates.end());
        return out;
    }
};

TEST_F(LineFlatPass, GivesTheGeneralWalksLines)
{
    const FlatCase cases[] = {
        {"plain English", flatWords(120), Kind::Space, "en", 0, 0, false, true},
        {"plain English, glyphs with extents", flatWords(120), Kind::Space, "en", 0, 0, false, true, kExtents, true},
        {"plain English, spaces of several widths", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kSpaces | kExtents, true},
        {"English with styles changing by word", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kStyled | kExtents, true},
        {"English with ligatures", flatWords(120), Kind::Space, "en", 0, 0, false, true, kLigatures | kExtents, true},
        {"English with tracking here and there, one size", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kTracked, true},
        {"plain English read across an open gap", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kOpenGap | kSpaces, true},
        {"word spaces skipped or invisible, letters skipped now and then", flatWords(120), Kind::Space, "en", 0, 0,
         false, true, kSkippedSpaces | kExtents, true},
        {"word spaces in a size of their own now and then", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kSpaceSizes | kSpaces, true},
        {"Thai letter spacing, word spaces in a size of their own now and then", flatWords(100), Kind::Space, "th",
         0, 0, false, true, kSpaceSizes, true},
        {"words in a size of their own now and then", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kWordSizes | kSpaces, true},
        {"Thai letter spacing, the paragraph in another size from a third of the way in", flatWords(120),
         Kind::Space, "th", 0, 0, false, true, kLaterSize | kExtents, true},
        {"Thai letter spacing, words in a size of their own now and then", flatWords(100), Kind::Space, "th", 0, 0,
         false, true, kWordSizes, true},
        {"spacing left on glyphs by an earlier composition", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kStaleSpacing, true},
        {"line ends left by compositions at other widths", flatWords(120), Kind::Space, "en", 0, 0, false, true,
         kStaleLineEnds, true},
        {"Thai letter spacing, line ends left by compositions at other widths, words in a size of their own",
         flatWords(100), Kind::Space, "th", 0, 0, false, true, kStaleLineEnds | kWordSizes, true},
        {"letters at a line's ends sized toward no neighbour, line ends left by other compositions",
         oneLetterWords(40) + u" " + flatWords(80), Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true,
         kStaleLineEnds | kExtents, true},
        {"Thai letter spacing, spacing left on glyphs by an earlier composition", flatWords(100), Kind::Space, "th",
         0, 0, false, true, kStaleSpacing | kSpaces, true},
        {"letters with spacing of their own, spacing left by an earlier composition", flatWords(120),
         Kind::LettersOwnSpacing, "en", 0, 0, false, true, kStaleSpacing},
        {"word spaces spaced toward the letters on either side", flatWords(120), Kind::SpacesTowardLetters, "en", 0,
         0, false, true, kStaleSpacing, true},
        {"letters spaced toward each other", flatWords(120), Kind::LettersTowardLetters, "en", 0, 0, false, true,
         kStaleSpacing, true},
        {"letters spaced toward the word space before them", flatWords(120), Kind::LettersAfterSpaces, "en", 0, 0,
         false, true, kStaleSpacing, true},
        {"letters spaced toward the word space before them, spaces of several widths", flatWords(120),
         Kind::LettersAfterSpaces, "en", 0, 0, false, true, kSpaces | kExtents, true},
        {"letters spaced toward the word space before them, with ligatures", flatWords(120),
         Kind::LettersAfterSpaces, "en", 0, 0, false, true, kLigatures | kExtents, true},
        {"letters spaced toward the word space before them, styles changing by word", flatWords(120),
         Kind::LettersAfterSpaces, "en", 0, 0, false, true, kStyled | kStaleSpacing, true},
        {"words broken after hyphens", hyphenedWords(150), Kind::Space, "en", 0, 0, false, true, kExtents, true},
        {"words broken after hyphens, spaces of several widths, words in a size of their own now and then",
         hyphenedWords(150), Kind::Space, "en", 0, 0, false, true, kWordSizes | kSpaces},
        {"words broken after hyphens, tracked now and then, line ends left by other compositions",
         hyphenedWords(150), Kind::Space, "en", 0, 0, false, true, kTracked | kStaleLineEnds},
        {"words broken after hyphens, letters spaced toward each other", hyphenedWords(120),
         Kind::LettersTowardLetters, "en", 0, 0, false, true, kStaleSpacing},
        {"words broken after hyphens, letters at a line's ends sized toward no neighbour", hyphenedWords(120),
         Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true, kExtents, true},
        {"Thai letter spacing, words broken after hyphens", hyphenedWords(120), Kind::Space, "th", 0, 0, false, true,
         kStaleSpacing},
        // (Justified lines whose candidates the space justifier's own
        // comparison picks from: the line's result and spacing show which.)
        {"the space justifier's own comparison", flatWords(150), Kind::Space, "en", 0, 0, false, true,
         kOwnCompare | kSpaces, true},
        {"the space justifier's own comparison, words broken after hyphens", hyphenedWords(150), Kind::Space, "en",
         0, 0, false, true, kOwnCompare | kWordSizes},
        {"the space justifier's own comparison, Thai letter spacing", flatWords(120), Kind::Space, "th", 0, 0, false,
         true, kOwnCompare | kSpaceSizes, true},
        {"the space justifier's own comparison, letters spaced toward each other", flatWords(120),
         Kind::LettersTowardLetters, "en", 0, 0, false, true, kOwnCompare | kStaleSpacing, true},
        {"line breaks between words", linedWords(120), Kind::Space, "en", 0, 0, false, true, kExtents, true},
        {"letters at a line's ends sized toward no neighbour", flatWords(120), Kind::LettersSizedAtLineEdges, "en",
         0, 0, false, true, kExtents, true},
        {"letters at a line's ends sized toward no neighbour, words in a size of their own now and then",
         oneLetterWords(60) + u" " + flatWords(80), Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true,
         kWordSizes | kSpaces, true},
        {"letters at a line's ends sized toward no neighbour, tracked now and then", flatWords(120),
         Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true, kTracked, true},
        {"a paragraph of one word", u"consectetur", Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true},
        {"a paragraph of two letters", u"do", Kind::Space, "en", 0, 0, false, true},
        // (A range that ends inside a line's first word: after its first
        // letter, where the word loop takes no letters and no round, or after
        // its second. The line has no break, so the general walk takes it
        // once the flat pass has measured it.)
        {"a range of a word's first letter (general walk)", u"lorem", Kind::Space, "en", 0, 0, false, false, 0, false,
         4},
        {"a range of a word's first two letters, sized at line edges (general walk)", u"lorem",
         Kind::LettersSizedAtLineEdges, "en", 0, 0, false, false, 0, false, 3},
        // (The range's end inside a word: the boundary there cannot end a
        // line, yet the last letter before it is measured and the end noted.)
        {"a range that ends one letter into its last word", flatWords(60) + u" lorem", Kind::Space, "en", 0, 0,
         false, true, 0, true, 4},
        {"a range that ends a letter before its last word's end", flatWords(60) + u" consectetur", Kind::Space, "en",
         0, 0, false, true, kExtents, true, 1},
        {"a range that ends inside a word of a closed paragraph, letters sized at line edges", flatWords(60),
         Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true, 0, true, 2},
        {"a paragraph of a word and a space", u"lorem ", Kind::LettersSizedAtLineEdges, "en", 0, 0, false, true},
        {"words that start with a cluster of two glyphs or a one-letter word", flatWords(60) + u" a\u0301b a " +
         flatWords(40) + u" x\u0301 q i o " + flatWords(40), Kind::Space, "en", 0, 0, false, true, kExtents, true},
        {"letters with spacing of their own", flatWords(120), Kind::LettersOwnSpacing, "en", 0, 0, false, true},
        {"Thai letters with spacing of their own, tracked", flatWords(100), Kind::LettersOwnSpacing, "th", 0, 0,
         false, true, kTracked},
        {"styles, ligatures and hidden glyphs, varied", flatWords(150), Kind::Space, "en", 0, 0, true, true,
         kStyled | kLigatures | kHidden | kExtents, true},
        {"zero-width ligatures and clusters", flatWords(120), Kind::Space, "en", 0, 0, true, true, kLigatures},
        {"Thai letter spacing with ligatures", flatWords(100), Kind::Space, "th", 0, 0, false, true,
         kLigatures | kExtents, true},
        {"French spaces, styled", u"Quoi\u00A0? \u00AB\u00A0oui\u00A0\u00BB ; non : " + flatWords(60), Kind::Space,
         "fr", 0, 0, false, true, kStyled | kExtents, true},
        {"East Asian justifier with ligatures",
         u"\u65E5\u672C\u8A9E\u306E\u6587\u3001\u300C\u3042\u3044\u300D\u3002" + flatWords(50), Kind::EastAsian,
         "ja", 0, 0, false, true, kLigatures | kExtents, true},
        {"right-to-left words in a styled paragraph", flatWords(120), Kind::Space, "en", 0, 4, false, true,
         kStyled | kLigatures | kExtents, true},
        {"English of varied advances, sizes and tracking", flatWords(150), Kind::Space, "en", 0, 0, true, true},
        {"Thai letter spacing, varied", flatWords(100), Kind::Space, "th", 0, 0, true, true},
        {"French spaces", u"Quoi\u00A0? \u00AB\u00A0oui\u00A0\u00BB ; non : " + flatWords(60), Kind::Space, "fr", 0,
         0, true, true},
        {"East Asian justifier", u"\u65E5\u672C\u8A9E\u306E\u6587\u3001\u300C\u3042\u3044\u300D\u3002" + flatWords(50),
         Kind::EastAsian, "ja", 0, 0, true, true},
        {"an even paragraph level above 0", flatWords(80), Kind::Space, "en", 2, 0, true, true},
        {"words one level up now and then", flatWords(120), Kind::Space, "en", 0, 4, true, true},
        {"words one level up now and then, one size", flatWords(120), Kind::Space, "en", 0, 3, false, true},
        {"one-letter words one level up (general walk)", oneLetterWords(80), Kind::Space, "en", 0, 2, false, false},
        {"French spaces, one size",
         u"Quoi\u00A0? \u00AB\u00A0oui\u00A0\u00BB ; non : " + flatWords(40) + u" \u00AB\u00A0a\u00A0\u00BB ! b ; " +
             flatWords(40) + u" \u00ABlorem\u00BB : \u00AB ipsum \u00BB",
         Kind::Space, "fr", 0, 0, false, true, kExtents, true},
        {"East Asian justifier, words that start with brackets",
         flatWords(30) + u" \u300Cipsum\u300D dolor \uFF08a\uFF09 " + flatWords(30) + u" \u3008x\u3009 \u300Elorem\u300F " +
             flatWords(30),
         Kind::EastAsian, "ja", 0, 0, false, true, kExtents, true},
        {"East Asian justifier, words after one that ends in a closing bracket",
         u"a\uFF09 " + flatWords(20) + u" ipsum\u300D " + flatWords(30) + u" x\u3001 lorem ipsum dolor sit amet do",
         Kind::EastAsian, "ja", 0, 0, false, true, kExtents, true},
        {"spacing after closing brackets, words after one that ends in one",
         u"a\uFF09 " + flatWords(20) + u" ipsum\u300D " + flatWords(30) + u" x\u3001 lorem ipsum dolor sit amet do",
         Kind::ClosingPairs, "ja", 0, 0, false, true, kExtents, true},
        {"words that start with punctuation, digits or symbols",
         u"(lorem) \u201Cipsum\u201D 12 dolor 3.5 -x sit \u00BFamet? %do [a] " + flatWords(40) + u" #x (y) 7 " +
             flatWords(40) + u" \u00ABlorem\u00BB $5 &c",
         Kind::Space, "en", 0, 0, false, true, kExtents, true},
        {"a right-to-left paragraph (general walk)", flatWords(80), Kind::Space, "en", 1, 0, true, false},
        {"tabs and newlines", u"item\t3.25\tname\nx " + flatWords(70) + u"\n\nend", Kind::Space, "en", 0, 0, true,
         true},
    };
    std::uint64_t plainRuns = 0;  // lines of the table written as plain runs
    std::size_t compared = 0;     // words of the candidates compared on the general walks
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        tykJustifierRelease(justifier);
        const bool eastAsian = c.kind == Kind::EastAsian || c.kind == Kind::ClosingPairs;
        justifier = eastAsian ? tykEastAsianJustifierCreate(&memory, &status, nullptr)
                              : tykSpaceJustifierCreate(&memory, &status, tykFindLocale(c.locale));
        ASSERT_NE(justifier, nullptr);
        if (c.kind == Kind::LettersOwnSpacing)
            justifier->ownSpacing = lettersOwnSpacing;
        if (c.kind == Kind::ClosingPairs)
            justifier->pairSpacing = closingPairSpacing;
        if (c.kind == Kind::SpacesTowardLetters)
            justifier->pairSpacing = spaceToLetterSpacing;
        if (c.kind == Kind::LettersTowardLetters)
            justifier->pairSpacing = letterToLetterSpacing;
        if (c.kind == Kind::LettersSizedAtLineEdges)
            justifier->pairSpacing = lineEdgeSpacing;
        if (c.kind == Kind::LettersAfterSpaces)
            justifier->pairSpacing = letterAfterSpaceSpacing;
        comparedBy = justifier->compare;
        if (!(c.extras & kOwnCompare))
            justifier->compare = recordingCompare;
        tykLinesUseFlatPasses(true);
        std::uint64_t composedBefore = tykLinesFlatComposed(), encodedBefore = tykLinesFlatEncoded();
        std::uint64_t runBefore = tykLinesRunEncoded(), plainBefore = tykLinesPlainRunEncoded();
        std::vector<std::int64_t> flat = composeEverything(c);
        std::uint64_t plain = tykLinesPlainRunEncoded() - plainBefore;
        plainRuns += plain;
        std::uint64_t composed = tykLinesFlatComposed() - composedBefore;
        std::uint64_t encoded = tykLinesFlatEncoded() - encodedBefore;
        std::uint64_t run = tykLinesRunEncoded() - runBefore;
        tykLinesUseFlatPasses(false);
        std::vector<std::int64_t> general = composeEverything(c);
        // Switched off, no pass takes a line.
        EXPECT_EQ(tykLinesFlatComposed() - composedBefore, composed);
        EXPECT_EQ(tykLinesFlatEncoded() - encodedBefore, encoded);
        EXPECT_EQ(tykLinesRunEncoded() - runBefore, run);
        EXPECT_EQ(composed > 0, c.flatExpected) << composed;
        // Lines with glyphs written in one walk, some of them as plain runs.
        EXPECT_LE(run, encoded);
        EXPECT_LE(plain, run);
        EXPECT_EQ(tykLinesPlainRunEncoded() - plainBefore, plain);
        if (c.runExpected) {
            EXPECT_GT(run, 0u);
        }
        // An empty line has no levels, so even right-to-left text encodes some.
        if (c.flatExpected) {
            EXPECT_GT(encoded, 0u);
        }
        compared += comparedCandidates.size();
        ASSERT_EQ(flat.size(), general.size());
        for (std::size_t i = 0; i < flat.size(); i++)
            ASSERT_EQ(flat[i], general[i]) << "word " << i;
    }
    EXPECT_GT(plainRuns, 0u);
    EXPECT_GT(compared, 0u);
}

// The space justifier's own comparison of the fitting and the overflowing
// candidate (which the flat pass may make without asking it) keeps the same
// one on both walks at widths a third of a pixel apart, justified on every
// line and on all but the last, so that both candidates are kept on some
// lines: those stretched to the width kept the fitting one. Word spaces
// spaced toward the letters after them, or letters toward the word space
// before them, at a later priority have candidates reach past the word
// spaces' level on either side.
TEST_F(LineFlatPass, TheSpaceJustifiersComparisonKeepsTheSameCandidatesAtEveryWidth)
{
    const SpacedCase cases[] = {
        {{"plain English", flatWords(60), Kind::Space, "en", 0, 0, false, true, kOwnCompare}, nullptr},
        {{"words broken after hyphens, spaces of several widths", hyphenedWords(60), Kind::Space, "en", 0, 0, false,
          true, kOwnCompare | kSpaces},
         nullptr},
        {{"Thai letter spacing", flatWords(60), Kind::Space, "th", 0, 0, false, true, kOwnCompare}, nullptr},
        {{"word spaces spaced toward the letters after them", flatWords(60), Kind::SpacesTowardLetters, "en", 0, 0,
          false, true, kOwnCompare},
         spaceToLetterSpacing},
        {{"word spaces spaced toward the letters after them, short words", shortWords(80), Kind::SpacesTowardLetters,
          "en", 0, 0, false, true, kOwnCompare},
         spaceToLetterSpacing},
        {{"letters spaced toward the word space before them, words in a size of their own now and then",
          hyphenedWords(60), Kind::LettersAfterSpaces, "en", 0, 0, false, true, kOwnCompare | kWordSizes},
         letterAfterSpaceSpacing},
    };
    std::uint32_t stretched = 0, shrunk = 0;
    for (const SpacedCase& spaced : cases) {
        const FlatCase& c = spaced.c;
        SCOPED_TRACE(c.name);
        useSpaceJustifier(spaced);
        std::vector<std::int64_t> walks[2];
        for (int flat = 1; flat >= 0; flat--) {
            tykLinesUseFlatPasses(flat != 0);
            for (std::int32_t width = 30 * kPixel; width < 160 * kPixel; width += kPixel / 3)
                for (std::uint32_t mode = 1; mode < 3; mode++) {
                    prepare(c);
                    tykJustifierSetMode(justifier, mode);
                    for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier)) {
                        test::appendComposedLine(&walks[flat], buffer, l, 0);
                        if (flat && l.result.lineEnd < buffer->count) {
                            stretched += l.result.naturalWidth < l.result.finalWidth;
                            shrunk += l.result.naturalWidth > l.result.finalWidth;
                        }
                    }
                }
        }
        ASSERT_EQ(walks[1].size(), walks[0].size());
        for (std::size_t i = 0; i < walks[1].size(); i++)
            ASSERT_EQ(walks[1][i], walks[0][i]) << "word " << i;
    }
    EXPECT_GT(stretched, 100u);
    EXPECT_GT(shrunk, 100u);
}

// At the widths where a line's fitting candidate is short by exactly its
// stretch (taken up to the last unit), or a unit either side, the space
// justifier's comparison (which the flat pass may make without asking it)
// keeps the same candidate on both walks. The widths are found from the
// candidates the general walk hands a recording comparison at widths a
// third of a pixel apart; the cases stretch at one level, or (word spaces
// spaced toward the letters after them, or letters toward the word space
// before them) at two, so that the overflowing candidate's shrink can go
// past the first.
TEST_F(LineFlatPass, CandidatesShortByExactlyTheirStretchAreComparedAsOnTheGeneralWalk)
{
    const SpacedCase cases[] = {
        {{"plain English", flatWords(24), Kind::Space, "en", 0, 0, false, true, kOwnCompare}, nullptr},
        {{"word spaces spaced toward the letters after them", shortWords(30), Kind::SpacesTowardLetters, "en", 0,
          0, false, true, kOwnCompare},
         spaceToLetterSpacing},
        {{"letters spaced toward the word space before them", hyphenedWords(24), Kind::LettersAfterSpaces, "en", 0,
          0, false, true, kOwnCompare},
         letterAfterSpaceSpacing},
        {{"letters that shrink toward letters, later than word spaces, and do not stretch", flatWords(24),
          Kind::LettersTowardLetters, "en", 0, 0, false, true, kOwnCompare},
         shrinkingLettersSpacing},
    };
    std::uint32_t exact = 0;  // comparisons on the general walk at a width its fitting candidate just reaches
    for (const SpacedCase& spaced : cases) {
        const FlatCase& c = spaced.c;
        SCOPED_TRACE(c.name);
        useSpaceJustifier(spaced);
        comparedBy = justifier->compare;
        const auto ownCompare = justifier->compare;
        // The widths: what the fitting candidate (the first of each pair
        // compared) is wide with all its stretch taken up.
        auto compareAt = [&](std::int32_t width, std::uint32_t mode, bool flat) {
            tykLinesUseFlatPasses(flat);
            justifier->compare = flat ? ownCompare : recordingCompare;
            comparedCandidates.clear();
            prepare(c);
            tykJustifierSetMode(justifier, mode);
            std::vector<std::int64_t> out;
            for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier))
                test::appendComposedLine(&out, buffer, l, 0);
            return out;
        };
        constexpr std::size_t kWords = std::size(tykWidthAccumulator{}.words);
        constexpr std::size_t kRecord = 2 * kWords + 3;  // (see recordingCompare)
        // The width of the fitting candidate of the comparison recorded at
        // with its stretch (its accumulator's words 11-20) taken up.
        auto reachAt = [&](std::size_t at) {
            const std::int64_t* fitting = &comparedCandidates[at];
            std::int64_t reach = fitting[0];
            for (std::size_t p = 11; p < 21; p++)
                reach += fitting[p];
            return reach;
        };
        std::vector<std::int32_t> widths;
        for (std::int32_t width = 25 * kPixel; width < 70 * kPixel; width += kPixel / 3) {
            compareAt(width, 2, false);
            for (std::size_t at = 0; at + kRecord <= comparedCandidates.size(); at += kRecord) {
                const std::int64_t reach = reachAt(at);
                if (reach > 0 && reach < 0x7fffffff)
                    for (std::int64_t d = -1; d <= 1; d++)
                        widths.push_back(std::int32_t(reach + d));
            }
        }
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        ASSERT_GT(widths.size(), 8u);
        for (std::int32_t width : widths)
            for (std::uint32_t mode = 1; mode < 3; mode++) {
                const std::vector<std::int64_t> general = compareAt(width, mode, false);
                for (std::size_t at = 0; at + kRecord <= comparedCandidates.size(); at += kRecord)
                    exact += reachAt(at) == comparedCandidates[at + kRecord - 1];
                const std::vector<std::int64_t> flat = compareAt(width, mode, true);
                ASSERT_EQ(flat, general) << "width " << width << " mode " << mode;
            }
    }
    EXPECT_GT(exact, 10u);
}

// Whitespace held back at a line's end keeps its natural advance on either
// walk: a leading and a trailing space an earlier composition left on every
// word space (the leading one on a record of its own) are cleared from the
// held-back ones, whether some, none or all of them carry a leading space.
TEST_F(LineFlatPass, HeldBackWhitespaceLosesTheSpacingLeftOnIt)
{
    justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    ASSERT_NE(justifier, nullptr);
    const FlatCase c{"plain English", flatWords(80), Kind::Space, "en", 0, 0, false, true};
    for (const std::uint32_t every : {1u, 3u, 0u}) {  // every n-th word space has a leading space (0: none)
        SCOPED_TRACE(every);
        for (const bool flat : {true, false}) {
            SCOPED_TRACE(flat ? "flat pass" : "general walk");
            tykLinesUseFlatPasses(flat);
            for (const std::int32_t width : {40 * kPixel, 90 * kPixel + 5}) {
                prepare(c);
                tykJustifierSetMode(justifier, 1);
                for (std::uint32_t i = 0, space = 0; i < buffer->count; i++)
                    if (tykGlyphCode(buffer, i) == u' ') {
                        if (every != 0 && space++ % every == 0)
                            tykGlyphSetLeadingSpace(buffer, i, 321);
                        tykGlyphSetTrailingSpace(buffer, i, 654);
                    }
                std::uint32_t held = 0;
                for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier))
                    for (std::uint32_t i = l.result.contentEnd; i < l.result.lineEnd; i++, held++) {
                        EXPECT_EQ(tykGlyphLeadingSpace(buffer, i), 0) << "glyph " << i;
                        EXPECT_EQ(tykGlyphTrailingSpace(buffer, i), 0) << "glyph " << i;
                    }
                EXPECT_GT(held, 5u);
            }
        }
    }
}

// Groups inside the words of plain lines (a client's inline object of two
// letters) are composed after their line whichever walk spaced it: some of
// them between boundaries that cannot break, as a client's glue would keep
// them, so that they fall inside the runs of letters the flat pass sums;
// and groups of one letter at the start of words, one after another and
// glued to what follows, so that lines start with them.
// Their glyphs start with a leftover spacing that only their own composition
// overwrites; the outer lines, every glyph's spacing (outer and inner) and
// the played lines must come out the same on both walks.
TEST_F(LineFlatPass, GroupsInsideWordsOfPlainLinesAreComposedAsOnTheGeneralWalk)
{
    justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    ASSERT_NE(justifier, nullptr);
    // Groups of two letters inside words; or the first three letters of a
    // word each a group of one, so that lines start with groups of a
    // letter's class, one after another.
    for (const bool atWordStart : {false, true}) {
        SCOPED_TRACE(atWordStart ? "groups at the start of words" : "groups inside words");
        const std::u16string text = flatWords(160);
        const std::int32_t widths[] = {37 * kPixel, 100 * kPixel + 77, 240 * kPixel, 0x7fffffff};
        std::vector<std::int64_t> results[2];
        std::uint64_t flatLines = 0;
        std::uint32_t glued = 0, playedGroups = 0;
        for (int flat = 0; flat < 2; flat++) {
            tykLinesUseFlatPasses(flat != 0);
            const std::uint64_t composedBefore = tykLinesFlatComposed();
            for (std::uint32_t mode = 1; mode < 3; mode++)
                for (std::int32_t width : widths) {
                    reset();
                    append(text);
                    test::shapeForLines(buffer, test::ParagraphSpec{});
                    // Two letters of every third word of five or more letters (the
                    // second and third, or the third and fourth), or its first
                    // three one by one, last first so that indexes stay valid.
                    std::vector<std::uint32_t> starts;
                    for (std::uint32_t i = 0, word = 0, length = 0; i <= buffer->count; i++) {
                        if (i == buffer->count || tykGlyphCode(buffer, i) == u' ') {
                            if (length >= 5 && word++ % 3 == 0) {
                                if (atWordStart)
                                    for (std::uint32_t k = 0; k < 3; k++)
                                        starts.push_back(i - length + k);
                                else
                                    starts.push_back(i - length + 1 + word % 2);
                            }
                            length = 0;
                        } else {
                            length++;
                        }
                    }
                    ASSERT_GT(starts.size(), 10u);
                    for (std::size_t k = starts.size(); k-- > 0;)
                        tykGlyphBufferMakeGroup(buffer, starts[k], starts[k] + (atWordStart ? 1 : 2));
                    tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
                    std::vector<std::uint32_t> groups;
                    for (std::uint32_t i = 0; i < buffer->count; i++)
                        if (tykGlyphKind(buffer, i) == tykGlyphGroup) {
                            groups.push_back(i);
                            tykGlyphSetJustificationClass(buffer, i, 0);  // spaced as the letters around it
                            tykGlyphBuffer* inner = tykGlyphGroupContent(buffer, i);
                            ASSERT_NE(inner, nullptr);
                            for (std::uint32_t k = 0; k < inner->count; k++) {
                                tykGlyphSetTrailingSpace(inner, k, 777);
                                tykGlyphSetLeadingSpace(inner, k, -55);
                            }
                            if (atWordStart) {
                                // Glued to what follows (the break before the word stays).
                                tykGlyphSetBreakClass(buffer, i + 1, 1);
                            } else if (groups.size() % 3 != 0) {
                                tykGlyphSetBreakClass(buffer, i, 1);
                                tykGlyphSetBreakClass(buffer, i + 1, 1);
                            }
                        }
                    glued = std::uint32_t(atWordStart ? groups.size() : groups.size() - groups.size() / 3);
                    ASSERT_EQ(buffer->status, 0u);
                    tykJustifierSetMode(justifier, mode);
                    for (const auto& l : test::composeAll(buffer, 0, buffer->count, 0, width, 1, justifier)) {
                        const tykLineResult& r = l.result;
                        results[flat].insert(results[flat].end(), {l.first, r.contentEnd, r.lineEnd, r.naturalWidth,
                                                                   r.finalWidth});
                        for (std::uint32_t i = l.first; i < r.lineEnd; i++)
                            results[flat].insert(results[flat].end(),
                                                 {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i),
                                                  tykGlyphLineEnd(buffer, i)});
                        tykGlyphLine* encoded =
                            tykGlyphLineEncode(buffer, l.first, r.contentEnd, r.lineEnd, 0, nullptr);
                        ASSERT_NE(encoded, nullptr);
                        test::LineRecords played = test::playLine(encoded);
                        playedGroups += played.groups;
                        results[flat].insert(results[flat].end(), played.words.begin(), played.words.end());
                        tykGlyphLineDestroy(&memory, encoded);
                    }
                    // Every group was composed: no leftover spacing stays on its glyphs.
                    for (std::uint32_t g : groups) {
                        tykGlyphBuffer* inner = tykGlyphGroupContent(buffer, g);
                        for (std::uint32_t k = 0; k < inner->count; k++) {
                            EXPECT_NE(tykGlyphTrailingSpace(inner, k), 777) << g;
                            EXPECT_NE(tykGlyphLeadingSpace(inner, k), -55) << g;
                            results[flat].insert(results[flat].end(),
                                                 {tykGlyphLeadingSpace(inner, k), tykGlyphTrailingSpace(inner, k),
                                                  tykGlyphLineEnd(inner, k)});
                        }
                    }
                    ASSERT_EQ(buffer->status, 0u);
                }
            flatLines = tykLinesFlatComposed() - composedBefore;
            if (flat)
                EXPECT_GT(flatLines, 0u);
            else
                EXPECT_EQ(flatLines, 0u);
        }
        EXPECT_GT(glued, 5u);
        EXPECT_GT(playedGroups, 0u);
        ASSERT_EQ(results[0].size(), results[1].size());
        for (std::size_t i = 0; i < results[0].size(); i++)
            ASSERT_EQ(results[0][i], results[1][i]) << "entry " << i;
    }
}

// The justifier's answers are kept from one line to the next; a justifier
// changed between two lines of a paragraph (or another one composing in the
// middle of a line) must be asked afresh. Each case composes a paragraph
// line by line with the change made after the second line, flat passes on
// and off, and the two must give the same lines.
enum class Between {
    WordSpacing,        // the word-space record changes
    LetterSpacing,      // letter spacing from none to some
    French,             // the French flag changes
    Replaced,           // the justifier is released and another created
    ClientAnswers,      // a client's pair-spacing operation answers differently
    ClientAfterNoBreak,  // a client's spacing of letters after a no-break space, from none (a record) to some
    ComposedInsideTab,  // a tab-stop source composes another paragraph
};

int clientWide = 0;
const tykSpacingRecord clientRecord{2, 0, 700, 1500, 2};
const tykSpacingRecord* clientPairSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t n, std::uint32_t side)
{
    return clientWide ? &clientRecord : tykSpacePairSpacing(j, c, n, side);
}
// A letter after a no-break space inside a word: a record of no space at all
// (other than the letters' own) until clientWide, then one of a fixed space
// (so that lines still need no excess). The letters after such a space
// start their runs toward it.
const tykSpacingRecord noSpaceRecord{2, 0, 0, 0, 2};
const tykSpacingRecord fixedSpaceRecord{2, 300, 300, 300, 2};
const tykSpacingRecord* clientAfterNoBreakSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t n,
                                                  std::uint32_t side)
{
    if (c == 0 && n == 6 && side == 1)
        return clientWide ? &fixedSpaceRecord : &noSpaceRecord;
    return tykSpacePairSpacing(j, c, n, side);
}

// Composes a paragraph of its own, with a justifier of its own, whenever a
// tab stop is asked for.
struct ComposingTabs : tykTabStopSource {
    tykGlyphBuffer* inner = nullptr;
    tykJustifier* innerJustifier = nullptr;
    ComposingTabs()
    {
        find = [](tykTabStopSource* self, std::int32_t current, tykTabStop* out) {
            auto* t = static_cast<ComposingTabs*>(self);
            test::composeAll(t->inner, 0, t->inner->count, 0, 30 * kPixel, 1, t->innerJustifier);
            out->position = (current / (40 * kPixel) + 1) * (40 * kPixel);
            out->alignment = tykTabStart;
            out->token = nullptr;
            out->tokenLength = 0;
            return 1;
        };
    }
};

TEST_F(LineFlatPass, AsksAJustifierChangedBetweenLinesAfresh)
{
    const struct {
        const char* name;
        Between change;
        const char* locale;
        bool varied = true;  // advances, sizes and tracking differ per glyph
        std::uint32_t mode = 1;
    } cases[] = {
        {"the word-space record", Between::WordSpacing, "en"},
        {"letter spacing from none to some", Between::LetterSpacing, "en"},
        // One size: spacing kept for letters between lines must not outlive the change.
        {"letter spacing from none to some, one size", Between::LetterSpacing, "en", false},
        {"the French flag", Between::French, "fr"},
        {"another justifier in the place of the first", Between::Replaced, "en"},
        {"a client's pair spacing", Between::ClientAnswers, "en"},
        {"a client's spacing after no-break spaces, one size", Between::ClientAfterNoBreak, "en", false},
        // (Lines unjustified: none has excess to share.)
        {"a client's spacing after no-break spaces, one size, unjustified", Between::ClientAfterNoBreak, "en", false,
         0},
        {"another paragraph composed inside a tab stop", Between::ComposedInsideTab, "th"},
    };
    const std::u16string tabbed = u"item\tname\tx " + flatWords(40);
    // Words joined by no-break spaces, every other space.
    std::u16string joined = flatWords(90);
    for (std::size_t i = 0, spaces = 0; i < joined.size(); i++)
        if (joined[i] == u' ' && ++spaces % 2 == 0)
            joined[i] = u'\u00A0';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlatCase paragraph{c.name,
                           c.change == Between::ComposedInsideTab    ? tabbed
                           : c.change == Between::ClientAfterNoBreak ? joined
                                                                     : flatWords(90),
                           Kind::Space,
                           c.locale,
                           0,
                           0,
                           c.varied,
                           true};
        ComposingTabs tabs;
        tabs.innerJustifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
        tabs.inner = tykGlyphBufferCreate(&memory, &status);
        ASSERT_NE(tabs.inner, nullptr);
        append(flatWords(30), 0, tabs.inner);
        test::shapeForLines(tabs.inner, {});
        tykAssignBreakClasses(tabs.inner, 0, tabs.inner->count, tabs.innerJustifier);

        std::vector<std::vector<std::int64_t>> runs;
        std::uint64_t flatBefore = tykLinesFlatComposed();
        for (bool flat : {true, false}) {
            tykLinesUseFlatPasses(flat);
            tykJustifierRelease(justifier);
            justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale(c.locale));
            ASSERT_NE(justifier, nullptr);
            clientWide = 0;
            if (c.change == Between::ClientAnswers)
                justifier->pairSpacing = clientPairSpacing;
            if (c.change == Between::ClientAfterNoBreak)
                justifier->pairSpacing = clientAfterNoBreakSpacing;
            prepare(paragraph);
            tykJustifierSetMode(justifier, c.mode);
            tykSpaceSetLetterSpacing(tabs.innerJustifier, -100, 300, 900);
            std::vector<std::int64_t> out;
            std::uint32_t lines = 0;
            for (std::uint32_t first = 0; first < buffer->count; lines++) {
                if (lines == 2) {
                    switch (c.change) {
                    case Between::WordSpacing: tykSpaceSetSpacing(justifier, 1, 512, 1024, 4096); break;
                    case Between::LetterSpacing: tykSpaceSetLetterSpacing(justifier, -200, 100, 600); break;
                    case Between::French: tykSpaceSetFrench(justifier, 0); break;
                    case Between::Replaced:
                        tykJustifierRelease(justifier);
                        justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("th"));
                        tykJustifierSetMode(justifier, 1);
                        break;
                    case Between::ClientAnswers:
                    case Between::ClientAfterNoBreak: clientWide = 1; break;
                    case Between::ComposedInsideTab: break;
                    }
                }
                tykLineResult r{};
                tykLineCompose(buffer, first, buffer->count, 0, 100 * kPixel, 1, justifier,
                               c.change == Between::ComposedInsideTab ? &tabs : nullptr, nullptr, nullptr, &r);
                out.insert(out.end(), {first, r.contentEnd, r.lineEnd, r.naturalWidth, r.finalWidth});
                for (std::uint32_t i = first; i < r.lineEnd; i++)
                    out.insert(out.end(), {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i),
                                           tykGlyphAdvance(buffer, i)});
                if (r.lineEnd <= first)
                    break;
                first = r.lineEnd;
            }
            EXPECT_GT(lines, 4u);
            runs.push_back(std::move(out));
        }
        // The flat passes took lines in the run with them on.
        EXPECT_GT(tykLinesFlatComposed(), flatBefore);
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (std::size_t i = 0; i < runs[0].size(); i++)
            ASSERT_EQ(runs[0][i], runs[1][i]) << "word " << i;
        tykJustifierRelease(tabs.innerJustifier);
        tykGlyphBufferDestroy(tabs.inner);
    }
}


// Break, trim and justification classes come out the same whether the
// classes are read into a flat array and walked there (flat passes on) or
// asked through a class source one index at a time (off): every boundary's
// flags and every glyph's class bits, nested groups included, over texts of
// line ends, French spaces, scripts whose classes come from past the small
// table, clusters, groups and graphics, an open gap, client operations and
// a second assignment over part of an earlier one.
std::uint32_t clientLineBreakClass(const tykJustifier*, std::uint32_t c)
{
    return c == u' ' ? tykLbSP : c == u'-' ? tykLbBA : c % 3 == 0 ? tykLbID : tykLineBreakClass(c);
}
std::uint32_t clientTrimClass(const tykJustifier*, std::uint32_t c, int vertical)
{
    return (c + std::uint32_t(vertical)) % 4;
}

void collectClasses(const tykGlyphBuffer* b, std::vector<std::uint64_t>* out)
{
    std::vector<const tykGlyphBuffer*> work{b};
    while (!work.empty()) {
        const tykGlyphBuffer* at = work.back();
        work.pop_back();
        for (std::uint32_t i = 0; i <= at->count; i++)
            out->push_back(at->aux[tykGlyphSlot(at, i)].flags);
        for (std::uint32_t i = 0; i < at->count; i++) {
            const tykGlyph& g = tykGlyphRecord(at, i);
            out->push_back(std::uint64_t(tykGlyphJustificationClass(g)) << 8 | tykGlyphTrimClass(g));
            if (tykGlyphKind(g) == tykGlyphGroup && tykGlyphGroupContent(at, i))
                work.push_back(tykGlyphGroupContent(at, i));
        }
    }
}

// Every pair of a set of Latin-1 characters of different break classes,
// with none to three spaces between and after: where a break falls after
// spaces depends on the character before them (an opening bracket, a
// quotation mark, a closing one), so the walk's state after a space depends
// on more than the space.
std::u16string latinPairs()
{
    const std::u16string set = u"aZ09([{)]}\"'\u00AB\u00BB!?,.;:-/%$+#&*\u00A1\u00BF\u00A0\u00AD\u00B4\u00A7\u00B0\t\r\n\f\u0085";
    std::u16string text;
    for (char16_t a : set)
        for (char16_t b : set)
            for (int spaces = 0; spaces < 4; spaces++) {
                text += a;
                text.append(std::size_t(spaces), u' ');
                text += b;
                text.append(std::size_t(3 - spaces), u' ');
            }
    return text;
}

TEST_F(LineFlatPass, BreakClassesAreThoseOfTheGeneralAssignment)
{
    enum Setup : unsigned { kPlain = 0, kGroups = 1, kGap = 2, kAgain = 4, kShaped = 8, kClient = 16, kJoined = 32 };
    struct ClassCase {
        const char* name;
        std::u16string text;
        Kind kind;
        const char* locale;
        unsigned setup;
    };
    const std::u16string scripts =
        u"\uAC00\uAC01 \uD55C\uAE00 \u1100\u1161\u11A8 \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 "
        u"\u65E5\u672C\u8A9E\u3002\u300C\u3042\u300D e\u0301\u0301 12,345.67% $5 (a) [b] {c} "
        u"well-known \u2014 en\u2013dash zero\u200Bwidth \uFEFFword no\u00A0break \U0001F600\U0001F44D "
        u"\xD800 lone \u3000 ideographic\u2002space \u00AD soft \u2060 joined";
    const ClassCase cases[] = {
        {"plain English", flatWords(300), Kind::Space, "en", kPlain},
        {"every pair of Latin-1 classes, spaces between", latinPairs(), Kind::Space, "en", kPlain},
        {"line ends, tabs and other white space",
         u"a\r\nb\rc\nd\u0085e\u2028f\u2029g\th \t i\f j\v k\r\r\n\n\u000Bl \u00A0 m", Kind::Space, "en", kPlain},
        {"French spaces", u"Quoi\u00A0? \u00AB oui \u00BB ; non : ah ! eh ? " + flatWords(40), Kind::Space, "fr",
         kPlain},
        {"scripts past the small table", scripts, Kind::Space, "en", kPlain},
        {"the East Asian justifier's trim classes", scripts + u"\u3001\u300E\u30FC\u30A2\uFF08x\uFF09",
         Kind::EastAsian, "ja", kPlain},
        {"a client's break and trim classes", scripts + flatWords(30), Kind::Space, "en", kClient},
        {"groups and graphics", flatWords(60) + scripts, Kind::Space, "en", kGroups},
        {"an open gap", flatWords(80) + scripts, Kind::Space, "en", kGap},
        {"a second assignment over part of the first", u"a\r\nb " + flatWords(80) + scripts, Kind::Space, "fr",
         kAgain},
        // The second range starts after a space: its first boundary keeps the
        // opportunity the first assignment gave it.
        {"a second assignment over part of the first, plain", u"a b c\r\nd " + flatWords(80), Kind::Space, "en",
         kAgain},
        {"shaped glyphs", flatWords(80), Kind::Space, "en", kShaped},
        // Spaces joined to the letters after them, at odd and even distances
        // from one another, so that a cluster of several glyphs starts at
        // either glyph of any pair of characters.
        {"spaces in clusters of several glyphs", flatWords(120), Kind::Space, "en", kJoined},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        tykJustifierRelease(justifier);
        justifier = c.kind == Kind::EastAsian ? tykEastAsianJustifierCreate(&memory, &status, nullptr)
                                              : tykSpaceJustifierCreate(&memory, &status, tykFindLocale(c.locale));
        ASSERT_NE(justifier, nullptr);
        if (c.setup & kClient) {
            justifier->lineBreakClass = clientLineBreakClass;
            justifier->trimClass = clientTrimClass;
        }
        std::vector<std::uint64_t> results[2];
        for (int flat = 0; flat < 2; flat++) {
            tykLinesUseFlatPasses(flat != 0);
            reset();
            append(c.text);
            if (c.setup & kShaped) {
                test::ParagraphSpec spec;
                spec.levels.assign(c.text.size(), 0);
                test::shapeForLines(buffer, spec);
            } else {
                for (std::uint32_t i = 0; i < buffer->count; i++)
                    tykGlyphSetClusterStart(buffer, i, 1);
            }
            for (std::uint32_t i = 0; i < buffer->count; i += 9)
                if (i % 4 == 1)
                    tykGlyphSetClusterStart(buffer, i, 0);  // clusters of several glyphs
            if (c.setup & kJoined)
                for (std::uint32_t i = 1, spaces = 0; i < buffer->count; i++)
                    if (tykGlyphCode(buffer, i - 1) == u' ' && spaces++ % 3 != 0)
                        tykGlyphSetClusterStart(buffer, i, 0);
            if (c.setup & kGroups) {
                tykGlyphBufferMakeGroup(buffer, 30, 41);
                tykGlyphBufferMakeGroup(buffer, 29, 31);  // a group in a group
                tykGlyphSetKind(buffer, 50, tykGlyphGraphic);
                tykGlyphSetGraphicBox(buffer, 50, 0, 1, 2, 3);
                tykGlyphSetRotation(buffer, 60, 1);
            }
            if (c.setup & kGap) {
                tykGlyphBufferHoldGap(buffer);
                tykGlyphBufferDelete(buffer, 200);
                tykGlyphBufferDelete(buffer, 200);
                ASSERT_GT(buffer->gapSize, 0u);
            }
            tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
            if (c.setup & kAgain)
                tykAssignBreakClasses(buffer, 5, buffer->count - 7, justifier);
            collectClasses(buffer, &results[flat]);
            if (c.setup & kGap)
                tykGlyphBufferReleaseGap(buffer);
            ASSERT_EQ(buffer->status, 0u);
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        for (std::size_t i = 0; i < results[0].size(); i++)
            ASSERT_EQ(results[0][i], results[1][i]) << "entry " << i;
    }
}

// Every word of a buffer's boundaries (index and flags) and glyphs (code and
// both words of bits).
std::vector<std::uint64_t> everyWord(const tykGlyphBuffer* b)
{
    std::vector<std::uint64_t> words;
    for (std::uint32_t i = 0; i <= b->count; i++) {
        const tykGlyphAux& a = b->aux[tykGlyphSlot(b, i)];
        words.push_back(std::uint64_t(a.flags) << 32 | a.index);
    }
    for (std::uint32_t i = 0; i < b->count; i++) {
        const tykGlyph& g = tykGlyphRecord(b, i);
        words.push_back(std::uint64_t(g.bits) << 32 | g.code);
        words.push_back(g.bits2);
    }
    return words;
}

// The walk over plain paragraphs takes four glyphs a round, then two, then
// one, and stops at the first glyph that is not a Latin-1 character alone in
// its cluster. Every short range at every offset, with one such glyph (the
// second of a cluster, a character past Latin-1, a graphic) at every place
// or none, over boundaries and glyphs that carry bits of their own the
// assignment must keep: every word comes out as the general assignment
// gives it.
TEST_F(LineFlatPass, BreakClassesOfShortRangesWithOneOtherGlyphAnywhere)
{
    justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    ASSERT_NE(justifier, nullptr);
    const std::u16string text = u"ab c(d) e, f.\"g\" h-i  j\u00A0k (l";
    enum Other { kNone, kClusterMark, kWide, kGraphic };
    std::uint32_t compared = 0;
    for (std::uint32_t first = 0; first < 4; first++)
        for (std::uint32_t length = 1; length <= 17; length++)
            for (int other = kNone; other <= kGraphic; other++)
                for (std::uint32_t place = 0; place < (other == kNone ? 1 : length); place++) {
                    std::vector<std::uint64_t> results[2];
                    for (int flat = 0; flat < 2; flat++) {
                        tykLinesUseFlatPasses(flat != 0);
                        reset();
                        append(text);
                        ASSERT_LE(first + length, buffer->count);
                        for (std::uint32_t i = 0; i <= buffer->count; i++) {
                            tykGlyphAux& a = buffer->aux[i];
                            tykGlyphSetClusterStart(a, 1);
                            tykGlyphSetWordBoundary(a, i % 2);
                            tykGlyphSetLigatureLevel(a, i % 8);
                            tykGlyphSetBreakClass(a, i % 4);
                            tykGlyphSetLineEnd(a, i / 2 % 2);
                            tykGlyphSetKerning(a, i % 3);
                            tykGlyphSetAttached(a, i / 3 % 2);
                        }
                        for (std::uint32_t i = 0; i < buffer->count; i++) {
                            tykGlyph& g = buffer->records[i];
                            tykGlyphSetLevel(g, i % 4);
                            tykGlyphSetJustificationClass(g, i % 9);
                            tykGlyphSetFallbackFont(g, i % 2);
                            tykGlyphSetTrimClass(g, i % 3);
                            tykGlyphSetScript(g, 25);
                        }
                        const std::uint32_t at = first + place;
                        if (other == kClusterMark)
                            tykGlyphSetClusterStart(buffer, at, 0);
                        else if (other == kWide)
                            tykGlyphSetCode(buffer, at, 0x65E5);
                        else if (other == kGraphic) {
                            tykGlyphSetKind(buffer, at, tykGlyphGraphic);
                            tykGlyphSetGraphicBox(buffer, at, 0, 1, 2, 3);
                        }
                        tykAssignBreakClasses(buffer, first, first + length, justifier);
                        ASSERT_EQ(buffer->status, 0u);
                        results[flat] = everyWord(buffer);
                    }
                    ASSERT_EQ(results[0], results[1])
                        << "first " << first << " length " << length << " other " << other << " at " << place;
                    compared++;
                }
    EXPECT_EQ(compared, 4u * (17 + 3 * (17 * 18 / 2)));
}

// A paragraph of a million characters takes its classes in both forms alike,
// within a time bound (the flat form's byte a glyph is given back afterwards).
TEST_F(LineFlatPass, BreakClassesOfAMillionCharactersWithinTime)
{
    justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    std::u16string text;
    std::mt19937 random(5);
    static const char16_t pieces[][6] = {u"word ", u"\r\n", u"12.5%", u"\u65E5\u672C", u"a-b ", u"\t", u"\uAC00 "};
    while (text.size() < 1000000)
        text += pieces[random() % 7];
    std::vector<std::uint64_t> results[2];
    for (int flat = 0; flat < 2; flat++) {
        tykLinesUseFlatPasses(flat != 0);
        reset();
        append(text);
        auto start = std::chrono::steady_clock::now();
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3.0);
        ASSERT_EQ(buffer->status, 0u);
        for (std::uint32_t i = 0; i <= buffer->count; i++)
            results[flat].push_back(tykGlyphBreakClass(buffer, i));
    }
    EXPECT_EQ(results[0], results[1]);
    // Mandatory breaks after every line end, opportunities after spaces.
    EXPECT_GT(std::count(results[1].begin(), results[1].end(), 1u), 100000);
    EXPECT_GT(std::count(results[1].begin(), results[1].end(), 2u), 100000);
    EXPECT_GT(std::count(results[1].begin(), results[1].end(), 3u), 10000);
}

} // namespace
} // namespace tyk
