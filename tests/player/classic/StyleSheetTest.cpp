// The classic StyleSheet natives (table 113): CSS text into selector
// objects, font-family lists, colours, and CSS text as hostile input:
// generated and mutated sheets, and megabyte sheets inside a time bound.
#include "tests/player/classic/TextTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>
#include <string>

// Feeds CSS text to the StyleSheet natives and reads the answer back through script objects. A
// parsed sheet is an object with one property per selector, whose value is an object of
// declarations; a syntax error gives null for the whole sheet. Hand-written sheets are checked
// value by value with the helpers, while generated ones, whose right answer is not known, are held
// to general rules: the kind of the result, and names that can be traced to the input. The version
// stays set between calls and decides whether comments may stand before declaration names.
class StyleSheetTest : public TextTest {
protected:
    // The text is passed as a C string, so it ends at the first zero byte. The result may be null,
    // so callers check it or go through value, which accepts that.
    ScriptAtom css(const std::string& text) { return styleSheet(StyleSheetObject::kParseCss, {str(text.c_str())}); }
    // R.selector.property as text ("-" when missing).
    std::string value(ScriptAtom sheet, const char* selector, const char* property) {
        if (!sheet.isObject()) {
            return "-";
        }
        const ScriptAtom object = get(sheet.objectValue(), selector);
        if (!object.isObject()) {
            return "-";
        }
        const ScriptAtom v = get(object.objectValue(), property);
        // The zero word is what a missing property reads as here. A declaration with an empty
        // value gives "" instead, so the two cases stay apart.
        return v == ScriptAtom::fromWord(0) ? "-" : text(v);
    }
    // Every property name of the sheet and of its selector objects occurs in
    // the input text (property names after the hyphen rule).
    void expectNamesFromInput(ScriptAtom sheet, const std::string& input) {
        if (!sheet.isObject()) {
            return;
        }
        // Builds the input as the hyphen rule would write it: a hyphen is dropped and the letter
        // after it is raised, so "font-size" becomes "fontSize". A hyphen at the very end has
        // nothing to join and is kept.
        std::string camel;
        for (size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '-' && i + 1 < input.size()) {
                ++i;
                camel += (input[i] >= 'a' && input[i] <= 'z') ? static_cast<char>(input[i] - 32) : input[i];
            } else {
                camel += input[i];
            }
        }
        VariableIterator selectors(sheet.objectValue(), false);
        while (ScriptVariable* s = selectors.next()) {
            const std::string selector = nameOf(s);
            ASSERT_NE(input.find(selector), std::string::npos) << selector;
            ASSERT_TRUE(s->m_value.atom().isObject());
            VariableIterator properties(s->m_value.atom().objectValue(), false);
            while (ScriptVariable* p = properties.next()) {
                const std::string property = nameOf(p);
                // Either form is accepted, because hyphens are paired here from the start of the
                // whole text, which need not match the pairing inside a single name.
                ASSERT_TRUE(camel.find(property) != std::string::npos || input.find(property) != std::string::npos)
                    << property;
            }
        }
    }
    // toNewUtf8 hands over a buffer that the caller must release with Krgc::systemFree, so the
    // text is copied before that. A null buffer counts as an empty name.
    static std::string nameOf(ScriptVariable* record) {
        char* t = record->nameString()->toNewUtf8();
        std::string out = t ? t : "";
        Krgc::systemFree(t);
        return out;
    }
};

TEST_F(StyleSheetTest, CssTextMakesSelectorObjects) {
    const ScriptAtom two = css("a, b { color: #FF0000 }");
    EXPECT_EQ(names(two), "a,b");
    // A value runs to "}", ";" or a line end, with the blanks before them.
    EXPECT_EQ(value(two, "a", "color"), "#FF0000 ");
    EXPECT_EQ(value(two, "b", "color"), "#FF0000 ");
    EXPECT_NE(get(two.objectValue(), "a"), get(two.objectValue(), "b")) << "one object per selector";

    // One sheet mixes the forms a parser has to get through: comments before a rule and between
    // selector and brace, both line endings, a last declaration without ";", a selector with a
    // colon in it, and a declaration without a value.
    const std::string sheet =
        "/* site styles */\n"
        "body {\n  font-family: Verdana, sans-serif;\n  font-size: 12px;\n}\n"
        ".note{margin-left:4;text-align:center}\r\n"
        "h1 , h2 /* titles */ { font-weight : bold ; }\n"
        "a:hover { text-decoration: underline; color: }\n";
    const ScriptAtom r = css(sheet);
    ASSERT_TRUE(r.isObject());
    EXPECT_EQ(names(r), "body,.note,h1,h2,a:hover");
    EXPECT_EQ(value(r, "body", "fontFamily"), "Verdana, sans-serif");
    EXPECT_EQ(value(r, "body", "fontSize"), "12px");
    EXPECT_EQ(value(r, ".note", "marginLeft"), "4");
    EXPECT_EQ(value(r, ".note", "textAlign"), "center");
    // The blank before ";" belongs to the value, while the blank between the name and ":" does not
    // belong to the name.
    EXPECT_EQ(value(r, "h2", "fontWeight"), "bold ");
    EXPECT_EQ(value(r, "a:hover", "color"), "");
    EXPECT_EQ(names(get(r.objectValue(), "body")), "fontFamily,fontSize");

    // Selectors named again in a later rule get a new object.
    const ScriptAtom again = css("p { color: red } p { size: 2}");
    // The second rule replaces the object of the first rather than adding to it, so color is gone.
    EXPECT_EQ(value(again, "p", "color"), "-");
    EXPECT_EQ(value(again, "p", "size"), "2");
}

TEST_F(StyleSheetTest, SyntaxErrorsGiveNull) {
    std::string sixteen;
    // Builds "s0,s1,...,s15", sixteen selectors, the most one rule accepts; the table adds s16 to
    // show that a seventeenth makes the sheet fail.
    for (int i = 0; i < 16; ++i) {
        sixteen += (i ? ",s" : "s") + std::to_string(i);
    }
    const struct {
        std::string text;
        bool parses;
    } cases[] = {
        {sixteen + "{x:1}", true}, {sixteen + ",s16{x:1}", false}, {"a color: red }", false},
        {"a { color red }", false}, {"a { color: red", false},    {"a b { x: 1 }", false},
        {"", true},                {"  /* only a comment */ ", true}, {"a {} /* open", true},
        {"a { x: 1 } }", false},
        // An empty selector name holds no object; its rule still parses.
        {"a,{x:1}", true},         {"{x:1}", true},
    };
    for (const auto& c : cases) {
        const ScriptAtom r = css(c.text);
        EXPECT_EQ(r.isObject(), c.parses) << c.text;
        // A failed parse has to give null itself; undefined would also pass the check for not
        // being an object.
        if (!c.parses) {
            EXPECT_TRUE(r.isNull()) << c.text;
        }
    }
    EXPECT_TRUE(styleSheet(StyleSheetObject::kParseCss, {}).isNull()) << "no argument";
}

TEST_F(StyleSheetTest, CommentsBeforeDeclarationNamesFromVersion8) {
    const std::string sheet = "a { /* first */ color: red; /* second */ size: 3}";
    setVersion(8);
    EXPECT_EQ(value(css(sheet), "a", "size"), "3");
    setVersion(7);
    // The same text that parses at 8 fails as a whole at 7, so not even the declaration after the
    // comment survives. The version stays 7 for the next line.
    EXPECT_TRUE(css(sheet).isNull());
    EXPECT_EQ(value(css("a {\n\tcolor: red;\n}"), "a", "color"), "red") << "blanks are skipped at every version";
}

TEST_F(StyleSheetTest, FontFamilyListsMapGenericNames) {
    // Generic names are matched as whole names and in any case, so SERIF maps but sans-serif-x
    // does not. Double quotes are removed, single quotes stay. Text after a closing quote ends the
    // list and drops that entry with all that follow: a, "B" c leaves only a. Empty entries are
    // skipped, and blanks are cut before an unquoted name but not after it, hence "b ".
    const struct {
        const char* list;
        const char* joined;
    } cases[] = {
        {"Verdana, sans-serif, 'My Font'", "Verdana,_sans,'My Font'"},
        {"\"Times New Roman\" , SERIF,mono", "Times New Roman,_serif,_typewriter"},
        {"\"A\" x, b", ""},
        {"a, \"B\" c", "a"},
        {"a,,\t\n b ,", "a,b "},
        {"\"open quote", "open quote"},
        {"", ""},
        {"sans-serif-x", "sans-serif-x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(styleSheet(StyleSheetObject::kParseFontFamily, {str(c.list)})), c.joined) << c.list;
    }
    // No argument gives null, unlike an empty list, which gives an empty text.
    EXPECT_TRUE(styleSheet(StyleSheetObject::kParseFontFamily, {}).isNull());
}

TEST_F(StyleSheetTest, ColoursAreSixHexadecimalDigits) {
    const struct {
        const char* text;
        // Colours use 24 bits, so -1 cannot clash with one, and black, 0, stays distinct from
        // null.
        int32_t color;  // -1: null
    } cases[] = {{"#00FF7f", 0x00FF7F}, {"#FFFFFF", 0xFFFFFF}, {"#000000", 0},  {"#fff", -1},
                 {"#1234567", -1},      {"00FF7F", -1},        {"#00FG7F", -1}, {"#00FF7F ", -1},
                 {"", -1},              {"#", -1}};
    for (const auto& c : cases) {
        const ScriptAtom r = styleSheet(StyleSheetObject::kParseColor, {str(c.text)});
        if (c.color < 0) {
            EXPECT_TRUE(r.isNull()) << c.text;
        } else {
            // The result is a number, so it is compared in decimal: "#00FF7f" gives 65407.
            EXPECT_EQ(text(r), std::to_string(c.color)) << c.text;
        }
    }
    EXPECT_TRUE(styleSheet(StyleSheetObject::kParseColor, {}).isNull());
}

TEST_F(StyleSheetTest, GeneratedAndMutatedSheets) {
    const char* env = std::getenv("ZINTH_CLASSIC_CSS_FUZZ_ITERATIONS");
    // atoi gives 0 for text that is no number, and the loop then runs no sheet at all.
    const int iterations = env ? std::atoi(env) : 300;
    std::mt19937 random(97);
    // Gives 0 to n - 1. n must be above zero, which is why the calls on a size below add 1.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const kPieces[] = {"/*", "*/", "\"", "'", "{", "}", ",", ":", ";", " ", "\n", "\t", "-", "a",
                                   "font-size", "color", "#abc", "x-y-", "p", ".c", "/* note */"};
    for (int i = 0; i < iterations; ++i) {
        std::string sheet;
        const int rules = 1 + pick(4);
        for (int r = 0; r < rules; ++r) {
            // Up to 20 selectors, so some lists exceed the sixteen a rule accepts; with only 30
            // names to draw from, repeats occur too.
            const int selectors = 1 + pick(20);
            for (int s = 0; s < selectors; ++s) {
                sheet += (s ? ", " : "") + std::string("s") + std::to_string(pick(30));
                if (pick(6) == 0) {
                    sheet += "/* c */";
                }
            }
            // About one rule in eight lacks its opening brace, and below the same share lacks the
            // closing one, so broken structure turns up even without mutations.
            if (pick(8) != 0) {
                sheet += " {";
            }
            const int declarations = pick(5);
            for (int d = 0; d < declarations; ++d) {
                sheet += pick(2) ? " font-size: 12px;" : "\n\tcolor:\"#00ff00\" ;";
            }
            if (pick(8) != 0) {
                sheet += "}\n";
            }
        }
        // Mutations, then a cut at any position.
        for (int m = pick(4); m > 0; --m) {
            // The position may equal the size, which appends and also works on an empty text. The
            // 21 has to match the number of entries in kPieces.
            sheet.insert(static_cast<size_t>(pick(static_cast<int>(sheet.size()) + 1)), kPieces[pick(21)]);
        }
        sheet.resize(static_cast<size_t>(pick(static_cast<int>(sheet.size()) + 1)));
        for (const int version : {7, 8}) {
            setVersion(version);
            const ScriptAtom r = css(sheet);
            ASSERT_TRUE(r.isNull() || r.isObject()) << sheet;
            expectNamesFromInput(r, sheet);
            const ScriptAtom families = styleSheet(StyleSheetObject::kParseFontFamily, {str(sheet.c_str())});
            // Unlike the other two parsers, the font list has no syntax error: whatever the text,
            // the result is a string, possibly empty.
            ASSERT_TRUE(families.isStringType());
            const ScriptAtom color = styleSheet(StyleSheetObject::kParseColor, {str(sheet.c_str())});
            ASSERT_TRUE(color.isNull() || color.isNumberType());
        }
    }
}

TEST_F(StyleSheetTest, MegabyteSheetsParseInsideTheirTimeBound) {
    constexpr size_t kMegabyte = 1 << 20;
    std::string oneRule = "big {";
    // The loop stops on size and not on a count, so the sheet ends just past a megabyte with one
    // selector holding tens of thousands of properties. The other sheet puts the load on the
    // number of selectors.
    for (int i = 0; oneRule.size() < kMegabyte; ++i) {
        oneRule += " p-" + std::to_string(i) + ": v" + std::to_string(i) + ";";
    }
    oneRule += "}";
    std::string manyRules;
    for (int i = 0; manyRules.size() < kMegabyte; ++i) {
        manyRules += "r" + std::to_string(i) + ", q" + std::to_string(i) + " { color: #0000ff; } /* c */\n";
    }
    std::string families;
    for (int i = 0; families.size() < kMegabyte; ++i) {
        families += i % 3 ? "\"Quoted " + std::to_string(i) + "\"," : "serif, ";
    }
    // Each parse measured about 0.3 s under the default preset and about
    // 1 s under the sanitizers, on a loaded machine; the bound is ten times
    // the latter.
    const double kBound = 10.0 * testsupport::kSanitizerSlowdown;
    for (const std::string* sheet : {&oneRule, &manyRules}) {
        const double start = testsupport::threadCpuSeconds();
        const ScriptAtom r = css(*sheet);
        const double elapsed = testsupport::threadCpuSeconds() - start;
        // A sheet rejected early would also meet the time bound, so the parse must have succeeded
        // for the timing to mean anything.
        ASSERT_TRUE(r.isObject());
        EXPECT_LT(elapsed, kBound);
    }
    const ScriptAtom big = css(oneRule);
    // The property was written "p-1000"; the hyphen is dropped and the digit after it has no upper
    // case, so its name is p1000.
    EXPECT_EQ(value(big, "big", "p1000"), "v1000");
    EXPECT_EQ(value(css(manyRules), "q500", "color"), "#0000ff");
    const double start = testsupport::threadCpuSeconds();
    const ScriptAtom joined = styleSheet(StyleSheetObject::kParseFontFamily, {str(families.c_str())});
    EXPECT_LT(testsupport::threadCpuSeconds() - start, kBound);
    // Entry 0 is the unquoted serif and entries 1 and 2 are quoted, so the joined list begins with
    // 7 + 9 + 8 = 24 known units.
    EXPECT_EQ(text(joined).substr(0, 24), "_serif,Quoted 1,Quoted 2");
}
