// TextLine's edges: lines are made by blocks only, their validity moves one
// way, atoms answer by index, character and point (and -1 or RangeError
// outside), baselines by name, graphics become the line's children, and the
// interactive setters a line does not have refuse.
#include "tests/api/text/TextBlockFixture.h"

#include <cmath>
#include <limits>

namespace tolvane {

namespace {

// Stands for a missing coordinate in the point lookups below.
constexpr double kLineNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The helpers here check with EXPECT, which records a failure and goes on. A line that could not
// be made therefore still reaches the caller as a null atom.
class TextLineEdges : public TextBlockFixture {
protected:
    // Makes a new block on each call and asks for its first line, since no previous line is
    // passed. The default width of 1000 leaves room for the short texts used here, so the whole
    // text is on the one line.
    Atom oneLine(const std::u16string& text, double width = 1000)
    {
        const Atom b = block(textElement(text, format()));
        const Atom line = createLine(b, kNullObjectAtom, width);
        EXPECT_TRUE(isNonNullObject(line));
        return line;
    }
    std::string validity(Atom line) { return textOf(get(line, "validity")); }
    double rectPart(Atom rect, const char* name) { return numberOf(get(rect, name)); }
};

TEST_F(TextLineEdges, ScriptCannotMakeALineAndItsInteractiveSettersRefuse)
{
    Thrown thrown;
    make(kTextLineId, {}, &thrown);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2012);
    const Atom cls = toplevel->resolveClassById(kTextLineId)->toAtom();
    EXPECT_EQ(numberOf(get(cls, "MAX_LINE_WIDTH")), 1000000);

    const Atom line = oneLine(u"Refusals");
    // A newly made line has undefined here, while a line that went through recreateTextLine has
    // null, as the reuse test further down checks.
    EXPECT_EQ(get(line, "userData"), kUndefinedAtom);
    const struct {
        const char* property;
        Atom value;
    } refused[] = {{"focusRect", kNullObjectAtom}, {"tabChildren", kTrueAtom}, {"tabEnabled", kTrueAtom},
                   {"tabIndex", num(3)},            {"contextMenu", kNullObjectAtom}};
    for (const auto& row : refused) {
        const Thrown t = set(line, row.property, row.value);
        EXPECT_EQ(t.className, "IllegalOperationError") << row.property;
        EXPECT_EQ(t.id, 2181) << row.property;
        // The message names the class and not the property, so one string fits each row of the
        // table.
        EXPECT_EQ(t.message, "Error #2181: The TextLine class does not implement this property or method.");
    }
    // flushAtomData changes nothing: atoms still answer.
    call(line, "flushAtomData");
    // Each letter of "Refusals" is one atom, so character 2 is atom 2.
    EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(2)})), 2);
    // A line without mirror regions has no vector to search.
    call(line, "getMirrorRegion", {kNullObjectAtom}, &thrown);
    // The same Thrown was filled by the failed construction above. Its values there, ArgumentError
    // and 2012, differ from the ones expected here, so a leftover result could not pass.
    EXPECT_EQ(thrown.className, "TypeError");
    EXPECT_EQ(thrown.id, 1009);
}

TEST_F(TextLineEdges, ValidityMovesOneWayAndStaticLeavesTheBlock)
{
    // The last row shows that a line in "valid" also takes a string that is none of the known
    // states, and reads it back unchanged. Setting the current state again is accepted for "valid"
    // and "static".
    const struct {
        const char* from;  // reached from "valid" by these steps
        const char* to;
        bool accepted;
    } rows[] = {
        {"valid", "possiblyInvalid", false}, {"valid", "invalid", true},   {"valid", "static", true},
        {"valid", "valid", true},            {"invalid", "valid", false},  {"invalid", "possiblyInvalid", false},
        {"invalid", "static", true},         {"static", "valid", false},   {"static", "invalid", false},
        {"static", "static", true},          {"valid", "anything", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        // Each row needs its own line: "invalid" and "static" cannot return to "valid", so a
        // shared line would carry one row's state into the next.
        const Atom line = oneLine(u"Validity");
        // A new line is already "valid". The other starting states are one step away, and that
        // step is itself an accepted row of the table.
        if (std::string(row.from) != "valid") {
            ASSERT_FALSE(set(line, "validity", str(row.from)).raised);
        }
        const Thrown t = set(line, "validity", str(row.to));
        EXPECT_EQ(t.raised, !row.accepted);
        if (t.raised) {
            EXPECT_EQ(t.className, "ArgumentError");
            EXPECT_EQ(t.id, 2008);
        }
        // A refused assignment must leave the old state in place, so the expected value is the
        // starting state whenever the setter threw.
        EXPECT_EQ(validity(line), row.accepted ? row.to : row.from);
    }
    // possiblyInvalid (set by the block) cannot go back to valid.
    const Atom b = block(textElement(u"alpha beta gamma delta epsilon zeta", format()));
    const std::vector<Atom> lines = layOut(b, 60);
    // Three lines are needed because the second is the one replaced next, and the state is then
    // read from the last, which has to be a different line.
    ASSERT_GE(lines.size(), 3u);
    // A line of one forced atom ends inside the old second line.
    ASSERT_TRUE(isNonNullObject(createLine(b, lines[0], 1, true)));
    ASSERT_EQ(validity(lines.back()), "possiblyInvalid");
    Thrown t = set(lines.back(), "validity", str("valid"));
    // The refused state gives 2008, an ArgumentError in the table above, while null gives a
    // TypeError with 2007.
    EXPECT_EQ(t.id, 2008);
    t = set(lines.back(), "validity", kNullObjectAtom);
    EXPECT_EQ(t.className, "TypeError");
    EXPECT_EQ(t.id, 2007);

    // A static line keeps its links and its atoms but has no block.
    const Atom kept = lines[0];
    ASSERT_FALSE(set(kept, "validity", str("static")).raised);
    EXPECT_EQ(get(kept, "textBlock"), kNullObjectAtom);
    EXPECT_TRUE(isNonNullObject(get(kept, "nextLine")));
    EXPECT_GT(numberOf(get(kept, "atomCount")), 0);
    // Atom 1 is still the "l" of "alpha" at character 1, although the textBlock property already
    // reads null.
    EXPECT_EQ(numberOf(call(kept, "getAtomTextBlockBeginIndex", {num(1)})), 1);
}

TEST_F(TextLineEdges, AtomsAnswerByIndexCharacterAndPoint)
{
    const Atom line = oneLine(u"Atoms here");
    const int32_t count = static_cast<int32_t>(numberOf(get(line, "atomCount")));
    // Five letters, a space and four letters make ten atoms, so the space counts as one. The loop
    // and the out-of-range index 10 below both depend on this number.
    ASSERT_EQ(count, 10);
    double right = 0;
    // Starting at -1 lets the first atom pass the strict comparison with x at 0. Starting right at
    // 0 makes the same atom begin at the line's left edge, within the tolerance.
    double left = -1;
    for (int32_t i = 0; i < count; ++i) {
        const Atom bounds = call(line, "getAtomBounds", {num(i)});
        const double x = rectPart(bounds, "x");
        const double width = rectPart(bounds, "width");
        // Atoms follow each other (kerning may pull one under the last).
        EXPECT_GT(x, left) << i;
        // The left edge may differ from the previous right edge by up to half a pixel, but the
        // check above still requires x to grow from atom to atom.
        EXPECT_NEAR(x, right, 0.5) << i;
        left = x;
        EXPECT_GT(width, 0) << i;
        EXPECT_LT(rectPart(bounds, "y"), 0) << "the box rises above the baseline";
        EXPECT_GT(rectPart(bounds, "y") + rectPart(bounds, "height"), 0) << "and falls below it";
        const double centre = numberOf(call(line, "getAtomCenter", {num(i)}));
        EXPECT_GT(centre, x);
        EXPECT_LT(centre, x + width);
        // A round trip: the point at the atom's centre, 2 above the baseline, must lead back to
        // the same atom.
        EXPECT_EQ(numberOf(call(line, "getAtomIndexAtPoint", {num(centre), num(-2)})), i);
        EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(i)})), i);
        EXPECT_EQ(numberOf(call(line, "getAtomBidiLevel", {num(i)})), 0);
        EXPECT_EQ(textOf(call(line, "getAtomTextRotation", {num(i)})), "rotate0");
        EXPECT_EQ(call(line, "getAtomGraphic", {num(i)}), kNullObjectAtom);
        right = x + width;
    }
    // After the loop, right holds the end of the last atom, so the atoms together must span the
    // measured text width.
    EXPECT_NEAR(right, numberOf(get(line, "textWidth")), 0.5);
    // Word boundaries on the left: at "A" and at "h".
    EXPECT_EQ(call(line, "getAtomWordBoundaryOnLeft", {num(0)}), kTrueAtom);
    // Atom 2 is the "o" inside "Atoms". The "h" of "here" is atom 6, because the space takes index
    // 5.
    EXPECT_EQ(call(line, "getAtomWordBoundaryOnLeft", {num(2)}), kFalseAtom);
    EXPECT_EQ(call(line, "getAtomWordBoundaryOnLeft", {num(6)}), kTrueAtom);

    const struct {
        double x, y;
        // The first two points miss to the left and right, the next two above and below. The last,
        // on the left edge at the baseline, counts as inside atom 0.
        int32_t expected;
    } points[] = {{-5, -2, -1}, {right + 5, -2, -1}, {1, -500, -1}, {1, 500, -1}, {0, 0, 0}};
    for (const auto& p : points)
        EXPECT_EQ(numberOf(call(line, "getAtomIndexAtPoint", {num(p.x), num(p.y)})), p.expected) << p.x << "," << p.y;
    // NaN coordinates look at the stage point (0, 0).
    EXPECT_EQ(numberOf(call(line, "getAtomIndexAtPoint", {num(kLineNaN), num(kLineNaN)})), 0);
    // With only x missing, a y of -500 still puts the point outside the line.
    EXPECT_EQ(numberOf(call(line, "getAtomIndexAtPoint", {num(kLineNaN), num(-500)})), -1);
    // Searching by character gives -1 for an index outside the text, where the atom methods below
    // throw. Index 10 is the first one past the end.
    for (const double index : {-1.0, 10.0, 1000.0})
        EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(index)})), -1) << index;
    for (const double index : {-1.0, 10.0}) {
        for (const char* method : {"getAtomBounds", "getAtomCenter", "getAtomBidiLevel", "getAtomGraphic"}) {
            // A new Thrown for each call keeps an error from an earlier method from satisfying the
            // checks for this one.
            Thrown thrown;
            call(line, method, {num(index)}, &thrown);
            EXPECT_EQ(thrown.className, "RangeError") << method << index;
            EXPECT_EQ(thrown.id, 2006) << method << index;
        }
    }
}

TEST_F(TextLineEdges, BaselinesAnswerByNameRelativeToTheBlocksZero)
{
    const Atom line = oneLine(u"Baselines");
    // Positions are measured from the roman baseline by default and grow downwards, so ascent is
    // negative and descent positive.
    EXPECT_EQ(numberOf(call(line, "getBaselinePosition", {str("roman")})), 0);
    const double ascent = numberOf(call(line, "getBaselinePosition", {str("ascent")}));
    const double descent = numberOf(call(line, "getBaselinePosition", {str("descent")}));
    EXPECT_LT(ascent, 0);
    EXPECT_GT(descent, 0);
    // The ascent property is a distance and so positive, while the baseline position has a sign.
    // With positions of -9 and 3, ascent is 9, descent is 3 and textHeight is 3 - (-9) = 12.
    EXPECT_DOUBLE_EQ(numberOf(get(line, "ascent")), -ascent);
    EXPECT_DOUBLE_EQ(numberOf(get(line, "descent")), descent);
    EXPECT_DOUBLE_EQ(numberOf(get(line, "textHeight")), descent - ascent);
    EXPECT_DOUBLE_EQ(numberOf(get(line, "totalHeight")), descent - ascent) << "no graphic reaches further";
    EXPECT_LT(numberOf(call(line, "getBaselinePosition", {str("ideographicTop")})),
              numberOf(call(line, "getBaselinePosition", {str("ideographicBottom")})));
    Thrown thrown;
    call(line, "getBaselinePosition", {str("middle")}, &thrown);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2008);
    EXPECT_NE(thrown.message.find("dominantBaseline"), std::string::npos) << thrown.message;
    call(line, "getBaselinePosition", {kNullObjectAtom}, &thrown);
    EXPECT_EQ(thrown.id, 2007);

    // An ascent baseline as the block's zero moves every baseline down.
    const Atom b = block(textElement(u"Baselines", format()));
    ASSERT_FALSE(set(b, "baselineZero", str("ascent")).raised);
    const Atom moved = createLine(b, kNullObjectAtom, 1000);
    // The text and format match the first line, so its ascent can be reused. If ascent was at -9,
    // taking it as zero puts roman at 9 and ascent at 0.
    EXPECT_DOUBLE_EQ(numberOf(call(moved, "getBaselinePosition", {str("roman")})), -ascent);
    EXPECT_DOUBLE_EQ(numberOf(call(moved, "getBaselinePosition", {str("ascent")})), 0);
}

TEST_F(TextLineEdges, AGraphicTakesOneAtomAndIsPlacedAsAChildOfTheLine)
{
    const Atom sprite = make(kSpriteId);
    const Atom graphic = make(kGraphicElementId, {sprite, num(30), num(40), format()});
    // The graphic takes one index like a letter: "a" is 0, "b" is 1, the graphic is 2 and "c" is
    // 3.
    const Atom b = block(group({textElement(u"ab", format()), graphic, textElement(u"c", format())}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    EXPECT_EQ(get(line, "hasGraphicElement"), kTrueAtom);
    EXPECT_EQ(numberOf(get(line, "atomCount")), 4);
    EXPECT_EQ(call(line, "getAtomGraphic", {num(2)}), sprite);
    const Atom bounds = call(line, "getAtomBounds", {num(2)});
    EXPECT_NEAR(rectPart(bounds, "width"), 30, 1e-9);
    EXPECT_EQ(numberOf(call(line, "getAtomTextBlockBeginIndex", {num(3)})), 3);
    // The graphic's height of 40 counts in the total measures but not in textHeight, which covers
    // the text alone. The small allowance is for rounding.
    EXPECT_GE(numberOf(get(line, "totalAscent")), 40 - 1e-9);
    EXPECT_GT(numberOf(get(line, "totalHeight")), numberOf(get(line, "textHeight")));
    // The graphic's holder is the line's child, placed at the atom.
    EXPECT_EQ(numberOf(get(line, "numChildren")), 1);
    auto* element = dynamic_cast<GraphicElementObject*>(atomToObject(graphic));
    ASSERT_NE(element, nullptr);
    // getAtomGraphic answers with the sprite that was passed in, but the line's child list has the
    // element's holder.
    EXPECT_EQ(call(line, "getChildAt", {num(0)}), element->getHolder()->toAtom());
    EXPECT_NEAR(numberOf(get(element->getHolder()->toAtom(), "x")), rectPart(bounds, "x"), 0.05);
}

TEST_F(TextLineEdges, AReusedLineIsEmptiedForZeroWidthAndRefilledOtherwise)
{
    const Atom b = block(textElement(u"Reuse this line", format()));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    // Both settings are moved off their defaults so that the reset after the second
    // recreateTextLine can be seen.
    ASSERT_FALSE(set(line, "x", num(15)).raised);
    ASSERT_FALSE(set(line, "alpha", num(0.5)).raised);
    // With no width the call returns null, yet the line passed in has already been changed: it
    // loses its text and its block and turns invalid. The block had no other line, so firstLine
    // becomes null.
    EXPECT_EQ(call(b, "recreateTextLine", {line, kNullObjectAtom, num(0)}), kNullObjectAtom);
    EXPECT_EQ(textOf(get(b, "textLineCreationResult")), "insufficientWidth");
    EXPECT_EQ(validity(line), "invalid");
    EXPECT_EQ(numberOf(get(line, "rawTextLength")), 0);
    EXPECT_EQ(get(line, "textBlock"), kNullObjectAtom);
    EXPECT_EQ(get(b, "firstLine"), kNullObjectAtom);

    // An emptied, invalid line can be filled again. The same object comes back, with all 15
    // characters of the text.
    EXPECT_EQ(call(b, "recreateTextLine", {line, kNullObjectAtom, num(1000)}), line);
    EXPECT_EQ(validity(line), "valid");
    EXPECT_EQ(get(line, "textBlock"), b);
    EXPECT_EQ(numberOf(get(line, "rawTextLength")), 15);
    EXPECT_EQ(numberOf(get(line, "x")), 0) << "the display settings are reset";
    EXPECT_EQ(numberOf(get(line, "alpha")), 1);
    EXPECT_EQ(get(line, "userData"), kNullObjectAtom);
    EXPECT_EQ(get(b, "firstLine"), line);
}

// A reused line is a new line to its listeners too: the ones added before
// are gone (so are its frame registrations), and it takes new ones.
TEST_F(TextLineEdges, AReusedLineDropsItsListenersAndFrameRegistrations)
{
    const Atom b = block(textElement(u"Listen to this line", format()));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    TextLineObject* object = lineOf(line);
    ASSERT_NE(object, nullptr);
    // Counts how often the line appears in a snapshot of the player's list of enterFrame
    // listeners. It returns a count and not a flag, so a double registration would show as 2.
    const auto framesHeld = [&] {
        CorePlayer::ScopedList out(gc);
        player->snapshotWeakList(&player->mainDisplayList()->enterFrameListeners, &out.pointers());
        uint32_t held = 0;
        for (uint32_t i = 0; i < out.pointers().count(); ++i)
            held += out.pointers().at(i) == static_cast<ScriptObject*>(object) ? 1 : 0;
        return held;
    };
    int calls = 0;
    TestListener* counting = listener([&](EventObject*) { ++calls; });
    for (const char* type : {"click", "enterFrame", "activate"})
        listen(object, type, counting);
    ASSERT_TRUE(object->hasEventListener(name("click")));
    // Three event types were added, but the line is in the frame list just once.
    ASSERT_EQ(framesHeld(), 1u);

    // The line is remade in place, so the object pointer and the lambda that captured it still
    // refer to the same line afterwards.
    EXPECT_EQ(call(b, "recreateTextLine", {line, kNullObjectAtom, num(1000)}), line);
    for (const char* type : {"click", "enterFrame", "activate"})
        EXPECT_FALSE(object->hasEventListener(name(type))) << type;
    EXPECT_EQ(framesHeld(), 0u);
    // Dispatching checks the effect as well as the lookup: the old listener must not run even
    // though an event of its type arrives.
    call(line, "dispatchEvent", {make(EventDispatcherObject::kEventClassId, {str("click")})});
    EXPECT_EQ(calls, 0);

    listen(object, "click", counting);
    call(line, "dispatchEvent", {make(EventDispatcherObject::kEventClassId, {str("click")})});
    EXPECT_EQ(calls, 1) << "the reused line takes new listeners";
}

TEST_F(TextLineEdges, ARotatedElementIsOneNestedRunWhoseAtomsTurn)
{
    const Atom rotated = textElement(u"cd", format());
    ASSERT_FALSE(set(rotated, "textRotation", str("rotate90")).raised);
    // The rotated element covers indexes 2 and 3, between "ab" at 0 and 1 and "ef" at 4 and 5. Its
    // nesting must not show in the numbering, so atom and character indexes stay equal across the
    // line.
    const Atom b = block(group({textElement(u"ab", format()), rotated, textElement(u"ef", format())}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    ASSERT_EQ(numberOf(get(line, "atomCount")), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(numberOf(call(line, "getAtomTextBlockBeginIndex", {num(i)})), i);
        EXPECT_EQ(textOf(call(line, "getAtomTextRotation", {num(i)})), i == 2 || i == 3 ? "rotate90" : "rotate0") << i;
        EXPECT_EQ(numberOf(call(line, "getAtomIndexAtCharIndex", {num(i)})), i);
    }
    // The turned atoms stand one above the other.
    const Atom c = call(line, "getAtomBounds", {num(2)});
    const Atom d = call(line, "getAtomBounds", {num(3)});
    // Bounds are in the line's coordinates, so two letters that follow each other along the turned
    // run share an x and differ in y.
    EXPECT_NEAR(rectPart(c, "x"), rectPart(d, "x"), 1e-9);
    EXPECT_NE(rectPart(c, "y"), rectPart(d, "y"));
}

}  // namespace tolvane
