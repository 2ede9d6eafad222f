// StyleSheet's natives: CSS text into an object of style objects (the
// shared reader in its script dialect: selectors lower-cased, the empty one
// stored nowhere, the text allowed to end after a comma, a "{" or a
// declaration, blanks only before a declaration name), font-family lists,
// colours of up to six digits, the format table's setter, and the style
// lookup through which a field's engine reads the table.
#include "tests/api/text/StyleSheetFixture.h"

#include "api/text/StyleSheetObjectImpl.h"
#include "player/classic/natives/TextFormatRecord.h"

#include <string>

namespace tolvane {

class StyleSheetNatives : public OneSheetFixture {
protected:
    std::string css(const char* text)
    {
        Atom result = kUndefinedAtom;
        const Thrown thrown = run([&] { result = sheet->_parseCSSInternal(text ? str(text) : nullptr); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return styles(result);
    }
    std::string families(const char* text)
    {
        String* result = nullptr;
        const Thrown thrown = run([&] { result = sheet->_parseCSSFontFamily(text ? str(text) : nullptr); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return result ? "\"" + utf8(result) + "\"" : "null";
    }
    uint32_t color(const char* text)
    {
        uint32_t result = 1;
        const Thrown thrown = run([&] { result = sheet->_parseColor(text ? str(text) : nullptr); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return result;
    }
    static std::string selectors(int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += (i ? "," : "") + std::string("s") + std::to_string(i);
        return out;
    }
};

TEST_F(StyleSheetNatives, CssTextBecomesStyleObjects)
{
    const std::string sixteen = selectors(16) + "{x:1}";
    const std::string seventeen = selectors(17) + "{x:1}";
    std::vector<std::string> sixteenNames;
    for (int i = 0; i < 16; ++i)
        sixteenNames.push_back("s" + std::to_string(i));
    std::sort(sixteenNames.begin(), sixteenNames.end());
    std::string sixteenStyles;
    for (const std::string& name : sixteenNames)
        sixteenStyles += (sixteenStyles.empty() ? "" : ";") + name + "{x=\"1\"}";
    const struct {
        const char* css;
        const char* styles;
    } cases[] = {
        // Values run to ";", "}" or a line end, blanks inside and at their
        // end kept; names lose their hyphens.
        {"p { color: #FF0000; font-family: Arial }", "p{color=\"#FF0000\",fontFamily=\"Arial \"}"},
        {"H1, .Note { font-size:12 }", ".note{fontSize=\"12 \"};h1{fontSize=\"12 \"}"},
        {"p{a-b:1;-x:2;a-1:3;c--d:4;e-:5}", "p{X=\"2\",a1=\"3\",aB=\"1\",c-d=\"4\",e=\"5\"}"},
        {"p { color : red }", "p{color=\"red \"}"},
        {"p{margin-left:\n}", "p{marginLeft=\"\"}"},
        // Syntax errors give null.
        {"h1 p { x: 1 }", "null"},
        {"p { color red }", "null"},
        {"p { color: red", "null"},
        {"h1", "null"},
        {"p { x:1 } }", "null"},
        {seventeen.c_str(), "null"},
        // Comments stand between rules and declarations, not before the
        // first name of a block.
        {"/* a comment */ p{}", "p{}"},
        {"p{a:1;/* c */b:2}", "p{a=\"1\",b=\"2\"}"},
        {"p{ /* c */ a:1}", "null"},
        {"p{\n}", "p{}"},
        {"", ""},
        {"  /* open", ""},
        // The text may end after a comma, a "{" or a declaration, not after
        // blanks inside the braces.
        {"h1,", "h1{}"},
        {"h1, h2 , ", "h1{};h2{}"},
        {"p{", "p{}"},
        {"p{a:1;", "p{a=\"1\"}"},
        {"p{a:1\n  ", "p{a=\"1\"}"},
        {"p{ ", "null"},
        // An empty selector keeps no object; a later rule replaces a style
        // whole.
        {"{x:1} ,q{y:2}", "q{y=\"2\"}"},
        {"p{a:1} P{b:2}", "p{b=\"2\"}"},
        {"p, p {a:1}", "p{a=\"1\"}"},
        {sixteen.c_str(), sixteenStyles.c_str()},
        {"p{color:\xC3\xA9t\xC3\xA9}", "p{color=\"\xC3\xA9t\xC3\xA9\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(css(c.css), c.styles) << c.css;
    EXPECT_EQ(css(nullptr), "null");
}

TEST_F(StyleSheetNatives, FontFamilyListsAndColours)
{
    const struct {
        const char* list;
        const char* joined;
    } lists[] = {
        {"\"Times New Roman\", sans-serif, MONO", "\"Times New Roman,_sans,_typewriter\""},
        {" , ,\t, ", "null"},
        {"", "null"},
        {"\"A\"\t , b", "\"A,b\""},
        {"\"A\" x, b", "null"},
        {"a, \"B\" c", "\"a\""},
        {"Serif ,x ", "\"Serif ,x \""},
        {"serif,", "\"_serif\""},
        {"\"open", "\"open\""},
    };
    for (const auto& c : lists)
        EXPECT_EQ(families(c.list), c.joined) << c.list;
    EXPECT_EQ(families(nullptr), "null");

    const struct {
        const char* text;
        uint32_t color;
    } colours[] = {
        {"#00ff00", 0xFF00},  {"#00ff00 ", 0xFF00}, {"#00FF00\t\r\n", 0xFF00}, {"#00ff00x", 0},
        {"red", 0},           {"#1234567", 0},      {"#fff", 0xFFF},           {"#", 0},
        {"", 0},              {"#12 3", 0},         {" #123", 0},
    };
    for (const auto& c : colours)
        EXPECT_EQ(color(c.text), c.color) << c.text;
    EXPECT_EQ(color(nullptr), 0u);
}

TEST_F(StyleSheetNatives, TheFormatTableTakesObjectsOnly)
{
    ScriptObject* table = plainObject();
    EXPECT_FALSE(run([&] { sheet->set__styles(table->toAtom()); }).raised);
    EXPECT_EQ(sheet->get__styles(), table->toAtom());
    for (const Atom wrong : {core->intToAtom(5), kNullObjectAtom, kUndefinedAtom, strAtom("p"), kTrueAtom}) {
        const Thrown thrown = run([&] { sheet->set__styles(wrong); });
        EXPECT_EQ(thrown.className, "ArgumentError") << show(wrong);
        EXPECT_EQ(thrown.id, 2005) << show(wrong);
        EXPECT_EQ(thrown.message, "Error #2005: Parameter 0 is of the incorrect type. Should be type Object.");
        EXPECT_EQ(sheet->get__styles(), table->toAtom()) << "kept";
    }
}

// The engine asks for a style by name: the table's entry of the lower-cased
// name, while it is a TextFormat; any other entry is reported and found
// nothing.
TEST_F(StyleSheetNatives, TheEngineFindsTheTextFormatsOfTheTable)
{
    TextFormatObject* hover = newFormat();
    ScriptObject* table = plainObject({{"q", "not a format"}});
    setProperty(table->toAtom(), "a:hover", hover->toAtom());
    setNamed(table->toAtom(), "\xC3\xA9t\xC3\xA9", hover->toAtom());
    setProperty(table->toAtom(), "n", kNullObjectAtom);
    ASSERT_FALSE(run([&] { sheet->set__styles(table->toAtom()); }).raised);
    StyleSheetObjectImpl* binding = new (gc) StyleSheetObjectImpl(sheet);
    consoleText().clear();
    EXPECT_EQ(binding->getStyle("A:hover"), hover->record());
    EXPECT_EQ(binding->getStyle("a:HOVER"), hover->record());
    EXPECT_EQ(binding->getStyle("\xC3\xA9t\xC3\xA9"), hover->record());
    EXPECT_EQ(binding->getStyle("A:active"), nullptr);
    EXPECT_EQ(binding->getStyle("n"), nullptr);
    EXPECT_EQ(consoleText(), "") << "an absent or null style is no error";
    EXPECT_EQ(binding->getStyle("q"), nullptr);
    EXPECT_NE(consoleText().find("Error #2005: Parameter 0 is of the incorrect type. Should be type TextFormat."),
              std::string::npos)
        << consoleText();
    binding->sheet = nullptr;
    EXPECT_EQ(binding->getStyle("a:hover"), nullptr) << "an empty binding";
    delete binding;
}

}  // namespace tolvane
