/*
 * Drives the XML tokenizer directly and checks what each kind of markup yields and which status a
 * malformed source ends with. The fixture runs a parser over a source with one tag object that is
 * reused from token to token, and copies each result into a plain record that can be compared
 * whole. A second helper goes one step further and binds a start tag's attributes, declarations
 * and prefix to a fresh element, so that name and scope errors can be tested without building a
 * whole document.
 */
#include "XmlTest.h"

#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"
#include "vm/xml/XMLParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class XMLParserTest : public XmlTest {
protected:
    // A copy of what one getNext call produced. The tag is filled again by the next call, so its
    // fields have to be copied out before reading on. A status of 0 is success.
    struct Token {
        int32_t status;
        int32_t type;
        std::u16string value;
        bool empty;
        bool operator==(const Token&) const = default;
    };

    static std::u16string units(const String* s)
    {
        std::u16string out;
        // A null string reads as empty, so a token without a value compares equal to one whose
        // value is empty.
        if (s) {
            for (int32_t i = 0; i < s->length(); ++i)
                out.push_back(static_cast<char16_t>(s->charCodeAt(i)));
        }
        return out;
    }

    // Every token of the source up to the end or the first failure.
    std::vector<Token> tokens(std::u16string_view source, bool ignoreWhitespace = false, bool trimText = false)
    {
        XMLParser parser(core, utf16(source));
        parser.setIgnoreWhitespace(ignoreWhitespace);
        parser.setTrimText(trimText);
        XMLTag tag(core->gc);
        std::vector<Token> out;
        for (;;) {
            const int32_t status = parser.getNext(tag);
            // The end status is not stored, so a source that holds no token gives an empty vector.
            if (status == XMLParser::kEndOfDocument)
                return out;
            // The token is stored before its status is tested, so a failure becomes the last entry
            // and callers can check its status.
            out.push_back({status, tag.type, units(tag.value), tag.empty});
            if (status != XMLParser::kOk)
                return out;
        }
    }

    // The first token.
    Token first(std::u16string_view source) { return tokens(source).at(0); }

    // A start tag read and turned into an element under parent, as the
    // text constructor does.
    ElementE4XNode* startTag(std::u16string_view source, ElementE4XNode* parent = nullptr)
    {
        XMLParser parser(core, utf16(source));
        XMLTag tag(core->gc);
        EXPECT_EQ(parser.getNext(tag), XMLParser::kOk);
        ElementE4XNode* node = ElementE4XNode::create(core->gc, nullptr);
        // Linking comes before the name is resolved, because a prefix or default namespace that
        // the tag does not declare is looked up through the parents.
        if (parent)
            parent->appendNode(node);
        // The tag's own declarations must be on the node before its prefix is resolved. Otherwise
        // <p:i xmlns:p='urn:inner'> would find the p of an outer element.
        XMLParser::copyAttributesAndNamespaces(node, core, toplevel, tag, publicNS);
        String* localName = tag.value;
        // The name goes in with its prefix, as in xml:a, and the element ends up called a. When no
        // namespace is found the public one is used.
        Namespace* ns = XMLParser::resolveTagPrefix(node, core, toplevel, localName, false);
        node->setQName(core, localName, ns ? ns : publicNS);
        return node;
    }
};

TEST_F(XMLParserTest, EntityAndCharacterReferencesDecodeByTheirRules)
{
    EXPECT_EQ(first(u"x &amp;&#65;&#x42;&nbsp;&foo;&#xZZ; &"),
              (Token{0, XMLTag::kText, u"x &AB\u00A0&foo;&#xZZ; &", false}));
    struct Case {
        std::u16string_view source;
        std::u16string_view decoded;
    };
    // The explicit length of 2 in the NUL case is needed, since a view built from the bare literal
    // would stop at the NUL and lose the a.
    const Case cases[] = {
        {u"&#65536;", u"&#65536;"},     // above 0xFFFF
        {u"&#X41;", u"&#X41;"},         // an upper-case X is no hex marker
        {u"&#xfFfF;", u"\uFFFF"},       // both cases of hex digits
        {u"&#0;a", std::u16string_view(u"\0a", 2)},
        {u"&lt;&gt;&quot;&apos;", u"<>\"'"},
        {u"&a;&amp", u"&a;&amp"},       // too short; no semicolon
        {u"&toolong;&amp;", u"&toolong;&"},
        {u"plain", u"plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first(c.source).value, c.decoded) << std::string(c.source.begin(), c.source.end());

    // Names are decoded and interned; the table has exactly six entries.
    XMLParser parser(core, latin1("<a&amp;b c&lt;='v'/>"));
    XMLTag tag(core->gc);
    ASSERT_EQ(parser.getNext(tag), 0);
    EXPECT_EQ(tag.value, name("a&b"));
    EXPECT_EQ(tag.attrs.get(0), name("c<"));
    // The references decoded above use all six: amp, lt, gt, quot, apos and nbsp. Unknown names
    // such as foo must not have added an entry.
    EXPECT_EQ(core->xmlEntities->ht.count(), 6u);
}

TEST_F(XMLParserTest, DeclarationsCommentsAndSectionsAreOneTokenEach)
{
    // Keywords match in either case, as <?XML and <![cdata[ show. Declaration and instruction
    // values lose their <? and ?> marks, while the document type keeps its whole markup. An end
    // tag is an element token whose value starts with a slash.
    const std::vector<Token> expected = {
        {0, XMLTag::kXMLDeclaration, u"XML version='1.0'", false},
        {0, XMLTag::kProcessingInstruction, u"xml-stylesheet href='a'", false},
        {0, XMLTag::kDocumentType, u"<!DOCTYPE a [<!ENTITY e 'v'>]>", false},
        {0, XMLTag::kComment, u" c ", false},
        {0, XMLTag::kCDataSection, u"<&amp;>", false},
        {0, XMLTag::kElement, u"a", true},
        {0, XMLTag::kElement, u"b", false},
        {0, XMLTag::kElement, u"/b", false},
    };
    // The > that closes the inner ENTITY must not end the document type; its token runs on to the
    // > after the bracket.
    EXPECT_EQ(tokens(u"<?XML version='1.0'?><?xml-stylesheet href='a'?><!DOCTYPE a [<!ENTITY e 'v'>]>"
                     u"<!-- c --><![cdata[<&amp;>]]><a/><b ></b>"),
              expected);
}

TEST_F(XMLParserTest, MalformationsGiveTheirStatuses)
{
    struct Case {
        std::u16string_view source;
        int32_t status;
    };
    // Each source already fails at its first token, so first() is enough to see the status. A <
    // inside a quoted value is reported the same way as a missing closing quote.
    const Case cases[] = {
        {u"<![CDATA[x", XMLParser::kUnterminatedCData},
        {u"<?xml version='1.0'", XMLParser::kUnterminatedXMLDeclaration},
        {u"<!DOCTYPE a [<!ENTITY e 'v'>]", XMLParser::kUnterminatedDocTypeDeclaration},
        {u"<!-- x -", XMLParser::kUnterminatedComment},
        {u"<a b=1/>", XMLParser::kMalformedElement},
        {u"<a / >", XMLParser::kMalformedElement},
        {u"< a/>", XMLParser::kMalformedElement},
        {u"<a b='1'", XMLParser::kMalformedElement},
        {u"<abc", XMLParser::kMalformedElement},
        {u"<a b 'x'/>", XMLParser::kMalformedElement},
        {u"<a b='1<2'/>", XMLParser::kUnterminatedAttributeValue},
        {u"<a b='1/>", XMLParser::kUnterminatedAttributeValue},
        {u"<?pi x", XMLParser::kUnterminatedProcessingInstruction},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first(c.source).status, c.status) << std::string(c.source.begin(), c.source.end());
}

TEST_F(XMLParserTest, AttributesComeInSourceOrderWithEitherQuote)
{
    XMLParser parser(core, latin1("<a x = \"1\"\ty='2 &amp; 3'>"));
    XMLTag tag(core->gc);
    ASSERT_EQ(parser.getNext(tag), 0);
    uint32_t index = 0;
    String* attrName;
    String* attrValue;
    std::vector<std::string> seen;
    // The loop relies on nextAttribute to move index forward and to answer false after the last
    // pair.
    while (tag.nextAttribute(index, attrName, attrValue))
        seen.push_back(text(attrName) + "=" + text(attrValue));
    EXPECT_EQ(seen, (std::vector<std::string>{"x=1", "y=2 & 3"}));
    // Reaching the end also clears the tag, so the attributes of the previous token do not linger
    // in it.
    EXPECT_EQ(parser.getNext(tag), XMLParser::kEndOfDocument);
    EXPECT_EQ(tag.attrs.length(), 0u);
}

TEST_F(XMLParserTest, WhitespaceSettingsSkipAndTrimText)
{
    const std::u16string source = u"<a>  x  </a>";
    // Token 0 is the tag <a>, so the text is token 1. Ignoring whitespace without trimming removes
    // just the leading spaces.
    EXPECT_EQ(tokens(source, true, true).at(1).value, u"x");
    EXPECT_EQ(tokens(source, true, false).at(1).value, u"x  ");
    EXPECT_EQ(tokens(source, false, false).at(1).value, u"  x  ");
    // All-whitespace text becomes empty when trimmed.
    EXPECT_EQ(tokens(u"<a> &#32; </a>", true, true).at(1).value, u"");
    // Literal whitespace yields no token at all. In the text above, &#32; keeps the token alive
    // and its decoded value is then trimmed away.
    EXPECT_EQ(tokens(u"  \n", true, true).size(), 0u);
}

TEST_F(XMLParserTest, ANulCutsTheSourceUnlessTheRunningCodeKeepsIt)
{
    // The length is given because the literal holds a NUL: 4 units for <a/>, 1 for the NUL and 4
    // for <b/>.
    const std::u16string source(u"<a/>\0<b/>", 9);
    setCompatibilityFlags(0);
    EXPECT_EQ(tokens(source).size(), 1u);
    EXPECT_EQ(tokens(std::u16string(u"\0<a/>", 5)).size(), 0u);
    setCompatibilityFlags(XMLParser::kCompatXmlKeepsNul);
    // The kept NUL is a text token of its own between the two elements, which makes three.
    const std::vector<Token> kept = tokens(source);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].value, std::u16string(u"\0", 1));
    EXPECT_EQ(kept[2].value, u"b");
}

TEST_F(XMLParserTest, StartTagsBindPrefixesAndRefuseBadNames)
{
    EXPECT_EQ(expectError([&] { startTag(u"<p:a/>"); }, "TypeError", 1083),
              "Error #1083: The prefix \"p\" for element \"a\" is not bound.");
    expectError([&] { startTag(u"<:a/>"); }, "TypeError", 1084);
    EXPECT_EQ(expectError([&] { startTag(u"<a xmlns:='u'/>"); }, "TypeError", 1084),
              "Error #1084: Element or attribute (\"xmlns:\") does not match QName production: "
              "QName::=(NCName':')?NCName.");
    // Duplicates are judged by namespace and local name, not by spelling: p and q share one URI,
    // so p:a and q:a are the same attribute.
    EXPECT_EQ(expectError([&] { startTag(u"<e xmlns:p='u' xmlns:q='u' p:a='1' q:a='2'/>"); }, "TypeError", 1104),
              "Error #1104: Attribute \"a\" was already specified for element \"e\".");
    expectError([&] { startTag(u"<e a='1' a='2'/>"); }, "TypeError", 1104);

    // The attributes a and p:a differ by namespace, and xmlnsx is an ordinary name that merely
    // starts like a declaration. That makes three attributes and one namespace.
    ElementE4XNode* fine = startTag(u"<e xmlns:p='urn:p' a='1' p:a='2' xmlnsx='3'/>");
    EXPECT_EQ(fine->numAttributes(), 3u);
    EXPECT_EQ(fine->numNamespaces(), 1u);

    Multiname qname;
    // The xml prefix resolves without any declaration.
    ElementE4XNode* xmlPrefixed = startTag(u"<xml:a/>");
    ASSERT_TRUE(xmlPrefixed->getQName(qname, publicNS));
    EXPECT_EQ(qname.getName(), name("a"));
    EXPECT_EQ(qname.getNamespace()->getURI(), core->kXmlNamespaceUri);

    // Declarations on the element and its ancestors; the element's own come
    // first, and a default namespace applies to elements only.
    ElementE4XNode* outer = startTag(u"<o xmlns='urn:d' xmlns:p='urn:outer'/>");
    ElementE4XNode* inner = startTag(u"<p:i xmlns:p='urn:inner' b='1'/>", outer);
    ASSERT_TRUE(inner->getQName(qname, publicNS));
    EXPECT_EQ(text(qname.getNamespace()->getURI()), "urn:inner");
    ASSERT_TRUE(inner->attributeAt(0)->getQName(qname, publicNS));
    EXPECT_EQ(qname.getNamespace(), publicNS);
    // The parent p:i declares no default namespace, so the lookup goes on to its parent o and
    // finds urn:d.
    ElementE4XNode* plain = startTag(u"<c/>", inner);
    ASSERT_TRUE(plain->getQName(qname, publicNS));
    EXPECT_EQ(text(qname.getNamespace()->getURI()), "urn:d");

    // An empty URI for a prefix declares nothing: the attribute is ordinary.
    ElementE4XNode* undeclared = startTag(u"<e xmlns:p=''/>");
    EXPECT_EQ(undeclared->numNamespaces(), 0u);
}

}  // namespace
}  // namespace tolvane
