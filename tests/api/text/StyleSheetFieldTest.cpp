// A script StyleSheet on text fields: the field imports its HTML through
// the sheet, every change of the sheet (parseCSS, setStyle, clear) imports
// the HTML of the fields on the display that use it again, the field keeps
// one binding whichever sheet it is given, a sheet makes an input field
// read-only for the user, and a style that is no TextFormat is reported
// and ignored.
#include "tests/api/text/StyleSheetFixture.h"

#include "api/text/StyleSheetObjectImpl.h"
#include "player/foundation/platform/ZinthKey.h"
#include "text/classic/StyleSheetImpl.h"

#include <string>

namespace tolvane {

class StyleSheetField : public StyleSheetFixture {
protected:
    void attach(TextFieldObject* field, StyleSheetObject* sheet)
    {
        const Thrown thrown = run([&] { field->set_styleSheet(sheet); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    void setHtml(TextFieldObject* field, const char* html)
    {
        const Thrown thrown = run([&] { field->set_htmlText(str(html)); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    // The TextFormat of begin .. end - 1 as its set properties, without
    // the ones every run of these fields shares.
    std::string formatAt(TextFieldObject* field, int32_t begin, int32_t end)
    {
        return rangeFormat(field, begin, end, {"size", "color", "bold", "underline", "url"});
    }
    std::string fieldText(TextFieldObject* field) { return utf8(field->get_text()); }
    TextFieldObject* multilineScriptField()
    {
        TextFieldObject* made = scriptField();
        EXPECT_FALSE(run([&] { made->set_multiline(true); }).raised);
        return made;
    }
};

TEST_F(StyleSheetField, ChangesOfTheSheetRestyleTheFieldsOnTheDisplayThatUseIt)
{
    StyleSheetObject* sheet = newSheet();
    parseCSS(sheet, "p { font-size: 20; }");
    const char* html = "<p>one</p><p class=\"x\">two</p>";
    attach(placed, sheet);
    setHtml(placed, html);
    // A field made by script and never added to the display list.
    TextFieldObject* offDisplay = multilineScriptField();
    attach(offDisplay, sheet);
    setHtml(offDisplay, html);
    // A closing p ends its paragraph in a multiline field.
    ASSERT_EQ(fieldText(placed), "one\rtwo\r");
    EXPECT_EQ(formatAt(placed, 4, 7), "size=20 color=0 bold=false underline=false url=\"\"");
    const std::string unstyledSize = [&] {
        TextFieldObject* plain = multilineScriptField();
        setHtml(plain, html);
        return formatAt(plain, 4, 7);
    }();

    parseCSS(sheet, ".x { color: #FF0000; }");
    EXPECT_EQ(formatAt(placed, 0, 3), "size=20 color=0 bold=false underline=false url=\"\"");
    EXPECT_EQ(formatAt(placed, 4, 7), "size=20 color=16711680 bold=false underline=false url=\"\"");
    EXPECT_EQ(formatAt(offDisplay, 4, 7), "size=20 color=0 bold=false underline=false url=\"\"")
        << "only fields on the display are refreshed";
    call(sheet, "setStyle", {strAtom("P"), plainObject({{"fontWeight", "bold"}})->toAtom()});
    EXPECT_EQ(formatAt(placed, 0, 3), "size=12 color=0 bold=true underline=false url=\"\"");
    EXPECT_EQ(fieldText(placed), "one\rtwo\r");
    EXPECT_EQ(utf8(placed->get_htmlText()), html) << "a styled field reads its source";
    call(sheet, "clear", {});
    EXPECT_EQ(formatAt(placed, 4, 7), unstyledSize);
}

// Only a sheet that changed imports the fields again: a format given to the
// cells directly (as a link's hover style is; a script's setTextFormat is
// refused while a sheet is attached) stays through a parseCSS that fails,
// and goes with the import of one that succeeds.
TEST_F(StyleSheetField, ABrokenSheetLeavesTheFieldsAlone)
{
    StyleSheetObject* sheet = newSheet();
    parseCSS(sheet, "p { color: #FF0000; }");
    attach(placed, sheet);
    setHtml(placed, "<p>ab</p>");
    TextFormatObject* big = newFormat();
    setProperty(big->toAtom(), "size", core->intToAtom(30));
    applyToRange(*big->record(), engineOf(placed), 0, 2);
    const std::string scripted = formatAt(placed, 0, 2);
    ASSERT_EQ(scripted, "size=30 color=16711680 bold=false underline=false url=\"\"");
    for (const char* broken : {"p { color: #0000FF } q { color red }", "h1 p { x: 1 }", "p { color: #00FF00"}) {
        parseCSS(sheet, broken);
        EXPECT_EQ(formatAt(placed, 0, 2), scripted) << broken;
    }
    parseCSS(sheet, "q { color: #0000FF }");
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=16711680 bold=false underline=false url=\"\"")
        << "imported again from its source";
}

TEST_F(StyleSheetField, AFieldKeepsOneBindingAndDetachingLeavesItsText)
{
    StyleSheetObject* first = newSheet();
    StyleSheetObject* second = newSheet();
    parseCSS(first, "p { color: #FF0000; }");
    parseCSS(second, "p { color: #0000FF; }");
    RichEdit* field = engineOf(placed);
    attach(placed, first);
    EXPECT_EQ(placed->get_styleSheet(), first);
    StyleSheetImpl* binding = field->getStyleSheet();
    ASSERT_NE(dynamic_cast<StyleSheetObjectImpl*>(binding), nullptr);
    setHtml(placed, "<p>ab</p>");
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=16711680 bold=false underline=false url=\"\"");
    attach(placed, second);
    EXPECT_EQ(placed->get_styleSheet(), second);
    EXPECT_EQ(field->getStyleSheet(), binding) << "the binding is reused";
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=255 bold=false underline=false url=\"\"") << "imported again";

    // Detaching leaves the text as the sheet styled it; the next import is
    // unstyled.
    attach(placed, nullptr);
    EXPECT_EQ(placed->get_styleSheet(), nullptr);
    EXPECT_FALSE(field->hasStyleSheet());
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=255 bold=false underline=false url=\"\"");
    setHtml(placed, "<p>ab</p>");
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=0 bold=false underline=false url=\"\"");
}

// A field given plain text keeps its text and formats when a sheet that
// names no tag of its export is attached: the export is imported again. A
// multiline field gains the break that its last paragraph's closing tag
// owes, as every import of that export would give it.
TEST_F(StyleSheetField, ASheetOnPlainTextChangesNothing)
{
    StyleSheetObject* sheet = newSheet();
    parseCSS(sheet, ".red { color: #FF0000 } a:hover { text-decoration: underline }");
    const struct {
        TextFieldObject* field;
        const char* text;
        const char* styled;
    } cases[] = {
        {scriptField(), "plain words", "plain words"},
        {placed, "plain words\rsecond line", "plain words\rsecond line\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(run([&] { c.field->set_text(str(c.text)); }).raised);
        const int32_t length = c.field->get_length();
        const std::string before = formatAt(c.field, 0, length);
        const std::string html = utf8(c.field->get_htmlText());
        attach(c.field, sheet);
        EXPECT_EQ(fieldText(c.field), c.styled);
        EXPECT_EQ(formatAt(c.field, 0, length), before);
        EXPECT_EQ(utf8(c.field->get_htmlText()), html) << "the source is the export it was imported from";
    }
}

// While a sheet is attached the user's keys change nothing; the field's
// type stays "input".
TEST_F(StyleSheetField, AStyledInputFieldTakesNoKeys)
{
    ASSERT_FALSE(run([&] { placed->set_type(str("input")); }).raised);
    ASSERT_FALSE(run([&] { placed->set_text(str("ab")); }).raised);
    RichEdit* field = engineOf(placed);
    const auto typeKey = [&](char c) {
        const ZinthKey key(static_cast<unsigned char>(c), false, false, false, false, false, false, false, true, 0);
        field->setSelection(field->textLength, field->textLength, true, false, false, false);
        field->handleKey(&key);
    };
    const ZinthKey backspace(8, true, false, false, false, false, false, false, true, 0);
    attach(placed, newSheet());
    typeKey('x');
    field->handleKey(&backspace);
    EXPECT_EQ(fieldText(placed), "ab\r");
    EXPECT_EQ(utf8(placed->get_type()), "input");
    EXPECT_TRUE(field->isReadOnly());
    attach(placed, nullptr);
    typeKey('x');
    EXPECT_EQ(fieldText(placed), "ab\rx");
}

TEST_F(StyleSheetField, AStyleThatIsNoTextFormatIsReportedAndIgnored)
{
    StyleSheetObject* sheet = newSheet();
    ScriptObject* table = plainObject({{"p", "not a format"}});
    ASSERT_FALSE(run([&] { sheet->set__styles(table->toAtom()); }).raised);
    attach(placed, sheet);
    consoleText().clear();
    setHtml(placed, "<p>ab</p>");
    EXPECT_EQ(fieldText(placed), "ab\r");
    EXPECT_EQ(formatAt(placed, 0, 2), "size=12 color=0 bold=false underline=false url=\"\"");
    EXPECT_NE(consoleText().find("Error #2005"), std::string::npos) << consoleText();
}

}  // namespace tolvane
