// The field model: lines of cells, positions, text copies, selection and the
// format tables.
#include "ClassicTextTest.h"

#include <cstring>
#include <string>

namespace classic_text_test {
namespace {

// Exercises the field's text storage: cells held in lines, the positions that address them, and
// the selection, formats, filters and copies built on top. Text enters either as script text
// through append or as typed input through insertText with its third argument true, and only typed
// input is subject to the length limit and the character filter. Cells refer to formats by index
// into tables on the field. The copying calls return arrays that the tests release with delete[].
// Many tests finish with the fixture's invariant check, so that an edit is judged by the whole
// field and not by its text alone.
class FieldModel : public ClassicTextTest {};

TEST_F(FieldModel, NewFieldHasOneEmptyLine) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    EXPECT_EQ(field->lineCount, 1);
    EXPECT_EQ(field->textLength, 0);
    // Starting from -1 shows that locate really writes both results, even for a field without
    // text.
    int line = -1;
    int offset = -1;
    field->locate(0, &line, &offset);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(offset, 0);
}

TEST_F(FieldModel, PositionQueries) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"ab\n");
    EXPECT_EQ(linesOf(field), (std::vector<std::string>{"ab|", ""}));
    struct Locate {
        int pos;
        int line;
        int offset;
    };
    // Position 2 is the line feed, which belongs to the line it ends. Position 3 is the end of the
    // text and lands on the empty last line, and 99 is cut back to the same place.
    for (const Locate& c : {Locate{0, 0, 0}, Locate{2, 0, 2}, Locate{3, 1, 0}, Locate{99, 1, 0}}) {
        int line = -1;
        int offset = -1;
        field->locate(c.pos, &line, &offset);
        EXPECT_EQ(line, c.line) << c.pos;
        EXPECT_EQ(offset, c.offset) << c.pos;
    }
    // Unlike locate, lineIndexOfChar accepts only positions that hold a cell, so the end of the
    // text, 3, gives -1.
    EXPECT_EQ(field->lineIndexOfChar(3), -1);
    EXPECT_EQ(field->lineIndexOfChar(2), 0);
    EXPECT_EQ(field->lineIndexOfChar(-1), -1);

    append(field, u"cde\nf");
    // "ab\n" "cde\n" "f"
    struct Paragraph {
        int pos;
        int start;
        int end;
        int length;
    };
    // The end is the index of the line feed, so the length is end - start + 1 and includes it. The
    // last paragraph has no line feed but is counted as if it had one: "f" starts at 7, ends at 8
    // and has length 2. Position 8, the end of the text, still belongs to it; 9 is outside.
    const Paragraph paragraphs[] = {
        {0, 0, 2, 3}, {2, 0, 2, 3}, {3, 3, 6, 4}, {6, 3, 6, 4}, {7, 7, 8, 2}, {8, 7, 8, 2}, {9, -1, -1, -1}, {-1, -1, -1, -1},
    };
    for (const Paragraph& c : paragraphs) {
        EXPECT_EQ(field->paragraphStart(c.pos), c.start) << c.pos;
        EXPECT_EQ(field->paragraphEnd(c.pos), c.end) << c.pos;
        EXPECT_EQ(field->paragraphLength(c.pos), c.length) << c.pos;
    }
    EXPECT_EQ(field->lineStart(1), 3);
    EXPECT_EQ(field->lineStart(3), -1);
    EXPECT_EQ(field->lineStartClamped(1, 99), 6);  // cut before the line feed
    EXPECT_EQ(field->lineStartClamped(-1, 2), 0);
    EXPECT_EQ(field->lineLength(1), 4);
    EXPECT_EQ(field->lineLength(5), -1);
    EXPECT_EQ(field->lineLengthOrZero(5), 0);
    EXPECT_EQ(field->charCodeAt(4), 'd');
    EXPECT_EQ(field->charCodeAt(8), 0);
    expectInvariants(field);
}

// A carriage return is stored as a cell but dropped from copies, whether or not a separator is
// given. A line feed is kept or replaced, and copyText uses only the first character of the
// separator: "#!" gives "a#b".
TEST_F(FieldModel, TextCopiesTreatParagraphEnds) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    struct Case {
        std::u16string text;
        const char* separator;
        std::u16string copy;
    };
    const Case cases[] = {
        {u"a\rb", nullptr, u"ab"},
        {u"a\rb", "#", u"ab"},
        {u"a\nb", nullptr, u"a\nb"},
        {u"a\nb", "#!", u"a#b"},
    };
    for (const Case& c : cases) {
        // One field serves all rows, so it must be emptied before each one.
        field->deleteRange(0, field->textLength);
        append(field, c.text);
        uint16_t* copy = field->copyText(0, field->textLength, c.separator);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(copy)), c.copy);
        delete[] copy;
    }
    field->deleteRange(0, field->textLength);
    // The five units cover each conversion at once: a two-byte character, a line feed that comes
    // out as a carriage return by default, and a surrogate pair that must join into one four-byte
    // sequence.
    append(field, u"x\xE9\n\xD83D\xDE00");
    char* range = field->getTextRange(0, field->textLength, nullptr);
    EXPECT_STREQ(range, "x\xC3\xA9\r\xF0\x9F\x98\x80");
    delete[] range;
    // Position 3 is just after the line feed. Here the whole separator is written, both
    // characters, in contrast to copyText.
    range = field->getTextRange(0, 3, "\r\n");
    EXPECT_STREQ(range, "x\xC3\xA9\r\n");
    delete[] range;
}

// The line feed ending "ab" comes back as a carriage return, but a line holding nothing except its
// line feed returns it unchanged. An index past the last line gives null, so callers have to check
// before reading.
TEST_F(FieldModel, LineTextEndsWithACarriageReturn) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"ab\n\nc");
    ASSERT_EQ(field->lineCount, 3);
    uint16_t* first = field->getLineText(0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(first)), u"ab\r");
    uint16_t* second = field->getLineText(1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(second)), u"\n");
    EXPECT_EQ(field->getLineText(3), nullptr);
    delete[] first;
    delete[] second;
}

TEST_F(FieldModel, SelectionEndsAreCutNotOrdered) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"abc");
    // The start, 5, is cut to the text length 3 but stays greater than the end, 2. Code that reads
    // the selection therefore has to put the two ends in order itself.
    field->setSelection(5, 2, true, false, false, false);
    EXPECT_EQ(field->selStart, 3);
    EXPECT_EQ(field->selEnd, 2);
    EXPECT_EQ(field->savedSelStart, 3);
    EXPECT_EQ(field->savedSelEnd, 2);
    field->setSelection(0, 0, true, false, false, false);
    EXPECT_EQ(field->savedSelStart, 3) << "an empty selection at 0 keeps the saved one";
    field->setSelection(0, 0, true, true, false, true);
    EXPECT_EQ(field->savedSelStart, 0);
    // The selection is already 0 to 0 in both calls, so only the fourth argument differs: with it
    // the call reports true, without it an unchanged selection reports false.
    EXPECT_TRUE(field->setSelection(0, 0, true, true, false, false));
    EXPECT_FALSE(field->setSelection(0, 0, true, false, false, false));
}

TEST_F(FieldModel, SelectionTakesTheFormatAtTheCaret) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"ab");
    field->currentFormat.size = kLargeSize;
    append(field, u"CD");
    EXPECT_EQ(field->charFormatCount, 2);
    // Position 1 lies between the two small cells, and position 4 is after the last cell, where
    // the format of the cell before the caret, "D", is taken. No text is inserted; the current
    // format follows the caret alone.
    field->setSelection(1, 1, true, false, true, false);
    EXPECT_EQ(field->currentFormat.size, kSmallSize);
    EXPECT_TRUE(field->formatFromCaret);
    field->setSelection(4, 4, true, false, true, false);
    EXPECT_EQ(field->currentFormat.size, kLargeSize);
    // The first insertion made the caret's format current and saved the
    // default then; following the caret later keeps that saved default.
    EXPECT_EQ(field->savedFormat.size, kSmallSize);
}

TEST_F(FieldModel, FormatsAreInterned) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    ECharFormat a;
    a.set("_sans", kSmallSize, 0, 0, 10);
    ECharFormat b = a;
    b.size = kLargeSize;
    EXPECT_EQ(field->internCharFormat(&a), 0);
    EXPECT_EQ(field->internCharFormat(&b), 1);
    // The ascent is not part of the comparison, so this copy maps to entry 0 although its ascent
    // differs. A field added to the format affects sharing only if the comparison looks at it.
    ECharFormat again = a;
    again.ascent = 3;
    EXPECT_EQ(field->internCharFormat(&again), 0);
    EXPECT_EQ(field->charFormatCount, 2);
    // Twenty new colors must take indexes 2 to 21 in order, which pushes the table to 22 entries.
    // Cells keep only an index, so growth must preserve both the content and the order of older
    // entries.
    for (int i = 0; i < 20; ++i) {
        ECharFormat c = a;
        c.color = 0xFF000000u + static_cast<uint32_t>(i + 1);
        EXPECT_EQ(field->internCharFormat(&c), i + 2);
    }
    EXPECT_EQ(field->charFormatCount, 22);
    EXPECT_GE(field->charFormatCapacity, 22);
    EXPECT_EQ(field->charFormats[1].size, kLargeSize) << "growing keeps the entries";

    EParaFormat p;
    EParaFormat q;
    q.align = kAlignCenter;
    EXPECT_EQ(field->internParaFormat(&p), 0);
    EXPECT_EQ(field->internParaFormat(&q), 1);
    EXPECT_EQ(field->internParaFormat(&p), 0);
    // The color is written into the table entries themselves, so it reaches text already in the
    // field without touching its cells.
    field->setTextColor(0xFF00FF00u);
    for (int i = 0; i < field->charFormatCount; ++i) {
        EXPECT_EQ(field->charFormats[i].color, 0xFF00FF00u);
    }
}

// Runs are half open and cut to the requested range, so the first begins at 1 and not at 0. The
// final "c" has the same format index as the first "a" but remains a run of its own, because only
// neighboring cells are joined.
TEST_F(FieldModel, TextRunsSplitWhereFormatsChange) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"aa");
    field->currentFormat.size = kLargeSize;
    append(field, u"bbb");
    field->currentFormat.size = kSmallSize;
    append(field, u"c");
    TextRun* runs = nullptr;
    int count = field->getTextRuns(1, 6, &runs);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(runs[0].begin, 1);
    EXPECT_EQ(runs[0].end, 2);
    EXPECT_EQ(runs[1].begin, 2);
    EXPECT_EQ(runs[1].end, 5);
    EXPECT_EQ(runs[2].begin, 5);
    EXPECT_EQ(runs[2].end, 6);
    EXPECT_EQ(field->lines[0]->chars[5].charFormat, field->lines[0]->chars[0].charFormat);
    delete[] runs;
}

// Removing a line feed joins the lines on either side: taking 1 to 7 out of "ab\ncd\nef" leaves
// "a" and "f" on one line. A reversed range is put in order first, so 4 to 2 removes "\nc".
// Deleting everything leaves one empty line, and an empty range changes nothing.
TEST_F(FieldModel, DeletionJoinsParagraphsAgain) {
    struct Case {
        std::u16string text;
        int start;
        int end;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {u"ab\ncd", 2, 3, {"abcd"}},
        {u"ab\ncd\nef", 1, 7, {"af"}},
        {u"ab\n", 2, 3, {"ab"}},
        {u"ab\ncd", 0, 5, {""}},
        {u"abc", 1, 1, {"abc"}},
        {u"ab\ncd", 4, 2, {"abd"}},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
        append(field, c.text);
        field->deleteRange(c.start, c.end);
        EXPECT_EQ(linesOf(field), c.lines);
        expectInvariants(field);
    }
}

TEST_F(FieldModel, UserInputStopsAtMaxChars) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    field->maxChars = 5;
    append(field, u"abc");
    const std::u16string typed = u"defg";
    // Only two of the four typed characters fit beneath the limit of 5, so the input is shortened,
    // not refused as a whole. The second attempt finds no room and leaves the length alone.
    field->insertText(reinterpret_cast<const uint16_t*>(typed.data()), 4, true, true);
    EXPECT_EQ(field->textLength, 5);
    EXPECT_EQ(field->selEnd, 5);
    field->insertText(reinterpret_cast<const uint16_t*>(typed.data()), 4, true, true);
    EXPECT_EQ(field->textLength, 5);
    append(field, u"hi");  // a script's text is not limited
    EXPECT_EQ(field->textLength, 7);
}

// Letters are turned to the case the pattern accepts before being dropped, so "aBc!" under a-z
// keeps "abc". A leading '^' starts from everything and removes what follows, while one in the
// middle switches from adding to removing: "education" loses its vowels. Paragraph ends pass even
// when the pattern does not list them.
TEST_F(FieldModel, RestrictFiltersTypedText) {
    struct Case {
        const char* pattern;
        int version;
        std::u16string typed;
        std::u16string kept;
    };
    const Case cases[] = {
        {"0-9", 10, u"a1b2\n3", u"12\n3"},
        {"a-z", 10, u"aBc!", u"abc"},          // upper case letters turn lower
        {"A-Z ", 10, u"ab C", u"AB C"},
        {"^0-9", 10, u"a1b2", u"ab"},
        {"a-z^aeiou", 10, u"education", u"dctn"},
        {"\\-", 10, u"a-\\b", u"-"},           // an escaped hyphen is a literal
        {"\\^x", 10, u"^xy", u"^x"},
        {"", 10, u"abc\r", u"\r"},             // an empty pattern keeps only paragraph ends
        {"z-a", 10, u"az", u"z"},                // an inverted range adds nothing past its start
        {"\xC3\xA9", 10, u"\u00E9e", u"\u00E9"}, // UTF-8 for SWF 6 and later
        {"\xE9", 5, u"\u00E9e", u"\u00E9"},     // bytes for SWF 5
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, kEditMultiline, boundsForBox(100, 100));
        field->restrict = c.pattern;
        field->hasRestrict = true;
        field->insertText(reinterpret_cast<const uint16_t*>(c.typed.data()), static_cast<int>(c.typed.size()), true, true);
        std::u16string kept;
        // The cells are read one by one because copyText leaves carriage returns out, and one row
        // expects a carriage return to be kept.
        for (int i = 0; i < field->textLength; ++i) {
            EChar cell{};
            field->charAt(i, &cell);
            kept += static_cast<char16_t>(cell.code);
        }
        EXPECT_EQ(kept, c.kept) << c.pattern;
        // A script's text is not filtered.
        append(field, u"Q");
        EXPECT_EQ(field->charCodeAt(field->textLength - 1), 'Q') << c.pattern;
    }
}

// "world" occupies 6 to 11 and is removed before the nine new characters go in, so the caret ends
// at 6 + 9 = 15, with both selection ends there. The line feed inside the new text splits the
// line.
TEST_F(FieldModel, InsertionReplacesTheSelection) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"hello world");
    field->setSelection(6, 11, true, false, false, false);
    const std::u16string text = u"there\nnew";
    field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), false, true);
    EXPECT_EQ(linesOf(field), (std::vector<std::string>{"hello there|", "new"}));
    EXPECT_EQ(field->selStart, 15);
    EXPECT_EQ(field->selEnd, 15);
    expectInvariants(field);
}

TEST_F(FieldModel, TextBuffers) {
    struct Case {
        const char* utf8;
        std::u16string units;
    };
    // Lengths count UTF-16 units, not characters: the last row has two characters but three units,
    // since the first needs a surrogate pair.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D"},
        {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        buffer.setFromUtf8(c.utf8, static_cast<int>(std::strlen(c.utf8)));
        EXPECT_EQ(buffer.length, static_cast<int>(c.units.size())) << c.utf8;
        // An empty text leaves chars null, so the count is forced to 0 and the pointer is not
        // read.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer.chars), buffer.chars ? buffer.length : 0), c.units);
        EXPECT_EQ(buffer.chars == nullptr, c.units.empty());
        RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
        field->insertBuffer(buffer, false, true);
        EXPECT_EQ(field->textLength, buffer.length);
        buffer.free();
    }

    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"a\rb\nc");
    TextBuffer out;
    // The length is the number of cells in the range, not of units kept: five cells, of which four
    // are copied. The comparison string is given an explicit size of 5 because it holds a zero
    // that would otherwise end it.
    field->getTextBuffer(&out, 0, field->textLength);
    ASSERT_EQ(out.length, 5);
    // The carriage return is left out; the units after the text are written.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out.chars), 5), std::u16string(u"ab\nc\0", 5));
    EXPECT_EQ(out.chars[5], 0);
    // An empty range resets the buffer to null and 0, even though it held text before the call.
    field->getTextBuffer(&out, 2, 2);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(out.chars, nullptr);
}

TEST(CodePages, DoubleByteTextBothWays) {
    struct Case {
        bool doubleByte;
        std::string bytes;
        std::u16string units;
    };
    // A lead byte and its trail byte become one unit with the lead byte on top, so 82 A0 turns
    // into 0x82A0, with no mapping to Unicode. On a single-byte system the same bytes stay two
    // units. The literal in the first row is split before "b" because a hex escape would otherwise
    // take the letter in as another digit.
    const Case cases[] = {
        {true, "a\x82\xA0" "b", {u'a', char16_t(0x82A0), u'b'}},
        {true, "\xB1x", {char16_t(0xB1), u'x'}},  // half-width katakana is one byte
        {true, "ab\x82", u"ab"},                   // a lead byte at the end ends the text
        {false, "a\x82\xA0", {u'a', char16_t(0x82), char16_t(0xA0)}},
        {true, "", u""},
    };
    for (const Case& c : cases) {
        FakeFieldServices services;
        services.doubleByte = c.doubleByte;
        uint16_t* units = dbcsToUtf16(c.bytes.data(), static_cast<int>(c.bytes.size()), services);
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(units)), c.units) << c.bytes;
        if (c.doubleByte) {
            char* back = utf16ToDbcs(units, 0, static_cast<int>(c.units.size()));
            std::string expected = c.bytes;
            // The unfinished lead byte was left out on the way in, so it cannot return on the way
            // back and is removed from the expected bytes.
            if (!expected.empty() && static_cast<uint8_t>(expected.back()) == 0x82) {
                expected.pop_back();
            }
            EXPECT_EQ(std::string(back), expected) << c.bytes;
            delete[] back;
        }
        delete[] units;
    }
    const uint16_t text[] = {'x', 0x4E2D, 'y'};
    // The last argument is a count, not an end: starting at 1, two units are converted. The first
    // gives two bytes, high byte first, and the second gives one.
    char* part = utf16ToDbcs(text, 1, 2);
    EXPECT_STREQ(part, "\x4E\x2Dy");
    delete[] part;
}

TEST_F(FieldModel, CellsAreOverwrittenAcrossLines) {
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    append(field, u"ab\ncd");
    // The cell with code 0 ends the list, so three cells are overwritten: "b", the line feed and
    // "c".
    const EChar cells[] = {{'X', 0, 0}, {'Y', 0, 0}, {'Z', 0, 0}, {0, 0, 0}};
    field->setCells(1, cells);
    // Overwriting does not lay the text out again: the first line keeps its three cells and the
    // break stays, although the line feed that caused it is gone.
    EXPECT_EQ(linesOf(field), (std::vector<std::string>{"aXY", "Zd"}));
    // The range is half open, three cells, and a cell with code 0 is added after them, so the
    // result can be passed to setCells. An empty range gives null instead of a lone end cell.
    EChar* copy = field->copyCells(1, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[2].code, 'Z');
    EXPECT_EQ(copy[3].code, 0);
    delete[] copy;
    EXPECT_EQ(field->copyCells(2, 2), nullptr);
}

}  // namespace
}  // namespace classic_text_test
