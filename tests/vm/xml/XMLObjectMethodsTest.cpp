/*
 * Checks the methods of XMLObject on small parsed trees, comparing the result as printed markup,
 * as the short text that items() gives for a list, or node by node in the E4XNode tree. A test
 * parses a source string, reaches a node through getNode() and childAt(), and wraps that node
 * again when it needs to call a method on it. Settings on xmlClass, the compatibility flags and
 * core->stackLimit are shared with the code under test, so their place before or after a parse or
 * a call matters. Notifications are observed through TestFunction objects whose behaviour writes
 * each call into a vector, which makes the order of calls part of what is checked.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class XMLObjectMethodsTest : public XmlTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then pretty printing is turned off so that printed
        // trees carry no added line breaks or indentation and can be compared as one-line strings.
        XmlTest::SetUp();
        xmlClass->set_prettyPrinting(false);
    }
    std::string print(XMLObject* x) { return text(x->toXMLString()); }
    std::string printed(std::string_view source) { return print(parse(source)); }
};

TEST_F(XMLObjectMethodsTest, QueriesOfKindNameAndPlace)
{
    // Both settings go off before the parse, because they decide which nodes enter the tree: with
    // the defaults of E4X the comment and the processing instruction would be dropped and the
    // count of five children below would fail.
    xmlClass->set_ignoreComments(false);
    xmlClass->set_ignoreProcessingInstructions(false);
    XMLObject* x = parse("<r k='1'><a>t</a><!--c--><?p body?><b><c/></b>tail</r>");
    EXPECT_EQ(text(x->nodeKind()), "element");
    const char* kinds[] = {"element", "comment", "processing-instruction", "element", "text"};
    ASSERT_EQ(x->getNode()->numChildren(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(text(wrap(x->getNode()->childAt(i))->nodeKind()), kinds[i]) << i;
    // A comment does not count as simple content, although it has no child elements.
    EXPECT_FALSE(wrap(x->getNode()->childAt(1))->hasSimpleContent());
    XMLObject* a = wrap(x->getNode()->childAt(0));
    EXPECT_TRUE(a->hasSimpleContent());
    EXPECT_FALSE(a->hasComplexContent());
    // The element children of r make its content complex, while a holds just the text "t" and is
    // therefore simple.
    EXPECT_FALSE(x->hasSimpleContent());
    EXPECT_TRUE(x->hasComplexContent());
    EXPECT_EQ(a->childIndex(), 0);
    // -1 stands for "not in a child list": the root has no parent, and the attribute k below has a
    // parent but is not one of its children.
    EXPECT_EQ(x->childIndex(), -1);
    XMLObject* k = x->attributes()->itemAt(0);
    EXPECT_EQ(text(k->nodeKind()), "attribute");
    EXPECT_EQ(k->childIndex(), -1);
    EXPECT_EQ(asXMLObject(k->parent())->getNode(), x->getNode());
    EXPECT_EQ(x->parent(), kUndefinedAtom);
    EXPECT_EQ(textOf(a->localName()), "a");
    EXPECT_EQ(text(asQNameObject(k->name())->get_localName()), "k");
    // A text node has no name, so name() gives null instead of a QName with an empty local name.
    EXPECT_TRUE(atomIsNull(wrap(a->getNode()->childAt(0))->name()));

    EXPECT_TRUE(x->contains(x->toAtom()));
    // contains compares by content, so a separately parsed equal tree matches, but a string
    // holding the same markup does not.
    EXPECT_TRUE(a->contains(parse("<a>t</a>")->toAtom()));
    EXPECT_FALSE(a->contains(key("<a>t</a>")));
    // A single XML value acts like a list of one item, so index 0 is its one enumerable index.
    EXPECT_TRUE(x->propertyIsEnumerable(key("0")));
    EXPECT_FALSE(x->propertyIsEnumerable(key("1")));
    EXPECT_TRUE(x->hasOwnProperty(key("a")));
}

TEST_F(XMLObjectMethodsTest, Selections)
{
    XMLObject* x = parse("<r k='1' m='2'><a/><b>t</b><a/>u</r>");
    EXPECT_EQ(items(x->children()->toAtom()), "a b a #u");
    EXPECT_EQ(items(x->attributes()->toAtom()), "k=1 m=2");
    EXPECT_EQ(items(x->attribute(key("m"))->toAtom()), "m=2");
    EXPECT_EQ(items(x->child(key("a"))), "a a");
    // A numeric name selects by position: "1" is the second child, b. Such a list has no target,
    // unlike the result of elements("a") below, whose target is x.
    XMLListObject* second = x->child(key("1"));
    EXPECT_EQ(items(second->toAtom()), "b");
    EXPECT_TRUE(atomIsNull(second->getTargetObject()));
    EXPECT_EQ(x->child(key("9"))->length(), 0u);
    EXPECT_EQ(items(x->elements(key("*"))->toAtom()), "a b a");
    EXPECT_EQ(x->elements(key("a"))->getTargetObject(), x->toAtom());
    EXPECT_EQ(items(x->text()->toAtom()), "#u");
    // The wildcard descends in document order and includes text, so the "t" inside b comes before
    // the second a. elements("*") above leaves text out.
    EXPECT_EQ(items(x->descendants(key("*"))), "a b #t a #u");
    EXPECT_EQ(x->processingInstructions(key("@a"))->length(), 0u);
    EXPECT_EQ(x->comments()->length(), 0u);
    expectError([&] { x->elements(kNullObjectAtom); }, "TypeError", 1010);
}

TEST_F(XMLObjectMethodsTest, InsertionsBeforeAndAfter)
{
    // One call of insertChildBefore or insertChildAfter on a fresh r holding a and b; negative
    // anchors choose values that are not children of that r.
    struct Case {
        bool after;
        int anchor;  // child index, -1 null, -2 undefined, -3 a string, -4 another element's child
        const char* result;
        bool inserted;
    };
    // A null anchor means the far end in the direction of the call: "before null" appends, giving
    // a b n, and "after null" puts the node first, giving n a b. An anchor that is not null and is
    // no child of x leaves the tree as it was.
    const Case cases[] = {
        {false, -1, "<r><a/><b/><n/></r>", true}, {true, -1, "<r><n/><a/><b/></r>", true},
        {false, 1, "<r><a/><n/><b/></r>", true},  {true, 1, "<r><a/><b/><n/></r>", true},
        {false, -2, "<r><a/><b/></r>", false},    {true, -3, "<r><a/><b/></r>", false},
        {true, -4, "<r><a/><b/></r>", false},
    };
    // This a has the same name as a child of x but another parent, so case -4 shows that the
    // anchor is found by identity and not by name or content.
    XMLObject* other = parse("<o><a/></o>");
    for (const Case& c : cases) {
        XMLObject* x = parse("<r><a/><b/></r>");
        Atom anchor = kNullObjectAtom;
        if (c.anchor >= 0)
            anchor = wrap(x->getNode()->childAt(c.anchor))->toAtom();
        else if (c.anchor == -2)
            anchor = kUndefinedAtom;
        else if (c.anchor == -3)
            anchor = key("a");
        else if (c.anchor == -4)
            anchor = wrap(other->getNode()->childAt(0))->toAtom();
        // A new n is parsed for each case, so no case starts with a node that an earlier one has
        // already linked into a tree.
        const Atom value = parse("<n/>")->toAtom();
        const Atom result = c.after ? x->insertChildAfter(anchor, value) : x->insertChildBefore(anchor, value);
        EXPECT_EQ(print(x), c.result) << c.after << ' ' << c.anchor;
        // The return value reports the outcome: x itself after an insertion, undefined when
        // nothing was inserted.
        EXPECT_EQ(result == x->toAtom(), c.inserted) << c.after << ' ' << c.anchor;
        EXPECT_EQ(result == kUndefinedAtom, !c.inserted);
    }
    // A text node cannot take children, so even the null anchor, which works on an element, gives
    // undefined.
    XMLObject* text = wrap(parse("<r>t</r>")->getNode()->childAt(0));
    EXPECT_EQ(text->insertChildBefore(kNullObjectAtom, key("<n/>")), kUndefinedAtom);
}

TEST_F(XMLObjectMethodsTest, AppendAndPrependConvertStringsUnlessBitZero)
{
    // With no flags set a string is parsed as markup: "<m>1</m>" becomes an element, while "plain"
    // has no markup and becomes a text node.
    setCompatibilityFlags(0);
    XMLObject* x = parse("<r><a/></r>");
    x->appendChild(key("<m>1</m>"));
    x->appendChild(key("plain"));
    x->prependChild(key("<p/>"));
    EXPECT_EQ(print(x), "<r><p/><a/><m>1</m>plain</r>");
    EXPECT_EQ(x->getNode()->childAt(3)->kind(), E4XNodeBase::kText);
    expectError([&] { x->appendChild(key("<broken>")); }, "TypeError", 1085);

    // With this flag the string is kept as it is, so "<m/>" ends up as the value of one text node.
    // An XML value, as in setChildren below, still goes in as a node.
    setCompatibilityFlags(XMLObject::kCompatXmlChildValueAsIs);
    XMLObject* y = parse("<r/>");
    y->appendChild(key("<m/>"));
    ASSERT_EQ(y->getNode()->numChildren(), 1u);
    EXPECT_EQ(y->getNode()->childAt(0)->kind(), E4XNodeBase::kText);
    EXPECT_EQ(text(y->getNode()->childAt(0)->getValue()), "<m/>");
    y->setChildren(parse("<s/>")->toAtom());
    EXPECT_EQ(print(y), "<r><s/></r>");
}

TEST_F(XMLObjectMethodsTest, ReplaceByIndexAndByName)
{
    setCompatibilityFlags(0);
    XMLObject* x = parse("<r><a/><b/><a/></r>");
    // An index past the end is taken as the end: r has three children, so replacing "5" appends z
    // as the fourth.
    x->replace(key("5"), key("<z/>"));
    EXPECT_EQ(print(x), "<r><a/><b/><a/><z/></r>");
    // A name that matches no child changes nothing; the value is not appended.
    x->replace(key("q"), key("<y/>"));
    EXPECT_EQ(print(x), "<r><a/><b/><a/><z/></r>");
    // Every match but the first goes; the first takes a copy of the value.
    XMLObject* value = parse("<v/>");
    x->replace(key("a"), value->toAtom());
    EXPECT_EQ(print(x), "<r><v/><b/><z/></r>");
    EXPECT_NE(x->getNode()->childAt(0), value->getNode());
    x->replace(key("1"), key("text"));
    EXPECT_EQ(print(x), "<r><v/>text<z/></r>");
}

TEST_F(XMLObjectMethodsTest, NormalizeMergesAndDropsText)
{
    XMLObject* x = parse("<r><e/></r>");
    E4XNode* r = x->getNode();
    // The children are built by hand to have neighbouring text, whitespace-only text and empty
    // text at once. Both inserts are at 0, so r reads "a", CDATA "b", e, and then the whitespace
    // appended below; e gets the empty text.
    r->insertChildAt(0, CDATAE4XNode::create(core->gc, r, latin1("b")));
    r->insertChildAt(0, TextE4XNode::create(core->gc, r, latin1("a")));
    E4XNode* e = r->childAt(2);
    r->appendNode(TextE4XNode::create(core->gc, r, latin1(" \n\t")));
    e->appendNode(TextE4XNode::create(core->gc, e, latin1("")));
    // This is the CDATA node "b". Normalizing adds its value to the text node before it, giving
    // "ab", and unlinks it, hence the null parent checked at the end.
    E4XNode* merged = r->childAt(1);
    EXPECT_EQ(x->normalize(), x);
    ASSERT_EQ(r->numChildren(), 2u);
    EXPECT_EQ(r->childAt(0)->kind(), E4XNodeBase::kText);
    EXPECT_EQ(text(r->childAt(0)->getValue()), "ab");
    EXPECT_EQ(r->childAt(1), e);
    EXPECT_EQ(e->numChildren(), 0u);
    EXPECT_EQ(merged->getParent(), nullptr);
}

TEST_F(XMLObjectMethodsTest, NormalizeOfADeepTreeRaisesTheStackError)
{
    std::string source;
    constexpr int kDepth = 100000;
    // Each level takes 13 characters to open and 4 to close, 17 in all, so 30 per level holds the
    // whole source without growing the string.
    source.reserve(kDepth * 30);
    for (int i = 0; i < kDepth; ++i)
        source += "<a xmlns='u'>";
    source += "x";
    for (int i = 0; i < kDepth; ++i)
        source += "</a>";
    XMLObject* x = parse(source);
    ASSERT_NE(x, nullptr);
    // Through the XML value and through a one-item list's method.
    TestFunction* method = newFunction();
    // The list arrives as the receiver in argv[0]; the method passes normalize on to its one item,
    // so the same deep recursion starts from inside a callProperty.
    method->behaviour = [&](int32_t, Atom* argv) {
        return asXMLListObject(argv[0])->itemAt(0)->normalize()->toAtom();
    };
    xmlListClass->prototypePtr()->setAtomProperty(key("normalize"), method->toAtom());
    XMLListObject* one = XMLListObject::create(toplevel);
    one->appendNode(x->getNode());
    Multiname normalize = child("normalize");
    const std::function<void()> bodies[] = {
        [&] { x->normalize(); },
        [&] {
            Atom argv[1] = {0};
            one->callProperty(&normalize, 0, argv);
        },
    };
    // The native stack is bounded well inside the thread's stack; the
    // tree is deeper than that bound allows.
    int marker;
    // The limit is an address 512 KB below a local of this frame, as the stack grows downwards. It
    // is set after the parse, so that just the two bodies run under it.
    core->stackLimit = reinterpret_cast<uintptr_t>(&marker) - 512 * 1024;
    for (const auto& body : bodies) {
        const auto error = catchError(body);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->id, 1023);
    }
    core->stackLimit = 0;
    // Either way the text at the bottom is untouched.
    const E4XNode* node = x->getNode();
    // The walk down is a loop, so 100000 levels cost no stack here. It stops at the innermost a,
    // whose one child is text.
    while (node->numChildren() == 1 && node->childAt(0)->kind() == E4XNodeBase::kElement)
        node = node->childAt(0);
    EXPECT_EQ(text(node->childAt(0)->getValue()), "x");
}

TEST_F(XMLObjectMethodsTest, NotificationsReachEveryFunctionAboveInnermostFirst)
{
    XMLObject* x = parse("<top><e><c k='1'/></e></top>");
    E4XNode* top = x->getNode();
    E4XNode* e = top->childAt(0);
    E4XNode* c = e->childAt(0);
    std::vector<std::string> calls;
    auto recorder = [&](const char* who) {
        TestFunction* f = newFunction();
        // argv[0] is the receiver and is not counted, so argc is 5 and the arguments are argv[1]
        // to argv[5]: the node whose function is running, the type, the changed node, the value
        // and the detail.
        f->behaviour = [this, &calls, who](int32_t argc, Atom* argv) {
            EXPECT_EQ(argc, 5);
            calls.push_back(std::string(who) + " " + text(asXMLObject(argv[1])->getNode()->localName()) + " "
                            + textOf(argv[2]) + " " + text(asXMLObject(argv[3])->getNode()->localName()) + " "
                            + textOf(argv[4]) + " " + textOf(argv[5]));
            return kUndefinedAtom;
        };
        return f;
    };
    wrap(e)->setNotification(recorder("inner")->toAtom());
    wrap(top)->setNotification(recorder("outer")->toAtom());
    Multiname k = attr("k");
    // The change is made on c, which has no function of its own; it reaches e first and then top.
    // The detail is the old value, 1.
    wrap(c)->setMultinameProperty(&k, key("2"));
    EXPECT_EQ(calls, (std::vector<std::string>{"inner e attributeChanged c k 1", "outer top attributeChanged c k 1"}));
    EXPECT_NE(wrap(e)->notification(), nullptr);

    // A number is neither a function nor null, so it is refused; null, below, is the way to remove
    // a function.
    EXPECT_EQ(expectError([&] { wrap(e)->setNotification(core->doubleToAtom(5)); }, "ArgumentError", 1508),
              "Error #1508: The value specified for argument f is invalid.");
    wrap(e)->setNotification(kNullObjectAtom);
    EXPECT_EQ(wrap(e)->notification(), nullptr);
    calls.clear();
    wrap(c)->setMultinameProperty(&k, key("3"));
    EXPECT_EQ(calls, std::vector<std::string>{"outer top attributeChanged c k 2"});
}

TEST_F(XMLObjectMethodsTest, NotificationTypesAndArguments)
{
    setCompatibilityFlags(0);
    XMLObject* x = parse("<r><a>t</a></r>");
    std::vector<std::string> calls;
    TestFunction* f = newFunction();
    f->behaviour = [&](int32_t, Atom* argv) {
        std::string line = textOf(argv[2]);
        // argv[4] is the value and argv[5] the detail. XML values are written as their name in
        // angle brackets, with # for a nameless one, and others as plain text.
        for (int i = 4; i <= 5; ++i) {
            const XMLObject* xml = asXMLObject(argv[i]);
            line += ' ';
            line += xml ? "<" + (xml->getNode()->localName() ? text(xml->getNode()->localName()) : "#") + ">"
                        : textOf(argv[i]);
        }
        calls.push_back(line);
        return kUndefinedAtom;
    };
    x->setNotification(f->toAtom());
    Multiname k = attr("k");
    x->setMultinameProperty(&k, key("1"));
    x->setMultinameProperty(&k, key("2"));
    x->deleteMultinameProperty(&k);
    x->appendChild(key("<b/>"));
    x->replace(key("b"), key("<c/>"));
    Multiname c = child("c");
    x->deleteMultinameProperty(&c);
    XMLObject* a = x->children()->itemAt(0);
    // Called on the node itself, this sets the text of a, and the notification carries the new
    // text "u" and the old "t".
    a->getNode()->replaceValue(core, toplevel, 0, key("u"), kUndefinedAtom);
    a->setName(key("n"));
    a->addNamespace(ns("p", "urn:p")->toAtom());
    a->setNamespace(ns("p", "urn:p")->toAtom());
    a->removeNamespace(ns("q", "urn:q")->toAtom());
    // The order follows the calls above, one entry per call. Removing q is reported although it
    // was never declared on a.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "attributeAdded k 1",
                         "attributeChanged k 1",
                         "attributeRemoved k 2",
                         "nodeAdded <b> undefined",
                         "nodeChanged <c> <b>",
                         "nodeRemoved <c> undefined",
                         "textSet u t",
                         "nameSet n a",
                         "namespaceAdded urn:p undefined",
                         "namespaceSet urn:p undefined",
                         "namespaceRemoved urn:q undefined",
                     }));

    // A throwing function: the change stays, the error comes out.
    f->behaviour = [&](int32_t, Atom*) -> Atom { toplevel->throwTypeError(1118); };
    expectError([&] { x->appendChild(key("<d/>")); }, "TypeError", 1118);
    EXPECT_EQ(x->getNode()->numChildren(), 2u);
}

TEST_F(XMLObjectMethodsTest, DisposeUnlinksEverythingBelow)
{
    XMLObject* x = parse("<r><a><b><c/></b></a><d/></r>");
    // The nodes are fetched before dispose, since the links used to reach b and c are gone
    // afterwards.
    E4XNode* a = x->getNode()->childAt(0);
    E4XNode* b = a->childAt(0);
    E4XNode* c = b->childAt(0);
    x->dispose();
    // The child list of x keeps its two entries; what is cleared is the parent link of the nodes
    // below and the child list of a.
    EXPECT_EQ(x->getNode()->numChildren(), 2u);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->numChildren(), 0u);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), nullptr);
}

}  // namespace
}  // namespace tolvane
