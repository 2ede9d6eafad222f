/*
 * Parses small documents and compares the text they print to: indentation, namespace declarations,
 * escaping, the storage width of the result, and output too large to build. The switches on the
 * XML class steer both halves, since whitespace and comment settings decide what the parser keeps
 * and the pretty settings decide the layout, so a test sets them before it builds or prints a
 * value. Where a parse cannot give the wanted tree, such as an element whose namespace is declared
 * nowhere, the nodes are made by hand.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/xml/XMLPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

class XMLPrinterTest : public XmlTest {
protected:
    // Parses and prints in one step, so the settings in force at the call govern both.
    std::string print(std::string_view source) { return text(parse(source)->toXMLString()); }
};

TEST_F(XMLPrinterTest, LayoutFollowsThePrettySettings)
{
    // The parser keeps whitespace here, so any trimming seen in the output is the printer's doing.
    xmlClass->set_ignoreWhitespace(false);
    struct Case {
        bool pretty;
        int32_t indent;
        const char* source;
        const char* printed;
    };
    // A negative indent behaves like pretty printing switched off, while 0 still breaks lines but
    // adds no spaces. An element whose content is a lone text stays on one line; text beside an
    // element gets a line of its own.
    const Case cases[] = {
        {true, 2, "<a>  x  </a>", "<a>x</a>"},
        {true, 2, "<r><a/><b><c/></b></r>", "<r>\n  <a/>\n  <b>\n    <c/>\n  </b>\n</r>"},
        {true, 2, "<r>t<a/></r>", "<r>\n  t\n  <a/>\n</r>"},
        {true, -1, "<r> <a> x </a> </r>", "<r> <a> x </a> </r>"},
        {false, 2, "<r> <a> x </a> </r>", "<r> <a> x </a> </r>"},
        {true, 0, "<r><a/></r>", "<r>\n<a/>\n</r>"},
    };
    for (const Case& c : cases) {
        xmlClass->set_prettyPrinting(c.pretty);
        xmlClass->set_prettyIndent(c.indent);
        EXPECT_EQ(print(c.source), c.printed) << c.source;
    }
}

TEST_F(XMLPrinterTest, NamespacesAreDeclaredWhereNeededAndPrefixesGenerated)
{
    // An undeclared URI without a default namespace in force becomes the
    // default namespace; with one in force it gets the first free prefix.
    ElementE4XNode* alone = ElementE4XNode::create(core->gc, nullptr);
    // The name lies in urn:x but no declaration is added to the element, so the printer has to
    // supply one.
    alone->setQName(core, name("e"), core->newNamespace(name("urn:x"), Namespace::kPublic, 0));
    EXPECT_EQ(text(wrap(alone)->toXMLString()), "<e xmlns=\"urn:x\"/>");

    XMLObject* outer = parse("<r xmlns='urn:d'/>");
    ElementE4XNode* inner = ElementE4XNode::create(core->gc, nullptr);
    inner->setQName(core, name("e"), core->newNamespace(name("urn:x"), Namespace::kPublic, 0));
    outer->getNode()->appendNode(inner);
    EXPECT_EQ(text(outer->toXMLString()), "<r xmlns=\"urn:d\">\n  <aaa:e xmlns:aaa=\"urn:x\"/>\n</r>");

    // An inner element printed alone repeats what is in scope there.
    XMLObject* scoped = parse("<r xmlns:p='urn:p' xmlns:q='urn:q'><p:a q:k='v'/></r>");
    // The element a declares nothing itself. Both declarations sit on its parent r, so printing a
    // alone has to carry them over.
    EXPECT_EQ(text(wrap(scoped->getNode()->childAt(0))->toXMLString()),
              "<p:a q:k=\"v\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>");
    // A declaration of the empty URI is never written.
    EXPECT_EQ(print("<r xmlns=''><a/></r>"), "<r>\n  <a/>\n</r>");

    XMLPrinter printer(core, toplevel, publicNS);
    XMLPrinter::AncestorList used(core->gc);
    used.list.add(ns("", "urn:d"));
    used.list.add(ns("aaa", "urn:a"));
    used.list.add(ns("aab", "urn:b"));
    // With aaa and aab taken, the next free prefix is aac. The prefix z of the namespace passed in
    // is not used, but its URI is kept.
    Namespace* generated = printer.generateNamespacePrefix(ns("z", "urn:new"), used.list);
    EXPECT_EQ(generated->getPrefix(), key("aac"));
    EXPECT_EQ(text(generated->getURI()), "urn:new");
}

TEST_F(XMLPrinterTest, EscapingFollowsTheContext)
{
    xmlClass->set_ignoreComments(false);
    // An attribute value escapes <, the double quote and the line feed but leaves > alone, while
    // text escapes <, & and >. The CDATA section and the comment come out untouched.
    EXPECT_EQ(print("<r a='&lt;&quot;&#xA;&gt;'>&lt;&amp;&gt;<![CDATA[<&>]]><!--<&>--></r>"),
              "<r a=\"&lt;&quot;&#xA;>\">\n  &lt;&amp;&gt;\n  <![CDATA[<&>]]>\n  <!--<&>-->\n</r>");
    xmlClass->set_ignoreProcessingInstructions(false);
    // The two spaces between target and body come out as one.
    EXPECT_EQ(print("<r><?t  b?></r>"), "<r>\n  <?t b?>\n</r>");
    // Latin-1 text whose bytes would read as a UTF-8 sequence prints as it
    // is.
    const std::string latin = "<a k=\"\xE9\">\xC3\xA9</a>";
    EXPECT_TRUE(String::equals(parse(latin)->toXMLString(), latin1(latin)));
    // The attribute node alone prints its escaped value.
    XMLObject* x = parse("<r a='&lt;'/>");
    EXPECT_EQ(text(wrap(x->getNode()->attributeAt(0))->toXMLString()), "&lt;");
}

// The printed text is stored at the narrowest width that holds it, marked
// 7-bit only when it is, and widens in the middle of printing when a wide
// character comes after narrow ones (escapes inside wide text included).
TEST_F(XMLPrinterTest, PrintedTextTakesTheWidthOfItsCharacters)
{
    xmlClass->set_prettyPrinting(false);
    const auto wide16 = [&](std::u16string_view units) {
        // 16-bit storage even when every unit fits in 8 bits.
        return String::createDynamic(core->gc, units.data(), static_cast<int32_t>(units.size()), String::kWidth16,
                                     false, 0);
    };
    struct Case {
        std::u16string source;
        bool sixteenBitSource;
        std::u16string printed;
        bool eightBit;
        bool sevenBit;
    };
    // In the third case "ab<b>&lt;" is narrow and U+20AC is the first character that needs 16
    // bits, so the text written so far must survive the change of width. U+00FF still fits in 8
    // bits but is not 7-bit.
    const Case cases[] = {
        {u"<r a='x'>ab</r>", false, u"<r a=\"x\">ab</r>", true, true},
        {u"<r a='\u00E9'>\u00FF</r>", false, u"<r a=\"\u00E9\">\u00FF</r>", true, false},
        {u"<r a='x'>ab<b>&lt;\u20AC&amp;</b><c k='\u00E9\"'/></r>", false,
         u"<r a=\"x\">ab<b>&lt;\u20AC&amp;</b><c k=\"\u00E9&quot;\"/></r>", false, false},
        {u"<r k='\u4E2D&lt;'>t</r>", false, u"<r k=\"\u4E2D&lt;\">t</r>", false, false},
        // 16-bit text whose characters all fit in 8 bits prints narrow.
        {u"<r>caf\u00E9 &amp; x</r>", true, u"<r>caf\u00E9 &amp; x</r>", true, false},
        {u"<r>plain</r>", true, u"<r>plain</r>", true, true},
    };
    for (const Case& c : cases) {
        const int32_t length = static_cast<int32_t>(c.source.size());
        String* source = c.sixteenBitSource ? wide16(c.source)
                                            : core->newStringFromUtf16(
                                                  reinterpret_cast<const uint16_t*>(c.source.data()), length);
        XMLObject* x = asXMLObject(xmlClass->toXML(source->toAtom()));
        ASSERT_NE(x, nullptr);
        String* printed = x->toXMLString();
        String* expected = core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(c.printed.data()),
                                                    static_cast<int32_t>(c.printed.size()));
        EXPECT_TRUE(String::equals(printed, expected)) << text(printed);
        EXPECT_EQ(printed->is8Bit(), c.eightBit) << text(printed);
        // The 7-bit mark is compared for narrow results; for wide ones the column has no effect.
        if (printed->is8Bit()) {
            EXPECT_EQ(printed->isSevenBit(), c.sevenBit) << text(printed);
        }
    }
}

TEST_F(XMLPrinterTest, ToStringGivesTextForSimpleContentAndMarkupOtherwise)
{
    XMLObject* simple = parse("<a>x &amp; y</a>");
    EXPECT_EQ(text(simple->defaultValueStringHint()), "x & y");
    EXPECT_EQ(textOf(simple->toAtom()), "x & y");
    // An element without children counts as simple content and gives the empty string, not its
    // markup.
    EXPECT_EQ(text(parse("<a/>")->defaultValueStringHint()), "");
    EXPECT_EQ(text(parse("<a><b>1</b></a>")->defaultValueStringHint()), "<a>\n  <b>1</b>\n</a>");
    XMLObject* attr = parse("<a k='&lt;'/>");
    // The string value of an attribute is unescaped, whereas toXMLString gives &lt; for the same
    // node.
    EXPECT_EQ(text(wrap(attr->getNode()->attributeAt(0))->defaultValueStringHint()), "<");
    // This conversion keeps the markup even for simple content, where the plain string conversion
    // above gives the bare text.
    EXPECT_EQ(text(core->atomToXMLString(simple->toAtom())), "<a>x &amp; y</a>");
}

TEST_F(XMLPrinterTest, LargeIndentsAreComputedWideAndTooLargeOutputIsAnError)
{
    const char* tree = "<a><b><c/><c/></b><b/></a>";
    xmlClass->set_prettyIndent(1000);
    const std::string printed = print(tree);
    const std::string s1000(1000, ' ');
    const std::string s2000(2000, ' ');
    // The indent grows by the setting per level: b at depth 1 gets 1000 spaces and c at depth 2
    // gets 2000.
    EXPECT_EQ(printed, "<a>\n" + s1000 + "<b>\n" + s2000 + "<c/>\n" + s2000 + "<c/>\n" + s1000 + "</b>\n" + s1000
                           + "<b/>\n</a>");

    // At depth 2 the indent is 2 * 2147483647 = 4294967294 spaces. In 32-bit signed arithmetic
    // that would wrap to -2 and look like a small size, so the length has to be computed wider for
    // the output to be refused with an error.
    xmlClass->set_prettyIndent(INT32_MAX);
    EXPECT_EQ(expectError([&] { print(tree); }, "Error", 1000), "Error #1000: The system is out of memory.");
}

}  // namespace
}  // namespace tolvane
