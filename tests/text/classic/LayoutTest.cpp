// Line layout: wrapping by version, paragraphs, formats of several sizes,
// positions inside lines, alignment and tabs.
#include "ClassicTextTest.h"

#include "text/classic/LineBreaks.h"

#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// Lays out short texts in boxes of known size and compares the lines, pixel positions and heights
// with values worked out by hand. Typically a test makes a field for one SWF version, sets the
// current character or paragraph format, appends text and then queries the layout. The format is
// set first because appended text takes whatever format is current at that moment. The numbers
// rest on a box that starts at x 2 and on a small format 6 pixels wide and 12 high; the large
// format doubles both. The last two tests call the line-break rules directly, without a field.
class LineLayout : public ClassicTextTest {};

// In the expected lines a paragraph end is written as '|' and a wide character as '?', so "ab\n"
// becomes "ab|" followed by an empty line. The version selects the wrapping rules, and boxPixels
// is the width alone, since the loop fixes the height at 200.
struct WrapCase {
    const char* name;
    int version;
    bool wrap;
    int boxPixels;
    std::u16string text;
    std::vector<std::string> lines;
};

// Dividing the width by 6 gives the cells a line holds. With ten cells, "one two three four"
// breaks after "one two " because "three" would end at cell 13, while "three four" fits exactly.
// Trailing spaces may run past the edge: the first line of the 36-pixel row with spaces has ten
// cells where six fit. Wide characters take 12 pixels, so three fill 36. In a box narrower than
// one cell, SWF 10 still places one cell a line, but SWF 7 leaves "ab" whole.
TEST_F(LineLayout, WrapTable) {
    // The small format advances 6 pixels a character.
    const WrapCase cases[] = {
        {"break at a space", 10, true, 60, u"hello world", {"hello ", "world"}},
        {"exact fit", 10, true, 60, u"one two three four", {"one two ", "three four"}},
        {"long word filled", 10, true, 60, u"aaaaaaaaaaaaaaa", {"aaaaaaaaaa", "aaaaa"}},
        {"long word cut, SWF 8", 8, true, 60, u"aaaaaaaaaaaaaaa", {"aaaaaaaaaa", "aaaaa"}},
        {"spaces stay at the end", 10, true, 36, u"aaaaa     bbbbb", {"aaaaa     ", "bbbbb"}},
        {"newline", 10, true, 60, u"ab\ncd", {"ab|", "cd"}},
        {"newline at the end", 10, true, 60, u"ab\n", {"ab|", ""}},
        {"empty", 10, true, 60, u"", {""}},
        {"no wrap", 10, false, 60, u"hello world hello world", {"hello world hello world"}},
        {"no wrap, paragraphs", 10, false, 30, u"hello world\nhi", {"hello world|", "hi"}},
        {"one cell stays", 10, true, 4, u"abc", {"a", "b", "c"}},
        {"wide characters", 10, true, 36, u"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587", {"???", "???"}},
        {"hyphen breaks after it", 10, true, 36, u"aaaa-bbbb", {"aaaa-", "bbbb"}},
        {"legacy space", 7, true, 30, u"aaa bbb", {"aaa ", "bbb"}},
        {"legacy hyphen that fits", 7, true, 36, u"aaaa-bbbb", {"aaaa-", "bbbb"}},
        {"legacy hyphen that does not fit", 7, true, 30, u"aaaaa-bb", {"aaaaa", "-bb"}},
        {"legacy first cell too wide", 7, true, 4, u"ab", {"ab"}},
        {"legacy paragraphs", 6, true, 60, u"ab\ncd\n", {"ab|", "cd|", ""}},
    };
    for (const WrapCase& c : cases) {
        // Word wrap is the only flag that varies, so the rows without it show that a line feed
        // still starts a line while the box width does not.
        RichEdit* field = makeField(c.version, c.wrap ? kEditWordWrap : 0, boundsForBox(c.boxPixels, 200));
        append(field, c.text);
        EXPECT_EQ(linesOf(field), c.lines) << c.name;
        expectInvariants(field);
    }
}

// The 23 characters need 138 pixels, so they fit in 200 but not in 60. At 60 the second line keeps
// its trailing space as an eleventh cell. Widening must give back the single line, which shows
// that breaks made by wrapping leave nothing behind in the text.
TEST_F(LineLayout, NarrowingTheBoxWrapsAgainAndWideningJoins) {
    RichEdit* field = makeField(10, kEditWordWrap, boundsForBox(200, 200));
    append(field, u"one two three four five");
    EXPECT_EQ(field->lineCount, 1);
    field->setBounds(boundsForBox(60, 200));
    EXPECT_EQ(linesOf(field), (std::vector<std::string>{"one two ", "three four ", "five"}));
    field->setBounds(boundsForBox(200, 200));
    EXPECT_EQ(linesOf(field), (std::vector<std::string>{"one two three four five"}));
    // The flag is written straight into the field, and the result is read only after the next
    // setBounds. The width of 60 is the one that gave three lines above, so a count of one can
    // come only from the cleared flag.
    field->flags &= ~kEditWordWrap;
    field->setBounds(boundsForBox(60, 200));
    EXPECT_EQ(field->lineCount, 1);
    expectInvariants(field);
}

// The first line mixes both sizes and the second is small throughout, so the two lines separate a
// maximum taken per line from one taken over the whole text. The first gives 18 + 6 = 24 and the
// second 9 + 3 = 12.
TEST_F(LineLayout, LineMetricsTakeTheLargestFormat) {
    RichEdit* field = makeField(10, 0, boundsForBox(200, 200));
    append(field, u"aa");
    field->currentFormat.size = kLargeSize;
    append(field, u"BB\n");
    field->currentFormat.size = kSmallSize;
    append(field, u"cc");
    struct Case {
        int line;
        int ascent;
        int descent;
        int height;
    };
    for (const Case& c : {Case{0, 18, 6, 24}, Case{1, 9, 3, 12}}) {
        // Starting from zeroed metrics means that the valid mark and the sizes checked below must
        // have been written by lineMetrics.
        LineMetrics metrics{};
        field->lineMetrics(c.line, &metrics);
        EXPECT_EQ(metrics.valid, 1);
        EXPECT_EQ(metrics.ascent, c.ascent) << c.line;
        EXPECT_EQ(metrics.descent, c.descent) << c.line;
        EXPECT_EQ(metrics.height, c.height) << c.line;
    }
    // The box starts at 2 pixels; "aa" is 12 pixels, "BB" 24.
    EXPECT_EQ(field->charPosition(0, 0, nullptr, false, nullptr), 2);
    // Cell 2 is the first "B": 2 + 12 = 14. Cell 3 lies one large cell further, at 26. Index 5 is
    // past the line feed, yet its position is 38 = 2 + 12 + 24, so the line feed adds no width.
    // The optional end pointer receives the same value there.
    EXPECT_EQ(field->charPosition(0, 2, nullptr, false, nullptr), 14);
    EXPECT_EQ(field->charPosition(0, 3, nullptr, false, nullptr), 26);
    int32_t end = 0;
    EXPECT_EQ(field->charPosition(0, 5, &end, false, nullptr), 38);
    EXPECT_EQ(end, 38);
    // The range is half open: cells 1, 2 and 3 are one small and two large ones, 6 + 12 + 12 = 30.
    // This width and textWidth leave out the 2 pixels where the box starts, unlike the positions
    // above.
    EXPECT_EQ(field->measureRange(0, 1, 4, nullptr, true, true, 0), 30);
    EXPECT_EQ(field->textWidth(), 36);
    EXPECT_EQ(field->textHeight(), 24 + 12);
}

// At 60 pixels "aaa BBB" measures 24 + 36 = 60 and fits exactly, with its trailing space hanging
// over. At 50 it does not fit, and neither does "BBB cc", also 60, so three lines result. The
// height of a line follows the largest cell on it after wrapping, which is why "cc" is 12 high
// alone but 24 on the shared line.
TEST_F(LineLayout, WrapMixesFormatSizes) {
    struct Case {
        int version;
        int boxPixels;
        std::vector<std::string> lines;
        std::vector<int> heights;
    };
    // "aaa " small (24 pixels), "BBB " large (48), "cc" small (12).
    const Case cases[] = {
        {10, 60, {"aaa BBB ", "cc"}, {24, 12}},
        {10, 50, {"aaa ", "BBB ", "cc"}, {12, 24, 12}},
        {10, 200, {"aaa BBB cc"}, {24}},
        {7, 50, {"aaa ", "BBB ", "cc"}, {12, 24, 12}},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, kEditWordWrap, boundsForBox(c.boxPixels, 200));
        append(field, u"aaa ");
        field->currentFormat.size = kLargeSize;
        append(field, u"BBB ");
        field->currentFormat.size = kSmallSize;
        append(field, u"cc");
        EXPECT_EQ(linesOf(field), c.lines) << c.version << " " << c.boxPixels;
        std::vector<int> heights;
        for (int line = 0; line < field->lineCount; ++line) {
            LineMetrics metrics{};
            field->lineMetrics(line, &metrics);
            heights.push_back(metrics.height);
        }
        EXPECT_EQ(heights, c.heights) << c.version << " " << c.boxPixels;
        // The total is summed from the expected heights, not the measured ones, so textHeight is
        // checked independently of lineMetrics. It also shows that lines stack without gaps.
        int sum = 0;
        for (int h : c.heights) {
            sum += h;
        }
        EXPECT_EQ(field->textHeight(), sum);
        expectInvariants(field);
    }
}

// Five wide cells take 60 of the 63 pixels, and a narrow one would reach 66, so the first line is
// the same in all versions. Then 63 / 7 = 9 cells splits the twenty narrow ones into 9, 9 and 2,
// while filling takes ten, since ten need 60 pixels and eleven would need 66.
TEST_F(LineLayout, LongWordsFillTheLineFromSwf9) {
    struct Case {
        int version;
        std::vector<std::string> lines;
    };
    // Five wide cells (12 pixels) then twenty narrow ones (6), no break
    // anywhere, in a 63-pixel box. The average width of the first line (7)
    // guesses 9 cells a line; SWF 8 keeps the guess for the narrow cells
    // where SWF 9 and later fill the line (the filling stops before the line
    // would reach the box's edge).
    const Case cases[] = {
        {8, {"WWWWW", "aaaaaaaaa", "aaaaaaaaa", "aa"}},
        {9, {"WWWWW", "aaaaaaaaaa", "aaaaaaaaaa"}},
        {10, {"WWWWW", "aaaaaaaaaa", "aaaaaaaaaa"}},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, kEditWordWrap, boundsForBox(63, 200));
        field->currentFormat.size = kLargeSize;
        append(field, u"WWWWW");
        field->currentFormat.size = kSmallSize;
        append(field, u16(std::string(20, 'a')));
        EXPECT_EQ(linesOf(field), c.lines) << c.version;
        expectInvariants(field);
    }
}

// The result is the first cell boundary at or after x, not the cell under it: x 8 is the start of
// cell 1 and gives 1, while x 13, still inside cell 1, gives 2. Past the text it can exceed the
// length: x 27 gives 5 for four cells, so a caller must allow for that.
TEST_F(LineLayout, CharIndexAtXFindsTheCellBeyond) {
    RichEdit* field = makeField(10, 0, boundsForBox(200, 200));
    append(field, u"abcd");
    struct Case {
        int x;
        int index;
    };
    // Cell k starts at 2 + 6k.
    for (const Case& c : {Case{2, 0}, Case{3, 1}, Case{8, 1}, Case{13, 2}, Case{26, 4}, Case{27, 5}, Case{0, 0}}) {
        EXPECT_EQ(field->charIndexAtX(0, c.x, true), c.index) << c.x;
    }
    // A line that does not exist gives index 0 instead of an error value.
    EXPECT_EQ(field->charIndexAtX(7, 10, true), 0);
}

// Centering halves the free space, (60 - 24) / 2 = 18. Right alignment leaves one pixel unused, 60
// - 24 - 1 = 35. When SWF 7 counts the two trailing spaces the text is 36 wide, which gives 60 -
// 36 - 1 = 23.
TEST_F(LineLayout, AlignmentOffsets) {
    struct Case {
        int align;
        int version;
        std::u16string text;
        int start;  // position of cell 0
    };
    // Box 60 pixels from x = 2; "abcd" is 24 pixels wide.
    const Case cases[] = {
        {kAlignLeft, 10, u"abcd", 2},
        {kAlignCenter, 10, u"abcd", 2 + 18},
        {kAlignRight, 10, u"abcd", 2 + 35},
        {kAlignRight, 10, u"abcd  ", 2 + 35},  // trailing spaces do not count
        {kAlignRight, 7, u"abcd  ", 2 + 23},   // before SWF 8 they do
        {kAlignJustify, 10, u"abcd", 2},       // the last line is not stretched
        {kAlignCenter, 10, u"aaaaaaaaaaaa", 2}, // too long: stays at the left edge
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, 0, boundsForBox(60, 200));
        field->currentParaFormat.align = c.align;
        append(field, c.text);
        EXPECT_EQ(field->charPosition(0, 0, nullptr, false, nullptr), c.start) << c.align << " " << c.version;
        // With the fourth argument true the position leaves out the alignment shift, so it is 2
        // for each row here. Tests about tabs and margins pass true to look at those offsets
        // alone.
        EXPECT_EQ(field->charPosition(0, 0, nullptr, true, nullptr), 2);
    }
}

// The spread makes "cc" start at 50 and end at 62, exactly the right edge of the box. If the
// trailing space were counted too, 6 pixels would be shared by three spaces and the line would
// stop short of the edge.
TEST_F(LineLayout, JustifiedLinesSpreadTheirSpaces) {
    RichEdit* field = makeField(10, kEditWordWrap, boundsForBox(60, 200));
    field->currentParaFormat.align = kAlignJustify;
    append(field, u"aa bb cc dd ee");
    // First line "aa bb cc " (trailing space): 48 pixels without it, 12 to
    // spread over its two inside spaces, 6 for each space passed.
    ASSERT_EQ(linesOf(field), (std::vector<std::string>{"aa bb cc ", "dd ee"}));
    EXPECT_EQ(field->charPosition(0, 0, nullptr, false, nullptr), 2);
    EXPECT_EQ(field->charPosition(0, 3, nullptr, false, nullptr), 2 + 18 + 6);
    EXPECT_EQ(field->charPosition(0, 6, nullptr, false, nullptr), 2 + 36 + 12);
    EXPECT_EQ(field->charPosition(1, 3, nullptr, false, nullptr), 2 + 18) << "the last line is not stretched";
}

// Cell 2 is the "b", so its position is where the tab ended. With "4,40" the first stop lies at 4
// + 2 = 6, already behind the 8 where "a" ends, so the tab goes on to 40 + 2 = 42. A lone stop at
// 1 lies behind as well, and "b" stays at 8.
TEST_F(LineLayout, TabsAdvanceToStops) {
    struct Case {
        const char* stops;
        int after;  // position of the cell after the tab
    };
    // Default stops every 4 x middle (6 pixels) = 24 pixels; "a" ends at 8.
    // Custom stops are pixels, scaled by 1/20 from twips, plus the box start.
    const Case cases[] = {
        {"", 24},
        {"40", 42},
        {"4,40", 42},
        {"1", 8},  // no stop beyond: the tab advances nothing
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, 0, boundsForBox(200, 200));
        field->currentParaFormat.parseTabStops(c.stops);
        append(field, u"a\tb");
        EXPECT_EQ(field->charPosition(0, 2, nullptr, true, nullptr), c.after) << c.stops;
    }
}

// Six cells fit on the first line, so "aaa bbb" with seven breaks after "aaa ". Later lines lose
// only the two margins: 60 - 6 - 6 = 48 pixels, or eight cells, enough for "bbb ccc".
TEST_F(LineLayout, MarginsAndIndentsMoveTheLineStart) {
    RichEdit* field = makeField(10, kEditWordWrap, boundsForBox(60, 200));
    field->currentParaFormat.leftMargin = 120;  // 6 pixels
    field->currentParaFormat.indent = 240;      // 12 pixels, first line only
    field->currentParaFormat.rightMargin = 120;
    append(field, u"aaa bbb ccc ddd");
    // First line: 60 - 18 - 6 = 36 pixels of room from x 20.
    EXPECT_EQ(field->charPosition(0, 0, nullptr, true, nullptr), 2 + 18);
    EXPECT_EQ(field->charPosition(1, 0, nullptr, true, nullptr), 2 + 6);
    for (int line = 0; line < field->lineCount; ++line) {
        int32_t end = 0;
        field->charPosition(line, field->lineLengthOrZero(line), &end, true, nullptr);
        // One trailing space is taken off the measured end because it may hang past the margin.
        // Subtracting a single space is enough only because the words here are separated by single
        // spaces.
        int trailing = field->lines[line]->length > 0 &&
                               field->lines[line]->chars[field->lines[line]->length - 1].code == ' '
                           ? 6
                           : 0;
        EXPECT_LE(end - trailing, 62 - 6) << line;
    }
    LineCacheRequest cache{};
    ASSERT_TRUE(field->buildLineCache(0, &cache));
    EXPECT_EQ(cache.marginSum, 6 + 6 + 12);
}

// From SWF 8 on the result is twips / 20 with halves rounded up: 30 gives 2 and 10 gives 1. The
// SWF 7 values are one lower because they match a truncated scale of 3276 / 65536, just under
// 1/20: 20 twips come to 0.9998 and give 0, and 400 come to 19.995 and give 19.
TEST_F(LineLayout, ScaleByMatrixByVersion) {
    struct Case {
        int version;
        int32_t twips;
        int32_t expected;
    };
    const Case cases[] = {
        {8, 40, 2}, {8, 30, 2}, {8, 10, 1}, {10, 20, 1},
        {7, 20, 0}, {7, 40, 1}, {7, 400, 19},
        // Outside 1..65534 the fixed scale is taken in float form and rounded.
        {7, 70000, 3499},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, 0, boundsForBox(60, 60));
        EXPECT_EQ(field->scaleByMatrix(c.twips, false), c.expected) << c.version << " " << c.twips;
        EXPECT_EQ(field->scaleByMatrix(0, true), 0);
    }
    // With embedded fonts the twips come back unscaled, so code using the result must not assume
    // pixels.
    RichEdit* embedded = makeField(10, kEditEmbeddedFonts, boundsForBox(60, 60));
    EXPECT_EQ(embedded->scaleByMatrix(400, false), 400);
}

// Removing "one " leaves room on the first line for "three" from the line below, so the text after
// the deletion has to be wrapped again as well. "two three" takes nine cells and the space a
// tenth.
TEST_F(LineLayout, DeletingRewrapsFromTheLineBefore) {
    struct Case {
        int version;
        std::vector<std::string> lines;
    };
    // The old fitter of SWF 6 breaks before the space (a break next to a
    // space is allowed on either side); later versions keep it on the line.
    for (const Case& c : {Case{6, {"two three", " four"}}, Case{10, {"two three ", "four"}}}) {
        RichEdit* field = makeField(c.version, kEditWordWrap, boundsForBox(60, 200));
        append(field, u"one two three four");
        ASSERT_EQ(field->lineCount, 2) << c.version;
        field->deleteRange(0, 4);
        EXPECT_EQ(linesOf(field), c.lines) << c.version;
        expectInvariants(field);
    }
}

// The pairs of functions differ at a boundary. From 6, the start of "ef", wordStartBefore stays at
// 6 while previousWordStart goes back to 3. From 8, the end of "ef", wordEndFrom stays while
// nextWordEnd crosses both spaces to 12. At the ends of the text the results stay at 0 and 12.
TEST_F(LineLayout, WordBoundaries) {
    struct Case {
        int version;
        int pos;
        int wordStartBefore;
        int wordEndFrom;
        int nextWordEnd;
        int previousWordStart;
    };
    // "ab cd-ef  gh": spaces at 2, 8, 9; a hyphen at 5.
    const Case cases[] = {
        {10, 0, 0, 2, 2, 0},
        {10, 4, 3, 5, 5, 3},
        {10, 6, 6, 8, 8, 3},
        {10, 8, 6, 8, 12, 6},
        {10, 12, 10, 12, 12, 10},
        {7, 4, 3, 5, 5, 3},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, 0, boundsForBox(200, 100));
        append(field, u"ab cd-ef  gh");
        EXPECT_EQ(field->wordStartBefore(c.pos), c.wordStartBefore) << c.version << " " << c.pos;
        EXPECT_EQ(field->wordEndFrom(c.pos), c.wordEndFrom) << c.version << " " << c.pos;
        EXPECT_EQ(field->nextWordEnd(c.pos), c.nextWordEnd) << c.version << " " << c.pos;
        EXPECT_EQ(field->previousWordStart(c.pos), c.previousWordStart) << c.version << " " << c.pos;
    }
    RichEdit* field = makeField(10, 0, boundsForBox(200, 100));
    append(field, u"a-1b");
    // The index names the cell before the possible break, so 1 asks about the pair "-1" and 0
    // about "a-". The last cell has no partner and an index past the text has no cell, so both
    // answer false.
    EXPECT_TRUE(field->isBreakAfter(1)) << "SWF 10 ignores the following digit";
    EXPECT_FALSE(field->isBreakAfter(0));
    EXPECT_FALSE(field->isBreakAfter(4));
    RichEdit* older = makeField(9, 0, boundsForBox(200, 100));
    append(older, u"a-1b");
    EXPECT_TRUE(older->isBreakAfter(1));
    EXPECT_TRUE(older->isBreakAfter(0)) << "a break before a hyphen in the old rule";
    EXPECT_FALSE(older->isBreakAfter(3)) << "no cell after the last";
}

// The two rule sets differ in a single row, the break between a letter and a following hyphen,
// which only the legacy one allows. Language 0 turns off the break between two ideographs but
// keeps those beside a space and after a hyphen.
TEST(BreakRules, Pairs) {
    struct Case {
        uint16_t before;
        uint16_t after;
        int language;
        bool allowed;
        bool legacyAllowed;
    };
    const Case cases[] = {
        {'a', ' ', 1, true, true},
        {' ', 'a', 1, true, true},
        {'a', 'b', 1, false, false},
        {'a', '-', 1, false, true},
        {'-', '1', 1, true, true},
        {0x3002, 0x4E2D, 1, true, true},
        {0x3002, 0x3001, 1, false, false},
        {'(', 0x4E2D, 1, false, false},
        {0xFF04, '5', 1, false, false},
        {'5', 0xFF05, 1, false, false},
        {'5', 0x4E2D, 1, true, true},
        {0x4E2D, 0xFF70, 1, false, false},
        {0x4E2D, 0x6587, 1, true, true},
        {0x4E2D, 0x6587, 0, false, false},
        {' ', 0x4E2D, 0, true, true},
        {'-', 'a', 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineBreakAllowed(c.before, c.after, c.language, false, false), c.allowed)
            << std::hex << c.before << " " << c.after;
        EXPECT_EQ(lineBreakAllowedLegacy(c.before, c.after, c.language, false, false), c.legacyAllowed)
            << std::hex << c.before << " " << c.after;
    }
}

TEST(BreakRules, DoubleByteSetsOnADoubleByteSystem) {
    struct Case {
        uint16_t before;
        uint16_t after;
        bool allowed;
    };
    const Case cases[] = {
        {0x82A0, 0x82A2, true},    // two hiragana
        {0x82A0, 0x8141, false},   // before an ideographic comma
        {0x8169, 0x82A0, false},   // after an opening bracket
        {0x8190, '1', false},      // a prefix before a digit
        {'1', 0x8193, false},      // a digit before a postfix
        {'1', 0x87A0, false},      // inside a postfix range
        {'1', 0x87B6, true},       // just past it
        {0x82A0, 0x00A5, false},   // half-width range of closing marks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbcsBreakAllowed(c.before, c.after, true, true), c.allowed) << std::hex << c.before << " " << c.after;
        // The last argument decides first: when it is false the answer is no for each pair,
        // including those that are allowed above.
        EXPECT_EQ(dbcsBreakAllowed(c.before, c.after, true, false), false) << "single-byte system";
    }
    // The checks pin down that lead and trail byte are matched together: 0x0041 is a member, but
    // 0x8141, with the same low byte, is not.
    const uint8_t set[] = {0x41, 1, 0x81, 2, 0x10, 0x20, 0x30, 0};
    EXPECT_TRUE(isInByteCodedSet(set, 0x0041));
    EXPECT_TRUE(isInByteCodedSet(set, 0x8115));
    EXPECT_TRUE(isInByteCodedSet(set, 0x8130));
    EXPECT_FALSE(isInByteCodedSet(set, 0x8141));
    EXPECT_FALSE(isInByteCodedSet(set, 0x8121));
}

}  // namespace
}  // namespace classic_text_test
