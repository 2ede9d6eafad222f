// TextField's properties over the field engine of a placed field and of
// script-made ones: construction, flags, enumerations, clamps, colours,
// scrolling, selection and text.
#include "tests/api/text/TextFieldFixture.h"

#include "player/display/list/DisplayList.h"
#include "player/swf/SCharacter.h"
#include "render/software/GlyphImageHelpers.h"
#include "tests/support/text/PrivateFontConfig.h"

#include <cmath>
#include <limits>

namespace tolvane {

// The fixture's device-font field looks its face up through fontconfig. The
// program gives it a configuration of its own (the DejaVu faces) before any
// test runs, so the system's configuration, whose parsing leaks inside the
// library, is never loaded and lookups do not depend on the machine's fonts.
const auto* const kTextFieldDejaVuOnly =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-api-text-fonts-"));

// Adds nothing to the fixture. The tests use its placed field and that field's node, script-made
// fields, engineOf for the field engine behind a field, and run, which hands back what a call
// threw so that it can be checked.
class TextFieldProperties : public TextFieldFixture {};

TEST_F(TextFieldProperties, AScriptMadeFieldIsADynamicHundredPixelSquareOutOfTabOrderUntilItTakesInput)
{
    TextFieldObject* field = scriptField();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(engineOf(field), nullptr);
    EXPECT_EQ(text(field->get_type()), "dynamic");
    EXPECT_FALSE(field->isTabEnabled());
    EXPECT_EQ(field->flags() & TextFieldObject::kInputField, 0u);
    // The HTML bit is read from the engine's flags and the input bit from the object's own
    // flags(). These are two separate words, so a mask of one must not be tried on the other.
    EXPECT_NE(engineOf(field)->flags & TextFieldObject::kHtmlBit, 0u);
    const SRECT& bounds = engineOf(field)->bounds;
    // Bounds are in twips, twenty to a pixel, so a side of 100 pixels reads as 2000.
    EXPECT_EQ(bounds.xmax - bounds.xmin, 2000);
    EXPECT_EQ(bounds.ymax - bounds.ymin, 2000);
    // Two script-made fields share the movie's one script-field character.
    TextFieldObject* second = scriptField();
    ASSERT_NE(second, nullptr);
    // The characters are compared by address, so an equal copy made for each field would fail
    // here.
    EXPECT_EQ(second->node()->character, field->node()->character);
    EXPECT_EQ(field->node()->character->m_id, TextFieldObject::kScriptFieldCharacterId);

    // The same field is changed only after its defaults have been read. Tab order is not touched
    // by this test, so the isTabEnabled answer below must follow from the type alone.
    const Thrown thrown = run([&] { field->set_type(str("input")); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(text(field->get_type()), "input");
    EXPECT_TRUE(field->isTabEnabled());
    EXPECT_NE(field->flags() & TextFieldObject::kInputField, 0u);
    // The placed field is an input field from its record, and reads its text.
    EXPECT_EQ(text(placed->get_type()), "input");
    EXPECT_EQ(text(placed->get_text()), "ab");
}

TEST_F(TextFieldProperties, FlagSettersChangeOnlyWhatDiffersAndMarkTheNode)
{
    // One row drives one boolean property. The lambdas capture nothing and so convert to plain
    // function pointers, which lets a single loop serve properties with different accessors.
    struct FlagCase {
        const char* name;
        bool (*get)(TextFieldObject*);
        void (*set)(TextFieldObject*, bool);
        uint32_t bit;
        // True where a set bit means that the property is false: selectable reads true while
        // kNotSelectableBit is clear.
        bool inverted;
    };
    const FlagCase cases[] = {
        {"wordWrap", [](TextFieldObject* f) { return f->get_wordWrap(); }, [](TextFieldObject* f, bool v) { f->set_wordWrap(v); }, TextFieldObject::kWordWrapBit, false},
        {"displayAsPassword", [](TextFieldObject* f) { return f->get_displayAsPassword(); }, [](TextFieldObject* f, bool v) { f->set_displayAsPassword(v); },
         TextFieldObject::kPasswordBit, false},
        {"multiline", [](TextFieldObject* f) { return f->get_multiline(); }, [](TextFieldObject* f, bool v) { f->set_multiline(v); }, TextFieldObject::kMultilineBit, false},
        {"embedFonts", [](TextFieldObject* f) { return f->get_embedFonts(); }, [](TextFieldObject* f, bool v) { f->set_embedFonts(v); }, TextFieldObject::kEmbedFontsBit, false},
        {"border", [](TextFieldObject* f) { return f->get_border(); }, [](TextFieldObject* f, bool v) { f->set_border(v); }, TextFieldObject::kBorderBit, false},
        {"background", [](TextFieldObject* f) { return f->get_background(); }, [](TextFieldObject* f, bool v) { f->set_background(v); },
         TextFieldObject::kBackgroundBit, false},
        {"selectable", [](TextFieldObject* f) { return f->get_selectable(); }, [](TextFieldObject* f, bool v) { f->set_selectable(v); },
         TextFieldObject::kNotSelectableBit, true},
    };
    RichEdit* field = engineOf(placed);
    for (const FlagCase& c : cases) {
        // The starting value is read and not assumed, so a row holds whatever the placed field's
        // record gave it.
        const bool was = c.get(placed);
        // The second != works as an exclusive or. For selectable with its bit clear, false != true
        // gives true; for wordWrap with its bit clear, false != false gives false.
        EXPECT_EQ(was, ((field->flags & c.bit) != 0) != c.inverted) << c.name;
        // The present value: nothing changes, nothing is marked.
        placedNode->flags &= ~SObject::Changed;
        // Both marks are cleared by hand, because restoring the previous row's value was itself a
        // change and may have left them set.
        field->needsRelayout = false;
        c.set(placed, was);
        EXPECT_EQ(placedNode->flags & SObject::Changed, 0u) << c.name;
        EXPECT_FALSE(field->needsRelayout) << c.name;
        // Writing the opposite of the present value guarantees a real change. The marks are still
        // clear from the no-op write above, so what is read next belongs to this one call.
        c.set(placed, !was);
        EXPECT_EQ(c.get(placed), !was) << c.name;
        EXPECT_EQ(((field->flags & c.bit) != 0) != c.inverted, !was) << c.name;
        EXPECT_NE(placedNode->flags & SObject::Changed, 0u) << c.name;
        // Word wrap is the one flag in the table expected to ask for a new layout; the other six
        // must mark the node and leave needsRelayout false.
        EXPECT_EQ(field->needsRelayout, c.bit == TextFieldObject::kWordWrapBit) << c.name;
        // Puts the field back so that the next row starts from the original state and not from a
        // mixture of earlier rows.
        c.set(placed, was);
    }
    // The rich clipboard switch is written always and marks nothing.
    placedNode->flags &= ~SObject::Changed;
    // Changed has to be cleared first, since the last restore in the loop leaves it set and would
    // hide whether this setter marks the node.
    placed->set_useRichTextClipboard(true);
    EXPECT_TRUE(placed->get_useRichTextClipboard());
    EXPECT_EQ(placedNode->flags & SObject::Changed, 0u);
}

TEST_F(TextFieldProperties, EnumeratedStringsCheckTheirValues)
{
    // The rows run in order on one field, so what a row reads may depend on the row before it.
    // Moving a row can change its expected value.
    struct EnumCase {
        const char* property;
        const char* value;
        // The error id expected from the setter. Zero means no error, and also matches the id that
        // run reports when nothing was thrown.
        int32_t error;
        // What the getter gives after the attempt. A refused value leaves the former one: "Input"
        // raises 2008 and the type still reads "input" from the row before.
        const char* reads;
    };
    // The properties treat unknown strings in two ways. type and autoSize raise 2008 and keep
    // their value, while antiAliasType and gridFitType raise nothing and fall back: "sharp" after
    // "advanced" reads "normal", and "whole" after "subpixel" reads "none". Null raises 2007 for
    // all four.
    const EnumCase cases[] = {
        {"type", "dynamic", 0, "dynamic"},   {"type", "input", 0, "input"},     {"type", "Input", 2008, "input"},
        {"type", nullptr, 2007, "input"},    {"autoSize", "left", 0, "left"},   {"autoSize", "center", 0, "center"},
        {"autoSize", "right", 0, "right"},   {"autoSize", "none", 0, "none"},   {"autoSize", "middle", 2008, "none"},
        {"autoSize", nullptr, 2007, "none"}, {"antiAliasType", "advanced", 0, "advanced"},
        {"antiAliasType", "sharp", 0, "normal"}, {"antiAliasType", nullptr, 2007, "normal"},
        {"gridFitType", "pixel", 0, "pixel"}, {"gridFitType", "subpixel", 0, "subpixel"},
        {"gridFitType", "whole", 0, "none"}, {"gridFitType", nullptr, 2007, "none"},
    };
    for (const EnumCase& c : cases) {
        const std::string property = c.property;
        // A null pointer stands for a script's null and must stay apart from a string, because the
        // two lead to different errors.
        String* value = c.value ? str(c.value) : nullptr;
        const Thrown thrown = run([&] {
            if (property == "type")
                placed->set_type(value);
            else if (property == "autoSize")
                placed->set_autoSize(value);
            else if (property == "antiAliasType")
                placed->set_antiAliasType(value);
            else
                placed->set_gridFitType(value);
        });
        // A null value is replaced by a word before printing, since streaming a null char pointer
        // is undefined.
        EXPECT_EQ(thrown.raised, c.error != 0) << property << " " << (c.value ? c.value : "null");
        EXPECT_EQ(thrown.id, c.error) << property;
        if (c.error == 2007) {
            EXPECT_EQ(thrown.message, "Error #2007: Parameter " + property + " must be non-null.");
        }
        if (c.error == 2008) {
            EXPECT_EQ(thrown.message, "Error #2008: Parameter " + property + " must be one of the accepted values.");
        }
        // The getter is asked after refused values too, which shows that a failed setter did not
        // write before it threw.
        String* reads = property == "type"       ? placed->get_type()
                        : property == "autoSize" ? placed->get_autoSize()
                        : property == "antiAliasType" ? placed->get_antiAliasType()
                                                      : placed->get_gridFitType();
        EXPECT_EQ(text(reads), c.reads) << property << " " << (c.value ? c.value : "null");
    }
}

TEST_F(TextFieldProperties, RendererSettingsAreClampedAndNonFiniteValuesBecomeZero)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // One given number goes to both setters, whose limits differ: 400 either way for sharpness and
    // 200 for thickness. So 300 reads back as 300 and as 200. An infinity becomes 0 and not the
    // nearest limit, so the finite check has to come before the clamp.
    const struct {
        double given;
        double sharpness;
        double thickness;
    } cases[] = {
        {kInf, 0, 0},    {-kInf, 0, 0},     {std::nan(""), 0, 0}, {500, 400, 200}, {-500, -400, -200},
        {300, 300, 200}, {1000, 400, 200},  {-1000, -400, -200},  {12.5, 12.5, 12.5},
    };
    for (const auto& c : cases) {
        placed->set_sharpness(c.given);
        placed->set_thickness(c.given);
        EXPECT_EQ(placed->get_sharpness(), c.sharpness) << c.given;
        EXPECT_EQ(placed->get_thickness(), c.thickness) << c.given;
        // The node's settings hold the sharpness as a float, so the expected double is narrowed in
        // the same way before the comparison.
        EXPECT_EQ(placedNode->getCSMSettings()->sharpness, static_cast<float>(c.sharpness));
    }
}

TEST_F(TextFieldProperties, ColoursAreStoredOpaqueAndReadWithoutTheirAlphaByte)
{
    struct ColourCase {
        uint32_t (*get)(TextFieldObject*);
        void (*set)(TextFieldObject*, uint32_t);
    };
    const ColourCase cases[] = {{[](TextFieldObject* f) { return f->get_textColor(); }, [](TextFieldObject* f, uint32_t v) { f->set_textColor(v); }},
                                {[](TextFieldObject* f) { return f->get_backgroundColor(); }, [](TextFieldObject* f, uint32_t v) { f->set_backgroundColor(v); }},
                                {[](TextFieldObject* f) { return f->get_borderColor(); }, [](TextFieldObject* f, uint32_t v) { f->set_borderColor(v); }}};
    for (const ColourCase& c : cases) {
        // The three values carry different top bytes (0x12, 0x00 and 0xFF), and none of them may
        // come back: 0x12345678 reads as 0x345678.
        for (uint32_t given : {0x12345678u, 0x00ABCDEFu, 0xFF000001u}) {
            c.set(placed, given);
            EXPECT_EQ(c.get(placed), given & 0xFFFFFFu);
        }
    }
    RichEdit* field = engineOf(placed);
    // The engine is read after the loop, so each of the three colours holds the last value given,
    // 0xFF000001, now with its top byte.
    EXPECT_EQ(field->backgroundColor, 0xFF000001u);
    EXPECT_EQ(field->borderColor, 0xFF000001u);
    // The text colour also colours every character's format.
    EXPECT_EQ(field->currentFormat.color, 0xFF000001u);
    // Goes through the stored character formats as well, since a setter that changed just the
    // current format would leave existing text in its old colour.
    for (int32_t i = 0; i < field->charFormatCount; ++i)
        EXPECT_EQ(field->charFormats[i].color, 0xFF000001u) << i;
}

TEST_F(TextFieldProperties, ScrollVIsOneBasedAndClampedByTheEngine)
{
    // Each line holds one or two digits, so the twenty lines come from the nineteen line feeds and
    // not from wrapping.
    const Thrown thrown = run([&] {
        placed->set_text(str("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20"));
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    RichEdit* field = engineOf(placed);
    field->computeStageMatrix();
    EXPECT_EQ(placed->get_numLines(), 20);
    const int32_t maxScroll = placed->get_maxScrollV();
    // With a maximum of 1 the upper and lower clamps would give the same answer, and the table
    // below would prove little.
    ASSERT_GT(maxScroll, 1);
    const struct {
        int32_t given;
        int32_t reads;
    } cases[] = {{3, 3}, {0, 1}, {1, 1}, {1000000000, maxScroll}, {-5, 1}, {INT32_MIN, 1}, {2, 2}};
    for (const auto& c : cases) {
        placed->set_scrollV(c.given);
        EXPECT_EQ(placed->get_scrollV(), c.reads) << c.given;
        EXPECT_GE(placed->get_bottomScrollV(), placed->get_scrollV()) << c.given;
    }
    EXPECT_EQ(placed->get_length(), field->textLength);
    // A script's scroll raises "scroll" once when the text moves, and not
    // when it stays.
    countEvents(placed, {"scroll"});
    run([&] { placed->set_scrollV(4); });
    EXPECT_EQ(events["scroll"], 1);
    run([&] { placed->set_scrollV(4); });
    EXPECT_EQ(events["scroll"], 1);
    run([&] { placed->set_scrollV(1); });
    EXPECT_EQ(events["scroll"], 2);
}

TEST_F(TextFieldProperties, TheEngineAnnouncesEachNewScrollStateOnceWhenItsNodeIsMarked)
{
    // The listener is in place before the text is written, so the notice caused by the growing
    // text is counted too.
    countEvents(placed, {"scroll"});
    RichEdit* field = engineOf(placed);
    // Text that grows past the box changes the maximum: one notice.
    const Thrown thrown = run([&] {
        placed->set_text(str("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20"));
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    // Marking the node stands in for the display list's own mark. By now the new maximum must have
    // been told once, whether by the text change or by this mark.
    run([&] { placedNode->setDirty(SObject::Changed); });
    EXPECT_EQ(events["scroll"], 1);
    // The engine's own scrolling (as keys and the wheel do) is told when
    // the display list marks the node, once per new state.
    const struct {
        // Zero is a real engine line, which is why -1 is the value for no scroll.
        int32_t line;  // engine line scrolled to; -1: marks only
        // A running total that starts at the 1 reached above. Scrolling to 3 makes it 2; marking
        // alone and scrolling to 3 again leave it there; going back to 0 makes it 3.
        int expected;
    } steps[] = {{3, 2}, {-1, 2}, {3, 2}, {0, 3}, {-1, 3}};
    for (const auto& step : steps) {
        if (step.line >= 0)
            field->setScrollV(step.line);
        bool dispatched = true;
        // The state is offered twice, by the direct call and by the mark that follows. The total
        // may rise by one at most, so the second offer must find the state already told.
        run([&] { field->notifyScroll(SObject::Changed, &dispatched); });
        run([&] { placedNode->setDirty(SObject::Changed); });
        EXPECT_EQ(events["scroll"], step.expected) << step.line;
    }
    // A field on no display list announces nothing.
    TextFieldObject* loose = scriptField();
    ASSERT_NE(loose, nullptr);
    countEvents(loose, {"scroll"});
    run([&] { loose->set_text(str("1\n2\n3\n4\n5\n6\n7\n8\n9\n10")); });
    // Starts as true so that the false expected below can only have been written by notifyScroll.
    bool dispatched = true;
    run([&] { engineOf(loose)->notifyScroll(SObject::Changed, &dispatched); });
    EXPECT_FALSE(dispatched);
}

TEST_F(TextFieldProperties, TextReadsLineEndsAsCarriageReturnsAndRefusesNull)
{
    // The text column is what a script reads and the raw column what getRawText gives. Both kinds
    // of line end are kept as a line feed and read as a carriage return: "a\rb" has the raw form
    // "a\nb" and reads "a\rb".
    const struct {
        const char* given;
        const char* text;
        const char* raw;
    } cases[] = {{"a\nb", "a\rb", "a\nb"}, {"a\rb", "a\rb", "a\nb"}, {"", "", ""},
                 {"  lead and trail  ", "  lead and trail  ", "  lead and trail  "}};
    for (const auto& c : cases) {
        const Thrown thrown = run([&] { placed->set_text(str(c.given)); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(text(placed->get_text()), c.text);
        std::string raw;
        run([&] { raw = text(placed->getRawText()); });
        EXPECT_EQ(raw, c.raw) << c.given;
    }
    const Thrown thrown = run([&] { placed->set_text(nullptr); });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(thrown.message, "Error #2007: Parameter text must be non-null.");
    // A successful write after the refused null shows that the field still works. Plain text drops
    // the markup, while htmlText writes the tag name back in capitals, so "<b>" returns as "<B>".
    const Thrown html = run([&] { placed->set_htmlText(str("<b>x</b>y")); });
    ASSERT_FALSE(html.raised) << html.message;
    EXPECT_EQ(text(placed->get_text()), "xy");
    // Only a piece is searched for, because htmlText may put further markup around it.
    EXPECT_NE(text(placed->get_htmlText()).find("<B>x</B>"), std::string::npos) << text(placed->get_htmlText());
}

TEST_F(TextFieldProperties, TextAScriptWroteOutlivesTheLayoutUpdates)
{
    // The placement's record says "ab"; the display list updates the field
    // before each drawing.
    const Thrown thrown = run([&] { placed->set_text(str("1")); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    // The text is read after each of several updates, since a first update could keep it and a
    // later one still bring back the record's "ab".
    for (int frame = 0; frame < 3; ++frame) {
        player->updateLayout(engineOf(placed));
        EXPECT_EQ(text(placed->get_text()), "1") << frame;
    }
}

TEST_F(TextFieldProperties, PlainSettingsKeepWhatTheyAreGiven)
{
    // A negative limit is stored as it is, with no clamp such as the scroll and renderer setters
    // apply.
    placed->set_maxChars(-5);
    EXPECT_EQ(placed->get_maxChars(), -5);
    placed->set_condenseWhite(true);
    EXPECT_TRUE(placed->get_condenseWhite());
    placed->set_mouseWheelEnabled(true);
    EXPECT_FALSE(placed->get_mouseWheelEnabled());
    EXPECT_EQ(placed->get_restrict(), nullptr);
    placed->set_restrict(str("0-9"));
    EXPECT_EQ(text(placed->get_restrict()), "0-9");
    // Null takes the restriction away, and the getter then answers null and not an empty string.
    placed->set_restrict(nullptr);
    EXPECT_EQ(placed->get_restrict(), nullptr);
    // States 0 and 1 have a name each. The values on either side of them, 2 and -1, both come out
    // of text() as "null".
    const struct {
        int32_t state;
        const char* mode;
    } modes[] = {{0, "normal"}, {1, "selection"}, {2, "null"}, {-1, "null"}};
    for (const auto& m : modes) {
        // The state is written straight into the engine, as no pointer is at work in this test; it
        // is put back to 0 after the loop.
        engineOf(placed)->pointerState = m.state;
        EXPECT_EQ(text(placed->get_textInteractionMode()), m.mode);
    }
    engineOf(placed)->pointerState = 0;
}

TEST_F(TextFieldProperties, AnUnfocusedFieldReadsItsRememberedSelection)
{
    run([&] { placed->set_text(str("abcdefgh")); });
    RichEdit* field = engineOf(placed);
    // A precondition: with the focus on the placed field the getters below would read the live
    // selection instead.
    ASSERT_EQ(player->mainDisplayList()->focusNode.value(), nullptr);
    field->setSelection(2, 5, true, true, false, false);
    // After the selection is set and this switch has gone on and off, the engine's live range is 0
    // to 0, while the properties still answer 2 and 5. The two must therefore be stored apart.
    placed->set_alwaysShowSelection(true);
    placed->set_alwaysShowSelection(false);
    EXPECT_FALSE(placed->get_alwaysShowSelection());
    EXPECT_EQ(placed->get_selectionBeginIndex(), 2);
    EXPECT_EQ(placed->get_selectionEndIndex(), 5);
    // The caret answers 5, the end of the remembered range and not its beginning.
    EXPECT_EQ(placed->get_caretIndex(), 5);
    EXPECT_EQ(field->selStart, 0);
    EXPECT_EQ(field->selEnd, 0);
    // Focused, the live selection is read.
    player->mainDisplayList()->focusNode = placedNode;
    EXPECT_EQ(placed->get_selectionBeginIndex(), 0);
    EXPECT_EQ(placed->get_selectionEndIndex(), 0);
    player->mainDisplayList()->focusNode = nullptr;
}

TEST_F(TextFieldProperties, AFieldWithoutANodeAnswersDefaultsAndIgnoresEverything)
{
    // Constructed with no running movie, the field cannot make its node.
    ClassClosure* cls = toplevel->resolveClassById(kTextFieldClassId);
    TextFieldObject* field = nullptr;
    const Thrown made = run([&] {
        // The array has one entry although the count is 0: the first slot holds the class itself
        // and is not counted as an argument.
        Atom argv[] = {cls->toAtom()};
        field = keep(dynamic_cast<TextFieldObject*>(atomToObject(cls->construct(0, argv))));
    });
    ASSERT_FALSE(made.raised) << made.message;
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->node(), nullptr);
    // The writes come before the reads, so the null text and type prove that valid values were
    // dropped. One run holds them all, and a throw from any of them fails the check after it.
    const Thrown used = run([&] {
        field->set_text(str("x"));
        field->set_type(str("input"));
        field->set_scrollV(4);
        field->replaceText(0, 1, str("y"));
        field->setSelection(0, 1);
        EXPECT_EQ(field->get_text(), nullptr);
        EXPECT_EQ(field->get_type(), nullptr);
        // Zero lies below the 1 that a field with a node answers at least, so the getter must give
        // up before its one-based conversion.
        EXPECT_EQ(field->get_scrollV(), 0);
        EXPECT_EQ(field->get_numLines(), 0);
        EXPECT_FALSE(field->get_wordWrap());
        EXPECT_EQ(field->getTextFormat(-1, -1), nullptr);
        EXPECT_EQ(field->getLineMetrics(0), nullptr);
    });
    EXPECT_FALSE(used.raised) << used.message;
}

TEST_F(TextFieldProperties, FontCompatibilityNeedsANameAndAClassicFont)
{
    ClassClosure* cls = toplevel->resolveClassById(kTextFieldClassId);
    // isFontCompatible belongs to the class object and not to a field, so the closure is cast to
    // its real type first.
    auto* fieldClass = dynamic_cast<TextFieldClass*>(cls);
    ASSERT_NE(fieldClass, nullptr);
    run(
        [&] {
            // A null name, an empty name and an unknown one each answer false, the last even with
            // a null style.
            EXPECT_FALSE(fieldClass->isFontCompatible(nullptr, str("regular")));
            EXPECT_FALSE(fieldClass->isFontCompatible(str(""), str("regular")));
            EXPECT_FALSE(fieldClass->isFontCompatible(str("NoSuchFont"), nullptr));
        },
        movieContext);
}

}  // namespace tolvane
