/*
 * Exercises the script-visible methods of an XML list. Some of them, such as name and appendChild,
 * pass the call to the list's single item and raise an error for any other length; others gather
 * results over the items. Documents come from parse(), and lists come from its children, from
 * queries or from the listOf helper. A list refers to nodes of the parsed tree and does not copy
 * them, so appendChild and normalize on a list also change the document.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

class XMLListMethodsTest : public XmlTest {
protected:
    // The items are bare nodes in the order given, and they keep their place in any tree they
    // belong to.
    XMLListObject* listOf(std::initializer_list<E4XNode*> nodes)
    {
        XMLListObject* list = XMLListObject::create(toplevel);
        for (E4XNode* node : nodes)
            list->appendNode(node);
        return list;
    }
};

TEST_F(XMLListMethodsTest, OneItemMethodsNeedExactlyOneItem)
{
    XMLListObject* empty = XMLListObject::create(toplevel);
    EXPECT_EQ(expectError([&] { empty->name(); }, "TypeError", 1086),
              "Error #1086: The name method only works on lists containing one item.");
    // The refused call has not added an item to the list.
    EXPECT_EQ(empty->length(), 0u);
    XMLObject* x = parse("<r k='1'><a/><b/></r>");
    XMLListObject* two = x->children();
    // Two items are refused just like none, since there is no single node to receive the child.
    expectError([&] { two->appendChild(key("t")); }, "TypeError", 1086);

    XMLListObject* k = x->attributes();
    // An attribute has a parent but is not among its children, so its index is -1.
    EXPECT_EQ(k->childIndex(), -1);
    EXPECT_EQ(text(k->nodeKind()), "attribute");
    XMLListObject* b = listOf({x->getNode()->childAt(1)});
    EXPECT_EQ(b->childIndex(), 1);
    EXPECT_EQ(textOf(b->localName()), "b");
    // The child is added to the listed node itself, which is why it can be seen through the
    // document's own tree in the next check.
    b->appendChild(parse("<c/>")->toAtom());
    EXPECT_EQ(childNames(x->getNode()->childAt(1)), "c");
}

TEST_F(XMLListMethodsTest, StringsAndMarkup)
{
    XMLObject* x = parse("<r>t<e><f/></e></r>");
    XMLListObject* mixed = x->children();
    // The setting is read at each conversion, so one list can be printed both ways. Items are
    // separated by a newline in either mode; the setting governs the line breaks and indentation
    // inside an item.
    for (bool pretty : {true, false}) {
        xmlClass->set_prettyPrinting(pretty);
        EXPECT_EQ(text(mixed->toXMLString()), pretty ? "t\n<e>\n  <f/>\n</e>" : "t\n<e><f/></e>");
    }
    EXPECT_EQ(text(XMLListObject::create(toplevel)->toXMLString()), "");
    // Simple content is joined without a separator, giving "ab", while a list with element content
    // falls back to its markup.
    EXPECT_EQ(text(listOf({textNode("a"), textNode("b")})->defaultValueStringHint()), "ab");
    XMLListObject* e = listOf({x->getNode()->childAt(1)});
    EXPECT_EQ(text(e->defaultValueStringHint()), text(e->toXMLString()));
    EXPECT_FALSE(e->hasSimpleContent());
    EXPECT_TRUE(e->hasComplexContent());
    EXPECT_FALSE(mixed->hasSimpleContent());
    // An empty list counts as simple content, so it is not complex either.
    EXPECT_TRUE(XMLListObject::create(toplevel)->hasSimpleContent());
    EXPECT_FALSE(XMLListObject::create(toplevel)->hasComplexContent());
}

TEST_F(XMLListMethodsTest, NormalizeMergesTextItemsAndTheirNodes)
{
    XMLObject* x = parse("<r/>");
    auto* r = static_cast<ElementE4XNode*>(x->getNode());
    E4XNode* a = textNode("a", r);
    E4XNode* empty = textNode("", r);
    // Passing r as the parent only sets the upward link; appendNode below puts the node among the
    // children of r.
    E4XNode* b = CDATAE4XNode::create(core->gc, r, latin1("b"));
    r->appendNode(b);
    XMLListObject* list = listOf({a, empty, b});
    // Normalizing works in place and returns the list itself.
    EXPECT_EQ(list->normalize(), list);
    ASSERT_EQ(list->length(), 1u);
    // The first text node survives and takes the text of those after it: "a", "" and the CDATA "b"
    // become "ab". Merged nodes leave both the list and the tree, so their parent is null.
    EXPECT_EQ(list->nodeAt(0), a);
    EXPECT_EQ(text(a->getValue()), "ab");
    EXPECT_EQ(childNames(r), "#ab");
    EXPECT_EQ(empty->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(XMLListMethodsTest, ParentContainsAndSelections)
{
    XMLObject* x = parse("<r><a><c>5</c></a><b><c>6</c><!--n--></b></r>");
    XMLListObject* cs = x->descendants(key("c"));
    // The two c elements have different parents, a and b, so there is no common one to return. An
    // empty list gives undefined as well.
    EXPECT_EQ(cs->parent(), kUndefinedAtom);
    EXPECT_EQ(asXMLObject(x->children()->parent())->getNode(), x->getNode());
    EXPECT_EQ(XMLListObject::create(toplevel)->parent(), kUndefinedAtom);

    // The number 5 matches the item whose text is "5", so the comparison goes by content and not
    // by node identity.
    EXPECT_TRUE(cs->contains(core->intToAtom(5)));
    EXPECT_FALSE(cs->contains(core->intToAtom(7)));

    XMLListObject* children = x->children();
    // The query runs on each item in turn and the results are joined in order: one c from a and
    // one from b.
    EXPECT_EQ(items(children->child(key("c"))->toAtom()), "c c");
    EXPECT_EQ(items(children->elements(key("c"))->toAtom()), "c c");
    // The resulting list remembers the name it was asked for.
    EXPECT_EQ(children->elements(key("c"))->getTargetProperty().getName(), name("c"));
    // text() looks among the children of the items. Those of a and b are elements and a comment,
    // so the text appears one level further down.
    EXPECT_EQ(items(children->text()->toAtom()), "");
    EXPECT_EQ(items(asXMLListObject(children->children()->toAtom())->text()->toAtom()), "#5 #6");
    // Property names are item indices here, so with two items "1" exists and "2" does not.
    EXPECT_TRUE(children->propertyIsEnumerable(key("1")));
    EXPECT_FALSE(children->propertyIsEnumerable(key("2")));
    EXPECT_TRUE(children->hasOwnProperty(key("0")));
}

TEST_F(XMLListMethodsTest, EqualsComparesItemByItem)
{
    XMLObject* x = parse("<r><a>1</a><b>2</b></r>");
    XMLListObject* list = x->children();
    XMLObject* y = parse("<r><a>1</a><b>2</b></r>");
    // The other list comes from a separate document, so equality must rest on content.
    EXPECT_TRUE(list->equals(y->children()->toAtom()));
    EXPECT_TRUE(list->equals(list->toAtom()));
    XMLObject* z = parse("<r><a>1</a><b>3</b></r>");
    // The first items agree and the second differ, so a comparison that stopped after the first
    // item would wrongly succeed.
    EXPECT_FALSE(list->equals(z->children()->toAtom()));
    // The lengths are 1 and 2; a shorter list is not equal even though its item matches.
    EXPECT_FALSE(list->equals(x->elements(key("a"))->toAtom()));
    // Undefined equals a list without items, but not one that has some.
    EXPECT_TRUE(XMLListObject::create(toplevel)->equals(kUndefinedAtom));
    EXPECT_FALSE(list->equals(kUndefinedAtom));
    XMLListObject* one = x->elements(key("a"));
    // A list of one item compares like the item itself, so it can equal a plain number. With two
    // items the same comparison is false.
    EXPECT_TRUE(one->equals(core->intToAtom(1)));
    EXPECT_FALSE(list->equals(core->intToAtom(1)));
}

// The == operator takes the list's equality whichever side the list is on.
TEST_F(XMLListMethodsTest, LooseEqualityOfAListUsesItsEquality)
{
    XMLObject* x = parse("<r><a>1</a><b>2</b></r>");
    XMLListObject* one = x->elements(key("a"));
    XMLListObject* both = x->children();
    XMLListObject* empty = XMLListObject::create(toplevel);
    const Atom text1 = latin1("1")->toAtom();
    // Equal pairs appear in both orders where the side could matter, and the unequal rows keep a
    // result that is always true from passing.
    struct Row {
        Atom lhs, rhs;
        bool equal;
    } rows[] = {
        {one->toAtom(), text1, true},
        {text1, one->toAtom(), true},
        {one->toAtom(), core->intToAtom(1), true},
        {core->intToAtom(2), one->toAtom(), false},
        {both->toAtom(), text1, false},
        {both->toAtom(), parse("<r><a>1</a><b>2</b></r>")->children()->toAtom(), true},
        {empty->toAtom(), kUndefinedAtom, true},
        {kUndefinedAtom, empty->toAtom(), true},
        {empty->toAtom(), both->toAtom(), false},
    };
    // The operator returns a boolean atom and not a C++ bool, so the expected value is converted
    // first.
    for (const Row& row : rows)
        EXPECT_EQ(core->looseEquals(row.lhs, row.rhs), row.equal ? kTrueAtom : kFalseAtom);
}

}  // namespace
}  // namespace tolvane
