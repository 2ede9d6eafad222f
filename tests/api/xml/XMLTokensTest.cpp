// The tokens handed to XMLDocument's parse (and to the internal XMLParser's
// getNext): types, values, attribute objects and the negative statuses, and
// XMLNode's text escape.
#include "tests/api/xml/XMLDocumentFixture.h"

#include "api.ids.h"
#include "api/xml/XMLParserObject.h"
#include "vm/xml/XMLParser.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Source strings are run through the tokenizer and its output is checked as one line of text, from
// the native XMLTokens reader and through the parser and tag objects that script classes wrap
// around it. A status of 0 means a token was delivered, -1 that the source is used up, and other
// negative values name the construct that was cut short or malformed. Nesting is not checked at
// this level, so an unclosed element still ends with -1. One test changes the core's compatibility
// flags, which are shared state and have to be restored afterwards.
class XMLTokensTest : public XMLDocumentFixture {
protected:
    // Every token of the source as "type:value" ("/" for an empty element,
    // {name=value,...} for the attributes read in document order), then the
    // final status.
    std::string tokens(String* source, bool ignoreWhite)
    {
        std::string out;
        const Raised r = raised([&] {
            XMLTokens reader(core, toplevel);
            // volatile stops the compiler from dropping the otherwise unused pointer, so the
            // string that start returns stays held in this frame while the tokens are read.
            String* volatile kept = reader.start(source, ignoreWhite);
            (void)kept;
            XMLToken token;
            int32_t status = 0;
            // The same token object is refilled on each pass, so its fields are copied into the
            // text before the next call.
            while ((status = reader.next(token)) == 0) {
                out += std::to_string(token.type) + ":" + text(token.value);
                if (token.empty)
                    out += "/";
                if (token.attrs) {
                    out += "{";
                    // Only these three names are looked up, and in this order, whatever their
                    // order in the source; an attribute with another name would show just as empty
                    // braces.
                    for (const char* name : {"x", "y", "id"}) {
                        const Atom value = toplevel->getPublicProperty(token.attrs, name);
                        if (value != kUndefinedAtom)
                            out += std::string(name) + "=" + printed(value) + ";";
                    }
                    out += "}";
                }
                out += " ";
            }
            out += std::to_string(status);
        });
        EXPECT_FALSE(r.raised);
        return out;
    }
    std::string tokens(const char* source, bool ignoreWhite = false)
    {
        return tokens(core->newStringFromUtf8CString(source), ignoreWhite);
    }
};

TEST_F(XMLTokensTest, TokensAndStatuses)
{
    struct Case {
        const char* source;
        bool ignoreWhite;
        const char* expected;
    };
    // A repeated attribute keeps its last value, so x is 3. End tags share type 1 and are told
    // apart by the leading slash in their value. A DOCTYPE token keeps its markup, while
    // declarations and comments lose their delimiters. In the last case ignoreWhite drops the
    // blank before x but keeps the one after it, which gives two spaces before -1. The literal
    // with \xA0 is split because the hex escape would otherwise swallow the letters AAJ.
    const Case cases[] = {
            {"", false, "-1"},
            {" \t\n", true, "-1"},
            {" \t", false, "3: \t -1"},
            {"<a/>", false, "1:a/ -1"},
            {"<a></a>", false, "1:a 1:/a -1"},
            {"<a x='1' y=\"2\" x=\"3\">", false, "1:a{x=3;y=2;} -1"},
            {"<a>", false, "1:a -1"},
            {"<a x=1>", false, "-6"},
            {"<a x=\"<\">", false, "-8"},
            {"<a x=\"1", false, "-8"},
            {"<a", false, "-6"},
            {"< a>", false, "-6"},
            {"<![CDATA[a&amp;<b>]]>", false, "4:a&amp;<b> -1"},
            {"<![CDATA[a", false, "-2"},
            {"<!-- c -->", false, "8: c  -1"},
            {"<!-- c", false, "-5"},
            {"<?xml version=\"1.0\"?>", false, "13:xml version=\"1.0\" -1"},
            {"<?xml v", false, "-3"},
            {"<?pi x?>", false, "7:pi x -1"},
            {"<?pi x", false, "-11"},
            {"<!DOCTYPE a [<!ENTITY b \"c\">]>x", false, "10:<!DOCTYPE a [<!ENTITY b \"c\">]> 3:x -1"},
            {"<!DOCTYPE a [<!ENTITY b>", false, "-4"},
            {"a&amp;b&lt;&gt;&quot;&apos;&nbsp;&#65;&#x41;&#x4a;&bad;&#x10000;&", false,
             "3:a&b<>\"'\xA0" "AAJ&bad;&#x10000;& -1"},
            {" <a/> x ", true, "1:a/ 3:x  -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(tokens(c.source, c.ignoreWhite), c.expected);
    }
}

TEST_F(XMLTokensTest, SourceIsCutAtItsFirstNulUnlessTheContentKeepsThem)
{
    // The flags word of the running code (the core's own while no method
    // runs), put back after the test.
    auto* flags = const_cast<uint32_t*>(core->currentCompatibilityFlags());
    const uint32_t saved = *flags;
    // Two empty elements with a NUL unit between them, nine units in all.
    const uint16_t units[] = {'<', 'a', '/', '>', 0, '<', 'b', '/', '>'};
    struct Case {
        bool keepsNul;
        const uint16_t* source;
        int32_t length;
        std::string expected;
    };
    // Starting at units + 4 puts the NUL first, so cutting there leaves an empty source and only
    // -1. The last expectation needs its explicit length of 16, since a plain literal would end at
    // the embedded NUL.
    const Case cases[] = {
            {false, units, 9, "1:a/ -1"},
            {false, units + 4, 5, "-1"},
            {true, units, 9, std::string("1:a/ 3:\0 1:b/ -1", 16)},
    };
    // An ASSERT that failed in this loop would return before the flags are put back, so the checks
    // are EXPECT.
    for (const Case& c : cases) {
        *flags = c.keepsNul ? (saved | XMLParser::kCompatXmlKeepsNul) : (saved & ~XMLParser::kCompatXmlKeepsNul);
        EXPECT_EQ(tokens(core->newStringFromUtf16(c.source, c.length), false), c.expected);
        // XMLDocument's parse reads the same tokens.
        ScriptObject* doc = constructNamed("zinth.xml.XMLDocument", {});
        call(doc, "parseXML", {core->newStringFromUtf16(c.source, c.length)->toAtom()});
        EXPECT_FALSE(lastError.raised);
        // When the NUL is kept it becomes a text node between the two elements: seven characters,
        // counting the quotes and commas.
        EXPECT_EQ(describe(doc), c.keepsNul ? std::string("a,\"\0\",b", 7) : c.length == 9 ? "a" : "");
    }
    *flags = saved;
}

TEST_F(XMLTokensTest, ParserNativesFillTheTagAndLeaveItOnFailure)
{
    // The internal classes, by their index in the API block.
    auto makeOf = [&](uint32_t classIndex) -> ScriptObject* {
        ClassClosure* cls = nullptr;
        EXPECT_FALSE(raised([&] { cls = toplevel->resolvePoolClass(classIndex, toplevel->playerglobalEnv()); }).raised);
        if (!cls)
            return nullptr;
        // Slot 0 carries the receiver and isn't counted, hence the argument count of 0.
        Atom argv[1] = {cls->toAtom()};
        return keep(atomToObject(cls->construct(0, argv)));
    };
    // The cast gives null if the class built some other native type, and the assertions below then
    // stop the test.
    auto* parser = dynamic_cast<XMLParserObject*>(makeOf(aot::api::XMLParser::kClassIndex));
    auto* tag = dynamic_cast<XMLTagObject*>(makeOf(aot::api::XMLTag::kClassIndex));
    ASSERT_NE(parser, nullptr);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->get_type(), 0u);
    EXPECT_EQ(tag->get_attrs(), kUndefinedAtom);
    int32_t status = 0;
    // Before any start there is nothing to read.
    EXPECT_FALSE(raised([&] { status = parser->getNext(tag); }).raised);
    // The same status as at the end of a source, so a caller can't tell the two apart.
    EXPECT_EQ(status, -1);
    Raised r = raised([&] { parser->startParse(nullptr, false); });
    EXPECT_EQ(r.className, "TypeError");
    EXPECT_EQ(r.id, 2007);
    r = raised([&] { parser->getNext(nullptr); });
    EXPECT_EQ(r.id, 2007);

    struct Step {
        int32_t status;
        uint32_t type;
        const char* value;
        bool empty;
        bool attrs;
    };
    // Only the first token has attributes, so the later steps also show that the attribute object
    // does not linger in the reused tag. The last read fails with -6 and leaves type, value and
    // the empty mark of <b/> as they were.
    const Step steps[] = {
            {0, 1, "a", false, true},  // <a x="1">
            {0, 3, "t", false, false}, // t
            {0, 1, "b", true, false},  // <b/>
            {-6, 1, "b", true, false}, // <c : the tag keeps <b/>
    };
    EXPECT_FALSE(raised([&] { parser->startParse(core->newStringFromUtf8CString("<a x=\"1\">t<b/><c"), true); }).raised);
    for (const Step& step : steps) {
        EXPECT_FALSE(raised([&] { status = parser->getNext(tag); }).raised);
        EXPECT_EQ(status, step.status);
        EXPECT_EQ(tag->get_type(), step.type);
        EXPECT_EQ(text(tag->get_value()), step.value);
        EXPECT_EQ(tag->get_empty(), step.empty);
        EXPECT_EQ(isNonNullObject(tag->get_attrs()), step.attrs);
        if (step.attrs) {
            EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(tag->get_attrs()), "x")), "1");
        }
    }
    // A new start reads from the beginning again.
    EXPECT_FALSE(raised([&] { parser->startParse(core->newStringFromUtf8CString("<z/>"), false); }).raised);
    // The previous source ended in a failure, so this also shows that a start clears that state.
    EXPECT_EQ(parser->getNext(tag), 0);
    EXPECT_EQ(text(tag->get_value()), "z");
}

TEST_F(XMLTokensTest, EscapeReplacesTheFiveCharactersOnly)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Existing entities aren't recognised: the ampersand of &amp; is escaped again, giving
    // &amp;amp;.
    const Case cases[] = {
            {"plain text", "plain text"},
            {"a<b", "a&lt;b"},
            {"&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
            {"&amp;", "&amp;amp;"},
            {"", ""},
    };
    for (const Case& c : cases) {
        String* source = core->newStringFromUtf8CString(c.text);
        String* escaped = escapeXMLText(core, source);
        EXPECT_EQ(text(escaped), c.escaped);
        // The texts are compared by content here, the String pointers below by identity: with
        // nothing to escape, no new string is made, and this includes the empty one.
        if (std::string(c.text) == c.escaped) {
            EXPECT_EQ(escaped, source);  // the same string comes back
        }
    }
}

}  // namespace
}  // namespace tolvane
