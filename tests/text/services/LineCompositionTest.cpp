// Line composition: break classes (against ICU's line iterator), held-back
// trailing whitespace, emergency breaks, justification modes, stretch beyond
// every maximum, shrink priorities, tab stops, the width accumulator's range
// and large paragraphs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>

#include "tests/support/text/GlyphBufferTest.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

// Composes lines of small paragraphs and compares their ends, widths and glyph spacing with values
// worked out by hand, and at the end of the suite with ICU and with the line encoder. A test
// builds its text with paragraph(), which shapes it and assigns break classes through the shared
// justifier, then calls line() for one line or composeAll for all of them. The justifier lives as
// long as the test, so a mode or spacing set for one case still holds for the next unless it is
// set again.
class LineComposition : public test::GlyphBufferTest {
protected:
    tykJustifier* justifier = nullptr;

    void SetUp() override
    {
        GlyphBufferTest::SetUp();
        justifier = tykSpaceJustifierCreate(&memory, &status, tykLocaleRoot());
        ASSERT_NE(justifier, nullptr);
    }
    void TearDown() override
    {
        // The justifier was created from the fixture's memory, so it goes back before the base
        // class tears down.
        tykJustifierRelease(justifier);
        GlyphBufferTest::TearDown();
    }

    // A paragraph of text with every glyph `advance` wide, classes assigned.
    void paragraph(const std::u16string& text, test::ParagraphSpec spec = {})
    {
        // Emptying the buffer first lets a test call this once per case. Classes come last because
        // they are assigned to the glyphs that appending and shaping have put there.
        reset();
        append(text);
        test::shapeForLines(buffer, spec);
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
    }

    // Composes one line from glyph `first`, with the rest of the buffer as the paragraph, at level
    // 0 and with no alternative breaks. In the result, contentEnd is where the visible text stops
    // and lineEnd is where the next line starts; held-back whitespace lies between them. A nonzero
    // `fit` makes the line take one cluster even if it is too wide.
    tykLineResult line(std::uint32_t first, std::int32_t width, int fit = 1, tykTabStopSource* tabs = nullptr,
                       tykDecimalTokenMatcher* matcher = nullptr)
    {
        tykLineResult r{};
        tykLineCompose(buffer, first, buffer->count, 0, width, fit, justifier, tabs, matcher, nullptr, &r);
        return r;
    }
};

TEST_F(LineComposition, BreaksWhereTheWidthRunsOut)
{
    // Glyphs advance 7 px by default and the expected ends are glyph indexes.
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t width;
        int fit;
        std::uint32_t contentEnd, lineEnd;
    };
    // Four letters fill 28 px exactly, so a width that is just reached still fits. At 24.5 px
    // three letters (21 px) fit and a fourth (28 px) does not. The combining mark adds no width:
    // "abc" with its mark is 21 px, so at 24 px the line ends after the mark, at 4.
    const Case cases[] = {
        {"trailing spaces never overflow: content ends at the word, the line after the spaces", u"word   next",
         28 * kPixel, 1, 4, 7},
        {"a word longer than the width breaks at the last grapheme that fits", u"abcdefgh", 49 * kPixel / 2, 1, 3, 3},
        {"a combining mark stays with its base", u"abc\u0301defg", 24 * kPixel, 1, 4, 4},
        {"not even one grapheme fits: taken with fitAtLeastOne", u"abcdefgh", 3 * kPixel, 1, 1, 1},
        {"not even one grapheme fits: empty without fitAtLeastOne", u"abcdefgh", 3 * kPixel, 0, 0, 0},
        {"the whole paragraph fits", u"ab cd", 240 * kPixel, 0, 5, 5},
        {"a mandatory break ends the line with the newline held back", u"ab\ncd", 240 * kPixel, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paragraph(c.text);
        tykLineResult r = line(0, c.width, c.fit);
        EXPECT_EQ(r.contentEnd, c.contentEnd);
        EXPECT_EQ(r.lineEnd, c.lineEnd);
        EXPECT_EQ(buffer->status, 0u);
        // An empty line (lineEnd 0) has no closing boundary to look at. Otherwise the mark sits on
        // the boundary at lineEnd, and the boundaries inside the line must not carry one.
        if (c.lineEnd > 0) {
            EXPECT_EQ(tykGlyphLineEnd(buffer, c.lineEnd), 1u);
            for (std::uint32_t i = 1; i < c.lineEnd; i++)
                EXPECT_EQ(tykGlyphLineEnd(buffer, i), 0u) << i;
        }
    }
}

// A buffer that failed earlier (its status set) is composed no further: the
// result says the line ends where it would start, every other field 0 (not
// what the caller's record held), and no glyph's spacing or line end moves.
TEST_F(LineComposition, AFailedBufferComposesNothing)
{
    paragraph(u"lorem ipsum dolor sit amet consectetur adipiscing");
    // A successful composition first, so that the glyphs hold real spacing and line ends which a
    // stray write would change.
    line(0, 60 * kPixel);
    // Gathers what composing may write on a glyph, so that the state before and after can be
    // compared in one step.
    auto glyphState = [&] {
        std::vector<std::int64_t> out;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            out.insert(out.end(), {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i),
                                   tykGlyphAdvance(buffer, i), tykGlyphLineEnd(buffer, i)});
        return out;
    };
    const std::vector<std::int64_t> before = glyphState();
    const tykStatus failed = tykKindOutOfMemory;
    buffer->status = failed;
    for (bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat passes" : "general walk");
        tykLinesUseFlatPasses(flat);
        // Glyph 6 is the "i" of "ipsum", so the ends must follow the start asked for and not fall
        // back to 0.
        for (std::uint32_t first : {0u, 6u}) {
            tykLineResult r;
            // The record is filled with a nonzero pattern, so a field that composing leaves
            // unwritten fails the comparisons with 0.
            std::memset(&r, 0xAB, sizeof r);
            tykLineCompose(buffer, first, buffer->count, 0, 60 * kPixel, 1, justifier, nullptr, nullptr, nullptr, &r);
            EXPECT_EQ(r.contentEnd, first);
            EXPECT_EQ(r.lineEnd, first);
            EXPECT_EQ(r.naturalWidth, 0);
            EXPECT_EQ(r.finalWidth, 0);
            EXPECT_EQ(r.tabFound, 0u);
            EXPECT_EQ(r.alternativeApplied, 0u);
        }
        EXPECT_EQ(glyphState(), before);
        EXPECT_EQ(buffer->status, failed);
    }
    // The switch belongs to no buffer and outlasts this test, so it is put back on for the tests
    // that follow.
    tykLinesUseFlatPasses(true);
    buffer->status = 0;
}

TEST_F(LineComposition, JustificationModesAndStretchBeyondTheMaximum)
{
    // Here finalWidth is the width after justification, which equals the natural 35 px when the
    // line is left alone.
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::int32_t width;
        std::int32_t finalWidth;
    };
    // "aa bb" is 35 px; the word space may stretch from 7 to 10.5 px.
    const Case cases[] = {
        {"mode 0 never justifies", 0, 100 * kPixel, 35 * kPixel},
        {"mode 1 leaves the paragraph's last line alone", 1, 100 * kPixel, 35 * kPixel},
        {"mode 2 justifies the last line, the excess going to the word space", 2, 100 * kPixel, 100 * kPixel},
        {"mode 2 within the maximum", 2, 38 * kPixel, 38 * kPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paragraph(u"aa bb");
        // The mode may be set after the classes are assigned, since it is composition that acts on
        // it.
        tykJustifierSetMode(justifier, c.mode);
        EXPECT_EQ(tykJustifierGetMode(justifier), c.mode);
        tykLineResult r = line(0, c.width);
        EXPECT_EQ(r.lineEnd, 5u);
        EXPECT_EQ(r.naturalWidth, 35 * kPixel);
        EXPECT_EQ(r.finalWidth, c.finalWidth);
        // Ratios keep 11 fractional bits: a few units of rounding.
        EXPECT_NEAR(double(test::spacedWidth(buffer, 0, r.contentEnd)), double(c.finalWidth), 4.0);
        // Letters get no space of their own.
        EXPECT_EQ(tykGlyphTrailingSpace(buffer, 0), 0);
        // Glyph 2 is the word space and takes the whole excess: 3 px at a width of 38 px, and 65
        // px at 100 px, far past its own maximum.
        EXPECT_NEAR(double(tykGlyphTrailingSpace(buffer, 2)), double(c.finalWidth - 35 * kPixel), 4.0);
    }
}

TEST_F(LineComposition, FullLinesOfAParagraphJustifyToTheWidth)
{
    std::u16string text;
    // A fixed seed gives the same words on every run. They average five letters and a space, about
    // 42 px, so 300 of them fill some fifty lines of 240 px.
    std::mt19937 random(7);
    for (int w = 0; w < 300; w++) {
        text.append(1 + random() % 9, u'x');
        text += u' ';
    }
    paragraph(text);
    auto lines = test::composeAll(buffer, 0, buffer->count, 0, 240 * kPixel, 1, justifier);
    ASSERT_GT(lines.size(), 10u);
    // Each line must start exactly where the one before it ended, so no glyph is dropped or
    // composed twice.
    std::uint32_t expect = 0;
    for (std::size_t k = 0; k < lines.size(); k++) {
        const auto& l = lines[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(l.first, expect);
        expect = l.result.lineEnd;
        // No line starts with the previous line's trailing space.
        EXPECT_NE(tykGlyphCode(buffer, l.first), u' ');
        // The last line is left out because it need not reach the width.
        if (k + 1 < lines.size()) {
            EXPECT_EQ(l.result.finalWidth, 240 * kPixel);
            std::int64_t spaced = test::spacedWidth(buffer, l.first, l.result.contentEnd);
            // Each glyph's share of the excess is rounded on its own, so the sum may be off by up
            // to one unit a glyph.
            EXPECT_NEAR(double(spaced), 240.0 * kPixel, double(l.result.contentEnd - l.first));
        }
    }
    EXPECT_EQ(expect, buffer->count);
}

TEST_F(LineComposition, BadnessVisitsEveryOtherPriority)
{
    // Badness counts 2048 for each visited priority that is used up or passed over, plus the used
    // fraction of the level where the excess runs out. Visited priorities are 0, 2, 4, 6 and 8.
    struct Case {
        const char* name;
        std::int64_t natural;
        std::vector<std::pair<int, std::int64_t>> shrink, stretch;  // priority, capacity
        std::int64_t width;
        std::int32_t badness;
    };
    // At width 120 the excess is 20: level 0 takes 10 (2048) and level 2 takes the other 10 of its
    // 40 (a quarter, 512). Priority 8 is the fifth level visited, so four levels come before it,
    // then 10 of 40 again. With no visited room at all, a line too short scores 0x7ffff7ff, which
    // is 2048 less than one too long, so the overfull line counts as worse.
    const Case cases[] = {
        {"exact", 100, {}, {}, 100, 0},
        {"half of the first stretch level", 100, {}, {{0, 20}}, 110, 1024},
        {"the first level used up, a quarter of the third", 100, {}, {{0, 10}, {2, 40}}, 120, 2048 + 512},
        {"an odd stretch level does not count", 100, {}, {{1, 50}}, 110, 0x7ffff7ff},
        {"an odd shrink level does not count", 100, {{1, 50}}, {}, 90, 0x7fffffff},
        {"shrink within the fifth visited level", 100, {{8, 40}}, {}, 90, 4 * 2048 + 512},
        {"exactly the capacity", 100, {{0, 10}}, {}, 90, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accumulator is one array: word 0 is the natural width, words 1 to 10 the shrink room
        // by priority, words 11 to 20 the stretch room by priority, and the size sums follow from
        // word 21.
        tykWidthAccumulator acc{};
        acc.words[0] = c.natural;
        for (auto [p, q] : c.shrink)
            acc.words[1 + p] = q;
        for (auto [p, q] : c.stretch)
            acc.words[11 + p] = q;
        EXPECT_EQ(tykSpacingBadness(&acc, c.width), c.badness);
    }
    // In composition: the fixed space may shrink at priority 1, which the
    // comparison does not see, so the line is not pushed in.
    tykSpaceSetSpacing(justifier, 0, 1024, 2048, 2048);
    tykJustifierSetMode(justifier, 2);
    paragraph(u"aa\u00A0bb");
    EXPECT_EQ(tykGlyphJustificationClass(buffer, 2), 6u);
    // The five glyphs advance 35 px against a line of 33 px. With no shrink counted and no break
    // opportunity at the no-break space, the line is cut after four glyphs, 28 px.
    tykLineResult r = line(0, 33 * kPixel, 0);
    EXPECT_EQ(r.contentEnd, 4u);
}

TEST_F(LineComposition, AccumulatorAddsAndRemovesScaledRecords)
{
    // The fields are the shrink priority, the minimum, optimum and maximum space, and the stretch
    // priority. The spaces are fractions of the font size in units of 1/2048, so 512 is a quarter
    // of an em.
    const tykSpacingRecord r{3, 256, 512, 2048, 5};
    tykWidthAccumulator acc{};
    tykSpacingAccumulate(&acc, &r, 12 * kPixel);
    EXPECT_EQ(acc.words[0], 3 * kPixel);            // 12 px × 0.25 em
    EXPECT_EQ(acc.words[1 + 3], 3 * kPixel / 2);    // × (0.25 − 0.125)
    EXPECT_EQ(acc.words[11 + 5], 9 * kPixel);       // × (1 − 0.25)
    EXPECT_EQ(acc.words[21 + 3], 12 * kPixel);
    // A class without a record passes null, which must leave the accumulator as it was: the sums
    // have to return to 0 below with nothing taken back for this call.
    tykSpacingAccumulate(&acc, nullptr, 12 * kPixel);
    tykSpacingAccumulate(&acc, &r, 7);  // odd sizes round; removing cancels exactly
    // A negative size removes what the positive one added. This holds for sizes such as 7 only if
    // a product and its negative round to the same magnitude.
    tykSpacingAccumulate(&acc, &r, -7);
    tykSpacingAccumulate(&acc, &r, -12 * kPixel);
    for (std::int64_t w : acc.words)
        EXPECT_EQ(w, 0);
}

// A tab-stop source that gives the same stop whenever it is asked, wherever the line has got to.
// It counts the calls, and with `answers` set to 0 it reports that there is no stop.
struct FixedTabs : tykTabStopSource {
    tykTabStop stop{};
    int answers = 1;
    int calls = 0;
    FixedTabs(std::int32_t position, std::uint32_t alignment)
    {
        // The lambda captures nothing, so it reaches its object by casting `self` back to the
        // derived type.
        find = [](tykTabStopSource* self, std::int32_t, tykTabStop* out) {
            auto* t = static_cast<FixedTabs*>(self);
            t->calls++;
            *out = t->stop;
            return t->answers;
        };
        stop.position = position;
        stop.alignment = alignment;
        stop.token = ".";
        stop.tokenLength = 1;
    }
};

// Finds a one-character token in its own copy of the paragraph's text, for the decimal stops.
struct DotMatcher : tykDecimalTokenMatcher {
    std::u16string text;
    explicit DotMatcher(std::u16string t) : text(std::move(t))
    {
        matches = [](tykDecimalTokenMatcher* self, std::uint32_t index, const void* token, std::uint32_t length) {
            auto* m = static_cast<DotMatcher*>(self);
            // The length and the index are checked before either the token or the text is read, so
            // an index past the end is simply no match.
            return int(length == 1 && index < m->text.size() &&
                       m->text[index] == char16_t(static_cast<const char*>(token)[0]));
        };
    }
};

TEST_F(LineComposition, TabStops)
{
    // The tab's advance is whatever brings the text after it to the stop, and it is the value to
    // recompute if a case changes.
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t position;  // 0: the source does not answer
        std::uint32_t alignment;
        std::uint32_t mode;
        std::int32_t tabAdvance;
        std::uint32_t contentEnd;
    };
    // Centred: "abcd" is 28 px, so the tab ends 14 px before the stop at 50, at 36. Decimal: "12"
    // is 14 px and half the dot 3.5 px, so the tab is 32.5 px; without a dot, "125" ends at the
    // stop and leaves 29 px. A stop past the width gives the tab what remains of the line, 100 -
    // 14 = 86 px, and the text after it goes to the next line.
    const Case cases[] = {
        {"start", u"ab\tcd", 50 * kPixel, tykTabStart, 1, 36 * kPixel, 5},
        {"center: the text after the tab is centred on the stop", u"\tabcd", 50 * kPixel, tykTabCenter, 1,
         36 * kPixel, 5},
        {"end: the text after the tab ends at the stop", u"\tab", 50 * kPixel, tykTabEnd, 1, 36 * kPixel, 3},
        {"decimal: the token is centred on the stop", u"\t12.5", 50 * kPixel, tykTabDecimal, 1, 65 * kPixel / 2, 5},
        {"decimal without a token acts as end", u"\t125", 50 * kPixel, tykTabDecimal, 1, 29 * kPixel, 4},
        {"a stop beyond the width fills the rest of the line", u"ab\tcd", 1000 * kPixel, tykTabCenter, 1,
         86 * kPixel, 3},
        {"no stop at all: start-aligned to the width", u"a b\tcd", 0, 0, 2, 79 * kPixel, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykJustifierSetMode(justifier, c.mode);
        paragraph(c.text);
        FixedTabs tabs(c.position, c.alignment);
        tabs.answers = c.position != 0;
        DotMatcher dots(c.text);
        tykLineResult r = line(0, 100 * kPixel, 1, &tabs, &dots);
        std::uint32_t tab = std::uint32_t(c.text.find(u'\t'));
        // Each text has one tab, so the source is asked once, even when it has no stop to give.
        EXPECT_EQ(tabs.calls, 1);
        EXPECT_EQ(r.tabFound, 1u);
        EXPECT_EQ(r.contentEnd, c.contentEnd);
        EXPECT_EQ(tykGlyphAdvance(buffer, tab), c.tabAdvance);
        // Spaces before the last tab keep their optimum width even when justified.
        for (std::uint32_t i = 0; i < tab; i++)
            EXPECT_EQ(tykGlyphTrailingSpace(buffer, i), 0) << i;
    }
}

// Offers one alternative for the text it is opened on: the same letters with
// a hyphen after the third, breakable after the hyphen.
struct Hyphenation : tykBreakAlternativeSource, tykBreakAlternativeIterator {
    // One object is both the source and its iterator, so the callbacks share these fields. The
    // alternative buffer exists from open to close and belongs to this object throughout; the
    // composer borrows it.
    test::TestMemory* memory;
    tykGlyphBuffer* alternative = nullptr;
    int opened = 0, offered = 0, closed = 0;
    std::uint32_t firstCharacter = 0, endCharacter = 0;
    tykStatus fail = 0;

    explicit Hyphenation(test::TestMemory* m) : memory(m)
    {
        open = [](tykBreakAlternativeSource* self, tykStatus* status, std::uint32_t first, std::uint32_t end)
            -> tykBreakAlternativeIterator* {
            auto* h = static_cast<Hyphenation*>(self);
            h->opened++;
            h->firstCharacter = first;
            h->endCharacter = end;
            // Reports the error before a buffer is created, so a failed open leaves nothing to
            // destroy.
            if (h->fail) {
                *status = h->fail;
                return nullptr;
            }
            tykStatus s = 0;
            h->alternative = tykGlyphBufferCreate(h->memory, &s);
            std::u16string text = u"abc-defgh";
            tykGlyphBufferAppendText(h->alternative, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, first);
            test::shapeForLines(h->alternative, {});
            // Boundary 4, just after the hyphen, is the one opportunity (class 2) inside the word;
            // the other inner boundaries get class 1, and the end of the text gets class 3, a
            // mandatory break.
            for (std::uint32_t i = 1; i < h->alternative->count; i++)
                tykGlyphSetBreakClass(h->alternative, i, i == 4 ? 2 : 1);
            tykGlyphSetBreakClass(h->alternative, h->alternative->count, 3);
            return h;
        };
        close = [](tykBreakAlternativeSource* self, tykStatus*, tykBreakAlternativeIterator*) {
            auto* h = static_cast<Hyphenation*>(self);
            h->closed++;
            tykGlyphBufferDestroy(h->alternative);
            h->alternative = nullptr;
        };
        hasNext = [](tykBreakAlternativeIterator* self, tykStatus*) {
            // One alternative is offered until `offered` is put back to 0. Opening does not reset
            // it, so a test that uses the object again has to.
            return int(static_cast<Hyphenation*>(self)->offered == 0);
        };
        advance = [](tykBreakAlternativeIterator*, tykStatus*) {};
        take = [](tykBreakAlternativeIterator* self, tykStatus*, std::uint32_t* first, std::uint32_t* count) {
            // Hands out the whole buffer without giving it away, which is why release does nothing
            // and close destroys it.
            auto* h = static_cast<Hyphenation*>(self);
            h->offered++;
            *first = 0;
            *count = h->alternative->count;
            return h->alternative;
        };
        release = [](tykBreakAlternativeIterator*, tykStatus*, tykGlyphBuffer*) {};
    }
};

TEST_F(LineComposition, AlternativeBreaksAreTriedAndUndone)
{
    // Seven glyphs fill the 49 px. "xx " takes three and "abc-" the other four, so the line ends
    // after the hyphen at glyph 7. Without the alternative the word has no break opportunity
    // inside it.
    paragraph(u"xx abcdefgh");
    Hyphenation hyphens(&memory);
    tykLineResult r{};
    std::uint32_t end =
        tykLineCompose(buffer, 0, buffer->count, 0, 49 * kPixel, 1, justifier, nullptr, nullptr, &hyphens, &r);
    EXPECT_EQ(hyphens.opened, 1);
    EXPECT_EQ(hyphens.closed, 1);
    // The source is opened on the characters of the word that overflows, 3 to 11, not on the whole
    // paragraph.
    EXPECT_EQ(hyphens.firstCharacter, 3u);
    EXPECT_EQ(hyphens.endCharacter, 11u);
    EXPECT_EQ(r.alternativeApplied, 1u);
    EXPECT_EQ(r.lineEnd, 7u);
    // Eight letters were replaced by nine glyphs, so the paragraph's end moved from 11 to 12. The
    // call returns the new end, and the next call must be given that one and not the old count.
    EXPECT_EQ(end, 12u);  // the hyphen is one glyph more
    EXPECT_EQ(buffer->count, 12u);
    EXPECT_EQ(tykGlyphCode(buffer, 6), u'-');
    EXPECT_EQ(r.naturalWidth, 49 * kPixel);
    // Composing the paragraph again puts the replaced glyphs back first.
    std::uint32_t again =
        tykLineCompose(buffer, 0, end, 0, 240 * kPixel, 1, justifier, nullptr, nullptr, nullptr, &r);
    // With the replacement undone the end is 11 again, although this call has no source of
    // alternatives.
    EXPECT_EQ(again, 11u);
    EXPECT_EQ(buffer->count, 11u);
    EXPECT_EQ(r.lineEnd, 11u);
    EXPECT_EQ(r.alternativeApplied, 0u);
    EXPECT_EQ(buffer->status, 0u);
    // An error the source reports ends the search and stays in the buffer.
    hyphens.fail = 0x1234;
    // Without this reset hasNext would already answer no, and the error should be the one thing
    // that ends the search.
    hyphens.offered = 0;
    tykLineCompose(buffer, 0, buffer->count, 0, 49 * kPixel, 1, justifier, nullptr, nullptr, &hyphens, &r);
    EXPECT_EQ(buffer->status, 0x1234u);
    EXPECT_EQ(buffer->count, 11u);
}

TEST_F(LineComposition, WidthsBeyondThe32BitRangeAreClamped)
{
    // 120,000 glyphs of 7 px: the width fits 32 bits, the sums of font sizes
    // (2.9e9 in fixed point) and the stretch shared out in mode 2 do not.
    std::u16string text;
    for (int i = 0; i < 20000; i++)
        text += u"abcde ";
    paragraph(text);
    for (std::uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        tykJustifierSetMode(justifier, mode);
        tykLineResult r = line(0, 0x7fffffff);
        EXPECT_EQ(r.lineEnd, buffer->count);
        // The final space is held back, so 119,999 glyphs count toward the natural width.
        EXPECT_EQ(r.contentEnd, buffer->count - 1);
        EXPECT_EQ(r.naturalWidth, 119999 * 7 * kPixel);
        // The paragraph is a single line and therefore also its last, so mode 1 leaves it at its
        // natural width while mode 2 stretches it to the full 32-bit width.
        EXPECT_EQ(r.finalWidth, mode == 1 ? 119999 * 7 * kPixel : 0x7fffffff);
        if (mode == 2) {
            EXPECT_NEAR(double(test::spacedWidth(buffer, 0, r.contentEnd)), double(0x7fffffff), 120000.0);
        }
    }
    // At 10 px a glyph the text is wider than any width: the line ends at
    // the last word that fits, and the next line takes the rest.
    test::ParagraphSpec wide;
    wide.advance = 10 * kPixel;
    tykJustifierSetMode(justifier, 1);
    paragraph(text, wide);
    auto lines = test::composeAll(buffer, 0, buffer->count, 0, 0x7fffffff, 1, justifier);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LE(lines[0].result.naturalWidth, 0x7fffffff);
    // One more word would add a space and five letters, 60 px, and pass the limit. The sum is made
    // in 64 bits because it goes past the 32-bit range.
    EXPECT_GT(std::int64_t(lines[0].result.naturalWidth) + 6 * 10 * kPixel, std::int64_t(0x7fffffff));
    EXPECT_EQ(lines[1].result.lineEnd, buffer->count);
}

TEST_F(LineComposition, AMillionGlyphParagraphComposesInLinearTime)
{
    std::u16string text;
    std::mt19937 random(11);
    // Words average six glyphs with their space and a 240 px line holds 34 glyphs, so a million
    // glyphs give well over 20,000 lines.
    while (text.size() < 1000000) {
        text.append(1 + random() % 9, u'm');
        text += u' ';
    }
    paragraph(text);
    // Thread CPU time is measured, so other work on the machine does not count, and building the
    // paragraph stays outside the bound. A composer that went over the rest of the paragraph for
    // each line would run far past it.
    double start = testsupport::threadCpuSeconds();
    auto lines = test::composeAll(buffer, 0, buffer->count, 0, 240 * kPixel, 1, justifier);
    double seconds = testsupport::threadCpuSeconds() - start;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().result.lineEnd, buffer->count);
    EXPECT_GT(lines.size(), 20000u);
    EXPECT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(LineComposition, BreakOpportunitiesMatchIcu)
{
    const char16_t* words[] = {u"the", u"quick", u"well-known", u"fox,", u"jumps.", u"over", u"a", u"lazy",
                               u"e.g.", u"dog", u"-", u"x-ray,", u"end."};
    std::mt19937 random(3);
    for (int round = 0; round < 50; round++) {
        std::u16string text;
        int n = 1 + random() % 40;
        for (int w = 0; w < n; w++) {
            // One or two spaces between words, since a break must fall after the last space of a
            // run and not inside it.
            if (w)
                text.append(1 + random() % 2, u' ');
            text += words[random() % (sizeof words / sizeof *words)];
        }
        paragraph(text);
        std::vector<std::uint32_t> ours;
        // Boundary 0 is skipped because the iterator's first step already leaves the start of the
        // text. The boundary at the end is included, as ICU reports it too. Classes 2 and 3 are
        // the opportunities and the mandatory breaks.
        for (std::uint32_t i = 1; i <= buffer->count; i++)
            if (tykGlyphBreakClass(buffer, i) >= 2)
                ours.push_back(i);
        UErrorCode error = U_ZERO_ERROR;
        // The words are all ASCII, so ICU's UTF-16 offsets and our glyph indexes can be compared
        // directly.
        UBreakIterator* it = ubrk_open(UBRK_LINE, "en", reinterpret_cast<const UChar*>(text.data()),
                                       std::int32_t(text.size()), &error);
        ASSERT_TRUE(U_SUCCESS(error));
        std::vector<std::uint32_t> theirs;
        for (std::int32_t p = ubrk_next(it); p != UBRK_DONE; p = ubrk_next(it))
            theirs.push_back(std::uint32_t(p));
        ubrk_close(it);
        EXPECT_EQ(ours, theirs) << std::string(text.begin(), text.end());
    }
}

TEST_F(LineComposition, RandomParagraphsPartitionIntoLines)
{
    // The environment variable allows a longer run; the seed is fixed, so a failing round number
    // can be reproduced.
    int iterations = 200;
    if (const char* env = std::getenv("ZINTH_TYK_LINES_FUZZ_ITERATIONS"))
        iterations = std::atoi(env);
    std::mt19937 random(2026);
    // The set mixes spaces, tabs, a newline, punctuation, a no-break space, a combining mark and
    // ideographic characters, so that tab stops, mandatory breaks and emergency breaks meet in one
    // paragraph.
    const char16_t alphabet[] = u"abc \t-,.\u00A0\u0301\u3001\u4E00\n";
    for (int round = 0; round < iterations; round++) {
        std::u16string text;
        std::uint32_t n = random() % 3 == 0 ? 1 + random() % 4000 : 1 + random() % 200;
        // The literal's terminating zero is left out of the choice by the -1.
        for (std::uint32_t i = 0; i < n; i++)
            text += alphabet[random() % (sizeof alphabet / sizeof *alphabet - 1)];
        test::ParagraphSpec spec;
        spec.advance = std::int32_t(1 + random() % (20 * kPixel));
        std::uint32_t base = random() % 2;
        // A combining mark shares its base's level, as bidi resolution gives it.
        for (std::uint32_t i = 0; i < n; i++)
            spec.levels.push_back(i > 0 && text[i] == u'\u0301' ? spec.levels.back()
                                                                 : base + (random() % 4 == 0 ? 1 + random() % 3 : 0));
        // Width 0 forces an emergency break for anything that has an advance, and the largest
        // width tests the range of the sums.
        std::int32_t width;
        switch (random() % 4) {
        case 0: width = 0; break;
        case 1: width = 0x7fffffff; break;
        default: width = std::int32_t(random() % (400 * kPixel)); break;
        }
        tykJustifierSetMode(justifier, random() % 3);
        reset();
        append(text);
        test::shapeForLines(buffer, spec);
        // A few groups over short ranges, last first so indexes stay valid.
        std::uint32_t groupCount = random() % 4;
        // Making a group replaces several glyphs by one and shifts those after it. Each new group
        // therefore lies wholly before the last one made: `at` is at most limit - 4 and the length
        // at most 3. The loop stops at a limit of 4, where the remainder below would have too
        // little to draw from.
        std::uint32_t limit = buffer->count;
        for (std::uint32_t g = 0; g < groupCount && limit > 4; g++) {
            std::uint32_t at = random() % (limit - 3);
            std::uint32_t length = 1 + random() % 3;
            // Whole clusters only, as a client's inline group would be.
            if (!tykGlyphClusterStart(buffer, at) || !tykGlyphClusterStart(buffer, at + length))
                continue;
            tykGlyphBufferMakeGroup(buffer, at, at + length);
            limit = at;
        }
        ASSERT_EQ(buffer->status, 0u);
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        FixedTabs tabs(std::int32_t(random() % (300 * kPixel)), 1 + random() % 4);
        DotMatcher dots(text);
        int fit = int(random() % 2);
        // At least one cluster is taken on each line, so that composing advances even at width 0;
        // the loop below asserts that no line is empty.
        auto lines = test::composeAll(buffer, 0, buffer->count, base, width, 1, justifier, &tabs, &dots);
        SCOPED_TRACE(round);
        ASSERT_EQ(buffer->status, 0u);
        ASSERT_FALSE(lines.empty());
        std::uint32_t expect = 0;
        for (const auto& l : lines) {
            ASSERT_EQ(l.first, expect);
            ASSERT_LE(l.first, l.result.contentEnd);
            ASSERT_LE(l.result.contentEnd, l.result.lineEnd);
            ASSERT_GT(l.result.lineEnd, l.first);
            expect = l.result.lineEnd;
        }
        EXPECT_EQ(expect, buffer->count);
        // Every line encodes; playback and the iterator report the same
        // glyphs and one atom per cluster.
        std::uint32_t glyphTotal = 0;
        for (const auto& l : lines) {
            tykGlyphLine* encoded = tykGlyphLineEncode(buffer, l.first, l.result.contentEnd, l.result.lineEnd, base,
                                                       nullptr);
            ASSERT_NE(encoded, nullptr);
            ASSERT_EQ(buffer->status, 0u);
            // The line is read back in two independent ways, and the two records must be equal
            // before the counts of one are trusted.
            test::LineRecords played = test::playLine(encoded);
            test::LineRecords walked = test::walkLine(encoded, &memory);
            EXPECT_TRUE(played == walked);
            std::uint32_t clusters = 0;
            // A line's first glyph is counted whether or not it starts a cluster, because the
            // encoded line begins an atom there.
            for (std::uint32_t i = l.first; i < l.result.lineEnd; i++)
                clusters += tykGlyphClusterStart(buffer, i) || i == l.first;
            EXPECT_EQ(played.atoms, clusters);
            // A group is recorded as a group and not as a glyph, so the two counts together must
            // cover the line, held-back whitespace included.
            EXPECT_EQ(played.glyphs + played.groups, l.result.lineEnd - l.first);
            glyphTotal += played.glyphs + played.groups;
            tykGlyphLineDestroy(&memory, encoded);
        }
        EXPECT_EQ(glyphTotal, buffer->count);
        // Half of the rounds also compose the first line with nothing forced onto it. That line
        // may be empty, so just the order of its ends is checked.
        if (!fit) {
            tykLineResult r{};
            tykLineCompose(buffer, 0, buffer->count, base, width, 0, justifier, &tabs, &dots, nullptr, &r);
            EXPECT_LE(r.contentEnd, r.lineEnd);
        }
    }
}

} // namespace
} // namespace tyk
