// StyleSheet's compiled members, called as a script calls them: styles are
// copied on the way in and out, stored under lower-case names with a
// TextFormat each; transform converts a style property by property through
// the TextFormat's setters; parseCSS adds the rules of CSS text and changes
// nothing on a syntax error; clear empties both tables.
#include "tests/api/text/StyleSheetFixture.h"

#include <string>
#include <vector>

namespace tolvane {

class StyleSheetMembers : public OneSheetFixture {
protected:
    std::vector<std::string> styleNames()
    {
        const Atom array = property(sheet->toAtom(), "styleNames");
        std::vector<std::string> out;
        const int32_t length = core->atomToInt32(property(array, "length"));
        for (int32_t i = 0; i < length; ++i)
            out.push_back(text(core->atomToString(property(array, std::to_string(i).c_str()))));
        return out;
    }
    Atom getStyle(const char* name) { return call(sheet, "getStyle", {strAtom(name)}); }
    void setStyle(const char* name, Atom style) { call(sheet, "setStyle", {strAtom(name), style}); }
};

TEST_F(StyleSheetMembers, StylesAreCopiedInAndOutUnderLowerCaseNames)
{
    ScriptObject* given = plainObject({{"color", "#FF0000"}});
    setStyle("P", given->toAtom());
    EXPECT_EQ(styleNames(), std::vector<std::string>{"p"});
    const Atom read = getStyle("p");
    EXPECT_EQ(styleText(read), "{color=\"#FF0000\"}");
    EXPECT_NE(read, given->toAtom());
    EXPECT_NE(getStyle("P"), read) << "a new copy at every read";
    EXPECT_EQ(format(formatOf(sheet, "p")), "color=16711680 kerning=false");
    // Neither the object given nor the one read reaches the sheet.
    setProperty(given->toAtom(), "color", strAtom("#00FF00"));
    setProperty(read, "fontSize", strAtom("30"));
    EXPECT_EQ(styleText(getStyle("p")), "{color=\"#FF0000\"}");
    EXPECT_EQ(format(formatOf(sheet, "p")), "color=16711680 kerning=false");

    // A name never set reads a new empty object.
    const Atom none = getStyle("never");
    EXPECT_TRUE(isNonNullObject(none));
    EXPECT_TRUE(names(none).empty());
    // A null style is stored empty, with a format of kerning alone; a style
    // that is no object is stored as null, and so is its format.
    setStyle("q", kNullObjectAtom);
    EXPECT_TRUE(names(getStyle("q")).empty());
    EXPECT_EQ(format(formatOf(sheet, "q")), "kerning=false");
    setStyle("r", strAtom("color:red"));
    EXPECT_TRUE(names(getStyle("r")).empty());
    EXPECT_EQ(show(formatOf(sheet, "r")), "null");
    std::vector<std::string> all = styleNames();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"p", "q", "r"}));
}

TEST_F(StyleSheetMembers, ANullNameIsANullReceiverAndChangesNothing)
{
    setStyle("p", plainObject({{"color", "#FF0000"}})->toAtom());
    const struct {
        const char* method;
        std::vector<Atom> args;
    } calls[] = {{"getStyle", {kNullStringAtom}}, {"setStyle", {kNullStringAtom, plainObject()->toAtom()}}};
    for (const auto& c : calls) {
        Thrown thrown;
        if (c.args.size() == 1)
            call(sheet, c.method, {c.args[0]}, &thrown);
        else
            call(sheet, c.method, {c.args[0], c.args[1]}, &thrown);
        EXPECT_EQ(thrown.className, "TypeError") << c.method;
        EXPECT_EQ(thrown.id, 1009) << c.method;
    }
    EXPECT_EQ(styleNames(), std::vector<std::string>{"p"});
}

TEST_F(StyleSheetMembers, TransformReadsEachPropertyThroughTheSetters)
{
    const struct {
        std::vector<std::pair<const char*, const char*>> style;
        const char* format;
    } cases[] = {
        {{}, "kerning=false"},
        {{{"fontSize", "20"}, {"color", "#FF0000"}}, "size=20 color=16711680 kerning=false"},
        {{{"fontSize", "0"}}, "kerning=false"},
        {{{"fontSize", "-2"}}, "kerning=false"},
        {{{"fontSize", "12px"}}, "size=12 kerning=false"},
        {{{"fontSize", "big"}}, "kerning=false"},
        {{{"textDecoration", "UNDERLINE"}}, "kerning=false"},
        {{{"textDecoration", "underline"}}, "underline=true kerning=false"},
        {{{"textDecoration", "none"}}, "underline=false kerning=false"},
        {{{"kerning", "true"}}, "kerning=true"},
        {{{"kerning", "TRUE"}}, "kerning=false"},
        {{{"kerning", "1"}}, "kerning=true"},
        {{{"fontWeight", "normal"}}, "bold=false kerning=false"},
        {{{"fontWeight", "bold"}, {"fontStyle", "italic"}}, "bold=true italic=true kerning=false"},
        {{{"fontStyle", "normal"}, {"fontWeight", "Bold"}}, "italic=false kerning=false"},
        {{{"textAlign", "center"}, {"marginLeft", "4"}, {"marginRight", "5px"}, {"leading", "2"}, {"textIndent", "-3"}},
         "align=\"center\" leftMargin=4 rightMargin=5 indent=-3 leading=2 kerning=false"},
        {{{"letterSpacing", "1.5"}, {"fontFamily", "Arial, sans-serif"}, {"display", "inline"}},
         "font=\"Arial,_sans\" kerning=false letterSpacing=1.5 display=\"inline\""},
        {{{"color", "#00ff00 "}, {"fontFamily", " , "}}, "color=65280 kerning=false"},
        {{{"color", "red"}}, "color=0 kerning=false"},
        {{{"marginLeft", ""}, {"textAlign", ""}}, "kerning=false"},
    };
    for (const auto& c : cases) {
        ScriptObject* style = plainObject();
        for (const auto& [name, value] : c.style)
            setProperty(style->toAtom(), name, strAtom(value));
        EXPECT_EQ(format(call(sheet, "transform", {style->toAtom()})), c.format) << c.format;
    }
    EXPECT_EQ(show(call(sheet, "transform", {kNullObjectAtom})), "null");
    EXPECT_EQ(show(call(sheet, "transform", {kUndefinedAtom})), "null");
    // The TextFormat's setter refuses an alignment it does not know.
    Thrown thrown;
    call(sheet, "transform", {plainObject({{"textAlign", "middle"}})->toAtom()}, &thrown);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2008);
}

TEST_F(StyleSheetMembers, ParseCssAddsRulesAndASyntaxErrorChangesNothing)
{
    parseCSS(sheet,
             "/* the site's text */\n"
             "p { color: #FF0000; font-family: Arial }\n"
             "H1, .Note { font-size:12; text-decoration: underline; }\n"
             "a:hover { text-decoration: underline }\n");
    std::vector<std::string> all = styleNames();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{".note", "a:hover", "h1", "p"}));
    EXPECT_EQ(format(formatOf(sheet, "p")), "font=\"Arial \" color=16711680 kerning=false");
    EXPECT_EQ(format(formatOf(sheet, "h1")), "size=12 underline=true kerning=false");
    EXPECT_EQ(format(formatOf(sheet, ".note")), format(formatOf(sheet, "h1")));
    // The blank before "}" stays in the value, which then names no
    // decoration.
    EXPECT_EQ(format(formatOf(sheet, "a:hover")), "kerning=false");
    const Atom table = sheet->get__styles();
    EXPECT_NE(formatOf(sheet, "h1"), formatOf(sheet, ".note")) << "one TextFormat per style";

    // A later rule replaces a style whole; a broken sheet changes nothing.
    parseCSS(sheet, "P { font-size: 20 }");
    EXPECT_EQ(format(formatOf(sheet, "p")), "size=20 kerning=false");
    const Atom before = formatOf(sheet, "p");
    parseCSS(sheet, "p { color: #00FF00 } q { color red }");
    EXPECT_EQ(formatOf(sheet, "p"), before);
    EXPECT_EQ(sheet->get__styles(), table);
    EXPECT_EQ(styleNames().size(), 4u);

    // clear empties both tables.
    call(sheet, "clear", {});
    EXPECT_TRUE(styleNames().empty());
    EXPECT_TRUE(names(sheet->get__styles()).empty());
    EXPECT_NE(sheet->get__styles(), table) << "a new table";
}

}  // namespace tolvane
