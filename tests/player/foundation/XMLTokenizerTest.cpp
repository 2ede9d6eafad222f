// The small XML tokenizers, 8-bit and UTF-16: tokens, statuses, the version
// rules, references and attributes. Most cases run through both variants and
// compare one description of the token stream.
#include "player/foundation/text/XMLReferences.h"
#include "player/foundation/text/XMLTokenizer.h"
#include "player/foundation/text/XMLTokenizer16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Options {
    // Selects the rules. In the cases below, version 5 accepts an empty encoding declaration that
    // 6 refuses, and 7 allows a line break in an attribute value but no "<".
    int version = 6;
    bool ignoreWhite = false;
    bool useCodePage = false;
    // Read by tokens8 only; tokens16 does not look at it.
    bool condense = false;
};

std::string typeLetter(int type)
{
    switch (type) {
    case XMLTOKEN_TAG:
        return "tag ";
    case XMLTOKEN_TEXT:
        return "text ";
    case XMLTOKEN_DECLARATION:
        return "decl ";
    case XMLTOKEN_DOCTYPE:
        return "doctype ";
    case XMLTOKEN_CDATA:
        return "cdata ";
    // An unknown type still gives a description, so it shows up as a mismatch in the comparison.
    default:
        return "? ";
    }
}

// The token stream of the 8-bit tokenizer, then its final status.
std::vector<std::string> tokens8(const std::string& text, Options o = {})
{
    XMLTokenizer tokenizer;
    // The fourth argument asks the tokenizer to copy the text; the 16-bit init has no such
    // argument.
    tokenizer.init(text.c_str(), o.version, o.useCodePage, true, o.ignoreWhite);
    tokenizer.condenseWhite = o.condense;
    std::vector<std::string> out;
    XMLToken token;
    // Caps the loop at 100 calls, so a tokenizer that does not move on fails the comparison
    // instead of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        const int status = tokenizer.nextToken(token, kXMLNamedEntities);
        // Any status but 0 ends the stream: -1 at the regular end, another negative number for an
        // error. It is stored as the last entry, so the tokens read before an error are compared
        // too.
        if (status != 0) {
            out.push_back("status " + std::to_string(status));
            break;
        }
        std::string d = typeLetter(token.type()) + token.text();
        // The list runs from the newest attribute to the oldest, so <a b='1' c="2"/> is described
        // as "tag a c=2 b=1 /".
        for (const XMLTokenAttribute* a = token.attributes(); a; a = a->next)
            d += std::string(" ") + a->name + "=" + a->value;
        if (token.emptyTag())
            d += " /";
        out.push_back(d);
    }
    return out;
}

std::u16string widen(const std::string& s)
{
    std::u16string w;
    // The unsigned type matters: a byte such as 0xE9 in a signed char would widen to 0xFFE9.
    for (unsigned char c : s)
        w.push_back(c);
    return w;
}

std::string narrow(const uint16_t* units, size_t n)
{
    std::string s;
    // A unit above 0xFF has no single byte here and becomes '?'.
    for (size_t i = 0; i < n; ++i)
        s.push_back(units[i] < 0x100 ? static_cast<char>(units[i]) : '?');
    return s;
}

// For the names and values of attributes, which end with a zero unit; token texts are spans and
// need the length.
std::string narrow(const uint16_t* units)
{
    size_t n = 0;
    while (units[n])
        ++n;
    return narrow(units, n);
}

// The same description from the UTF-16 tokenizer (texts are the spans).
std::vector<std::string> tokens16(const std::u16string& text, Options o = {})
{
    XMLTokenizer16 tokenizer;
    // The tokens refer to positions in this text, which therefore has to stay alive while they are
    // read.
    tokenizer.init(reinterpret_cast<const uint16_t*>(text.c_str()), o.version, o.useCodePage, o.ignoreWhite);
    std::vector<std::string> out;
    XMLToken16 token;
    for (int guard = 0; guard < 100; ++guard) {
        const int status = tokenizer.nextToken(token);
        if (status != 0) {
            out.push_back("status " + std::to_string(status));
            break;
        }
        // The span is the source as written, with references not decoded. The cases shared by both
        // variants therefore have no references in their texts.
        std::string d = typeLetter(token.type)
                        + narrow(reinterpret_cast<const uint16_t*>(text.c_str()) + token.offset,
                                 static_cast<size_t>(token.length));
        for (const XMLTokenAttribute16* a = token.attributes; a; a = a->next)
            d += " " + narrow(a->name) + "=" + narrow(a->value);
        if (token.emptyTag)
            d += " /";
        out.push_back(d);
    }
    return out;
}

using Tokens = std::vector<std::string>;

struct StreamCase {
    const char* text;
    int version;
    bool ignoreWhite;
    // Ends with the status entry, so even an empty input has one element.
    Tokens tokens;
};

TEST(XMLTokenizerTest, BothVariantsReadTheSameTokensAndStatuses)
{
    // The statuses tell what was left open or malformed: -1 is the end of the text, -2 a CDATA
    // section, -3 a declaration, -4 a document type, -5 a comment, -6 a tag and -8 an attribute
    // value. So <a b='1' without its bracket is -6, but a value without its closing quote is -8.
    // Complete comments give no token. "<!-->" is not complete, as the opening dashes do not count
    // as closing ones, while "<!---->" is.
    const StreamCase cases[] = {
        {"", 6, false, {"status -1"}},
        {"<a b='1' c=\"2\"/>", 6, false, {"tag a c=2 b=1 /", "status -1"}},
        {"<a>x y</a>", 6, false, {"tag a", "text x y", "tag /a", "status -1"}},
        {"<a b='1'c='2'>", 6, false, {"tag a c=2 b=1", "status -1"}},
        {"<a b=\"it's\"/>", 6, false, {"tag a b=it's /", "status -1"}},
        {"<a /x='1'/>", 6, false, {"tag a /x=1 /", "status -1"}},
        {"<![CDATA[<&>]]>", 6, false, {"cdata <&>", "status -1"}},
        {"<![CDATA[abc", 6, false, {"status -2"}},
        {"<?XML version='1.0'?><a/>", 6, false, {"decl <?XML version='1.0'?>", "tag a /", "status -1"}},
        {"<?xml version='1.0'", 6, false, {"status -3"}},
        {"<?xml version='1.0' encoding='ISO-8859-1'?>", 6, false,
         {"decl <?xml version='1.0' encoding='ISO-8859-1'?>", "status -1"}},
        {"<?xml encoding=?>", 6, false, {"status -3"}},
        {"<?xml encoding=?>", 5, false, {"decl <?xml encoding=?>", "status -1"}},
        // The character after "encoding=" is passed over unread.
        {"<?xml encoding=?><a/>?>", 6, false, {"decl <?xml encoding=?><a/>?>", "status -1"}},
        {"<?xml encoding=?><a/>?>", 5, false, {"decl <?xml encoding=?>", "tag a /", "text ?>", "status -1"}},
        {"<?xml encoding=\"Shift-JIS\"?>", 6, false, {"decl <?xml encoding=\"Shift-JIS\"?>", "status -1"}},
        {"<!DOCTYPE a [<!ENTITY x 'y'>]><a/>", 6, false,
         {"doctype <!DOCTYPE a [<!ENTITY x 'y'>]>", "tag a /", "status -1"}},
        {"<!DOCTYPE a [<!ENTITY x 'y'>", 6, false, {"status -4"}},
        {"<!----><a/>", 6, false, {"tag a /", "status -1"}},
        {"<!-- c --> t", 6, false, {"text  t", "status -1"}},
        {"<!-->", 6, false, {"status -5"}},
        {"<!-- open", 6, false, {"status -5"}},
        {"<!x>", 6, false, {"tag !x", "status -1"}},
        {"<", 6, false, {"status -6"}},
        {"< a>", 6, false, {"status -6"}},
        {"<>", 6, false, {"status -6"}},
        {"</>", 6, false, {"status -6"}},
        {"<a", 6, false, {"status -6"}},
        {"<a b=c>", 6, false, {"status -6"}},
        {"<a b>", 6, false, {"status -6"}},
        {"<a =x>", 6, false, {"status -6"}},
        {"<a b='1'", 6, false, {"status -6"}},
        {"<a b", 6, false, {"status -6"}},
        {"<a b='1>", 6, false, {"status -8"}},
        {"<a b='x<y'/>", 7, false, {"status -8"}},
        {"<a b='x\ny'/>", 6, false, {"status -8"}},
        {"<a b='x\ry'/>", 5, false, {"status -8"}},
        {"<a b='x\ny'/>", 7, false, {"tag a b=x\ny /", "status -1"}},
        // Blank text: ignored before a tag and at the end (version 6), one
        // empty text at the end for version 5; other text keeps its blanks.
        {"  <a/>  ", 6, true, {"tag a /", "status -1"}},
        {"  <a/>  ", 5, true, {"tag a /", "text ", "status -1"}},
        {"  x", 6, true, {"text   x", "status -1"}},
        {"  <a/>  ", 6, false, {"text   ", "tag a /", "text   ", "status -1"}},
    };
    for (const StreamCase& c : cases) {
        Options o;
        o.version = c.version;
        o.ignoreWhite = c.ignoreWhite;
        // The same expected list serves both variants, so a case belongs in this table only if
        // they agree on it.
        EXPECT_EQ(tokens8(c.text, o), c.tokens) << c.text << " version " << c.version;
        EXPECT_EQ(tokens16(widen(c.text), o), c.tokens) << c.text << " version " << c.version << " (16-bit)";
    }
}

TEST(XMLTokenizerTest, AttributesAreNewestFirstAndFoundWithoutRegardToCase)
{
    XMLTokenizer tokenizer;
    tokenizer.init("<a b='1' c='2' b='3' n=' -12x' f='2.5e1' big='99999999999' w='x'/>", 6, false, false, false);
    XMLToken token;
    ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
    // The search starts at the newest attribute, so b='3' is met before b='1'.
    EXPECT_STREQ(token.findAttribute("B"), "3") << "a repeated attribute gives its last value";
    EXPECT_STREQ(token.findAttribute("C"), "2");
    EXPECT_EQ(token.findAttribute("d"), nullptr);
    int32_t value = 0;
    // Leading blanks are skipped and reading stops at the first character that is not a digit: "
    // -12x" gives -12.
    EXPECT_TRUE(token.getAttributeInt("n", &value));
    EXPECT_EQ(value, -12);
    EXPECT_TRUE(token.getAttributeInt("big", &value));
    EXPECT_EQ(value, INT32_MAX) << "a long run of digits saturates";
    // A value without digits is a failure, just like a missing attribute in the next check, and
    // not a 0.
    EXPECT_FALSE(token.getAttributeInt("w", &value));
    EXPECT_FALSE(token.getAttributeInt("missing", &value));
    double number = 0;
    EXPECT_TRUE(token.getAttributeNumber("F", &number));
    // The exponent is read as well: 2.5e1 is 25.
    EXPECT_EQ(number, 25.0);
    EXPECT_FALSE(token.getAttributeNumber("w", &number));

    XMLTokenizer16 tokenizer16;
    const std::u16string text = u"<a b='1' c='2' B='3'/>";
    tokenizer16.init(reinterpret_cast<const uint16_t*>(text.c_str()), 6, false, false);
    XMLToken16 token16;
    ASSERT_EQ(tokenizer16.nextToken(token16), 0);
    EXPECT_EQ(narrow(token16.findAttribute("b")), "3");
    // The third attribute is written B but was found as "b". Behind it in the list comes c, then
    // the first b.
    EXPECT_EQ(narrow(token16.attributes->next->name), "c");
    EXPECT_EQ(token16.findAttribute("x"), nullptr);
}

TEST(XMLTokenizerTest, EndTagsAndSpans)
{
    const std::u16string text = u"<a>t&amp;u</a><b>plain</b>";
    XMLTokenizer16 tokenizer;
    tokenizer.init(reinterpret_cast<const uint16_t*>(text.c_str()), 6, false, false);
    XMLToken16 token;
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    EXPECT_EQ(token.type, XMLTOKEN_TAG);
    EXPECT_FALSE(token.endTag);
    // The span of a tag is its name: position 0 is the bracket and 1 the "a".
    EXPECT_EQ(token.offset, 1);
    EXPECT_EQ(token.length, 1);
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    EXPECT_EQ(token.type, XMLTOKEN_TEXT);
    EXPECT_TRUE(token.hasEntity) << "the caller decodes text references";
    EXPECT_EQ(token.offset, 3);
    // Runs from position 3 to 9 and counts the reference as its five source characters: t, &amp;
    // and u make 1 + 5 + 1 = 7.
    EXPECT_EQ(token.length, 7);
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    EXPECT_TRUE(token.endTag);
    // The name of an end tag keeps its slash, so a caller that wants the bare name has to skip one
    // unit.
    EXPECT_EQ(narrow(reinterpret_cast<const uint16_t*>(text.c_str()) + token.offset, token.length), "/a");
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    // The same token object had the mark set by the first text, so nextToken has to clear it for
    // "plain".
    EXPECT_FALSE(token.hasEntity);
}

TEST(XMLTokenizerTest, ReferencesOfThe8BitVariant)
{
    struct Case {
        const char* text;
        int version;
        bool useCodePage;
        const char* result;
    };
    // Version 6 writes a number as UTF-8 and version 5 as bare bytes: 9731 is 0x2603, so E2 98 83
    // or 26 03. Only the low 16 bits count: 65601 is 0x10041 and gives 0x41, "A". A zero byte is
    // left out, so in version 5 256 (0x0100) leaves just 01. A lone surrogate becomes U+FFFD.
    // Names match in any case, and references that are unknown, unreadable or lack their semicolon
    // stay as written.
    const Case cases[] = {
        {"&lt;&AMP;&#65;&#x42;&unknown;&", 6, false, "<&AB&unknown;&"},
        {"a&amp b", 6, false, "a&amp b"},
        {"&nbsp;", 6, false, "\xA0"},
        {"&quot;&apos;&gt;", 6, false, "\"'>"},
        {"&#9731;", 6, false, "\xE2\x98\x83"},
        {"&#xD800;", 6, false, "\xEF\xBF\xBD"},
        {"&#65601;", 6, false, "A"},
        {"&#9731;", 5, false, "\x26\x03"},
        {"&#256;x", 5, false, "\x01x"},
        {"&#0;x", 5, false, "x"},
        {"&#142;", 6, true, "\xC3\xA9"},
        {"&#142;", 5, true, "\x8E"},
        {"&#zz;&#x;", 6, false, "&#zz;&#x;"},
        {"&# 66;&#-1;", 5, false, "B\xFF\xFF"},
    };
    for (const Case& c : cases) {
        Options o;
        o.version = c.version;
        o.useCodePage = c.useCodePage;
        EXPECT_EQ(tokens8(c.text, o), (Tokens{std::string("text ") + c.result, "status -1"}))
            << c.text << " version " << c.version;
    }
    // The decoded "<" in the tag name does not start a new tag, as references are replaced after
    // the tag has been split up.
    EXPECT_EQ(tokens8("<a&lt;b v='&amp;'>"), (Tokens{"tag a<b v=&", "status -1"})) << "names and values too";
}

TEST(XMLTokenizerTest, ReferencesOfTheUtf16VariantInAttributes)
{
    struct Case {
        std::u16string value;
        int version;
        bool useCodePage;
        std::u16string result;
    };
    // Differs from the 8-bit variant in two ways: names must match in case, so &AMP; stays as
    // written, and a number becomes one UTF-16 unit even in version 5. The code page still
    // applies, as 142 shows with and without it.
    const Case cases[] = {
        {u"&lt;&AMP;&#65;&#x42;&unknown;&", 6, false, u"<&AMP;AB&unknown;&"},
        {u"&nbsp;&quot;&apos;&gt;&amp;", 6, false, u"\u00A0\"'>&"},
        {u"&#9731;", 5, false, u"\u2603"},
        {u"&#65601;", 6, false, u"A"},
        {u"&#142;", 6, true, u"\u00E9"},
        {u"&#142;", 6, false, u"\u008E"},
    };
    for (const Case& c : cases) {
        // The references are put into an attribute because this variant decodes them there but
        // leaves those in texts to the caller.
        const std::u16string text = u"<a v='" + c.value + u"'/>";
        XMLTokenizer16 tokenizer;
        tokenizer.init(reinterpret_cast<const uint16_t*>(text.c_str()), c.version, c.useCodePage, false);
        XMLToken16 token;
        ASSERT_EQ(tokenizer.nextToken(token), 0);
        ASSERT_NE(token.attributes, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(token.attributes->value)), c.result);
    }
}

TEST(XMLTokenizerTest, ShortTextsStayInlineAndWhitespaceCondenses)
{
    XMLTokenizer tokenizer;
    // The two lengths sit on either side of the limit: 31 characters and a terminator take 32
    // bytes and stay in the token, one more does not.
    const std::string text31(31, 'x');
    const std::string text32(32, 'y');
    XMLToken token;
    tokenizer.init(text31.c_str(), 6, false, false, false);
    ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
    EXPECT_TRUE(token.textIsInline());
    EXPECT_EQ(std::string(token.text()), text31);
    tokenizer.init(text32.c_str(), 6, false, false, false);
    ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
    EXPECT_FALSE(token.textIsInline());
    EXPECT_EQ(std::string(token.text()), text32);

    Options condense;
    condense.condense = true;
    // Each run of white space becomes one blank, also at the start and the end: blank, tab, line
    // break and blank between the words shrink to one.
    EXPECT_EQ(tokens8(" a \t\n b\r\n", condense), (Tokens{"text  a b ", "status -1"}));
    EXPECT_EQ(tokens8("<![CDATA[a  b]]>", condense), (Tokens{"cdata a  b", "status -1"})) << "CDATA stays";

    // A copied text is the tokenizer's own; re-initialising releases it.
    std::string source = "<a/>";
    tokenizer.init(source.c_str(), 6, false, true, false);
    // Changed after init and before the first token. Had the tokenizer kept only the pointer, the
    // tag would read "z".
    source[1] = 'z';
    ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
    EXPECT_STREQ(token.text(), "a");
    tokenizer.init(nullptr, 6, false, true, false);
    EXPECT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), -1) << "a null text is at its end";
}

TEST(XMLTokenizerTest, CharacterReferenceNumbers)
{
    int32_t value = 0;
    const std::string decimal = "#65";
    // Takes the part between "&" and ";" with its length, including the "#".
    EXPECT_TRUE(xmlscan::parseCharacterReference(decimal.c_str(), decimal.size(), &value));
    EXPECT_EQ(value, 65);
    const std::string hex = "#x1F";
    EXPECT_TRUE(xmlscan::parseCharacterReference(hex.c_str(), hex.size(), &value));
    // 0x1F is 16 + 15 = 31.
    EXPECT_EQ(value, 31);
    const std::string upperX = "#X1F";
    EXPECT_FALSE(xmlscan::parseCharacterReference(upperX.c_str(), upperX.size(), &value))
        << "only a lower-case x starts hexadecimal";
    EXPECT_TRUE(parseSaturatedDecimal(" -99999999999", &value));
    // The digits saturate before the sign is applied, so the lowest result is -2147483647 and not
    // INT32_MIN.
    EXPECT_EQ(value, -INT32_MAX);
    // A sign without a digit is no number.
    EXPECT_FALSE(parseSaturatedDecimal("-", &value));
}

}  // namespace
