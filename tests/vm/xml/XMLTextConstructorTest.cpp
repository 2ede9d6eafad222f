/*
 * Turns text and other values into XML trees and checks the outcome: the errors for malformed
 * markup, the conversion of values, XML objects and lists, the resolving of prefixes, and the
 * handling of very deep and very wide input. Work enters by calling the XML class, by constructing
 * with it, or by createFromText without a default namespace, which refuses text or a second
 * element beside the root. The routes differ in what they accept and in whether they copy, so the
 * choice of helper is part of what a test checks. The last tests measure processor time and set
 * the core's stack limit, so that deep recursion ends in an error that can be caught.
 */
#include "XmlTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class XMLTextConstructorTest : public XmlTest {
protected:
    // XML(text) and its node.
    E4XNode* parseNode(std::string_view source) { return parse(source)->getNode(); }
    // The shell's form: no default namespace.
    XMLObject* parseBare(std::string_view source)
    {
        // The null namespace is what selects the stricter treatment of content beside the root.
        return XMLObject::createFromText(toplevel, latin1(source), nullptr);
    }
    Atom callXML(Atom value)
    {
        // Slot 0 is the receiver and is not counted, so the count passed below is 1 although the
        // array holds two atoms.
        Atom argv[2] = {xmlClass->toAtom(), value};
        return xmlClass->call(1, argv);
    }
    Atom newXML(Atom value)
    {
        Atom argv[2] = {xmlClass->toAtom(), value};
        // For an XML value this makes a copy, where callXML hands back the same object.
        return xmlClass->construct(1, argv);
    }
};

TEST_F(XMLTextConstructorTest, TokenizerStatusesBecomeTheirTypeErrors)
{
    struct Case {
        const char* source;
        int32_t id;
        const char* message;
    };
    // An open construct swallows what follows it: in the first source </a> belongs to the
    // unfinished CDATA section, so the error is 1091 and not the one for a missing end tag.
    const Case cases[] = {
        {"<a>x<![CDATA[y</a>", 1091, "XML parser failure: Unterminated CDATA section."},
        {"<?xml version='1.0'", 1092, "XML parser failure: Unterminated XML declaration."},
        {"<!DOCTYPE a [<!ENTITY e 'v'>]", 1093, "XML parser failure: Unterminated DOCTYPE declaration."},
        {"<a><!-- x</a>", 1094, "XML parser failure: Unterminated comment."},
        {"<a b=1/>", 1090, "XML parser failure: element is malformed."},
        {"<a b='1<2'/>", 1095, "XML parser failure: Unterminated attribute."},
        {"<a><?pi x</a>", 1097, "XML parser failure: Unterminated processing instruction."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expectError([&] { parseNode(c.source); }, "TypeError", c.id),
                  "Error #" + std::to_string(c.id) + ": " + c.message)
            << c.source;
    }
    // Without a debugger the message is the number alone.
    const auto bare = catchErrorWithoutDebugger([&] { parseNode("<a b=1/>"); });
    // The result is empty when nothing was raised, so this must stop the test before the message
    // is read.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->message, "Error #1090");
}

TEST_F(XMLTextConstructorTest, MarkupErrorsNameTheOpenElementOrTheDocument)
{
    EXPECT_EQ(expectError([&] { parseNode("<a><b></c></a>"); }, "TypeError", 1085),
              "Error #1085: The element type \"b\" must be terminated by the matching end-tag \"</b>\".");
    // The text ending while b is still open gives the same error as a wrong end tag.
    expectError([&] { parseNode("<a><b>"); }, "TypeError", 1085);
    EXPECT_EQ(expectError([&] { parseNode("<a/><b/>"); }, "TypeError", 1088),
              "Error #1088: The markup in the document following the root element must be well-formed.");
    // Text after the root, and an end tag with nothing open, are reported like a second root
    // element.
    expectError([&] { parseNode("<a/>text"); }, "TypeError", 1088);
    expectError([&] { parseNode("</a>"); }, "TypeError", 1088);

    // A list converts when it holds exactly one value, so both the list of two and the empty list
    // below fail with 1088.
    XMLListObject* two = XMLListObject::create(toplevel);
    two->appendNode(element("a"));
    two->appendNode(element("b"));
    expectError([&] { xmlClass->toXML(two->toAtom()); }, "TypeError", 1088);
    expectError([&] { xmlClass->toXML(XMLListObject::create(toplevel)->toAtom()); }, "TypeError", 1088);
    // Direct conversion refuses null and undefined, each with its own id, although calling the
    // class with either gives an empty text node.
    expectError([&] { xmlClass->toXML(kNullObjectAtom); }, "TypeError", 1009);
    expectError([&] { xmlClass->toXML(kUndefinedAtom); }, "TypeError", 1010);
    // Errors of start tags come through as they are.
    expectError([&] { parseNode("<p:a/>"); }, "TypeError", 1083);
}

TEST_F(XMLTextConstructorTest, WithoutADefaultNamespaceNothingMayStandBesideTheRoot)
{
    for (const char* source : {"x<a/>", "<a/><b/>", "<a></a><b/>", "<a/>tail"})
        expectError([&] { parseBare(source); }, "TypeError", 1088);
    expectError([&] { parseBare("<a><b/>"); }, "TypeError", 1085);
    // With comments ignored, the declaration and the comment ahead of the root leave no node and
    // do not count as content beside it.
    XMLObject* root = parseBare("<?xml version='1.0'?><!-- c --><a><b/></a>");
    EXPECT_EQ(root->getNode()->localName(), name("a"));
    EXPECT_EQ(childNames(root->getNode()), "b");
}

TEST_F(XMLTextConstructorTest, ConversionsOfValuesAndOfXML)
{
    for (Atom empty : {kNullObjectAtom, kUndefinedAtom, key("")}) {
        // Called or constructed, the class turns an empty input into a text node with an empty
        // value, not into an element.
        for (Atom made : {callXML(empty), newXML(empty)}) {
            const E4XNode* node = asXMLObject(made)->getNode();
            EXPECT_EQ(node->kind(), E4XNodeBase::kText);
            EXPECT_EQ(text(node->getValue()), "");
        }
    }
    EXPECT_EQ(text(asXMLObject(callXML(core->intToAtom(42)))->getNode()->getValue()), "42");

    // The whitespace and the comment around the root are dropped, so r is the top node and has no
    // parent.
    E4XNode* root = parseNode(" <!-- c --> <r a='1'><c>t</c></r> \n");
    EXPECT_EQ(root->localName(), name("r"));
    EXPECT_EQ(root->getParent(), nullptr);

    XMLObject* x = wrap(root);
    // Calling the class with an XML value returns that very object, while constructing gives a
    // different node whose content is equal.
    EXPECT_EQ(callXML(x->toAtom()), x->toAtom());
    const Atom copied = newXML(x->toAtom());
    ASSERT_NE(copied, x->toAtom());
    EXPECT_NE(asXMLObject(copied)->getNode(), root);
    EXPECT_TRUE(asXMLObject(copied)->getNode()->deepEquals(root, toplevel, core));

    XMLListObject* one = XMLListObject::create(toplevel);
    one->appendNode(root);
    // A list of one unwraps to the node it holds, not to a copy of it.
    EXPECT_EQ(asXMLObject(xmlClass->toXML(one->toAtom()))->getNode(), root);

    // A comment alone: kept only while comments are not ignored.
    EXPECT_EQ(parseNode("<!--c-->")->kind(), E4XNodeBase::kText);
    xmlClass->set_ignoreComments(false);
    EXPECT_EQ(parseNode("<!--c-->")->kind(), E4XNodeBase::kComment);
}

TEST_F(XMLTextConstructorTest, TextIsInternedUpTo31CharactersAndInstructionsLoseTheirLeadingSpaces)
{
    // The added y makes 32 characters, the first length that is no longer interned.
    const std::string thirtyOne(31, 'x');
    EXPECT_TRUE(parseNode("<a>" + thirtyOne + "</a>")->childAt(0)->getValue()->isInterned());
    EXPECT_FALSE(parseNode("<a>" + thirtyOne + "y</a>")->childAt(0)->getValue()->isInterned());

    xmlClass->set_ignoreProcessingInstructions(false);
    // The name ends at the first space. The whole run of spaces after it is dropped, while the
    // single space inside "body text" stays. An instruction without a body gets an empty value.
    E4XNode* root = parseNode("<a><?target   body text?><?alone?></a>");
    ASSERT_EQ(root->numChildren(), 2u);
    EXPECT_EQ(root->childAt(0)->localName(), name("target"));
    EXPECT_EQ(text(root->childAt(0)->getValue()), "body text");
    EXPECT_EQ(root->childAt(1)->localName(), name("alone"));
    EXPECT_EQ(text(root->childAt(1)->getValue()), "");

    // Whitespace by the setting; text is trimmed when it is ignored.
    EXPECT_EQ(childNames(parseNode("<a> <b/> x </a>")), "b #x");
    xmlClass->set_ignoreWhitespace(false);
    // The raw text shows in the joined names: "# " is the single space before b, and "# x " is the
    // text after it with both its spaces.
    EXPECT_EQ(childNames(parseNode("<a> <b/> x </a>")), "#  b # x ");
}

TEST_F(XMLTextConstructorTest, StrictEndTagsFollowTheCompatibilityBit)
{
    // The element p:a is closed by </a>: the local names agree and just the prefix is missing,
    // which is the difference that the bit decides.
    const char* source = "<r><p:a xmlns:p='urn:p'></a></r>";
    setCompatibilityFlags(0);
    EXPECT_EQ(childNames(parseNode(source)), "a");
    setCompatibilityFlags(XMLObject::kCompatXmlStrictEndTags);
    expectError([&] { parseNode(source); }, "TypeError", 1085);
    EXPECT_EQ(childNames(parseNode("<r><p:a xmlns:p='urn:p'></p:a></r>")), "a");
    // Names that differ fail either way.
    setCompatibilityFlags(0);
    expectError([&] { parseNode("<r><a></b></r>"); }, "TypeError", 1085);

    // The 1 skips the slash at the start of the end tag. Called directly, the comparison is strict
    // although the flags are 0 here: prefix and local name must both agree, and /ab does not pass
    // for a merely because it starts with it.
    EXPECT_TRUE(XMLObject::endTagMatches(latin1("/p:a"), 1, name("a"), ns("p", "urn:p")));
    EXPECT_FALSE(XMLObject::endTagMatches(latin1("/a"), 1, name("a"), ns("p", "urn:p")));
    EXPECT_FALSE(XMLObject::endTagMatches(latin1("/q:a"), 1, name("a"), ns("p", "urn:p")));
    EXPECT_TRUE(XMLObject::endTagMatches(latin1("/a"), 1, name("a"), publicNS));
    EXPECT_FALSE(XMLObject::endTagMatches(latin1("/ab"), 1, name("a"), publicNS));
}

TEST_F(XMLTextConstructorTest, ARaiseInTheMiddleOfAParseLeavesTheCoreUsable)
{
    // The tokenizer and its tag unwind as locals (the sanitizer preset checks
    // that nothing leaks).
    for (int i = 0; i < 50; ++i)
        expectError([&] { parseNode("<r><a x='1' x='2'/><b/></r>"); }, "TypeError", 1104);
    // The same shape without the repeated attribute must still parse, which shows that the failed
    // parses left nothing behind that disturbs the next one.
    EXPECT_EQ(childNames(parseNode("<r><a x='1'/><b/></r>")), "a b");
}

TEST_F(XMLTextConstructorTest, ADescriptorReadsAsTheShellReadsIt)
{
    const char* descriptor =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- application descriptor -->\n"
        "<application xmlns=\"urn:cosvela:app:1.0\">\n"
        "  <id>com.example.game</id>\n"
        "  <!-- the first window -->\n"
        "  <initialWindow visible=\"true\" mode=\"landscape\">\n"
        "    <content>Game.swf</content>\n"
        "    <title>A &amp; B</title>\n"
        "  </initialWindow>\n"
        "</application>\n";
    XMLObject* app = parseBare(descriptor);
    E4XNode* root = app->getNode();
    Multiname qname;
    ASSERT_TRUE(root->getQName(qname, publicNS));
    EXPECT_EQ(qname.getName(), name("application"));
    EXPECT_EQ(text(qname.getNamespace()->getURI()), "urn:cosvela:app:1.0");
    // The comment between id and initialWindow and the whitespace around them leave no nodes, so
    // the window is child 1.
    ASSERT_EQ(root->numChildren(), 2u);
    E4XNode* window = root->childAt(1);
    ASSERT_EQ(window->numAttributes(), 2u);
    EXPECT_EQ(text(window->attributeAt(1)->getValue()), "landscape");
    EXPECT_EQ(text(window->childAt(1)->childAt(0)->getValue()), "A & B");
    // Printing gives back the layout of the source without its declaration and comments. The &
    // read from the title is escaped again.
    EXPECT_EQ(text(app->toXMLString()),
              "<application xmlns=\"urn:cosvela:app:1.0\">\n"
              "  <id>com.example.game</id>\n"
              "  <initialWindow visible=\"true\" mode=\"landscape\">\n"
              "    <content>Game.swf</content>\n"
              "    <title>A &amp; B</title>\n"
              "  </initialWindow>\n"
              "</application>");
}

// The URI of a node's namespace ("" for none).
std::string uriOf(const E4XNode* node, Namespace* publicNS)
{
    Multiname name;
    // A node without a name and a name without a namespace both answer with the empty string.
    if (!node->getQName(name, publicNS) || !name.getNamespace())
        return "";
    return displayText(name.getNamespace()->getURI());
}

// Prefixes resolve through the scopes of the open elements: the innermost
// declaration of a prefix wins, and closing an element brings back the one
// it hid.
TEST_F(XMLTextConstructorTest, PrefixesResolveInTheInnermostOpenScope)
{
    E4XNode* root = parseBare("<p:a xmlns:p='u1' xmlns='d1'>"
                              "<p:b xmlns:p='u2' xmlns='d2'><p:c/><e/><f xmlns:p='u3' p:x='1'/></p:b>"
                              "<p:g p:y='2'/><h/></p:a>")
                        ->getNode();
    ASSERT_NE(root, nullptr);
    E4XNode* b = root->childAt(0);
    E4XNode* g = root->childAt(1);
    E4XNode* f = b->childAt(2);
    // The element f has no prefix and takes d2; its own p, bound to u3, reaches its attribute p:x.
    // When b closes, u2 and d2 end with it, so g finds u1 again and h finds d1.
    const std::vector<std::pair<const E4XNode*, const char*>> expected = {
        {root, "u1"}, {b, "u2"}, {b->childAt(0), "u2"}, {b->childAt(1), "d2"}, {f, "d2"},
        {f->attributeAt(0), "u3"}, {g, "u1"}, {g->attributeAt(0), "u1"}, {root->childAt(2), "d1"},
    };
    for (const auto& [node, uri] : expected)
        EXPECT_EQ(uriOf(node, publicNS), uri) << displayText(node->localName());

    // Two declarations of one prefix on an element: the scopes answer what
    // the walk up the finished tree answers.
    E4XNode* twice = parseBare("<a xmlns:p='first' xmlns:p='second'><p:b/></a>")->getNode();
    // The ancestor walk over the finished tree serves as the reference, so the test compares the
    // two lookups without fixing which of the two declarations wins.
    String* walked = latin1("p:b");
    Namespace* byWalk = XMLParser::resolveTagPrefix(twice->childAt(0), core, toplevel, walked, false);
    ASSERT_NE(byWalk, nullptr);
    EXPECT_EQ(uriOf(twice->childAt(0), publicNS), displayText(byWalk->getURI()));
    // The prefix p was declared on the sibling b, whose scope is closed by the time p:c is read.
    EXPECT_EQ(expectError([&] { parseBare("<a><b xmlns:p='u'/><p:c/></a>"); }, "TypeError", kXMLUnboundPrefix),
              "Error #1083: The prefix \"p\" for element \"c\" is not bound.");
    // Two prefixes of one URI name the same attribute.
    expectError([&] { parseBare("<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>"); }, "TypeError",
                kXMLDuplicateAttribute);
}

// Deep trees and wide tags parse in time linear in their size: the prefix
// of every element resolves without a walk over its ancestors, and a
// repeated attribute is found without comparing every pair. At these sizes
// the walk and the pairwise comparison took some forty seconds and more; a
// linear parse takes a second or two, several under the sanitizers and on a
// busy machine, well inside the bound.
TEST_F(XMLTextConstructorTest, DeepTreesAndWideTagsParseInLinearTime)
{
    constexpr double kBoundSeconds = 25.0;
    // Processor time of the thread is measured instead of elapsed time, so that waiting for other
    // work on the machine does not count.
    const auto elapsed = [](auto&& run) {
        const double start = testsupport::threadCpuSeconds();
        run();
        return testsupport::threadCpuSeconds() - start;
    };
    constexpr int kDepth = 200000;
    struct Case {
        const char* open;
        const char* close;
        const char* rootOpen;
        const char* uri;
    };
    // The second and third rows declare their prefix on the root alone. A walk from each element
    // up to the root would take about 200000 * 200000 / 2, or 20 billion, steps in all. The third
    // row sends the lookup through an attribute name.
    const Case cases[] = {
        {"<a>", "</a>", "<a>", ""},
        {"<p:a>", "</p:a>", "<p:a xmlns:p='urn:p'>", "urn:p"},
        {"<a q:x='1'>", "</a>", "<a xmlns:q='urn:q'>", ""},
    };
    for (const Case& c : cases) {
        std::string source = c.rootOpen;
        // Counting starts at 1 because rootOpen already supplies the first level; the loop for the
        // end tags therefore runs kDepth times.
        for (int i = 1; i < kDepth; ++i)
            source += c.open;
        source += "x";
        for (int i = 0; i < kDepth; ++i)
            source += c.close;
        XMLObject* parsed = nullptr;
        EXPECT_LT(elapsed([&] { parsed = parseBare(source); }), kBoundSeconds) << c.open;
        E4XNode* node = parsed->getNode();
        int depth = 1;
        // Levels are counted in a loop, since a recursive descent of this depth could exhaust the
        // native stack. It stops at the innermost element, whose one child is the text x.
        while (node->numChildren() == 1 && node->childAt(0)->kind() == E4XNode::kElement) {
            node = node->childAt(0);
            ++depth;
        }
        EXPECT_EQ(depth, kDepth) << c.open;
        // The deepest element must still see the declaration made on the root.
        EXPECT_EQ(uriOf(node, publicNS), c.uri) << c.open;
    }

    // Distinct names spelled from a scrambled counter: the core's intern
    // table spreads sequential names such as n1, n2 ... poorly, a cost of its
    // own that this test does not measure.
    const auto nameOf = [](int i) {
        // The multiplication wraps at 32 bits, but the multiplier is odd, so different values of i
        // give different values of v. The digits of v in base 26, lowest first, become letters.
        // For i = 0, v is 1 and the name is "nb".
        std::string name = "n";
        for (uint32_t v = static_cast<uint32_t>(i) * 2654435761u + 1; v; v /= 26)
            name += static_cast<char>('a' + v % 26);
        return name;
    };
    constexpr int kAttributes = 128000;
    std::string wide = "<a xmlns:p='urn:p'";
    // Odd numbers get the prefix p and even ones none, so the attributes spread over two
    // namespaces and no name occurs twice.
    for (int i = 0; i < kAttributes; ++i)
        wide += (i % 2 ? " p:" : " ") + nameOf(i) + "='" + std::to_string(i) + "'";
    XMLObject* parsed = nullptr;
    EXPECT_LT(elapsed([&] { parsed = parseBare(wide + "/>"); }), kBoundSeconds);
    EXPECT_EQ(parsed->getNode()->numAttributes(), static_cast<uint32_t>(kAttributes));
    // The repeat at the very end is still found.
    double seconds = 0;
    // Since 1 is odd, its name was written with the prefix p, so this repeats the second attribute
    // of the tag.
    expectError([&] { seconds = elapsed([&] { parseBare(wide + " p:" + nameOf(1) + "='again'/>"); }); }, "TypeError",
                kXMLDuplicateAttribute);
    EXPECT_LT(seconds, kBoundSeconds);
}

TEST_F(XMLTextConstructorTest, AVeryDeepTextGivesResultsOrACatchableStackOverflow)
{
    constexpr int kDepth = 100000;
    std::string source;
    // One level takes 17 characters to open and 4 to close, so 24 per level leaves room to spare.
    source.reserve(kDepth * 24);
    for (int i = 0; i < kDepth; ++i)
        source += "<a xmlns='urn:d'>";
    source += "x";
    for (int i = 0; i < kDepth; ++i)
        source += "</a>";
    // The parse has to succeed at this depth, before the limit below is set.
    XMLObject* deep = parseBare(source);
    E4XNode* root = deep->getNode();

    // The native stack is bounded well inside the thread's stack.
    int marker;
    // The address of a local marks the present position on the stack, and the limit lies 512 KiB
    // below it. This counts on a stack that grows towards lower addresses.
    core->stackLimit = reinterpret_cast<uintptr_t>(&marker) - 512 * 1024;
    // The copy may either finish or run into the limit, so the id is checked only when an error
    // came. Printing, by contrast, must fail.
    const auto copyOutcome = catchError([&] { root->deepCopy(core, toplevel, publicNS); });
    if (copyOutcome) {
        EXPECT_EQ(copyOutcome->id, 1023);
    }
    const auto printOutcome = catchError([&] { deep->toXMLString(); });
    ASSERT_TRUE(printOutcome);
    EXPECT_EQ(printOutcome->id, 1023);
    // The copy is made inside the same call, so the overflow may come from the copy or from the
    // comparison.
    const auto equalOutcome = catchError([&] { root->deepEquals(root->deepCopy(core, toplevel, publicNS), toplevel, core); });
    ASSERT_TRUE(equalOutcome);
    EXPECT_EQ(equalOutcome->id, 1023);
    core->stackLimit = 0;

    // The size covers the whole subtree, so it must exceed one element's size for each of the
    // 100000 levels.
    EXPECT_GT(root->bytesUsed(), uint64_t{kDepth} * sizeof(ElementE4XNode));
    root->dispose();
    // After dispose the root still gives its first child, but that child has lost its own
    // children, so disposal reaches below the top level.
    EXPECT_EQ(root->childAt(0)->numChildren(), 0u);
}

}  // namespace
}  // namespace tolvane
