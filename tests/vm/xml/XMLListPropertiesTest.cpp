#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class XMLListPropertiesTest : public XmlTest {
protected:
    // The query x.name (a list whose target is x).
    XMLListObject* query(XMLObject* x, std::string_view localName)
    {
        Multiname m = child(localName);
        return asXMLListObject(x->getMultinameProperty(&m));
    }
    XMLListObject* attributes(XMLObject* x, std::string_view localName)
    {
        Multiname m = attr(localName);
        return asXMLListObject(x->getMultinameProperty(&m));
    }
    // Calls f as a notification function of node, recording the type and
    // the local name of the value of each call.
    void record(E4XNode* node, std::vector<std::string>& seen)
    {
        TestFunction* function = newFunction();
        function->behaviour = [this, &seen](int32_t, Atom* argv) {
            const XMLObject* value = asXMLObject(argv[4]);
            const String* valueName = value ? value->getNode()->localName() : nullptr;
            seen.push_back(textOf(argv[2]) + ":" + (valueName ? text(valueName) : "-"));
            return kUndefinedAtom;
        };
        node->setNotification(core, function, publicNS);
    }
};

TEST_F(XMLListPropertiesTest, IndexReadsKeepTheirWrapperAndEnumerateInOrder)
{
    XMLObject* x = parse("<r><a>1</a><b/><a>2</a></r>");
    XMLListObject* list = query(x, "a");
    ASSERT_EQ(list->length(), 2u);
    const Atom first = list->getUintProperty(0);
    EXPECT_EQ(list->getUintProperty(0), first);
    EXPECT_EQ(list->getAtomProperty(key("0")), first);
    EXPECT_EQ(list->getUintProperty(2), kUndefinedAtom);
    EXPECT_TRUE(list->hasAtomProperty(key("1")));
    EXPECT_FALSE(list->hasUintProperty(2));

    std::vector<std::string> names;
    std::vector<Atom> values;
    for (int32_t k = list->nextNameIndex(0); k != 0; k = list->nextNameIndex(k)) {
        names.push_back(textOf(list->nextName(k)));
        values.push_back(list->nextValue(k));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(values[0], first);
    EXPECT_EQ(asXMLObject(values[1])->getNode(), x->getNode()->childAt(2));
    EXPECT_EQ(list->nextName(3), kNullStringAtom);
}

TEST_F(XMLListPropertiesTest, NamesReachEveryElementItem)
{
    XMLObject* x = parse("<r><a><c>1</c></a><a><c>2</c><d><c>3</c></d></a></r>");
    XMLListObject* as = query(x, "a");
    as->appendNode(textNode("loose"));
    Multiname c = child("c");
    EXPECT_EQ(items(as->getMultinameProperty(&c)), "c c");
    XMLListObject* cs = asXMLListObject(as->getMultinameProperty(&c));
    // The appended results bring their own target: the last item's.
    EXPECT_EQ(asXMLObject(cs->getTargetObject())->getNode(), x->getNode()->childAt(1));
    EXPECT_EQ(items(as->getDescendants(&c)), "c c c");
    Multiname d = child("d");
    EXPECT_TRUE(as->hasMultinameProperty(&d));
    EXPECT_TRUE(as->deleteMultinameProperty(&c));
    EXPECT_EQ(childNames(x->getNode()->childAt(0)), "");
    EXPECT_EQ(childNames(x->getNode()->childAt(1)), "d");
}

TEST_F(XMLListPropertiesTest, IndexWritesPastTheEndCreateInTheTarget)
{
    // An empty query list: the write appends a new b to the target and the
    // list holds it.
    XMLObject* x = parse("<r><a/></r>");
    XMLListObject* bs = query(x, "b");
    bs->setUintProperty(0, key("hi"));
    EXPECT_EQ(childNames(x->getNode()), "a b");
    ASSERT_EQ(bs->length(), 1u);
    EXPECT_EQ(bs->nodeAt(0), x->getNode()->childAt(1));
    EXPECT_EQ(childNames(bs->nodeAt(0)), "#hi");

    // A second write goes after the list's last item.
    bs->setUintProperty(1, key("again"));
    EXPECT_EQ(childNames(x->getNode()), "a b b");

    // An XML text value makes a text node, not an element named by the
    // target property.
    XMLListObject* cs = query(x, "c");
    cs->setUintProperty(0, parse("plain")->toAtom());
    EXPECT_EQ(childNames(x->getNode()), "a b b #plain");
    EXPECT_EQ(cs->nodeAt(0)->kind(), E4XNodeBase::kText);
    EXPECT_EQ(cs->nodeAt(0)->getParent(), x->getNode());

    // Attributes: created once, then written.
    XMLListObject* ks = attributes(x, "k");
    ks->setUintProperty(0, key("v"));
    ASSERT_EQ(x->getNode()->numAttributes(), 1u);
    EXPECT_EQ(text(x->getNode()->attributeAt(0)->getValue()), "v");
    EXPECT_EQ(ks->nodeAt(0), x->getNode()->attributeAt(0));
    ks->setUintProperty(0, key("w"));
    EXPECT_EQ(x->getNode()->numAttributes(), 1u);
    EXPECT_EQ(text(x->getNode()->attributeAt(0)->getValue()), "w");
}

TEST_F(XMLListPropertiesTest, IndexWritesReplaceItems)
{
    // Markup through a parentless text item turns it into that element.
    XMLListObject* loose = XMLListObject::create(toplevel);
    loose->appendNode(textNode("t"));
    loose->setUintProperty(0, key("<e/>"));
    ASSERT_EQ(loose->length(), 1u);
    EXPECT_EQ(loose->nodeAt(0)->kind(), E4XNodeBase::kElement);
    EXPECT_EQ(text(loose->nodeAt(0)->localName()), "e");

    // A string into an element item replaces its children.
    XMLObject* x = parse("<r><a><old/></a><b/></r>");
    XMLListObject* as = query(x, "a");
    as->setUintProperty(0, key("new"));
    EXPECT_EQ(childNames(x->getNode()->childAt(0)), "#new");

    // An XML value replaces the node in its parent and notifies "nodeAdded".
    std::vector<std::string> seen;
    record(x->getNode(), seen);
    as->setUintProperty(0, parse("<z/>")->toAtom());
    EXPECT_EQ(childNames(x->getNode()), "z b");
    EXPECT_EQ(as->nodeAt(0), x->getNode()->childAt(0));
    EXPECT_EQ(seen, std::vector<std::string>{"nodeAdded:z"});

    // A list value takes the item's place in the parent and in the list:
    // the first new node is "nodeChanged", the others "nodeAdded".
    seen.clear();
    XMLListObject* bs = query(x, "b");
    bs->setUintProperty(0, XMLListObject::toXMLList(toplevel, key("<p/><q/>"))->toAtom());
    EXPECT_EQ(childNames(x->getNode()), "z p q");
    EXPECT_EQ(items(bs->toAtom()), "p q");
    EXPECT_EQ(bs->nodeAt(1), x->getNode()->childAt(2));
    EXPECT_EQ(seen, (std::vector<std::string>{"nodeChanged:p", "nodeAdded:q"}));
}

TEST_F(XMLListPropertiesTest, IndexDeletesLeaveTheTreeToo)
{
    XMLObject* x = parse("<r k='1' m='2'><a/><b/></r>");
    XMLListObject* ks = attributes(x, "k");
    EXPECT_TRUE(ks->deleteUintProperty(0));
    EXPECT_EQ(ks->length(), 0u);
    ASSERT_EQ(x->getNode()->numAttributes(), 1u);
    EXPECT_EQ(text(x->getNode()->attributeAt(0)->localName()), "m");
    EXPECT_TRUE(ks->deleteUintProperty(7));

    std::vector<std::string> seen;
    record(x->getNode(), seen);
    Multiname any = child("*");
    XMLListObject* all = asXMLListObject(x->getMultinameProperty(&any));
    E4XNode* a = all->nodeAt(0);
    EXPECT_TRUE(all->deleteAtomProperty(key("0")));
    EXPECT_EQ(childNames(x->getNode()), "b");
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(items(all->toAtom()), "b");
    EXPECT_EQ(seen, std::vector<std::string>{"nodeRemoved:a"});
}

TEST_F(XMLListPropertiesTest, NameWritesNeedOneItemOrAResolvableTarget)
{
    XMLObject* x = parse("<r><a/><a/></r>");
    Multiname c = child("c");
    XMLListObject* as = query(x, "a");
    EXPECT_EQ(expectError([&] { as->setMultinameProperty(&c, key("v")); }, "TypeError", 1089),
              "Error #1089: Assignment to lists with more than one item is not supported.");

    // An empty list creates its element in the target first.
    XMLListObject* bs = query(x, "b");
    bs->setMultinameProperty(&c, key("v"));
    EXPECT_EQ(childNames(x->getNode()), "a a b");
    EXPECT_EQ(childNames(x->getNode()->childAt(2)), "c");
    EXPECT_EQ(bs->nodeAt(0), x->getNode()->childAt(2));

    // Resolving through a target list of two items that lacks the name.
    XMLListObject* deep = query(x, "a");
    Multiname e = child("e");
    XMLListObject* es = asXMLListObject(deep->getMultinameProperty(&e));
    EXPECT_EQ(expectError([&] { es->setMultinameProperty(&c, key("v")); }, "TypeError", 1089).substr(0, 11),
              "Error #1089");

    // No target, an attribute or a wildcard target property: nothing.
    XMLListObject* alone = XMLListObject::create(toplevel);
    alone->setMultinameProperty(&c, key("v"));
    EXPECT_EQ(alone->length(), 0u);
    EXPECT_TRUE(atomIsNull(attributes(x, "k")->resolveValue()));
}

TEST_F(XMLListPropertiesTest, ConversionsAndTheClass)
{
    XMLListObject* two = XMLListObject::toXMLList(toplevel, key("<><a/><b/></>"));
    EXPECT_EQ(items(two->toAtom()), "a b");
    EXPECT_EQ(two->nodeAt(0)->getParent(), nullptr);
    EXPECT_TRUE(two->fixupPending());

    Atom argv[2] = {kUndefinedAtom, kNullObjectAtom};
    EXPECT_EQ(asXMLListObject(xmlListClass->call(1, argv))->length(), 0u);
    argv[1] = kUndefinedAtom;
    EXPECT_EQ(asXMLListObject(xmlListClass->construct(1, argv))->length(), 0u);
    EXPECT_EQ(asXMLListObject(xmlListClass->construct(0, argv))->length(), 0u);

    // A list is returned by the call, copied shallowly by construction.
    XMLObject* x = parse("<r><a/><a/></r>");
    XMLListObject* as = query(x, "a");
    argv[1] = as->toAtom();
    EXPECT_EQ(xmlListClass->call(1, argv), as->toAtom());
    XMLListObject* made = asXMLListObject(xmlListClass->construct(1, argv));
    ASSERT_NE(made, as);
    EXPECT_EQ(made->getTargetObject(), x->toAtom());
    EXPECT_EQ(made->getTargetProperty().getName(), name("a"));
    EXPECT_EQ(made->nodeAt(1), as->nodeAt(1));

    // An XML value: its parent and its name are the target.
    XMLObject* a = as->itemAt(0);
    XMLListObject* one = XMLListObject::toXMLList(toplevel, a->toAtom());
    EXPECT_EQ(asXMLObject(one->getTargetObject())->getNode(), x->getNode());
    EXPECT_EQ(one->getTargetProperty().getName(), name("a"));
    EXPECT_EQ(one->itemAt(0), a);
}

TEST_F(XMLListPropertiesTest, CallsGoToMethodsOrToTheOneItem)
{
    TestFunction* shout = newFunction();
    shout->behaviour = [&](int32_t, Atom* argv) { return key(textOf(argv[0]) + "!"); };
    toplevel->stringClass->prototypePtr()->setAtomProperty(key("shout"), shout->toAtom());

    XMLObject* x = parse("<r><a>hi</a><a>ho</a></r>");
    Multiname m = child("shout");
    Atom argv[1] = {0};
    XMLListObject* one = XMLListObject::create(toplevel);
    one->appendNode(x->getNode()->childAt(0));
    EXPECT_EQ(textOf(one->callProperty(&m, 0, argv)), "hi!");
    EXPECT_EQ(expectError([&] { query(x, "a")->callProperty(&m, 0, argv); }, "TypeError", 1006),
              "Error #1006: value is not a function.");

    // A method of the class gets the list as receiver.
    TestFunction* method = newFunction();
    Atom receiver = 0;
    method->behaviour = [&](int32_t, Atom* args) {
        receiver = args[0];
        return kUndefinedAtom;
    };
    xmlListClass->prototypePtr()->setAtomProperty(key("count"), method->toAtom());
    XMLListObject* as = query(x, "a");
    Multiname count = child("count");
    as->callProperty(&count, 0, argv);
    EXPECT_EQ(receiver, as->toAtom());
}

TEST_F(XMLListPropertiesTest, BytesCountEachTreeOnce)
{
    XMLObject* x = parse("<r><a/><b/><c/></r>");
    XMLListObject* one = XMLListObject::create(toplevel);
    one->appendNode(x->getNode()->childAt(0));
    XMLListObject* three = XMLListObject::create(toplevel);
    for (uint32_t i = 0; i < 3; ++i)
        three->appendNode(x->getNode()->childAt(i));
    EXPECT_GE(one->bytesUsed(), x->getNode()->bytesUsed());
    EXPECT_LT(three->bytesUsed(), 2 * x->getNode()->bytesUsed() + one->bytesUsed());
}

}  // namespace
}  // namespace tolvane
