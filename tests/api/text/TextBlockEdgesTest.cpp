// TextBlock's edges: its defaults and copying accessors, the checks of its
// setters and of createTextLine/recreateTextLine, what a layout change does
// to the lines, releasing lines, boundaries, tabs, surrogates and narrow
// widths.
#include "tests/api/text/TextBlockFixture.h"

#include <cmath>
#include <limits>

namespace tolvane {

namespace {

// A NaN width fails ordered comparisons, so a range check written as "below 0 or above the limit"
// would let it through. The table of refused widths uses this value to demand an error for it.
constexpr double kBlockNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// These helpers read and build objects mostly through the script-facing get, set, call and make of
// the fixture, so the checks see what a script would see. blockOf and lineOf, used in two places
// further down, reach the C++ object for state that is read there directly.
class TextBlockEdges : public TextBlockFixture {
protected:
    std::string validity(Atom line) { return textOf(get(line, "validity")); }
    // The cast drops any fraction, which suits the character indexes and lengths it is used for;
    // positions and widths stay doubles and go through numberOf.
    int32_t intOf(Atom value) { return static_cast<int32_t>(numberOf(value)); }
    Atom tabStop(double position, const char* alignment = "start")
    {
        return make(kTabStopId, {str(alignment), num(position)});
    }
    // Builds a TabStop vector in the order given, without sorting, so a caller can also make a
    // badly ordered one: {20, 10} is passed this way to see the setter refuse it.
    Atom tabStops(const std::vector<double>& positions)
    {
        ObjectVectorObject* list = nullptr;
        std::vector<Atom> stops;
        for (double p : positions)
            stops.push_back(tabStop(p));
        run([&] {
            list = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kTabStopId), 0);
            // The vector starts with length 0, and a script Vector grows by one when the index
            // written equals its length. The stops must therefore be written in ascending order
            // with no gap.
            for (uint32_t i = 0; i < stops.size(); ++i)
                list->setElement(i, stops[i]);
        });
        keep(list);
        return list->toAtom();
    }
    // The cast checks nothing: the atom must hold an object vector, not null or an object of
    // another kind.
    static uint32_t lengthOf(Atom vector) { return static_cast<ObjectVectorObject*>(atomToObject(vector))->get_length(); }
    // A null String reads as the null string atom.
    static bool isNull(Atom a) { return a == kNullObjectAtom || a == kNullStringAtom; }
    // Takes an atom index, not a character index. The two agree as long as no surrogate pair
    // stands earlier in the line, which holds for the tab texts that use this helper.
    double atomLeft(Atom line, int32_t atom)
    {
        return numberOf(get(call(line, "getAtomBounds", {num(atom)}), "x"));
    }
};

// Checks the values a script reads from a block made with no arguments, before content or lines
// exist.
TEST_F(TextBlockEdges, ANewBlockHasTheConstructorDefaults)
{
    const Atom b = make(kTextBlockId);
    EXPECT_EQ(get(b, "content"), kNullObjectAtom);
    EXPECT_EQ(get(b, "tabStops"), kNullObjectAtom);
    // Unlike content and tabStops, the justifier is never null on a fresh block: a SpaceJustifier
    // for "en" stands in when none was given.
    const Atom justifier = get(b, "textJustifier");
    ASSERT_TRUE(isNonNullObject(justifier));
    EXPECT_EQ(text(atomToObject(justifier)->traits()->name()), "SpaceJustifier");
    EXPECT_EQ(textOf(get(justifier, "locale")), "en");
    EXPECT_EQ(textOf(get(b, "lineRotation")), "rotate0");
    EXPECT_EQ(textOf(get(b, "baselineZero")), "roman");
    EXPECT_EQ(numberOf(get(b, "bidiLevel")), 0);
    EXPECT_EQ(get(b, "applyNonLinearFontScaling"), kTrueAtom);
    EXPECT_EQ(numberOf(get(b, "baselineFontSize")), 12);
    EXPECT_EQ(get(b, "baselineFontDescription"), kNullObjectAtom);
    EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom);
    EXPECT_TRUE(isNull(get(b, "textLineCreationResult")));
    // An empty baselineZero argument is skipped.
    const Atom skipped = make(kTextBlockId, {kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, str("rotate90"), str("")});
    EXPECT_EQ(textOf(get(skipped, "baselineZero")), "roman");
    // The rotation is the fourth argument, after content, tab stops and justifier. That it takes
    // effect shows the three nulls before it do not stop the constructor, although the
    // textJustifier setter itself refuses null.
    EXPECT_EQ(textOf(get(skipped, "lineRotation")), "rotate90");
}

TEST_F(TextBlockEdges, TheJustifierAndTabStopsAreCopiedInAndOut)
{
    const Atom given = make(kSpaceJustifierId, {str("fr"), str("allButLast")});
    // Two stops at the same position are accepted. Together with the refusal of {20, 10} in the
    // setter test, this fixes the rule: positions may repeat but must not fall.
    const Atom stops = tabStops({10, 10, 20});
    const Atom b = block(kNullObjectAtom, {stops, given});
    const Atom first = get(b, "textJustifier");
    const Atom second = get(b, "textJustifier");
    EXPECT_NE(first, second);
    EXPECT_NE(first, given);
    EXPECT_EQ(textOf(get(first, "locale")), "fr");
    EXPECT_EQ(textOf(get(first, "lineJustification")), "allButLast");
    // Writes to a copy that was read out. The next read still gives "allButLast", so changing the
    // block's justifier takes a change to the copy and then an assignment back.
    ASSERT_FALSE(set(first, "lineJustification", str("unjustified")).raised);
    EXPECT_EQ(textOf(get(get(b, "textJustifier"), "lineJustification")), "allButLast");

    const Atom readOnce = get(b, "tabStops");
    const Atom readTwice = get(b, "tabStops");
    ASSERT_TRUE(isNonNullObject(readOnce));
    EXPECT_NE(readOnce, readTwice);
    EXPECT_NE(readOnce, stops);
    // Guards the element reads below, which go up to index 2.
    ASSERT_EQ(lengthOf(readOnce), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const Atom a = static_cast<ObjectVectorObject*>(atomToObject(readOnce))->getElement(i);
        const Atom c = static_cast<ObjectVectorObject*>(atomToObject(readTwice))->getElement(i);
        // The copy is deep: besides the vector, the TabStop objects in it are new at both reads
        // and differ from those handed in, while position and alignment carry the same values.
        const Atom original = static_cast<ObjectVectorObject*>(atomToObject(stops))->getElement(i);
        EXPECT_NE(a, c);
        EXPECT_NE(a, original);
        EXPECT_EQ(numberOf(get(a, "position")), numberOf(get(original, "position")));
        EXPECT_EQ(textOf(get(a, "alignment")), textOf(get(original, "alignment")));
    }
}

// Runs the refused assignments one after another on a single block, then checks that its earlier
// values survived them.
TEST_F(TextBlockEdges, SettersRefuseBadValuesAndKeepTheOldOnes)
{
    const Atom b = block(kNullObjectAtom, {tabStops({10, 20})});
    const Atom inGroup = textElement(u"x", format());
    // Called for its effect on the element: once the element has a group as its parent, it can't
    // become the content of a block, which is what the last row tries.
    group({inGroup});
    const struct {
        const char* property;
        Atom value;
        const char* errorClass;
        int32_t id;
        const char* kept;  // the property's text afterwards, when it is a string
    } rows[] = {
        {"tabStops", tabStops({20, 10}), "ArgumentError", 2004, nullptr},
        {"baselineZero", str("useDominantBaseline"), "ArgumentError", 2008, "roman"},
        {"baselineZero", kNullObjectAtom, "TypeError", 2007, "roman"},
        {"lineRotation", str("auto"), "ArgumentError", 2008, "rotate0"},
        {"lineRotation", kNullObjectAtom, "TypeError", 2007, "rotate0"},
        {"bidiLevel", num(-1), "ArgumentError", 2004, nullptr},
        {"baselineFontSize", num(-1), "ArgumentError", 2004, nullptr},
        {"textJustifier", kNullObjectAtom, "TypeError", 2007, nullptr},
        {"content", inGroup, "ArgumentError", 2004, nullptr},
    };
    // The errors follow a pattern: null where a value is required gives TypeError 2007, a string
    // outside the property's set gives ArgumentError 2008, and a number, order or element that
    // can't be used gives ArgumentError 2004. "auto" and "useDominantBaseline" are constants of
    // TextRotation and TextBaseline, yet a block does not take them here.
    for (const auto& row : rows) {
        const Thrown thrown = set(b, row.property, row.value);
        EXPECT_TRUE(thrown.raised) << row.property;
        EXPECT_EQ(thrown.className, row.errorClass) << row.property;
        EXPECT_EQ(thrown.id, row.id) << row.property;
        if (row.kept) {
            EXPECT_EQ(textOf(get(b, row.property)), row.kept) << row.property;
        }
    }
    const Atom stops = get(b, "tabStops");
    ASSERT_EQ(lengthOf(stops), 2);
    // Element 1 tells the two lists apart: it is 20 in the kept {10, 20} and would be 10 in the
    // refused {20, 10}.
    EXPECT_EQ(numberOf(get(static_cast<ObjectVectorObject*>(atomToObject(stops))->getElement(1), "position")), 20);
    EXPECT_EQ(numberOf(get(b, "bidiLevel")), 0);
    EXPECT_EQ(numberOf(get(b, "baselineFontSize")), 12);
    EXPECT_EQ(get(b, "content"), kNullObjectAtom);
}

TEST_F(TextBlockEdges, LineCreationChecksItsArgumentsBeforeAnyChange)
{
    const Atom empty = make(kTextBlockId);
    EXPECT_EQ(createLine(empty, kNullObjectAtom, -5), kNullObjectAtom) << "no content answers before any check";

    const Atom b = block(textElement(u"Lines of text for a block", format()));
    const Atom other = block(textElement(u"Another block", format()));
    // A good line, but of another block. It serves below as a previous line that must be refused
    // because it is not in this block's chain.
    const Atom otherLine = createLine(other, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(otherLine));
    // Zero width is not an error: the call returns null quietly, whereas a width of -1 raises 2004
    // in the table below.
    EXPECT_EQ(createLine(b, kNullObjectAtom, 0), kNullObjectAtom) << "zero width without allowNarrow";
    EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom);

    const struct {
        Atom previous;
        double width;
        bool allowNarrow;
        const char* errorClass;
    } refused[] = {
        {kNullObjectAtom, 1000000.5, false, "ArgumentError"},
        {kNullObjectAtom, kBlockNaN, false, "ArgumentError"},
        {kNullObjectAtom, INFINITY, true, "ArgumentError"},
        {kNullObjectAtom, -1, false, "ArgumentError"},
        {otherLine, 100, false, "ArgumentError"},
    };
    // After each refusal the block must look untouched, with no first line and no creation result.
    // A check made after the state had begun to change would show up here.
    for (const auto& row : refused) {
        Thrown thrown;
        createLine(b, row.previous, row.width, row.allowNarrow, &thrown);
        EXPECT_TRUE(thrown.raised) << row.width;
        EXPECT_EQ(thrown.className, row.errorClass) << row.width;
        EXPECT_EQ(thrown.id, 2004) << row.width;
        EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom) << row.width;
        EXPECT_TRUE(isNull(get(b, "textLineCreationResult"))) << row.width;
    }
    // The limit itself is allowed: 1000000 makes a line, while 1000000.5 was refused above.
    const Atom widest = createLine(b, kNullObjectAtom, 1000000);
    ASSERT_TRUE(isNonNullObject(widest));
    EXPECT_EQ(numberOf(get(widest, "specifiedWidth")), 1000000);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "success");
    // The wide line already took the whole text, so nothing is left for a second one: the call
    // gives null with "complete". Repeating it gives the same answer, so a loop that asks once too
    // often does no harm.
    EXPECT_EQ(createLine(b, widest, 100), kNullObjectAtom);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "complete");
    EXPECT_EQ(createLine(b, widest, 100), kNullObjectAtom);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "complete");

    // recreateTextLine's own misuse rows.
    const struct {
        Atom line;
        Atom previous;
        double width;
    } misuse[] = {{kNullObjectAtom, kNullObjectAtom, 100}, {widest, widest, 100}, {widest, kNullObjectAtom, 1000000.5},
                  {widest, otherLine, 100}};
    // The rows are, in order, a null line, a line named as its own previous line, a width half a
    // pixel over the limit, and a previous line from another block. The width 100 is in range, so
    // the other three rows fail on their lines alone.
    for (const auto& row : misuse) {
        Thrown thrown;
        call(b, "recreateTextLine", {row.line, row.previous, num(row.width)}, &thrown);
        EXPECT_EQ(thrown.className, "ArgumentError") << row.width;
        EXPECT_EQ(thrown.id, 2004) << row.width;
    }
    // The refused calls must not have touched the line they named.
    EXPECT_EQ(validity(widest), "valid");

    // An invalid previous line is refused; script's change of a line's
    // validity reaches the block's cached first invalid line.
    EXPECT_EQ(get(b, "firstInvalidLine"), kNullObjectAtom);
    ASSERT_FALSE(set(widest, "validity", str("invalid")).raised);
    EXPECT_EQ(get(b, "firstInvalidLine"), widest);
    Thrown thrown;
    // The same previous line and width were accepted above while the line was valid, so its
    // validity is what raises the error now.
    createLine(b, widest, 100, false, &thrown);
    EXPECT_EQ(thrown.id, 2004);
}

TEST_F(TextBlockEdges, ANarrowWidthGivesNoLineUnlessSomethingMustFit)
{
    const Atom b = block(textElement(u"Unbreakable", format()));
    // The text has no place to break and 3 pixels can't hold it. Without allowNarrow that is no
    // exception: the caller learns the reason from the creation result.
    EXPECT_EQ(createLine(b, kNullObjectAtom, 3), kNullObjectAtom);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "insufficientWidth");
    const Atom forced = createLine(b, kNullObjectAtom, 3, true);
    ASSERT_TRUE(isNonNullObject(forced));
    // A forced line must take some text; an empty one would leave a loop over the block standing
    // at the same index for ever.
    EXPECT_GT(numberOf(get(forced, "rawTextLength")), 0);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "emergency");
    // Zero width with allowNarrow still gives a line.
    const Atom zero = block(textElement(u"Narrow", format()));
    EXPECT_TRUE(isNonNullObject(createLine(zero, kNullObjectAtom, 0, true)));
}

// Separates the properties that make existing lines stale from those that leave them alone, first
// on one set of lines, then with a fresh layout for each change.
TEST_F(TextBlockEdges, ALayoutChangeInvalidatesEveryLineAndABaselineChangeNothing)
{
    const Atom b = block(textElement(u"one two three four five six seven eight nine ten", format()));
    const std::vector<Atom> lines = layOut(b, 60);
    ASSERT_GE(lines.size(), 3u);
    struct Change {
        const char* property;
        Atom value;
        bool invalidates;
    };
    // The order matters. The loop starts by asserting that the lines are valid, so bidiLevel, the
    // one change here that invalidates them, has to come last. A new row that invalidates nothing
    // belongs before it.
    const Change changes[] = {
        {"baselineZero", str("ascent"), false},       {"baselineFontSize", num(20), false},
        {"baselineFontDescription", make(kFontDescriptionId), false},
        {"applyNonLinearFontScaling", kFalseAtom, false}, {"bidiLevel", num(1), true},
    };
    for (const Change& change : changes) {
        for (const Atom line : lines)
            ASSERT_EQ(validity(line), "valid") << change.property;
        ASSERT_FALSE(set(b, change.property, change.value).raised) << change.property;
        for (const Atom line : lines)
            EXPECT_EQ(validity(line), change.invalidates ? "invalid" : "valid") << change.property;
        // The creation result is cleared exactly when the lines are invalidated; otherwise the
        // result of the last layout stays.
        EXPECT_EQ(isNull(get(b, "textLineCreationResult")), change.invalidates) << change.property;
    }
    // Each of the other layout properties invalidates the lines laid out
    // again before it.
    const std::vector<std::pair<const char*, Atom>> layoutChanges = {
        {"lineRotation", str("rotate90")},
        {"textJustifier", make(kEastAsianJustifierId, {str("ja")})},
        {"tabStops", tabStops({30})},
        {"content", textElement(u"new content for the block", format())},
    };
    for (const auto& [property, value] : layoutChanges) {
        // The change made just before, here or in the loop above, left the lines invalid, so a new
        // layout is needed before the effect of the next one can be seen.
        const std::vector<Atom> again = layOut(b, 60);
        ASSERT_FALSE(again.empty()) << property;
        EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "complete") << property;
        ASSERT_FALSE(set(b, property, value).raised) << property;
        for (const Atom line : again)
            EXPECT_EQ(validity(line), "invalid") << property;
        EXPECT_TRUE(isNull(get(b, "textLineCreationResult"))) << property;
        // Even when the content is replaced, the old lines stay in the block: the first of them is
        // reported as the first invalid line until the text is laid out again.
        EXPECT_EQ(get(b, "firstInvalidLine"), again.front()) << property;
    }
}

TEST_F(TextBlockEdges, ALineMadeAgainOverTheSameTextRevalidatesTheLinesAfterIt)
{
    const Atom b = block(textElement(u"alpha beta gamma delta epsilon zeta eta theta iota kappa", format()));
    const std::vector<Atom> lines = layOut(b, 80);
    // lines[3] is read below as the line after the one that gets shortened.
    ASSERT_GE(lines.size(), 4u);
    // The same width: the new second line covers exactly what the old one
    // did, so the lines after it are valid again.
    const Atom second = createLine(b, lines[0], 80);
    ASSERT_TRUE(isNonNullObject(second));
    EXPECT_NE(second, lines[1]);
    // The replaced line is marked invalid and also leaves the chain: the links checked next join
    // the new line directly to lines[2], in both directions.
    EXPECT_EQ(validity(lines[1]), "invalid");
    EXPECT_EQ(get(second, "nextLine"), lines[2]);
    EXPECT_EQ(get(lines[2], "previousLine"), second);
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(validity(lines[i]), "valid") << i;
    EXPECT_EQ(get(b, "firstInvalidLine"), kNullObjectAtom);

    // A wider line takes more text: the old line its end falls in follows
    // it, invalid and shortened by the difference; the lines after that are
    // possibly invalid.
    const int32_t before = intOf(get(lines[2], "textBlockBeginIndex")) + intOf(get(lines[2], "rawTextLength"));
    // Starts again after lines[0], so it replaces the line just made. The width lies between one
    // and two widths of 80, and its end has to fall inside lines[2]; a line that took lines[2]
    // whole would be followed by another one.
    const Atom wider = createLine(b, lines[0], 130);
    ASSERT_TRUE(isNonNullObject(wider));
    const Atom after = get(wider, "nextLine");
    ASSERT_EQ(after, lines[2]);
    EXPECT_EQ(validity(after), "invalid");
    // "possiblyInvalid" differs from "invalid": this line's own text was not taken, but the text
    // before it is now broken differently. The first invalid line, checked below, is therefore the
    // shortened one.
    EXPECT_EQ(validity(lines[3]), "possiblyInvalid");
    // The shortened line still ends where it did. Say it covered 20 to 29, so its end was 30: if
    // the wider line now ends at 24, six characters remain to it, and 24 + 6 is 30 again.
    EXPECT_EQ(intOf(get(wider, "textBlockBeginIndex")) + intOf(get(wider, "rawTextLength"))
                  + intOf(get(after, "rawTextLength")),
              before);
    EXPECT_EQ(get(b, "firstInvalidLine"), after);
}

TEST_F(TextBlockEdges, ReleasingARunInEitherOrderCutsItOutAndInvalidatesWhatFollows)
{
    // Both argument orders must give the same result, so each pass builds its own block and lines.
    for (const bool laterFirst : {false, true}) {
        SCOPED_TRACE(laterFirst);
        const Atom b = block(textElement(u"one two three four five six seven eight nine ten", format()));
        const std::vector<Atom> lines = layOut(b, 50);
        ASSERT_GE(lines.size(), 5u);
        call(b, "releaseLines", {laterFirst ? lines[2] : lines[1], laterFirst ? lines[1] : lines[2]});
        EXPECT_EQ(get(lines[0], "nextLine"), lines[3]);
        EXPECT_EQ(get(lines[3], "previousLine"), lines[0]);
        // A released line is cut off completely: it has no block and no neighbours, and it is
        // invalid. The line objects themselves live on and can still be read.
        for (const size_t i : {1u, 2u}) {
            EXPECT_EQ(get(lines[i], "textBlock"), kNullObjectAtom);
            EXPECT_EQ(get(lines[i], "nextLine"), kNullObjectAtom);
            EXPECT_EQ(get(lines[i], "previousLine"), kNullObjectAtom);
            EXPECT_EQ(validity(lines[i]), "invalid");
        }
        EXPECT_EQ(validity(lines[0]), "valid");
        // The lines behind the gap stay in the block but turn invalid, since the text before them
        // is no longer covered. The line in front of the gap keeps its validity.
        for (size_t i = 3; i < lines.size(); ++i) {
            EXPECT_EQ(validity(lines[i]), "invalid") << i;
            EXPECT_EQ(get(lines[i], "textBlock"), b) << i;
        }
        // Releasing the first and the last lines empties the chain ends.
        call(b, "releaseLines", {lines[0], lines.back()});
        EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom);
        EXPECT_EQ(get(b, "lastLine"), kNullObjectAtom);
        // A line not in the chain, and null.
        Thrown thrown;
        call(b, "releaseLines", {lines[1], lines[1]}, &thrown);
        EXPECT_EQ(thrown.id, 2004);
        call(b, "releaseLines", {kNullObjectAtom, lines[1]}, &thrown);
        EXPECT_EQ(thrown.className, "TypeError");
        EXPECT_EQ(thrown.id, 2007);
    }
}

TEST_F(TextBlockEdges, CharacterIndexesFindLinesAndBoundaries)
{
    const Atom empty = make(kTextBlockId);
    // Without content no index is in range, not even 0.
    for (const char* method : {"getTextLineAtCharIndex", "findNextAtomBoundary", "findPreviousWordBoundary"}) {
        Thrown thrown;
        call(empty, method, {num(0)}, &thrown);
        EXPECT_EQ(thrown.className, "RangeError") << method;
        EXPECT_EQ(thrown.id, 2006) << method;
    }
    // "a", a surrogate pair, "b", " ", "word": the pair is one atom.
    const std::u16string text = u"a\U0001F600b word";
    // Indexes count UTF-16 units: "a" is 0, the pair 1 and 2, "b" 3, the space 4 and "word" 5 to
    // 8, which makes 9 units.
    const Atom b = block(textElement(text, format()));
    // Boundaries before any line: the paragraph is built for them.
    const struct {
        const char* method;
        int32_t index;
        int32_t result;
    } rows[] = {{"findNextAtomBoundary", 0, 1},     {"findNextAtomBoundary", 1, 3},
                {"findPreviousAtomBoundary", 3, 1}, {"findPreviousAtomBoundary", 1, 0},
                {"findNextWordBoundary", 5, 9},     {"findPreviousWordBoundary", 7, 5}};
    // The next atom boundary after 1 is 3, and the previous one before 3 is 1: index 2, inside the
    // pair, is never returned. The next word boundary from 5 is 9, the end of the text, which is a
    // valid result although it is no valid argument.
    for (const auto& row : rows)
        EXPECT_EQ(numberOf(call(b, row.method, {num(row.index)})), row.result) << row.method << " " << row.index;
    Thrown thrown;
    // Nothing lies before index 0, so this raises ArgumentError, while an index at the end of the
    // text raises RangeError in the next call.
    call(b, "findPreviousAtomBoundary", {num(0)}, &thrown);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2006);
    call(b, "findNextAtomBoundary", {num(static_cast<double>(text.size()))}, &thrown);
    EXPECT_EQ(thrown.className, "RangeError");

    const std::vector<Atom> lines = layOut(b, 30);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(call(b, "getTextLineAtCharIndex", {num(0)}), lines.front());
    // The last valid index is 8, one less than the length; the length itself raises 2006 just
    // below.
    EXPECT_EQ(call(b, "getTextLineAtCharIndex", {num(static_cast<double>(text.size() - 1))}), lines.back());
    call(b, "getTextLineAtCharIndex", {num(static_cast<double>(text.size()))}, &thrown);
    EXPECT_EQ(thrown.id, 2006);
    // A boundary inside an invalid line.
    ASSERT_FALSE(set(lines.front(), "validity", str("invalid")).raised);
    // The same call returned 1 while the block had no lines. Now an invalid line covers index 0,
    // and the answer is refused rather than taken from a stale layout.
    call(b, "findNextAtomBoundary", {num(0)}, &thrown);
    EXPECT_EQ(thrown.className, "IllegalOperationError");
    EXPECT_EQ(thrown.id, 2160);
}

TEST_F(TextBlockEdges, ASurrogatePairInALaterElementCountsAsOneAtom)
{
    // The units run on across the elements: "a" 0, "b" 1, the pair 2 and 3, "x" 4. As atoms they
    // are 0, 1, 2 and 3, so from the pair on, the two counts differ by one.
    const Atom b = block(group({textElement(u"ab", format()), textElement(u"\U0001F600x", format())}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    // The pair stands in the second element, so looking at the first one alone would miss it.
    EXPECT_TRUE(blockOf(b)->hasSurrogates());
    EXPECT_EQ(numberOf(get(line, "atomCount")), 4);
    EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(4)})), 3) << "the atom of x";
    EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(3)})), 2) << "the pair's second unit";
    EXPECT_EQ(numberOf(call(line, "getAtomTextBlockBeginIndex", {num(3)})), 4);
}

TEST_F(TextBlockEdges, TabsGoToTheNextStopInBlockCoordinates)
{
    const struct {
        const char16_t* text;
        std::vector<double> stops;
        double lineOffset;
        double expected;  // where the last character (after the tab) starts
    } rows[] = {{u"\tX", {}, 10, 38},       {u"\tX", {}, 0, 48},          {u"\tX", {100}, 10, 90},
                {u"\tX", {5, 100}, 0, 5}, {u"XXXX\tX", {5, 100}, 0, 100}};
    // Stops are measured from the block's edge and atoms from the line's start, so the line offset
    // is subtracted: the stop at 100 shows at 90 with an offset of 10. With no stops set the tab
    // goes to 48, or 38 with that offset. In the last row the letters have already passed 5, so
    // the tab takes the stop at 100.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // A row without stops passes null rather than an empty vector, leaving the block on its
        // default tab positions.
        std::vector<Atom> more{row.stops.empty() ? kNullObjectAtom : tabStops(row.stops)};
        const std::u16string text = row.text;
        const Atom b = block(textElement(text, format()), more);
        const Atom line = call(b, "createTextLine", {kNullObjectAtom, num(500), num(row.lineOffset)});
        ASSERT_TRUE(isNonNullObject(line));
        EXPECT_EQ(get(line, "hasTabs"), kTrueAtom);
        EXPECT_NEAR(atomLeft(line, static_cast<int32_t>(text.size()) - 1), row.expected, 0.01);
    }
}

TEST_F(TextBlockEdges, ADecimalTabPutsItsTokenAtTheStopWhateverComesBefore)
{
    // The token's atom is centred on the stop however many digits lead it; a
    // text without the token ends at the stop.
    const struct {
        const char16_t* text;
        const char16_t* token;
        // Counts the tab as index 0, so in "\t12.5" the token is at 3.
        int32_t tokenIndex;  // -1: the text has no token
    } rows[] = {{u"\t12.5", u".", 3}, {u"\t1234.5", u".", 5}, {u"\t3,25", u",", 2}, {u"\t1234,5", u",", 5},
                {u"\t77", u".", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(std::u16string(row.text).size()));
        ObjectVectorObject* list = nullptr;
        const Atom stop = make(kTabStopId, {str("decimal"), num(100), str16(row.token)});
        run([&] {
            // The vector is filled by hand because the tabStops helper passes no decimal token to
            // the stops it makes.
            list = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kTabStopId), 0);
            list->setElement(0, stop);
        });
        keep(list);
        const std::u16string text = row.text;
        const Atom b = block(textElement(text, format()), {list->toAtom()});
        const Atom line = call(b, "createTextLine", {kNullObjectAtom, num(500), num(0)});
        ASSERT_TRUE(isNonNullObject(line));
        if (row.tokenIndex >= 0) {
            const Atom bounds = call(line, "getAtomBounds", {num(row.tokenIndex)});
            // The middle of the token is its left edge plus half its width. The line offset is 0,
            // so the stop's position of 100 can be compared directly.
            EXPECT_NEAR(numberOf(get(bounds, "x")) + numberOf(get(bounds, "width")) / 2, 100, 0.5);
        } else {
            const int32_t last = static_cast<int32_t>(text.size()) - 1;
            const Atom bounds = call(line, "getAtomBounds", {num(last)});
            // Without the token the right edge of the last atom meets the stop, as with a tab
            // aligned at its end: for "\t77" that is the second 7, at index 2.
            EXPECT_NEAR(numberOf(get(bounds, "x")) + numberOf(get(bounds, "width")), 100, 0.5);
        }
    }
}

TEST_F(TextBlockEdges, AWordBreaksAtASoftHyphenWithAHyphenShown)
{
    // "aaaa bbbbbb" fits the width, "aaaa bbbbbbcccccc" does not.
    const Atom plain = block(textElement(u"aaaa bbbbbb", format()));
    // The 12 added pixels leave room for a drawn hyphen behind "aaaa bbbbbb". Without them the
    // hyphenated line would not fit and the break would fall back to an earlier place.
    const double fits = numberOf(get(createLine(plain, kNullObjectAtom, 1000), "textWidth")) + 12;
    const struct {
        const char16_t* text;
        int32_t firstLength;  // characters of the first line
        bool hyphenated;
    } rows[] = {{u"aaaa bbbbbbcccccc dd", 5, false},
                {u"aaaa bbbbbb\u00ADcccccc dd", 12, true},
                {u"aaaa bb\u00ADbbbb\u00ADcccccc dd", 13, true},  // the later hyphen: the longer line
                {u"aaaa \u00ADbbbbbbcccccc dd", 5, false}};        // not at a word's first character
    // The first lengths include the space or soft hyphen at the break. "aaaa " is 5; "aaaa bbbbbb"
    // and its soft hyphen make 12; with the extra soft hyphen inside the word it is 13. In the
    // last row the soft hyphen opens the word, so the line ends at the space, at 5.
    for (const auto& row : rows) {
        const std::u16string text = row.text;
        SCOPED_TRACE(static_cast<int>(text.size()));
        const Atom b = block(textElement(text, format()));
        const std::vector<Atom> lines = layOut(b, fits);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(intOf(get(lines[0], "rawTextLength")), row.firstLength);
        EXPECT_EQ(lineOf(lines[0])->brokeWithHyphen(), row.hyphenated);
        // The drawn hyphen counts towards the width, so a break that fits by its letters but not
        // with the hyphen would fail here.
        EXPECT_LE(numberOf(get(lines[0], "textWidth")), fits);
        if (row.hyphenated) {
            // The hyphen is drawn: the line is wider than its letters.
            EXPECT_GT(numberOf(get(lines[0], "textWidth")), fits - 12);
        }
        // Adding up the raw lengths shows that no character is lost or taken twice at a break, the
        // soft hyphens included.
        int32_t covered = 0;
        for (const Atom line : lines)
            covered += intOf(get(line, "rawTextLength"));
        EXPECT_EQ(covered, static_cast<int32_t>(text.size()));
        EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "complete");
    }
}

TEST_F(TextBlockEdges, FormatsDecideBreaksSizesAndFonts)
{
    // Break opportunities: "none" leaves no place to break but an emergency
    // one, "all" breaks between any two characters.
    const struct {
        const char* opportunity;
        double width;
        bool made;
        const char* result;  // after the first call
    } rows[] = {{"auto", 30, true, "success"}, {"none", 30, true, "emergency"}, {"all", 12, true, "success"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opportunity);
        const Atom f = format();
        ASSERT_FALSE(set(f, "breakOpportunity", str(row.opportunity)).raised);
        const Atom b = block(textElement(u"aa bb cc dd", f));
        // No allowNarrow is passed, yet "none" still gets a line: some characters fit into 30
        // pixels, so the text is broken as an emergency. In the narrow test above, 3 pixels gave
        // no line at all.
        const Atom first = createLine(b, kNullObjectAtom, row.width);
        EXPECT_EQ(isNonNullObject(first), row.made);
        EXPECT_EQ(textOf(get(b, "textLineCreationResult")), row.result);
        if (std::string(row.opportunity) == "all") {
            // A break between words would take at least "aa" and its space, 3 characters, so fewer
            // means that the break did not wait for the space.
            EXPECT_LT(intOf(get(first, "rawTextLength")), 3) << "broken inside a word";
        }
    }
    // A size of 0 lays out at 12 pixels; a name list finds its first face.
    const auto widthOf = [&](const char* name, double size) {
        // A new format and block for each call, on a line wide enough for the whole text, so the
        // results differ by name and size alone.
        const Atom b = block(textElement(u"Sizes and names", format(name, size)));
        return numberOf(get(createLine(b, kNullObjectAtom, 1000), "textWidth"));
    };
    const double twelve = widthOf("DejaVu Sans", 12);
    EXPECT_GT(twelve, 0);
    EXPECT_DOUBLE_EQ(widthOf("DejaVu Sans", 0), twelve);
    // The missing face comes first and two blanks follow the comma; the result must still be
    // exactly the width of the second face.
    EXPECT_DOUBLE_EQ(widthOf("No Such Face 157,  DejaVu Sans", 12), twelve);
    EXPECT_NEAR(widthOf("DejaVu Sans", 24), 2 * twelve, 1.0);
    // No face of the list: the engine's font set, never nothing.
    EXPECT_GT(widthOf("No Such Face 157", 12), 0);
}

TEST_F(TextBlockEdges, ContentErrorsInsideLineCreationAreReportedNotRaised)
{
    // Made with text alone, so the element has no format. It stands behind a good element in the
    // group, and still the whole line fails, not just its end.
    const Atom noFormat = make(kTextElementId, {str("no format")});
    const struct {
        const char* name;
        Atom content;
    } rows[] = {{"no format", group({textElement(u"fine ", format()), noFormat})},
                {"cut pair", textElement(std::u16string(u"cut ") + u'\xD83D' + u"pair", format())}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Giving the block such content is accepted; the error comes up when a line is made. The
        // second row's text holds a high surrogate followed by "p" instead of its low half.
        const Atom b = block(row.content);
        Thrown thrown;
        EXPECT_EQ(createLine(b, kNullObjectAtom, 100, false, &thrown), kNullObjectAtom);
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
        // The result stays null, so a script can tell this null line from the end of the text,
        // which reports "complete", and from a width too small, which reports "insufficientWidth".
        EXPECT_TRUE(isNull(get(b, "textLineCreationResult")));
        EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom);
    }
}

}  // namespace tolvane
