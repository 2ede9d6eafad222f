// A content block's paragraph laid into lines of 200 pixels: every line
// within its width, its atoms covering its characters without gaps, the
// chain valid; an edit makes lines from its point invalid and recreating
// them makes them valid again; mixed right-to-left text gets odd levels.
#include "tests/api/text/TextBlockFixture.h"

namespace tolvane {

namespace {

std::u16string foxParagraph(size_t length)
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog. ";
    std::u16string out;
    while (out.size() < length)
        out += sentence;
    out.resize(length);
    return out;
}

}  // namespace

class TextBlockRealUse : public TextBlockFixture {
protected:
    // Every atom of the line in order: each starts where the one before
    // ended, the first at the line's first character, the last ends at the
    // line's end.
    void expectAtomsCoverTheLine(Atom line)
    {
        const int32_t begin = static_cast<int32_t>(numberOf(get(line, "textBlockBeginIndex")));
        const int32_t length = static_cast<int32_t>(numberOf(get(line, "rawTextLength")));
        const int32_t atoms = static_cast<int32_t>(numberOf(get(line, "atomCount")));
        ASSERT_GT(atoms, 0);
        int32_t expected = begin;
        for (int32_t i = 0; i < atoms; ++i) {
            const int32_t atomBegin = static_cast<int32_t>(numberOf(call(line, "getAtomTextBlockBeginIndex", {num(i)})));
            const int32_t atomEnd = static_cast<int32_t>(numberOf(call(line, "getAtomTextBlockEndIndex", {num(i)})));
            EXPECT_EQ(atomBegin, expected) << "atom " << i;
            EXPECT_GT(atomEnd, atomBegin) << "atom " << i;
            expected = atomEnd;
        }
        EXPECT_EQ(expected, begin + length);
    }
};

TEST_F(TextBlockRealUse, AJustifiedParagraphFillsLinesOfTwoHundredPixelsAndAnEditIsLaidOutAgain)
{
    const std::u16string paragraph = foxParagraph(600);
    const Atom head = textElement(paragraph.substr(0, 300), format());
    const Atom tail = textElement(paragraph.substr(300), format());
    const Atom justifier = make(kSpaceJustifierId, {str("en"), str("allButLast")});
    const Atom b = block(group({head, tail}), {kNullObjectAtom, justifier});
    const std::vector<Atom> lines = layOut(b, 200);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "complete");
    EXPECT_EQ(get(b, "firstLine"), lines.front());
    EXPECT_EQ(get(b, "lastLine"), lines.back());
    int32_t covered = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Atom line = lines[i];
        EXPECT_LE(numberOf(get(line, "textWidth")), 200.0);
        EXPECT_EQ(textOf(get(line, "validity")), "valid");
        EXPECT_EQ(get(line, "textBlock"), b);
        EXPECT_EQ(get(line, "previousLine"), i ? lines[i - 1] : kNullObjectAtom);
        EXPECT_EQ(numberOf(get(line, "textBlockBeginIndex")), covered);
        covered += static_cast<int32_t>(numberOf(get(line, "rawTextLength")));
        expectAtomsCoverTheLine(line);
        // The line's ascent is where its "ascent" baseline lies above its
        // roman one (the block's zero baseline).
        EXPECT_GT(numberOf(get(line, "descent")), 0);
        EXPECT_DOUBLE_EQ(numberOf(get(line, "ascent")), -numberOf(call(line, "getBaselinePosition", {str("ascent")})));
        EXPECT_DOUBLE_EQ(numberOf(call(line, "getBaselinePosition", {str("roman")})), 0);
    }
    EXPECT_EQ(covered, 600);
    // Justified: every line but the last is stretched to the width.
    int32_t spaced = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_NEAR(numberOf(get(lines[i], "textWidth")), 200.0, 0.01) << i;
        spaced += numberOf(get(lines[i], "unjustifiedTextWidth")) != numberOf(get(lines[i], "textWidth"));
    }
    EXPECT_GT(spaced, 0);
    EXPECT_LT(numberOf(get(lines.back(), "textWidth")), 200.0);
    EXPECT_EQ(numberOf(get(lines.back(), "textWidth")), numberOf(get(lines.back(), "unjustifiedTextWidth")));
    EXPECT_EQ(get(b, "firstInvalidLine"), kNullObjectAtom);

    // An edit in the second element: the line holding it, the one before and
    // every later line become invalid; the lines before stay valid.
    size_t editedIndex = 0;
    while (editedIndex < lines.size() && numberOf(get(lines[editedIndex], "textBlockBeginIndex")) < 310)
        ++editedIndex;
    ASSERT_LT(editedIndex + 1, lines.size());
    const int32_t editAt = static_cast<int32_t>(numberOf(get(lines[editedIndex], "textBlockBeginIndex"))) + 2 - 300;
    call(tail, "replaceText", {num(editAt), num(editAt + 3), str("QUICKER")});
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(textOf(get(lines[i], "validity")), i + 1 >= editedIndex ? "invalid" : "valid") << i;
    EXPECT_EQ(get(b, "firstInvalidLine"), lines[editedIndex - 1]);

    // Recreated in place from the first invalid line: every line valid again.
    Atom previous = lines[editedIndex - 2];
    for (size_t i = editedIndex - 1; i < lines.size(); ++i) {
        const Atom line = call(b, "recreateTextLine", {lines[i], previous, num(200)});
        ASSERT_EQ(line, lines[i]) << i;
        previous = line;
    }
    Atom more = createLine(b, previous, 200);
    while (isNonNullObject(more)) {
        previous = more;
        more = createLine(b, previous, 200);
    }
    covered = 0;
    for (Atom line = get(b, "firstLine"); isNonNullObject(line); line = get(line, "nextLine")) {
        EXPECT_EQ(textOf(get(line, "validity")), "valid");
        EXPECT_EQ(numberOf(get(line, "textBlockBeginIndex")), covered);
        covered += static_cast<int32_t>(numberOf(get(line, "rawTextLength")));
    }
    EXPECT_EQ(covered, 604);
    EXPECT_EQ(get(b, "firstInvalidLine"), kNullObjectAtom);
}

TEST_F(TextBlockRealUse, ArabicAndHebrewInsideEnglishGetOddLevels)
{
    const std::u16string text = u"Say \u05E9\u05DC\u05D5\u05DD and \u0645\u0631\u062D\u0628\u0627 now";
    const Atom b = block(textElement(text, format()));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    struct Row {
        int32_t charIndex;
        int32_t level;
    } rows[] = {{0, 0}, {4, 1}, {6, 1}, {9, 0}, {13, 1}, {16, 1}, {19, 0}};
    for (const Row& row : rows) {
        const Atom atom = call(line, "getAtomIndexAtCharIndex", {num(row.charIndex)});
        ASSERT_GE(numberOf(atom), 0) << row.charIndex;
        EXPECT_EQ(numberOf(call(line, "getAtomBidiLevel", {atom})), row.level) << row.charIndex;
    }
}

}  // namespace tolvane
