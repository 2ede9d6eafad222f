// TextField's methods over a placed field's engine: replacement and its
// selection, formats by range and as defaults, runs, line queries and their
// index checks, and the field as the input method's client.
#include "tests/api/text/TextFieldFixture.h"

#include "api/geom/GeometryClasses.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "vm/values/arrays/ArrayObject.h"

#include <string>

namespace tolvane {

// Calls the field's methods directly or by their script names inside run(), which hands back what
// was raised, then compares the field's text, its formats and its engine's selection with the
// expected values. The tests set the text first, because the indexes they pass count characters of
// it. Bad indexes meet different answers, and the tests pin which method gives which: an error
// with an id, a silent refusal, a clamp or a null result. Tests that depend on the focus set the
// display list's focusNode themselves, or send a focus change, and clear it before they end.
class TextFieldMethods : public TextFieldFixture {
protected:
    // The assertion in here returns from this helper only, so a raise marks the test as failed but
    // its body still goes on.
    void setText(const char* s)
    {
        const Thrown thrown = run([&] { placed->set_text(str(s)); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    std::string fieldText() { return text(placed->get_text()); }
    // Reads by public name, as a script does, and turns the value into text: an unset property
    // compares as "null", a boolean as "true" or "false", and a colour as its decimal digits.
    std::string formatProperty(TextFormatObject* f, const char* name)
    {
        std::string out;
        run([&] { out = text(core->atomToString(toplevel->getPublicProperty(f, name))); });
        return out;
    }
};

TEST_F(TextFieldMethods, ReplaceTextChangesOnlyValidRangesAndKeepsTheSelectionNumbers)
{
    // A reversed range or a negative index changes nothing and raises nothing. An end past the
    // text is clamped, so 0..1000 replaces all ten characters, and a range wholly past it appends,
    // so 100..200 puts "@" at the end. An empty range inserts: 3..3 puts "abc" before the "3".
    const struct {
        int32_t begin;
        int32_t end;
        const char* with;
        const char* result;
    } cases[] = {
        {5, 2, "X", "0123456789"},  {-1, 3, "X", "0123456789"}, {2, -1, "X", "0123456789"},
        {0, 1000, "X", "X"},        {2, 4, "", "01456789"},     {10, 10, "!", "0123456789!"},
        {3, 3, "abc", "012abc3456789"}, {100, 200, "@", "0123456789@"},
    };
    for (const auto& c : cases) {
        // The text is set again for each case, since every range is counted against the same ten
        // characters.
        setText("0123456789");
        const Thrown thrown = run([&] { placed->replaceText(c.begin, c.end, str(c.with)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(fieldText(), c.result) << c.begin << ".." << c.end;
    }
    // The selection keeps its numbers, clamped to the new length.
    setText("0123456789");
    RichEdit* field = engineOf(placed);
    // The selection 6..9 lies after the deleted part. It is not shifted by the five removed
    // characters, which would give 1..4; both ends are cut to the new length, 5.
    field->setSelection(6, 9, true, false, false, false);
    run([&] { placed->replaceText(0, 5, str("")); });
    EXPECT_EQ(fieldText(), "56789");
    EXPECT_EQ(field->selStart, 5);
    EXPECT_EQ(field->selEnd, 5);
    const Thrown nullText = run([&] { placed->replaceText(0, 1, nullptr); });
    EXPECT_EQ(nullText.id, 2007);
    // replaceSelectedText replaces the live selection.
    field->setSelection(1, 3, true, false, false, false);
    // 1..3 of "56789" covers "67", so "ab" takes its place and "5ab89" is left.
    run([&] { placed->replaceSelectedText(str("ab")); });
    EXPECT_EQ(fieldText(), "5ab89");
}

TEST_F(TextFieldMethods, CompiledAppendTextAndSelectedTextWorkThroughTheNatives)
{
    setText("");
    // Both calls go by name through the toplevel, so they take a script's route to the method; the
    // second must add after what the first left.
    const Thrown appended = run([&] {
        toplevel->callMethodWithSignature(placed, "appendText", "S", str("xy"));
        toplevel->callMethodWithSignature(placed, "appendText", "S", str("z"));
    });
    ASSERT_FALSE(appended.raised) << appended.message;
    EXPECT_EQ(fieldText(), "xyz");
    player->mainDisplayList()->focusNode = placedNode;
    // The ends are given in reverse, 2 before 1, and the text read must still be the one character
    // between them. The field has the focus here because without it the indexes a script reads can
    // differ from the engine's own selection.
    engineOf(placed)->setSelection(2, 1, true, false, false, false);
    std::string selected;
    const Thrown read = run([&] { selected = text(core->atomToString(toplevel->getPublicProperty(placed, "selectedText"))); });
    ASSERT_FALSE(read.raised) << read.message;
    EXPECT_EQ(selected, "y");
    player->mainDisplayList()->focusNode = nullptr;
}

TEST_F(TextFieldMethods, TextFormatRangesAreCheckedAndCommonFormatsRead)
{
    setText("");
    TextFormatObject* all = nullptr;
    // -1, -1 means the whole text and is accepted even when that is empty; the format then comes
    // back with the properties below unset. The table that follows shows 0, -1 refused on the same
    // empty text.
    ASSERT_FALSE(run([&] { all = keep(placed->getTextFormat(-1, -1)); }).raised);
    ASSERT_NE(all, nullptr);
    for (const char* name : {"font", "size", "color", "bold", "align", "leading", "tabStops"})
        EXPECT_EQ(formatProperty(all, name), "null") << name;
    struct RangeCase {
        const char* text;
        int32_t begin;
        int32_t end;
        bool fails;
    };
    // A begin of -1 stands for the start and an end of -1 is accepted after a valid begin, but -2
    // is refused. The begin must lie before the text's end, so 9 passes and 10 fails on ten
    // characters; the end may equal the length but not pass it, and an empty range such as 0..0
    // fails.
    const RangeCase ranges[] = {
        {"", 0, -1, true},          {"0123456789", -2, -1, true}, {"0123456789", 10, -1, true},
        {"0123456789", 0, 0, true}, {"0123456789", 0, 11, true},  {"0123456789", 9, -1, false},
        {"0123456789", -1, 10, false}, {"0123456789", 3, 5, false},
    };
    for (const RangeCase& c : ranges) {
        setText(c.text);
        const Thrown thrown = run([&] { placed->getTextFormat(c.begin, c.end); });
        EXPECT_EQ(thrown.raised, c.fails) << c.begin << ".." << c.end;
        if (c.fails) {
            EXPECT_EQ(thrown.id, 2006);
            EXPECT_EQ(thrown.className, "RangeError");
        }
    }
    // setTextFormat with -1 .. 4 formats 0 .. 4; the rest keeps its format.
    setText("0123456789");
    TextFormatObject* bold = newFormat();
    // Only bold is set in this format, so applying it must leave the size and the other properties
    // of the characters alone.
    run([&] { bold->set_bold(kTrueAtom); });
    const Thrown set = run([&] { placed->setTextFormat(bold, -1, 4); });
    ASSERT_FALSE(set.raised) << set.message;
    TextFormatObject* head = nullptr;
    TextFormatObject* tail = nullptr;
    TextFormatObject* mixed = nullptr;
    run([&] {
        head = keep(placed->getTextFormat(0, 4));
        tail = keep(placed->getTextFormat(4, 10));
        // Over the whole text bold differs between 0..4 and 4..10, so it reads as null, while the
        // size is common to all ten characters and keeps its value.
        mixed = keep(placed->getTextFormat(-1, -1));
    });
    EXPECT_EQ(formatProperty(head, "bold"), "true");
    EXPECT_EQ(formatProperty(tail, "bold"), "false");
    EXPECT_EQ(formatProperty(mixed, "bold"), "null");
    EXPECT_NE(formatProperty(mixed, "size"), "null");
    // The setter refuses an empty range with the same error as the getter.
    const Thrown endZero = run([&] { placed->setTextFormat(bold, 0, 0); });
    EXPECT_EQ(endZero.id, 2006);
    const Thrown nullFormat = run([&] { placed->setTextFormat(nullptr, 0, 1); });
    EXPECT_EQ(nullFormat.id, 2007);
}

TEST_F(TextFieldMethods, RunsListEachFormatChangeAndRefuseReversedRanges)
{
    setText("aaaabbbb");
    TextFormatObject* italic = newFormat();
    run([&] { italic->set_italic(kTrueAtom); });
    run([&] { placed->setTextFormat(italic, 4, 8); });
    ArrayObject* runs = nullptr;
    // Here the range is clamped to the text, -10..1000 becoming 0..8, where getTextFormat would
    // raise for such indexes.
    ASSERT_FALSE(run([&] { runs = keep(placed->getTextRuns(-10, 1000)); }).raised);
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->getLength(), 2u);
    const struct {
        const char* begin;
        const char* end;
        const char* italic;
    } expected[] = {{"0", "4", "false"}, {"4", "8", "true"}};
    // The runs must come in text order and meet without a gap: the first ends at 4, where the
    // second begins.
    for (uint32_t i = 0; i < 2; ++i) {
        ScriptObject* r = atomToObject(runs->getUintProperty(i));
        ASSERT_NE(r, nullptr);
        run([&] {
            EXPECT_EQ(text(core->atomToString(toplevel->getPublicProperty(r, "beginIndex"))), expected[i].begin);
            EXPECT_EQ(text(core->atomToString(toplevel->getPublicProperty(r, "endIndex"))), expected[i].end);
            auto* f = dynamic_cast<TextFormatObject*>(atomToObject(toplevel->getPublicProperty(r, "textFormat")));
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(text(core->atomToString(toplevel->getPublicProperty(f, "italic"))), expected[i].italic);
        });
    }
    // A reversed range raises here, whereas replaceText ignores one silently.
    const Thrown reversed = run([&] { placed->getTextRuns(5, 2); });
    EXPECT_EQ(reversed.id, 2005);
    EXPECT_EQ(reversed.className, "ArgumentError");
}

TEST_F(TextFieldMethods, DefaultFormatIsWhatNewTextTakes)
{
    setText("");
    TextFormatObject* red = newFormat();
    run([&] {
        red->set_color(core->intToAtom(0xFF0000));
        red->set_size(core->intToAtom(20));
    });
    // The default must be in place before the text is set, since it is the new characters that
    // take it.
    ASSERT_FALSE(run([&] { placed->set_defaultTextFormat(red); }).raised);
    TextFormatObject* back = nullptr;
    run([&] { back = keep(placed->get_defaultTextFormat()); });
    EXPECT_EQ(formatProperty(back, "color"), std::to_string(0xFF0000));
    EXPECT_EQ(formatProperty(back, "size"), "20");
    setText("0");
    TextFormatObject* typed = nullptr;
    run([&] { typed = keep(placed->getTextFormat(0, 1)); });
    EXPECT_EQ(formatProperty(typed, "color"), std::to_string(0xFF0000));
    EXPECT_EQ(placed->get_textColor(), 0xFF0000u);
    const Thrown nullFormat = run([&] { placed->set_defaultTextFormat(nullptr); });
    EXPECT_EQ(nullFormat.id, 2007);
}

TEST_F(TextFieldMethods, LineQueriesCheckTheirIndexes)
{
    // Each line feed is stored as a carriage return that counts as the last character of its line.
    // The lines therefore begin at 0, 4 and 8, and "two" with its break has length 4.
    setText("one\ntwo\nthree");
    RichEdit* field = engineOf(placed);
    field->computeStageMatrix();
    ASSERT_EQ(placed->get_numLines(), 3);
    const Thrown ok = run([&] {
        EXPECT_EQ(placed->getLineLength(1), 4);
        EXPECT_EQ(placed->getLineOffset(2), 8);
        EXPECT_EQ(text(placed->getLineText(2)), "three");
        EXPECT_EQ(text(placed->getLineText(0)), "one\r");
        EXPECT_EQ(placed->getLineIndexOfChar(5), 1);
        EXPECT_EQ(placed->getFirstCharInParagraph(10), 8);
        EXPECT_EQ(placed->getParagraphLength(1), 4);
        ScriptObject* metrics = placed->getLineMetrics(0);
        ASSERT_NE(metrics, nullptr);
        EXPECT_GT(core->atomToNumber(toplevel->getPublicProperty(metrics, "height")), 0);
        EXPECT_GT(core->atomToNumber(toplevel->getPublicProperty(metrics, "ascent")), 0);
        EXPECT_GT(core->atomToNumber(toplevel->getPublicProperty(metrics, "width")), 0);
    });
    ASSERT_FALSE(ok.raised) << ok.message;
    // With three lines the valid indexes are 0 to 2, so the table tries the nearest wrong ones, -1
    // and 3.
    const struct {
        const char* method;
        int32_t index;
    } bad[] = {{"getLineMetrics", -1}, {"getLineMetrics", 3}, {"getLineLength", 3},  {"getLineLength", -1},
               {"getLineOffset", 3},   {"getLineText", 3},    {"getLineText", -1}};
    for (const auto& c : bad) {
        const std::string method = c.method;
        const Thrown thrown = run([&] {
            if (method == "getLineMetrics")
                placed->getLineMetrics(c.index);
            else if (method == "getLineLength")
                placed->getLineLength(c.index);
            else if (method == "getLineOffset")
                placed->getLineOffset(c.index);
            else
                placed->getLineText(c.index);
        });
        EXPECT_EQ(thrown.id, 2006) << method << " " << c.index;
        EXPECT_EQ(thrown.className, "RangeError") << method;
    }
    RectangleObject* box = nullptr;
    run([&] { box = placed->getCharBoundaries(1); });
    ASSERT_NE(box, nullptr);
    EXPECT_GT(core->atomToNumber(toplevel->getPublicProperty(box, "width")), 0);
    // A character index past the text gives null here, not the RangeError of the line queries.
    run([&] { EXPECT_EQ(placed->getCharBoundaries(1000), nullptr); });
}

TEST_F(TextFieldMethods, TheInputMethodWorksOnTheFocusedFieldOnly)
{
    setText("ab");
    countEvents(placed, {"change"});
    int32_t start = 0, end = 0;
    bool editable = false;
    std::u16string got;
    SRECT bounds{};
    // No focused field: every operation answers false.
    EXPECT_FALSE(placed->insertText(u"x"));
    EXPECT_FALSE(placed->getSelectionRange(&start, &end, &editable));
    EXPECT_FALSE(placed->getCompositionRange(&start, &end));
    EXPECT_FALSE(placed->getTextInRange(0, 1, &got));
    EXPECT_FALSE(placed->getTextBounds(0, 1, &bounds));
    EXPECT_EQ(fieldText(), "ab");

    player->mainDisplayList()->focusNode = placedNode;
    RichEdit* field = engineOf(placed);
    // The caret stands at the end, so "cd" follows "ab" and the selection afterwards is an empty
    // one at 4.
    field->setSelection(2, 2, true, false, false, false);
    EXPECT_TRUE(run([&] { EXPECT_TRUE(placed->insertText(u"cd")); }).raised == false);
    EXPECT_EQ(fieldText(), "abcd");
    // Two characters inserted in one call send one change event, not one for each.
    EXPECT_EQ(events["change"], 1);
    EXPECT_TRUE(placed->getSelectionRange(&start, &end, &editable));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 4);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(placed->getTextInRange(1, 3, &got));
    EXPECT_EQ(got, u"bc");
    // A reversed range is answered with false, not swapped into 1..3.
    EXPECT_FALSE(placed->getTextInRange(3, 1, &got));
    EXPECT_FALSE(placed->isVerticalTextLayout());
    // A dynamic field, or one with a style sheet, takes no typed text.
    run([&] { placed->set_type(str("dynamic")); });
    EXPECT_FALSE(placed->insertText(u"x"));
    EXPECT_EQ(events["change"], 1);
    EXPECT_EQ(fieldText(), "abcd");
    player->mainDisplayList()->focusNode = nullptr;
}

TEST_F(TextFieldMethods, CompositionBoundsMoveLeftByTheScrollInPixels)
{
    // One line far wider than the field.
    const std::string line(400, 'w');
    run([&] { placed->set_text(str(line.c_str())); });
    RichEdit* field = engineOf(placed);
    field->computeStageMatrix();
    player->mainDisplayList()->focusNode = placedNode;
    SRECT before{};
    ASSERT_TRUE(placed->getTextBounds(2, 3, &before));
    // The field must have at least 40 pixels to scroll, or the shift measured below could not be
    // reached.
    ASSERT_GE(placed->get_maxScrollH(), 40);
    run([&] { placed->set_scrollH(40); });
    ASSERT_EQ(placed->get_scrollH(), 40);
    SRECT after{};
    ASSERT_TRUE(placed->getTextBounds(2, 3, &after));
    // The bounds move by 40, the scroll in pixels; in twips the same distance would be 800.
    EXPECT_EQ(after.xmin, before.xmin - 40);
    EXPECT_EQ(after.xmax, before.xmax - 40);
    EXPECT_EQ(after.ymin, before.ymin);
    player->mainDisplayList()->focusNode = nullptr;
}

TEST_F(TextFieldMethods, AFieldThatLosesTheFocusKeepsItsSelectionForItsScript)
{
    setText("0123456789");
    DisplayList* list = player->mainDisplayList();
    // The focus moves through sendFocusChange here, not by writing focusNode, so that the work
    // done when a field loses it takes place.
    DisplayListFocus focus(player.get(), list);
    // Without alwaysShowSelection the engine's selection collapses to 0..0 on the loss; with it
    // the engine keeps 2..6. The script must read 2..6 in both cases, so its indexes cannot simply
    // come from the engine.
    const struct {
        bool alwaysShow;
        int32_t shownStart, shownEnd;  // the engine's selection after the loss
    } cases[] = {{false, 0, 0}, {true, 2, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alwaysShow);
        engineOf(placed)->alwaysShowSelection = c.alwaysShow;
        focus.sendFocusChange(placedNode, 0);
        ASSERT_EQ(list->focusNode.value(), placedNode);
        engineOf(placed)->setSelection(2, 6, true, false, false, false);
        EXPECT_EQ(placed->get_selectionBeginIndex(), 2);
        // The focus moves to the other field: the script still reads 2..6.
        focus.sendFocusChange(embeddedNode, 0);
        EXPECT_EQ(placed->get_selectionBeginIndex(), 2);
        EXPECT_EQ(placed->get_selectionEndIndex(), 6);
        EXPECT_EQ(engineOf(placed)->selStart, c.shownStart);
        EXPECT_EQ(engineOf(placed)->selEnd, c.shownEnd);
        EXPECT_EQ(engineOf(placed)->pointerState, 0);
        // Takes the focus from the other field too, so the next case starts with no field focused.
        focus.sendFocusChange(nullptr, 0);
    }
}

}  // namespace tolvane
