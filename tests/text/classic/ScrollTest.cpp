// Scrolling bounds, auto-size, text height and the metric queries.
#include "ClassicTextTest.h"

#include <string>

namespace classic_text_test {
namespace {

// Checks how a rich edit field turns its text and box into scroll limits, text heights, auto-sized
// bounds and hit-test answers. The tests follow one path: makeField builds a field from a version,
// flags and bounds, append puts text into it, and the queries are compared with numbers worked out
// by hand. Those numbers rest on default cells 6 pixels wide and 12 high, 20 twips to a pixel and
// a 2-pixel gutter, so a change to the base fixture's font metrics would shift expected values
// throughout.
class FieldScrolling : public ClassicTextTest {
protected:
    // n lines "l0".."l(n-1)" separated by line feeds (12 pixels each).
    static std::u16string numberedLines(int n, bool trailingNewline) {
        // With n = 3 the text is "l0\nl1\nl2". Without the flag no feed follows the last line, so
        // n is also the line count; with it an empty line comes after the numbered ones.
        std::u16string text;
        for (int i = 0; i < n; ++i) {
            text += u"l" + u16(std::to_string(i));
            if (i + 1 < n || trailingNewline) {
                text += u'\n';
            }
        }
        return text;
    }
};

// The limit is the line count less the whole lines that fit, with at least one line taken as
// fitting. Ten lines in 36 pixels give 10 - 3 = 7; at 35 pixels two fit, giving 8. In a box 5
// pixels high none of the four lines fits, yet the limit is 3, which still brings the last line to
// the top.
TEST_F(FieldScrolling, MaxScrollVTable) {
    struct Case {
        const char* name;
        uint32_t flags;
        int lines;
        bool trailingNewline;
        int boxHeight;  // pixels; each line is 12
        int maxScrollV;
    };
    const Case cases[] = {
        {"one line never scrolls", 0, 1, false, 4, 0},
        {"all fit", 0, 5, false, 60, 0},
        {"three fit of ten", 0, 10, false, 36, 7},
        {"a pixel short", 0, 10, false, 35, 8},
        {"editable counts the empty last line", 0, 10, true, 36, 8},
        {"read-only leaves it out", kEditReadOnly, 10, true, 36, 7},
        {"nothing fits", 0, 4, false, 5, 3},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, c.flags, boundsForBox(100, c.boxHeight));
        append(field, numberedLines(c.lines, c.trailingNewline));
        EXPECT_EQ(field->calcMaxScrollV(), c.maxScrollV) << c.name;
        // Both values lie far outside the range: the setter must clamp to the limit calcMaxScrollV
        // reports and, below, to 0.
        field->setScrollV(1000);
        EXPECT_EQ(field->scrollV, c.maxScrollV) << c.name;
        field->setScrollV(-5);
        EXPECT_EQ(field->scrollV, 0) << c.name;
    }
}

TEST_F(FieldScrolling, VisibleLinesAndOffsets) {
    // 40 pixels hold three whole lines and 4 pixels of a fourth, which is not counted.
    RichEdit* field = makeField(10, 0, boundsForBox(100, 40));
    append(field, numberedLines(10, false));
    EXPECT_EQ(field->visibleLineCount(), 3);
    field->setScrollV(4);
    EXPECT_EQ(field->scrollV, 4);
    // The offset is in pixels while scrollV counts lines: 4 * 12 = 48.
    EXPECT_EQ(field->scrollOffsetY(), 48);
    // Relative moves clamp as well: 4 + 100 stops at 7, then 7 - 100 at 0.
    field->setScrollVRelative(100);
    EXPECT_EQ(field->scrollV, field->calcMaxScrollV());
    field->setScrollVRelative(-100);
    EXPECT_EQ(field->scrollV, 0);
}

TEST_F(FieldScrolling, HorizontalScrollRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        int maxScrollH;  // "x" * 30 is 180 pixels in a 60-pixel box
        int afterSet;
    };
    // The limit and the setter follow separate rules. A field that is not selectable still reports
    // a limit of 120, but setScrollH leaves it at 0 unless kEditScriptSetScrollH is set. The
    // editable row allows 16 pixels more, 136.
    const Case cases[] = {
        {"word wrap", kEditWordWrap, 0, 0},
        {"editable adds a scroll step", 0, 180 - 60 + 16, 50},
        {"read-only", kEditReadOnly, 180 - 60, 50},
        {"not selectable stays at 0", kEditReadOnly | kEditNotSelectable, 180 - 60, 0},
        {"until a script sets it", kEditReadOnly | kEditNotSelectable | kEditScriptSetScrollH, 180 - 60, 50},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, c.flags, boundsForBox(60, 40));
        append(field, u16(std::string(30, 'x')));
        EXPECT_EQ(field->calcMaxScrollH(), c.maxScrollH) << c.name;
        // 50 is not a multiple of the 16-pixel scroll step, so reading it back shows that the
        // setter does not round to steps.
        field->setScrollH(50);
        EXPECT_EQ(field->scrollH, c.afterSet) << c.name;
        field->setScrollH(100000);
        // An afterSet of 0 marks the rows that must not move. Comparing with maxScrollH there
        // would expect 120 in the not-selectable row.
        EXPECT_EQ(field->scrollH, c.afterSet == 0 ? 0 : c.maxScrollH) << c.name;
    }
}

TEST_F(FieldScrolling, ScrollToCaretFollowsTheCaret) {
    RichEdit* field = makeField(10, 0, boundsForBox(60, 36));
    append(field, numberedLines(10, false));
    field->setSelection(field->textLength, field->textLength, false, false, false, true);
    EXPECT_EQ(field->scrollV, 7);
    field->setSelection(0, 0, false, false, false, false);
    EXPECT_EQ(field->scrollV, 0);

    RichEdit* wide = makeField(10, 0, boundsForBox(60, 36));
    append(wide, u16(std::string(30, 'x')));
    wide->setSelection(20, 20, false, false, false, false);
    // The caret at 2 + 120 passes the right limit 58 by 64: two steps of 16
    // rounded up to whole steps.
    EXPECT_EQ(wide->scrollH, 64);
    wide->setSelection(0, 0, false, false, false, false);
    EXPECT_EQ(wide->scrollH, 0);
}

TEST_F(FieldScrolling, TextHeightTakesOffTheLastLeadingOnce) {
    struct Case {
        int version;
        int leading;  // twips
        int height;
    };
    // Three lines of 12 pixels plus a leading of 4 pixels each; SWF 7 scales
    // the 80 twips in fixed point and truncates to 3 pixels, and keeps the
    // last leading.
    const Case cases[] = {{10, 80, 3 * 16 - 4}, {7, 80, 3 * 15}, {10, 0, 36}};
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, 0, boundsForBox(100, 100));
        // Set before the append, so that the paragraphs it creates take this leading.
        field->currentParaFormat.leading = c.leading;
        append(field, u"a\nb\nc");
        EXPECT_EQ(field->textHeight(), c.height) << c.version << " " << c.leading;
    }
    // With two font sizes there is no common line height: singleFormatLineHeight answers 0 and the
    // height is the sum over the lines. The size changes between the two appends, so that "B"
    // alone is large.
    RichEdit* mixed = makeField(10, 0, boundsForBox(100, 100));
    append(mixed, u"a\n");
    mixed->currentFormat.size = kLargeSize;
    append(mixed, u"B");
    EXPECT_EQ(mixed->singleFormatLineHeight(), 0);
    EXPECT_EQ(mixed->textHeight(), 12 + 24);
}

// Version 9 reports the leading as a positive 3 and version 10 keeps its sign, yet the line height
// is 12 - 3 = 9 in both.
TEST_F(FieldScrolling, NegativeLeadingByVersion) {
    struct Case {
        int version;
        double leading;
        int height;
    };
    // -60 twips is -3 pixels; a line of 12 pixels is 9 high.
    for (const Case& c : {Case{9, 3.0, 9}, Case{10, -3.0, 9}}) {
        RichEdit* field = makeField(c.version, 0, boundsForBox(100, 100));
        field->currentParaFormat.leading = -60;
        append(field, u"abc");
        // The expected values are all nonzero, so an output that the call leaves unwritten fails
        // its check.
        double x = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double height = 0;
        double leading = 0;
        field->getLineMetricsInPixels(0, &x, &width, &ascent, &descent, &height, &leading);
        EXPECT_NEAR(leading, c.leading, 0.01) << c.version;
        EXPECT_NEAR(width, 18.0, 0.01);
        EXPECT_NEAR(ascent, 9.0, 0.01);
        EXPECT_NEAR(descent, 3.0, 0.01);
        EXPECT_NEAR(height, c.height, 0.01);
        EXPECT_NEAR(x, 2.0, 0.01);
    }
}

// SRECT lists xmin, xmax, ymin, ymax. The mode picks what stays in place: 1 the left edge, 2 the
// midpoint 2000, 3 the right edge; ymin stays at 500 in each row. The editable row is 60 twips
// wider than the read-only one: 1000 + 560 + 60 = 1620.
TEST_F(FieldScrolling, AutoSizeModes) {
    struct Case {
        const char* name;
        int mode;
        uint32_t flags;
        SRECT expected;
    };
    // Bounds 1000..3000 twips wide; "abcd" is 24 pixels, the read-only text
    // 480 twips, plus the 40-twip gutter each side: 560. One line of 12
    // pixels: 240 + 80 = 320 high.
    const Case cases[] = {
        {"left", 1, kEditReadOnly, SRECT{1000, 1560, 500, 820}},
        {"center", 2, kEditReadOnly, SRECT{2000 - 280, 2000 + 280, 500, 820}},
        {"right", 3, kEditReadOnly, SRECT{3000 - 560, 3000, 500, 820}},
        {"word wrap keeps the width", 2, kEditReadOnly | kEditWordWrap, SRECT{1000, 3000, 500, 820}},
        {"editable adds half the middle metric", 1, 0, SRECT{1000, 1620, 500, 820}},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, c.flags, SRECT{1000, 3000, 500, 2500});
        field->setAutoSize(c.mode);
        append(field, u"abcd");
        field->setScrollV(0);
        // The new rectangle is handed back with needsRelayout set; passing it to setBounds is what
        // clears the mark.
        const SRECT* bounds = field->applyAutoSize();
        ASSERT_NE(bounds, nullptr);
        EXPECT_EQ(*bounds, c.expected) << c.name;
        EXPECT_TRUE(field->needsRelayout) << c.name;
        EXPECT_TRUE(field->autoSized);
        field->setBounds(*bounds);
        EXPECT_FALSE(field->needsRelayout);
        EXPECT_EQ(field->lineCount, 1) << c.name;
    }
    // With no auto-size mode set, the bounds come back unchanged and autoSized stays false.
    RichEdit* none = makeField(10, 0, SRECT{0, 100, 0, 100});
    EXPECT_EQ(*none->applyAutoSize(), (SRECT{0, 100, 0, 100}));
    EXPECT_FALSE(none->autoSized);
}

TEST_F(FieldScrolling, HitTestsAndBoundaries) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"abc\nde\u200Bf");
    struct Point {
        int x;
        int y;
        int pos;
    };
    // Cells are 6 pixels from x = 2; lines are 12 high from y = 2.
    const Point points[] = {
        {2, 3, 0}, {4, 3, 0}, {6, 3, 1}, {9, 3, 1}, {200, 3, 3}, {0, 3, 0}, {9, 15, 5}, {2, 90, 4}, {60, 90, 8},
    };
    // The answers are caret positions, rounded to the nearer cell edge: x = 4 is 2 pixels into the
    // first cell and gives 0, x = 6 is 4 pixels in and gives 1. A point below the text uses the
    // last line, so (60, 90) gives the text's end, 8.
    for (const Point& p : points) {
        EXPECT_EQ(field->pointToCharIndex(p.x, p.y), p.pos) << p.x << "," << p.y;
    }
    int line = 0;
    int offset = 0;
    // The height that pointToCharIndex resolves to the last line is a miss here, and both outputs
    // become -1.
    field->hitTest(5, 90, &line, &offset, true, true);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(offset, -1);

    // Boundaries are in twips: the layout pixels through the inverse matrix.
    SRECT box{};
    ASSERT_TRUE(field->getCharBoundaries(1, &box, false));
    EXPECT_EQ(box, (SRECT{8 * 20, 14 * 20, 2 * 20, 14 * 20}));
    EXPECT_FALSE(field->getCharBoundaries(6, &box, false)) << "a zero-width cell has no boundaries";
    EXPECT_FALSE(field->getCharBoundaries(8, &box, false));
    // Position 8 is the end of the text and has no cell. It is answered only when the last
    // argument is true, with a box of no width.
    EXPECT_TRUE(field->getCharBoundaries(8, &box, true));
    EXPECT_EQ(box.xmin, box.xmax);
    EXPECT_FALSE(field->getCharBoundaries(-1, &box, true));
}

TEST_F(FieldScrolling, PixelHitTests) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 30));
    append(field, u"abc\nde\nfgh\nij");
    struct Case {
        double x;
        double y;
        int line;
        int charAt;
        int nearest;
    };
    // A pixel point lands one pixel right of itself in layout units (the
    // point moves by (-1, -2), the box starts at (2, 2)). Cells are 6 wide
    // from x 2, lines 12 high from y 2; the box is 30 pixels high.
    const Case cases[] = {
        {5, 3, 0, 0, 0},
        {8, 3, 0, 1, 1},
        {20, 3, 0, -1, 2},     // right of the line's end: its last character
        {5, 15, 1, 4, 4},
        {5, 27, 2, 7, 7},
        {5, 31, 2, 7, 7},
        {-20, 3, -1, -1, 0},   // left of the box
        {5, 200, -1, -1, 11},  // below the box: after the line the walk stops at
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field->lineIndexAtPoint(c.x, c.y), c.line) << c.x << "," << c.y;
        EXPECT_EQ(field->charIndexAtPoint(c.x, c.y), c.charAt) << c.x << "," << c.y;
        EXPECT_EQ(field->charIndexNearestPoint(c.x, c.y), c.nearest) << c.x << "," << c.y;
    }
    field->setScrollV(1);
    EXPECT_EQ(field->lineIndexAtPoint(5, 3), 1);
    EXPECT_EQ(field->charIndexAtPoint(5, 3), 4);
}

TEST_F(FieldScrolling, MovingTheBoxLaysOutAgainOnlyForOldContent) {
    struct Case {
        int version;
        bool laidOut;
    };
    for (const Case& c : {Case{7, true}, Case{10, false}}) {
        RichEdit* field = makeField(c.version, kEditWordWrap, boundsForBox(100, 100));
        append(field, u"some text");
        // Both x edges move by the same amount, so the width available for wrapping stays the same
        // and only the position differs.
        SRECT moved = field->layoutBox;
        moved.xmin += 20;
        moved.xmax += 20;
        EXPECT_EQ(field->setLayoutBox(&moved), c.laidOut) << c.version;
        SRECT same = moved;
        EXPECT_FALSE(field->setLayoutBox(&same));
        // The flag is changed directly, with the box left alone, so the next setLayoutBox call has
        // to notice the change itself, in both versions.
        field->flags &= ~kEditWordWrap;
        EXPECT_TRUE(field->setLayoutBox(&same)) << "the word-wrap flag changed";
    }
}

}  // namespace
}  // namespace classic_text_test
