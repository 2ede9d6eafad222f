/*
 * Tests the list object itself: how nodes and values enter it, how it tracks the object and
 * property it came from, and how it is copied. The target is that object and property. It is given
 * at creation, taken over from an appended list, or worked out later by fixTargetObject. The last
 * test changes a document through its properties and records which events reach a function set on
 * the root node.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

using XMLListObjectTest = XmlTest;

TEST_F(XMLListObjectTest, BareNodesAreWrappedOnceAndListsAppendWithTheirTarget)
{
    XMLObject* x = parse("<r><a/><b/></r>");
    XMLListObject* list = XMLListObject::create(toplevel);
    // The node goes in bare, and its XML object is made when itemAt first asks for it. The second
    // request must return the same object, or identity comparisons in script would fail.
    list->appendNode(x->getNode()->childAt(0));
    XMLObject* first = list->itemAt(0);
    EXPECT_EQ(first->getNode(), x->getNode()->childAt(0));
    EXPECT_EQ(list->itemAt(0), first);
    EXPECT_EQ(list->itemAt(1), nullptr);

    // The local called name hides the fixture's helper of that name, hence the this-> in the
    // calls.
    Multiname name(publicNS, this->name("b"));
    XMLListObject* other = XMLListObject::create(toplevel, x->toAtom(), &name);
    other->appendNode(x->getNode()->childAt(1));
    list->appendValue(other->toAtom());
    EXPECT_EQ(list->length(), 2u);
    EXPECT_EQ(list->getTargetObject(), x->toAtom());
    EXPECT_EQ(list->getTargetProperty().getName(), this->name("b"));
    // A value that is neither XML nor a list is ignored without an error.
    list->appendValue(key("ignored"));
    EXPECT_EQ(list->length(), 2u);

    // A single XML value leaves the target to be brought up to date: its
    // parent and its name.
    XMLListObject* pending = XMLListObject::create(toplevel);
    pending->appendValue(wrap(x->getNode()->childAt(1))->toAtom());
    // Appending only marks the target as out of date; fixTargetObject does the work and clears the
    // mark.
    EXPECT_TRUE(pending->fixupPending());
    pending->fixTargetObject();
    EXPECT_FALSE(pending->fixupPending());
    EXPECT_EQ(pending->getTargetProperty().getName(), this->name("b"));
    EXPECT_TRUE(atomIsNull(pending->getTargetObject()));
}

TEST_F(XMLListObjectTest, ACopyHoldsNewNodesAndKeepsTheTarget)
{
    XMLObject* x = parse("<r><a>1</a><a>2</a></r>");
    Multiname a(publicNS, name("a"));
    // Without flags the name selects elements; the attribute flag would make it look among the
    // attributes.
    a.setFlags(0);
    XMLListObject* list = asXMLListObject(x->getMultinameProperty(&a));
    XMLListObject* copy = list->copy();
    ASSERT_EQ(copy->length(), 2u);
    EXPECT_EQ(copy->getTargetObject(), x->toAtom());
    for (uint32_t i = 0; i < 2; ++i) {
        // Each copied item must be a different node with equal content. The change below then
        // confirms that even the text under a copied item is separate from the source.
        EXPECT_NE(copy->nodeAt(i), list->nodeAt(i));
        EXPECT_TRUE(copy->nodeAt(i)->deepEquals(list->nodeAt(i), toplevel, core));
    }
    copy->nodeAt(0)->childAt(0)->setValue(latin1("changed"));
    EXPECT_EQ(text(list->nodeAt(0)->childAt(0)->getValue()), "1");
}

TEST_F(XMLListObjectTest, ChildChangesNotifyTheFunctionsAboveThem)
{
    XMLObject* x = parse("<r><e>1</e><f/></r>");
    TestFunction* function = newFunction();
    std::vector<std::string> seen;
    function->behaviour = [&](int32_t, Atom* argv) {
        seen.push_back(textOf(argv[2]));
        return kUndefinedAtom;
    };
    // The function sits on the root, and the changes below are to the root's own children and
    // attributes.
    x->getNode()->setNotification(core, function, publicNS);
    Multiname f(publicNS, name("f"));
    f.setFlags(0);
    x->deleteMultinameProperty(&f);
    // The whole list is compared, so the removal must raise exactly one event.
    EXPECT_EQ(seen, std::vector<std::string>{"nodeRemoved"});

    Multiname g(publicNS, name("g"));
    g.setFlags(0);
    // No g exists yet, so assigning to the property adds an element; the second assignment finds
    // that element and replaces it.
    x->setMultinameProperty(&g, parse("<g/>")->toAtom());
    EXPECT_EQ(seen.back(), "nodeAdded");
    x->setMultinameProperty(&g, parse("<g>2</g>")->toAtom());
    EXPECT_EQ(seen.back(), "nodeChanged");

    Multiname k(publicNS, name("k"));
    k.setFlags(Multiname::kAttribute);
    x->setMultinameProperty(&k, key("v"));
    x->setMultinameProperty(&k, key("w"));
    x->deleteMultinameProperty(&k);
    // Earlier events are still in the list, so the last three are compared, in order.
    EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
              (std::vector<std::string>{"attributeAdded", "attributeChanged", "attributeRemoved"}));

    // A function that raises: the change stays and the error comes out.
    function->behaviour = [&](int32_t, Atom*) -> Atom { toplevel->throwTypeError(1118); };
    expectError([&] { x->setMultinameProperty(&k, key("z")); }, "TypeError", 1118);
    // The attribute had been removed before, so a count of 1 shows that the new one was stored
    // before the function raised its error.
    EXPECT_EQ(x->getNode()->numAttributes(), 1u);
}

}  // namespace
}  // namespace tolvane
