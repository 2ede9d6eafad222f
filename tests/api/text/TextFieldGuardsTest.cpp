// What a field refuses: the style-sheet guard of the methods that change
// text or formats (IllegalOperationError 2009 after the null check, nothing
// changed), and the input method's typed text on a field that is not
// editable (a script-made html field, a styled one); and the units of a
// script's string as the engine takes them.
#include "tests/api/text/StyleSheetFixture.h"

#include "api/text/StyleSheetObject.h"
#include "api/text/engine/TextElementObject.h"

#include <functional>
#include <string>

namespace tolvane {

class TextFieldGuards : public StyleSheetFixture {
protected:
    void attachSheet(TextFieldObject* field, StyleSheetObject* sheet)
    {
        const Thrown thrown = run([&] { field->set_styleSheet(sheet); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
};

// Each guarded method raises 2009 while a sheet is attached and changes
// nothing; its null argument is refused first (2007); without the sheet it
// works.
TEST_F(TextFieldGuards, TheStyleSheetGuardComesAfterTheNullCheckAndChangesNothing)
{
    ASSERT_FALSE(run([&] { placed->set_text(str("0123456789")); }).raised);
    TextFormatObject* format = newFormat();
    ASSERT_FALSE(run([&] { toplevel->setPublicProperty(format, "bold", kTrueAtom); }).raised);
    const struct Row {
        const char* name;
        std::function<void(bool null)> call;
    } rows[] = {
        {"replaceText", [&](bool null) { placed->replaceText(0, 2, null ? nullptr : str("ab")); }},
        {"replaceSelectedText", [&](bool null) { placed->replaceSelectedText(null ? nullptr : str("ab")); }},
        {"setTextFormat", [&](bool null) { placed->setTextFormat(null ? nullptr : format, 0, 2); }},
        {"defaultTextFormat", [&](bool null) { placed->set_defaultTextFormat(null ? nullptr : format); }},
    };
    StyleSheetObject* sheet = newSheet();
    ASSERT_NE(sheet, nullptr);
    RichEdit* field = engineOf(placed);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        attachSheet(placed, sheet);
        ASSERT_TRUE(field->hasStyleSheet());
        const std::string html = text(placed->get_htmlText());
        const Thrown nullFirst = run([&] { row.call(true); });
        EXPECT_EQ(nullFirst.id, 2007);
        const Thrown guarded = run([&] { row.call(false); });
        EXPECT_EQ(guarded.id, 2009);
        EXPECT_EQ(guarded.className, "IllegalOperationError");
        EXPECT_EQ(text(placed->get_htmlText()), html) << "nothing changed";
        attachSheet(placed, nullptr);
        const Thrown free = run([&] { row.call(false); });
        EXPECT_FALSE(free.raised) << free.message;
    }
}

// The input method types into an editable focused field only: a script-made
// field given html text is dynamic, and a styled input field is read-only
// while its sheet is attached; neither takes the text or raises "change".
TEST_F(TextFieldGuards, TypedTextGoesOnlyIntoAnEditableHtmlField)
{
    TextFieldObject* made = scriptField();
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(run([&] { made->set_htmlText(str("<b>bold</b> text")); }).raised);
    countEvents(made, {"change"});
    player->mainDisplayList()->focusNode = made->node();
    EXPECT_FALSE(made->insertText(u"x"));
    EXPECT_EQ(text(made->get_text()), "bold text");
    EXPECT_EQ(events["change"], 0);

    ASSERT_FALSE(run([&] { made->set_type(str("input")); }).raised);
    attachSheet(made, newSheet());
    EXPECT_FALSE(made->insertText(u"x"));
    EXPECT_EQ(text(made->get_text()), "bold text");
    EXPECT_EQ(events["change"], 0);

    attachSheet(made, nullptr);
    RichEdit* field = engineOf(made);
    field->setSelection(0, 0, true, false, false, false);
    EXPECT_TRUE(made->insertText(u"x"));
    EXPECT_EQ(text(made->get_text()), "xbold text");
    EXPECT_EQ(events["change"], 1);
    EXPECT_NE(text(made->get_htmlText()).find("<B>"), std::string::npos) << "the html formats stay";
    player->mainDisplayList()->focusNode = nullptr;
}

// A string's UTF-16 units, ended by a zero the length leaves out; a null or
// empty string gives no buffer.
TEST_F(TextFieldGuards, AStringsUnitsBecomeAnEngineBuffer)
{
    TextBuffer buffer;
    buffer.setFromString(str("a\xC3\xA9\xF0\x9F\x98\x80"));
    ASSERT_EQ(buffer.length, 4);
    ASSERT_NE(buffer.chars, nullptr);
    EXPECT_EQ(buffer.chars[0], u'a');
    EXPECT_EQ(buffer.chars[1], 0xE9);
    EXPECT_EQ(buffer.chars[2], 0xD83D);
    EXPECT_EQ(buffer.chars[3], 0xDE00);
    EXPECT_EQ(buffer.chars[4], 0);
    buffer.setFromString(nullptr);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.chars, nullptr);
    buffer.setFromString(str(""));
    EXPECT_EQ(buffer.chars, nullptr);
    buffer.free();
}

// A field reaches the display list it is on through its node's cached surface; a field made
// by script and never placed is on none.
TEST_F(TextFieldGuards, AFieldSeesTheDisplayListItIsOn)
{
    EXPECT_EQ(displayListViewOf(nullptr), nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(displayListViewOf(placed), player->mainDisplayList());
    TextFieldObject* made = scriptField();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(displayListViewOf(made), nullptr);
}

}  // namespace tolvane
