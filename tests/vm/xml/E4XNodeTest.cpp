/*
 * Drives the XML node tree directly, mostly below the script-level XML objects, and checks how
 * nodes store children, names and namespace declarations. Trees are built with the fixture's
 * element, attribute and textNode helpers, then changed through the node methods and read back as
 * a compact string of child names. In that string a text node is its value after "#" and a null
 * slot is "-". Later tests pass script values to replaceValue and insertValue, which take strings,
 * XML objects and lists, and check errors, parent links and the notification callback. The last
 * test builds a very deep tree to check that disposal and size accounting do not recurse.
 */
#include "XmlTest.h"

#include "vm/objects/Multiname.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using E4XNodeTest = XmlTest;

TEST_F(E4XNodeTest, ChildStorageGrowsFromASingleTaggedChildToAListWithNullSlots)
{
    ElementE4XNode* root = element("root");
    E4XNode* first = textNode("one", root);
    // With one child the node answers the same calls as with a list, and an index past the end
    // gives null.
    EXPECT_EQ(root->numChildren(), 1u);
    EXPECT_EQ(root->childAt(0), first);
    EXPECT_EQ(root->childAt(1), nullptr);
    EXPECT_EQ(first->getParent(), root);

    // The second child is where a single stored pointer no longer suffices and the list form
    // begins.
    element("b", root);
    EXPECT_EQ(childNames(root), "#one b");

    E4XNode* late = textNode("late");
    // Writing at index 5 of a two-child node makes the length 6. Slots 2 to 4 are null but still
    // count in numChildren, so code that walks children has to expect null.
    root->setChildAt(5, late);
    EXPECT_EQ(root->numChildren(), 6u);
    EXPECT_EQ(childNames(root), "#one b - - - #late");

    // Replacing the only child keeps the tagged form.
    ElementE4XNode* single = element("s");
    textNode("x", single);
    E4XNode* y = textNode("y");
    single->setChildAt(0, y);
    EXPECT_EQ(single->numChildren(), 1u);
    EXPECT_EQ(single->childAt(0), y);
}

TEST_F(E4XNodeTest, NamesStayPlainInThePublicEmptyNamespaceAndMoveToARecordOtherwise)
{
    ElementE4XNode* node = element("a");
    // A null extra() means the name is held by the node itself, without a separate record.
    EXPECT_EQ(node->extra(), nullptr);
    Multiname qname;
    // The second argument is the namespace reported for a node whose name is stored plainly, which
    // is why publicNS comes back here.
    ASSERT_TRUE(node->getQName(qname, publicNS));
    EXPECT_EQ(qname.getName(), name("a"));
    EXPECT_EQ(qname.getNamespace(), publicNS);
    EXPECT_FALSE(qname.isQName());

    // A name given as a copy is interned first.
    node->setQName(core, latin1("b"), core->newNamespace(core->kEmptyString, Namespace::kPublic, 0));
    EXPECT_EQ(node->extra(), nullptr);
    // Names are compared as pointers, so this passes because the node holds the interned string
    // and not the copy it was given.
    EXPECT_EQ(node->localName(), name("b"));

    // A namespace with a URI cannot be kept in the plain form. This is what creates the record,
    // and from then on getQName marks its result as a qualified name.
    Namespace* p = ns("p", "urn:p");
    node->setQName(core, name("c"), p);
    ASSERT_NE(node->extra(), nullptr);
    ASSERT_TRUE(node->getQName(qname, publicNS));
    EXPECT_EQ(qname.getNamespace(), p);
    EXPECT_TRUE(qname.isQName());

    // Once made, the record takes every later name.
    E4XNodeExtra* record = node->extra();
    // Going back to a public name without a URI would fit the plain form again, yet the record
    // stays and holds both name and namespace.
    node->setQName(core, name("d"), publicNS);
    EXPECT_EQ(node->extra(), record);
    EXPECT_EQ(record->name.value(), name("d"));
    EXPECT_EQ(record->ns.value(), publicNS);

    // A text node has no name: getQName reports this with false, so callers must test the result
    // before they use the multiname.
    E4XNode* unnamed = textNode("t");
    EXPECT_FALSE(unnamed->getQName(qname, publicNS));
    ElementE4XNode* owner = element("o");
    E4XNode* attr = attribute(owner, "k", "v");
    ASSERT_TRUE(attr->getQName(qname, publicNS));
    // The attribute flag comes from the kind of node, since the helper passes just a name and a
    // value.
    EXPECT_TRUE(qname.isAttr());
}

TEST_F(E4XNodeTest, MultinameMatchingFollowsTheE4XNameTest)
{
    Namespace* p = ns("p", "urn:p");
    Namespace* p2 = ns("q", "urn:p");  // same URI, other prefix
    Namespace* other = ns("o", "urn:o");
    const Multiname plain(publicNS, name("a"));
    const Multiname inP(p, name("a"));
    Multiname attr(publicNS, name("a"));
    attr.setFlag(Multiname::kAttribute, true);

    // The patterns differ in what they leave open. A missing name or namespace matches anything,
    // while the attribute flag must agree on both sides.
    Multiname anyName;  // no name, no namespace, unqualified
    Multiname anyInP(p, nullptr);
    Multiname anyAttr;
    anyAttr.setFlag(Multiname::kAttribute, true);
    Multiname nameAnyNs;
    nameAnyNs.setName(name("a"));
    // The matching URI sits in the second slot, after one that does not match, so the search has
    // to go past the first entry. It is also held under prefix q while the candidate uses p, which
    // shows that prefixes play no part.
    NamespaceSet* set = NamespaceSet::create(core->gc, 2);
    set->setNsAt(0, other);
    set->setNsAt(1, p2);
    const Multiname inSet(set, name("a"));

    // A null qname stands for a node without a name, such as text.
    struct Case {
        const char* label;
        const Multiname* pattern;
        const Multiname* qname;
        bool expected;
    };
    // Rows point at the locals above, apart from the row at index 8, which owns a Multiname made
    // with new.
    const Case cases[] = {
        {"any-name matches elements", &anyName, &inP, true},
        {"any-name matches unnamed nodes", &anyName, nullptr, true},
        {"element pattern refuses attributes", &anyName, &attr, false},
        {"attribute any-name matches attributes", &anyAttr, &attr, true},
        {"name in any namespace", &nameAnyNs, &inP, true},
        {"name refuses unnamed nodes", &nameAnyNs, nullptr, false},
        {"same name, same namespace", &plain, &plain, true},
        {"same name, other namespace", &plain, &inP, false},
        {"same URI under another prefix", &inP, new Multiname(p2, name("a")), true},
        {"qualified any-name checks the namespace", &anyInP, &inP, true},
        {"qualified any-name refuses another URI", &anyInP, &plain, false},
        {"namespace set finds the URI", &inSet, &inP, true},
        {"namespace set misses", &inSet, &plain, false},
    };
    // The label is printed on failure, since the loop would otherwise hide which row went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(c.pattern->matches(c.qname), c.expected) << c.label;
    // The index is tied to the table order. If a row is added or removed before "same URI under
    // another prefix", it must change too, or this would delete the address of a local.
    delete cases[8].qname;
}

TEST_F(E4XNodeTest, DeclaringANamespaceReplacesTheSamePrefixWithAnotherUriAndUnprefixesTheElement)
{
    ElementE4XNode* node = element("e");
    // Both declarations use prefix p with different URIs. The second takes the place of the first,
    // so one entry with urn:two remains.
    node->addInScopeNamespace(core, ns("p", "urn:one"), publicNS);
    node->addInScopeNamespace(core, ns("p", "urn:two"), publicNS);
    ASSERT_EQ(node->numNamespaces(), 1u);
    EXPECT_EQ(text(node->namespaceList()->list.get(0)->getURI()), "urn:two");

    // Replacement depends on the URI being different. Repeating p with urn:two matches no such
    // entry and is added, which takes the count from 1 to 2.
    node->addInScopeNamespace(core, ns("p", "urn:two"), publicNS);
    EXPECT_EQ(node->numNamespaces(), 2u);

    // A namespace without prefix, and the empty prefix on an element in no
    // namespace, are not declared.
    node->addInScopeNamespace(core, core->newNamespace(name("urn:x"), Namespace::kPublic, 0), publicNS);
    node->addInScopeNamespace(core, ns("", "urn:d"), publicNS);
    EXPECT_EQ(node->numNamespaces(), 2u);

    // The element's own prefix: its namespace keeps the URI, not the prefix.
    Namespace* q = ns("q", "urn:q");
    ElementE4XNode* named = ElementE4XNode::create(core->gc, nullptr);
    named->setQName(core, name("n"), q);
    // The attribute shares the element's namespace q, so the redeclaration below has to reach
    // attribute names as well as the element's own.
    E4XNode* attr = attribute(named, "k", "v", q);
    named->addInScopeNamespace(core, ns("q", "urn:other"), publicNS);
    Multiname qname;
    ASSERT_TRUE(named->getQName(qname, publicNS));
    // An undefined prefix means that none has been assigned, which differs from the empty string
    // prefix.
    EXPECT_EQ(qname.getNamespace()->getPrefix(), kUndefinedAtom);
    EXPECT_EQ(text(qname.getNamespace()->getURI()), "urn:q");
    ASSERT_TRUE(attr->getQName(qname, publicNS));
    EXPECT_EQ(qname.getNamespace()->getPrefix(), kUndefinedAtom);
}

TEST_F(E4XNodeTest, InScopeNamespacesHideOuterDeclarationsOfTheSamePrefix)
{
    ElementE4XNode* outer = element("outer");
    outer->addInScopeNamespace(core, ns("p", "urn:outer"), publicNS);
    outer->addInScopeNamespace(core, ns("r", "urn:r"), publicNS);
    ElementE4XNode* inner = element("inner", outer);
    inner->addInScopeNamespace(core, ns("p", "urn:inner"), publicNS);

    // The list lives in a garbage-collected holder, and collectInScopeNamespaces fills the list
    // inside it.
    auto* holder = new (core->gc) NamespaceList(core->gc, 0);
    // Collection starts at the inner element and moves outwards. It takes p as urn:inner, skips
    // the outer p because the prefix is already present, then adds r, giving two entries from
    // three declarations.
    inner->collectInScopeNamespaces(core, holder->list);
    ASSERT_EQ(holder->list.length(), 2u);
    EXPECT_EQ(text(holder->list.get(0)->getURI()), "urn:inner");
    EXPECT_EQ(text(holder->list.get(1)->getURI()), "urn:r");
}

TEST_F(E4XNodeTest, DeepEqualityIgnoresAttributeOrderAndDeclarations)
{
    // Both orders give the same pairs: unswapped adds a=1 then b=2, swapped adds b=2 then a=1. The
    // declared namespace is not used by any name in the tree, so it must not affect equality.
    const auto build = [&](bool swapped, bool declare) {
        ElementE4XNode* root = element("r");
        attribute(root, swapped ? "b" : "a", swapped ? "2" : "1");
        attribute(root, swapped ? "a" : "b", swapped ? "1" : "2");
        if (declare)
            root->addInScopeNamespace(core, ns("p", "urn:p"), publicNS);
        textNode("t", element("c", root));
        return root;
    };
    ElementE4XNode* a = build(false, false);
    ElementE4XNode* b = build(true, true);
    // The second tree differs from the first in attribute order and in its declaration at once, so
    // both have to be ignored for this to hold.
    EXPECT_TRUE(a->deepEquals(b, toplevel, core));
    EXPECT_TRUE(a->equalsNode(core, b));

    ElementE4XNode* c = build(false, false);
    // The path runs from the root to element c and then to its text, so a difference two levels
    // down must be found. The case after it changes an attribute value and nothing else.
    c->childAt(0)->childAt(0)->setValue(latin1("u"));
    EXPECT_FALSE(a->deepEquals(c, toplevel, core));
    ElementE4XNode* d = build(false, false);
    d->attributeAt(0)->setValue(latin1("9"));
    EXPECT_FALSE(a->deepEquals(d, toplevel, core));
}

TEST_F(E4XNodeTest, DeepCopySkipsNestedCommentsUnderTheSettingButCopiesACommentItself)
{
    ElementE4XNode* root = element("r");
    attribute(root, "a", "1");
    root->addInScopeNamespace(core, ns("p", "urn:p"), publicNS);
    ElementE4XNode* child = element("c", root);
    // The comment is created without a parent and gets one from appendNode. It is child 0 of c,
    // which puts the text at index 1.
    child->appendNode(CommentE4XNode::create(core->gc, nullptr, latin1("note")));
    textNode("t", child);
    root->appendNode(PIE4XNode::create(core->gc, nullptr, latin1("body")));

    // With the settings still at their defaults, the processing instruction under the root and the
    // comment under c are left out. The root goes from two children to one, and c from two to its
    // text alone.
    E4XNode* copy = root->deepCopy(core, toplevel, publicNS);
    EXPECT_NE(copy, root);
    EXPECT_EQ(copy->numChildren(), 1u);
    EXPECT_EQ(childNames(copy->childAt(0)), "#t");
    EXPECT_EQ(copy->numNamespaces(), 1u);
    ASSERT_EQ(copy->numAttributes(), 1u);
    // Copied attributes and children must point at the copy; a parent link left on the source tree
    // would tie the two together.
    EXPECT_EQ(copy->attributeAt(0)->getParent(), copy);
    EXPECT_NE(copy->attributeAt(0), root->attributeAt(0));
    EXPECT_EQ(copy->childAt(0)->getParent(), copy);
    // Text-like copies share their value.
    EXPECT_EQ(copy->childAt(0)->childAt(0)->getValue(), child->childAt(1)->getValue());

    // The settings belong to the XML class and are read when a copy is made, so the same source
    // tree now gives a complete copy.
    xmlClass->set_ignoreComments(false);
    xmlClass->set_ignoreProcessingInstructions(false);
    E4XNode* full = root->deepCopy(core, toplevel, publicNS);
    EXPECT_EQ(full->numChildren(), 2u);
    EXPECT_EQ(full->childAt(0)->numChildren(), 2u);
    EXPECT_TRUE(full->deepEquals(root, toplevel, core));

    // The setting filters nodes met below the one being copied. The node deepCopy is called on is
    // copied whatever its kind.
    xmlClass->set_ignoreComments(true);
    E4XNode* comment = child->childAt(0)->deepCopy(core, toplevel, publicNS);
    EXPECT_EQ(comment->kind(), E4XNodeBase::kComment);
    EXPECT_EQ(text(comment->getValue()), "note");
}

TEST_F(E4XNodeTest, InsertingAnAncestorRaisesTheCycleError)
{
    ElementE4XNode* root = element("r");
    ElementE4XNode* child = element("c", root);
    // Two cases count as a cycle: placing the parent inside its child, and placing a node inside
    // itself.
    for (E4XNode* offending : {static_cast<E4XNode*>(root), static_cast<E4XNode*>(child)}) {
        const Atom value = wrap(offending)->toAtom();
        // Replace and insert are separate entry points, and each has to make the cycle check.
        const std::string message = expectError([&] { child->replaceValue(core, toplevel, 0, value, 0); },
                                                "TypeError", 1118);
        EXPECT_EQ(message, "Error #1118: Illegal cyclical loop between nodes.");
        expectError([&] { child->insertValue(core, toplevel, 0, value); }, "TypeError", 1118);
    }
    // Four refused calls have left no child and no empty slot behind, so the check takes effect
    // before the node is changed.
    EXPECT_EQ(child->numChildren(), 0u);
}

TEST_F(E4XNodeTest, ReplacingPastTheEndAppendsTextAndAListLandsAtTheEnd)
{
    ElementE4XNode* root = element("r");
    element("a", root);
    element("b", root);
    // Index 9 lies past both children, so the text goes to index 2, not 9, and no null slots
    // appear. Null is returned because no child was replaced.
    E4XNode* old = root->replaceValue(core, toplevel, 9, key("s"), 0);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(childNames(root), "a b #s");

    // x.replace(5, list) on two children: the appended null slot goes
    // without a parent to drop, and the items come at the end.
    ElementE4XNode* two = element("two");
    element("a", two);
    element("b", two);
    XMLListObject* list = XMLListObject::create(toplevel);
    list->appendNode(element("x"));
    list->appendNode(element("y"));
    two->replaceValue(core, toplevel, 5, list->toAtom(), 0);
    EXPECT_EQ(childNames(two), "a b x y");
    // The list's nodes now belong to the element; without the new parent link, later walks up the
    // tree would stop here.
    EXPECT_EQ(two->childAt(3)->getParent(), two);

    // An empty list only removes the slot.
    two->replaceValue(core, toplevel, 1, XMLListObject::create(toplevel)->toAtom(), 0);
    // Index 1 held b, and a list without items puts nothing in its place, so x and y move down by
    // one.
    EXPECT_EQ(childNames(two), "a x y");

    // An XML element replaces in place; the old child loses its parent.
    E4XNode* a = two->childAt(0);
    ElementE4XNode* z = element("z");
    // The result is the node that was replaced, which lets the caller go on using it after it has
    // left the tree.
    EXPECT_EQ(two->replaceValue(core, toplevel, 0, wrap(z)->toAtom(), 0), a);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(childNames(two), "z x y");
}

TEST_F(E4XNodeTest, InsertingAListPlacesItsNodesInOrder)
{
    ElementE4XNode* root = element("r");
    element("a", root);
    element("d", root);
    XMLListObject* list = XMLListObject::create(toplevel);
    // One item goes in as a bare node and the other as a wrapped XML value, and both must insert
    // alike.
    list->appendNode(element("b"));
    list->appendValue(wrap(element("c"))->toAtom());
    // The item at index 1 moves behind the whole list: a and d become a, b, c, d.
    root->insertValue(core, toplevel, 1, list->toAtom());
    EXPECT_EQ(childNames(root), "a b c d");
    // A string value becomes a text node, and inserting at 0 shifts all four children.
    root->insertValue(core, toplevel, 0, key("t"));
    EXPECT_EQ(childNames(root), "#t a b c d");
    EXPECT_EQ(list->itemAt(0), list->itemAt(0));
}

TEST_F(E4XNodeTest, TextReplacementNotifiesTheNearestFunctionWithThePreviousText)
{
    ElementE4XNode* root = element("r");
    ElementE4XNode* child = element("c", root);
    textNode("old", child);
    TestFunction* function = newFunction();
    std::vector<std::string> seen;
    std::vector<const E4XNode*> targets;
    // argv[0] is the receiver and is not counted in argc, so five arguments occupy argv[1] to
    // argv[5]: current target, event name, target, new value and previous value.
    function->behaviour = [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 5);
        targets.push_back(asXMLObject(argv[1])->getNode());
        targets.push_back(asXMLObject(argv[3])->getNode());
        seen.push_back(textOf(argv[2]));
        seen.push_back(textOf(argv[4]));
        seen.push_back(textOf(argv[5]));
        return kUndefinedAtom;
    };
    // The function is set on the root while the change happens in its child, so the notification
    // has to look upwards from the changed node.
    root->setNotification(core, function, publicNS);
    EXPECT_EQ(root->notification(), function);
    // The plain name now stands in its explicit namespace.
    ASSERT_NE(root->extra(), nullptr);
    EXPECT_EQ(root->extra()->name.value(), name("r"));

    child->replaceValue(core, toplevel, 0, key("new"), 0);
    // One replacement gives one call, not separate ones for removing and adding the text.
    EXPECT_EQ(function->calls, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"textSet", "new", "old"}));
    // The current target is the node with the function; the target the
    // new text node.
    EXPECT_EQ(targets, (std::vector<const E4XNode*>{root, child->childAt(0)}));
}

TEST_F(E4XNodeTest, DisposeAndAccountingWalkDeepTreesWithoutRecursion)
{
    // One stack frame per level at this depth could exhaust the native stack, so a recursive walk
    // would be likely to crash here.
    constexpr int kDepth = 100000;
    ElementE4XNode* root = element("d");
    ElementE4XNode* at = root;
    // The loop starts at 1 because the root is the first level. Afterwards "at" is the deepest
    // element, kept because it cannot be reached from the root once the tree is disposed.
    for (int i = 1; i < kDepth; ++i)
        at = element("d", at);
    textNode("leaf", at);

    const uint64_t deep = root->bytesUsed();
    ElementE4XNode* lone = element("d");
    // Subtracting 1 turns "greater than" into "at least": the total must cover 100000 elements of
    // the size of a lone one, and the leaf text can only add to it.
    EXPECT_GT(deep, uint64_t{kDepth} * lone->bytesUsed() - 1);

    // The first child is fetched beforehand so that its links can be checked after disposal.
    E4XNode* first = root->childAt(0);
    root->dispose();
    // The root still reports its child slot, while nodes below it lose both their parent and their
    // children. Checking the first and the last element shows that the walk reached the bottom.
    EXPECT_EQ(root->numChildren(), 1u);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(first->numChildren(), 0u);
    EXPECT_EQ(at->numChildren(), 0u);
    EXPECT_EQ(at->getParent(), nullptr);
}

}  // namespace
}  // namespace tolvane
