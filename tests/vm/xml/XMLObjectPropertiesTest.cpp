/*
 * Checks how an XML value answers property access: by index, by element or attribute name, by
 * wildcard, by descendant search and by method call. Each test parses a small literal, acts on the
 * object through its property calls, and compares the outcome with either the flattened result
 * list or the child names of the node tree. Reads by name hand back lists, while writes change the
 * tree in place, so later expectations within a test rest on the writes before them.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using XMLObjectPropertiesTest = XmlTest;

TEST_F(XMLObjectPropertiesTest, IndexZeroIsTheValueItself)
{
    XMLObject* x = parse("<a><b/></a>");
    EXPECT_EQ(x->getUintProperty(0), x->toAtom());
    EXPECT_EQ(x->getUintProperty(1), kUndefinedAtom);
    EXPECT_EQ(x->getAtomProperty(key("0")), x->toAtom());
    EXPECT_EQ(x->getAtomProperty(key("1")), kUndefinedAtom);
    EXPECT_TRUE(x->hasUintProperty(0));
    EXPECT_FALSE(x->hasUintProperty(1));
    EXPECT_TRUE(x->hasAtomProperty(key("0")));
    // Deleting index 0 answers true but removes nothing: the child b is still there afterwards.
    EXPECT_TRUE(x->deleteUintProperty(0));
    EXPECT_TRUE(x->deleteAtomProperty(key("0")));
    EXPECT_EQ(childNames(x->getNode()), "b");
    EXPECT_EQ(expectError([&] { x->setUintProperty(0, key("v")); }, "TypeError", 1087),
              "Error #1087: Assignment to indexed XML is not allowed.");
    expectError([&] { x->setAtomProperty(key("0"), key("v")); }, "TypeError", 1087);

    // A for-in loop sees "0" once; a for-each loop the value once.
    EXPECT_EQ(x->nextNameIndex(0), 1);
    // Enumeration indices start at 1, so the 0 returned here means that no name follows, not that
    // property 0 comes next.
    EXPECT_EQ(x->nextNameIndex(1), 0);
    EXPECT_EQ(x->nextName(1), core->kZero->toAtom());
    EXPECT_EQ(x->nextValue(1), x->toAtom());
}

TEST_F(XMLObjectPropertiesTest, ReadsByWildcardChildAndAttributeNames)
{
    // The parser drops comments unless this is cleared, and the wildcard read below expects to
    // find #c.
    xmlClass->set_ignoreComments(false);
    XMLObject* x = parse("<r a='1' b='2' c='3'>t<!--c--><e>1</e><f/><e>2</e></r>");
    Multiname any = child("*");
    // The child wildcard takes text and comment nodes as well as elements, in document order, and
    // leaves the attributes out.
    EXPECT_EQ(items(x->getMultinameProperty(&any)), "#t #c e f e");
    Multiname e = child("e");
    EXPECT_EQ(items(x->getMultinameProperty(&e)), "e e");
    Multiname anyAttr = attr("*");
    EXPECT_EQ(items(x->getMultinameProperty(&anyAttr)), "a=1 b=2 c=3");
    Multiname b = attr("b");
    EXPECT_EQ(items(x->getMultinameProperty(&b)), "b=2");

    Multiname missing = child("none");
    // A miss gives an empty list, not undefined. The list remembers the object and the name it was
    // asked for.
    const Atom empty = x->getMultinameProperty(&missing);
    EXPECT_EQ(items(empty), "");
    EXPECT_EQ(asXMLListObject(empty)->getTargetObject(), x->toAtom());
    EXPECT_EQ(asXMLListObject(empty)->getTargetProperty().getName(), name("none"));

    EXPECT_TRUE(x->hasMultinameProperty(&e));
    EXPECT_FALSE(x->hasMultinameProperty(&missing));
    EXPECT_TRUE(x->hasMultinameProperty(&b));
    // A string key that begins with @ is read as an attribute name.
    EXPECT_EQ(items(x->getAtomProperty(key("@c"))), "c=3");
}

TEST_F(XMLObjectPropertiesTest, AttributeWritesAppendReplaceAndJoin)
{
    XMLObject* x = parse("<r a='1' b='2' c='3'/>");
    Multiname anyAttr = attr("*");
    // Writing through the attribute wildcard keeps the first attribute with the new value and
    // drops the others, so a, b and c shrink to a=s.
    x->setMultinameProperty(&anyAttr, key("s"));
    EXPECT_EQ(items(x->getMultinameProperty(&anyAttr)), "a=s");

    Multiname added = attr("n");
    x->setMultinameProperty(&added, key("v"));
    EXPECT_EQ(items(x->getMultinameProperty(&anyAttr)), "a=s n=v");

    XMLObject* pair = parse("<p><i>one</i><i>two</i></p>");
    Multiname i = child("i");
    // A list assigned to an attribute is joined with single spaces: the texts one and two become
    // the value "one two".
    x->setMultinameProperty(&added, pair->getMultinameProperty(&i));
    EXPECT_EQ(items(x->getMultinameProperty(&added)), "n=one two");

    Multiname removed = attr("a");
    EXPECT_TRUE(x->deleteMultinameProperty(&removed));
    EXPECT_EQ(items(x->getMultinameProperty(&anyAttr)), "n=one two");
}

TEST_F(XMLObjectPropertiesTest, ChildWritesCreateReplaceAndCollapseMatches)
{
    XMLObject* x = parse("<r><e>1</e><f/><e>2</e><e>3</e></r>");
    Multiname e = child("e");
    // Three elements match. The place of the first survives with the new text and the other two
    // go, so e f e e becomes e f.
    x->setMultinameProperty(&e, key("new"));
    EXPECT_EQ(childNames(x->getNode()), "e f");
    EXPECT_EQ(childNames(x->getNode()->childAt(0)), "#new");

    Multiname g = child("g");
    x->setMultinameProperty(&g, key("made"));
    EXPECT_EQ(childNames(x->getNode()), "e f g");
    EXPECT_EQ(childNames(x->getNode()->childAt(2)), "#made");

    // The empty string leaves the element with no children at all, not with an empty text node.
    x->setMultinameProperty(&e, key(""));
    EXPECT_EQ(x->getNode()->childAt(0)->numChildren(), 0u);

    // An invalid name is ignored; so is any write on a text node.
    Multiname bad = child("1x");
    x->setMultinameProperty(&bad, key("v"));
    EXPECT_EQ(childNames(x->getNode()), "e f g");
    XMLObject* textValue = wrap(x->getNode()->childAt(2)->childAt(0));
    textValue->setMultinameProperty(&g, key("v"));
    EXPECT_EQ(text(textValue->getNode()->getValue()), "made");

    // The wildcard: the first child becomes the text, the others go.
    Multiname any = child("*");
    x->setMultinameProperty(&any, key("all"));
    EXPECT_EQ(childNames(x->getNode()), "#all");

    // An XML value is copied in.
    XMLObject* y = parse("<r><e/></r>");
    XMLObject* value = parse("<v><w/></v>");
    // The assigned element brings its own name along: what stood as e is now called v.
    y->setMultinameProperty(&e, value->toAtom());
    EXPECT_EQ(childNames(y->getNode()), "v");
    EXPECT_NE(y->getNode()->childAt(0), value->getNode());

    XMLObject* z = parse("<r><e/><f/><e/></r>");
    EXPECT_TRUE(z->deleteMultinameProperty(&e));
    EXPECT_EQ(childNames(z->getNode()), "f");
}

TEST_F(XMLObjectPropertiesTest, DescendantsComeInDocumentOrder)
{
    XMLObject* x = parse("<r><a id='1'><a id='2'/><b><a id='3'/></b></a><a id='4'/></r>");
    Multiname a = child("a");
    // The ids are numbered in document order, so the node at position i must carry id i + 1. A
    // breadth-first search would give 1, 4, 2, 3 and fail.
    const Atom found = x->getDescendants(&a);
    XMLListObject* list = asXMLListObject(found);
    ASSERT_EQ(list->length(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(text(list->nodeAt(i)->attributeAt(0)->getValue()), std::to_string(i + 1));
    Multiname id = attr("id");
    EXPECT_EQ(items(x->getDescendants(&id)), "id=1 id=2 id=3 id=4");
}

TEST_F(XMLObjectPropertiesTest, StringMethodsWorkOnSimpleContentOnly)
{
    // The String class's prototype holds the method; called with the
    // element's text as receiver.
    TestFunction* upper = newFunction();
    upper->behaviour = [&](int32_t, Atom* argv) { return key(textOf(argv[0]) + "!"); };
    ClassClosure* stringClass = toplevel->stringClass;
    stringClass->prototypePtr()->setAtomProperty(key("shout"), upper->toAtom());

    XMLObject* simple = parse("<a>hi</a>");
    Multiname shout = child("shout");
    // The slot starts as 0, yet the function finds "hi" in argv[0], so callProperty supplies the
    // receiver itself. The argument count of 0 does not include that slot.
    Atom argv[1] = {0};
    EXPECT_EQ(textOf(simple->callProperty(&shout, 0, argv)), "hi!");

    // A child element makes the content complex, so the call fails with 1006 although the String
    // prototype still has shout.
    XMLObject* complex = parse("<a><b/></a>");
    EXPECT_EQ(expectError([&] { complex->callProperty(&shout, 0, argv); }, "TypeError", 1006),
              "Error #1006: value is not a function.");
}

TEST_F(XMLObjectPropertiesTest, AWrapperReportsTheWholeTree)
{
    XMLObject* x = parse("<r><a>text</a></r>");
    XMLObject* inner = wrap(x->getNode()->childAt(0));
    // The qualified call measures the base-class share, so the difference is what the wrapper
    // adds. It must equal the size of the root r, not that of the inner a.
    EXPECT_EQ(inner->bytesUsed() - inner->ScriptObject::bytesUsed(), x->getNode()->bytesUsed());
}

}  // namespace
}  // namespace tolvane
