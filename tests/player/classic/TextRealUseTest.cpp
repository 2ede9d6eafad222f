// The text natives as a movie meets them: a TextFormat made through the
// classic globals' "ASconstructor" and read back through "ASnative"
// accessors, a style sheet the movie writes parsed with its font families
// mapped, and a text field the movie creates in a clip, fills with HTML and
// formats in part.
#include "player/classic/model/TextField.h"
#include "tests/player/classic/TextTest.h"

#include <string>

class TextRealUseTest : public TextTest {
protected:
    // The getter of TextFormat property k called as script calls it.
    std::string read(ScriptObject* format, int k) {
        return show(callFunctionObject(asNative(TextFormat::kTable, 2 * k + 1), {}, format));
    }
};

TEST_F(TextRealUseTest, FormatsStyleSheetsAndAFieldInAClip) {
    // var f = new TextFormat("_sans", 12, 0xFF0000, true);
    ScriptObject* format = newTextFormat({str("_sans"), ScriptAtom::integer(12), ScriptAtom::integer(0xFF0000),
                                          ScriptAtom::boolean(true)});
    EXPECT_EQ(read(format, kFont), "'_sans'");
    EXPECT_EQ(read(format, kSize), "12");
    EXPECT_EQ(read(format, kColor), std::to_string(0xFF0000));
    EXPECT_EQ(read(format, kBold), "true");
    EXPECT_EQ(read(format, kItalic), "null");
    // f.align = "center" runs the installed setter.
    set(format, "align", str("center"));
    EXPECT_EQ(read(format, kAlign), "'center'");

    // The movie's style sheet.
    const char* sheet =
        "/* The news page */\n"
        "body { font-family: \"Trebuchet MS\", sans-serif; font-size: 11px; }\n"
        "h1, h2 { font-weight: bold; color: #003366; }\n"
        ".byline { font-style: italic; margin-left: 8px; } /* under titles */\n"
        "a:link { text-decoration: underline; }\n"
        "p { text-indent: 4px; leading: 2; }\n";
    const ScriptAtom parse = asNative(StyleSheetObject::kTable, StyleSheetObject::kParseCss);
    const ScriptAtom styles = callFunctionObject(parse, {str(sheet)}, newObject());
    ASSERT_TRUE(styles.isObject());
    EXPECT_EQ(names(styles), "body,h1,h2,.byline,a:link,p");
    ScriptObject* body = get(styles.objectValue(), "body").objectValue();
    const ScriptAtom families = callFunctionObject(asNative(StyleSheetObject::kTable, StyleSheetObject::kParseFontFamily),
                                                   {get(body, "fontFamily")}, newObject());
    EXPECT_EQ(text(families), "Trebuchet MS,_sans");
    const ScriptAtom colour = callFunctionObject(asNative(StyleSheetObject::kTable, StyleSheetObject::kParseColor),
                                                 {str("#003366")}, newObject());
    EXPECT_EQ(text(colour), std::to_string(0x003366));
    EXPECT_EQ(textOf(get(styles.objectValue(), ".byline").objectValue(), "marginLeft"), "8px");

    // _root.createTextField("headline", 1, 10, 10, 200, 40), then its HTML
    // and a format over its second word.
    TestTimeline* root = player->newClip(nullptr, "root");
    const ScriptAtom create = asNative(TextField::kNativeTable, 200);
    const ScriptAtom made = callFunctionObject(create, {str("headline"), ScriptAtom::integer(1), ScriptAtom::integer(10),
                                                        ScriptAtom::integer(10), ScriptAtom::integer(200),
                                                        ScriptAtom::integer(40)},
                                               root->scriptObject);
    ASSERT_NE(made.toScriptObject(), nullptr);
    ScriptObject* headline = made.toScriptObject();
    const auto method = [&](int index, std::vector<ScriptAtom> arguments) {
        return callFunctionObject(asNative(TextField::kNativeTable, index), std::move(arguments), headline);
    };
    method(32, {ScriptAtom::boolean(true)});  // headline.html = true
    method(20, {str("<p>Breaking news</p>")});
    EXPECT_EQ(text(method(15, {})), "Breaking news");
    method(102, {ScriptAtom::integer(9), ScriptAtom::integer(13), atomOf(format)});
    const ScriptAtom word = method(101, {ScriptAtom::integer(9), ScriptAtom::integer(13)});
    ASSERT_TRUE(word.isObject());
    EXPECT_EQ(read(word.objectValue(), kFont), "'_sans'");
    EXPECT_EQ(read(word.objectValue(), kAlign), "'center'");
    EXPECT_EQ(read(word.objectValue(), kBold), "true");
    const ScriptAtom all = method(101, {});
    EXPECT_EQ(read(all.objectValue(), kBold), "null") << "only the second word is bold";
    EXPECT_EQ(read(all.objectValue(), kSize), "12") << "both parts are 12 points";
}
