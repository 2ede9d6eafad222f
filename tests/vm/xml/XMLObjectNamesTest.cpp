/*
 * Checks how XMLObject finds, declares and removes namespaces and changes names, and how
 * QNameObject builds a name from one or two arguments. Trees are mostly parsed from text; where a
 * test needs a declaration or a name that parsing would tie together, it builds ElementE4XNode
 * objects by hand. Results are compared as "prefix=uri" strings or as printed markup, so both the
 * binding and its place on the element are seen. Renames and namespace changes are also followed
 * through a TestFunction set on the parent, which counts or records the notifications.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class XMLObjectNamesTest : public XmlTest {
protected:
    // "prefix=uri" of each namespace of an Array ("?" for an undefined
    // prefix).
    std::vector<std::string> namespaces(ArrayObject* list)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            out.push_back(describe(list->getUintProperty(i)));
        return out;
    }
    // Values that are not namespaces fall back to their plain text, so a list entry of the wrong
    // type shows up in the comparison. An empty prefix prints as nothing, giving "=uri", and stays
    // distinct from the "?" of an undefined one.
    std::string describe(Atom value)
    {
        if (atomKind(value) != kNamespaceType || atomIsNull(value))
            return textOf(value);
        const auto* ns = static_cast<const Namespace*>(atomPointer(value));
        const std::string prefix = ns->getPrefix() == kUndefinedAtom ? "?" : textOf(ns->getPrefix());
        return prefix + "=" + text(ns->getURI());
    }
    std::string print(XMLObject* x) { return text(x->toXMLString()); }
};

TEST_F(XMLObjectNamesTest, NamespaceLookupsByPrefixAndByUri)
{
    XMLObject* x = parse("<p:a xmlns:p='urn:p' xmlns:q='urn:q'>t<b/></p:a>");
    // The second argument tells whether a prefix was passed: with 0 the result is the namespace of
    // the element's own name, with 1 the prefix is looked up among the declarations.
    EXPECT_EQ(describe(x->_namespace(kUndefinedAtom, 0)), "p=urn:p");
    EXPECT_EQ(describe(x->_namespace(key("q"), 1)), "q=urn:q");
    EXPECT_EQ(x->_namespace(key("zz"), 1), kUndefinedAtom);
    XMLObject* textNode = wrap(x->getNode()->childAt(0));
    // A node without a name gives null, whereas an unknown prefix on an element, as above, gives
    // undefined.
    EXPECT_EQ(textNode->_namespace(kUndefinedAtom, 0), kNullObjectAtom);
    // A URI that nothing declares gives a new namespace of it.
    ElementE4XNode* loose = ElementE4XNode::create(core->gc, nullptr);
    loose->setQName(core, name("l"), core->newNamespace(name("urn:l"), Namespace::kPublic, 0));
    EXPECT_EQ(describe(wrap(loose)->_namespace(kUndefinedAtom, 0)), "?=urn:l");

    XMLObject* bare = parse("<a/>");
    // An element with no declarations still has one namespace in scope, with empty prefix and
    // empty URI, but declares none.
    EXPECT_EQ(namespaces(bare->inScopeNamespaces()), std::vector<std::string>{"=" });
    EXPECT_TRUE(namespaces(bare->namespaceDeclarations()).empty());
    EXPECT_EQ(namespaces(wrap(x->getNode()->childAt(1))->inScopeNamespaces()),
              (std::vector<std::string>{"p=urn:p", "q=urn:q"}));
}

TEST_F(XMLObjectNamesTest, DeclarationsLeaveOutWhatTheParentAlreadyHas)
{
    // c repeats p with the URI its parent already gives it, so just q is reported. d binds p to
    // another URI, which counts as a declaration of its own.
    XMLObject* x = parse("<r xmlns:p='urn:p'><c xmlns:p='urn:p' xmlns:q='urn:q'/><d xmlns:p='urn:other'/></r>");
    EXPECT_EQ(namespaces(wrap(x->getNode()->childAt(0))->namespaceDeclarations()),
              std::vector<std::string>{"q=urn:q"});
    EXPECT_EQ(namespaces(wrap(x->getNode()->childAt(1))->namespaceDeclarations()),
              std::vector<std::string>{"p=urn:other"});
    EXPECT_EQ(namespaces(x->namespaceDeclarations()), std::vector<std::string>{"p=urn:p"});
}

TEST_F(XMLObjectNamesTest, RenamingChecksTheNameAndNotifiesOnce)
{
    XMLObject* x = parse("<r><old a='1'/>text</r>");
    TestFunction* function = newFunction();
    std::vector<std::string> seen;
    function->behaviour = [&](int32_t, Atom* argv) {
        // The value argument is a QName when the new name was given as one, and otherwise text, so
        // the recorded line shows which form came through.
        const std::string value = asQNameObject(argv[4]) ? "QName" : textOf(argv[4]);
        seen.push_back(textOf(argv[2]) + " " + value + " " + textOf(argv[5]));
        return kUndefinedAtom;
    };
    x->getNode()->setNotification(core, function, publicNS);
    XMLObject* child = wrap(x->getNode()->childAt(0));

    // Names are checked before anything changes: one that starts with a digit, or contains a
    // space, raises the error and sends no notification.
    EXPECT_EQ(expectError([&] { child->setName(key("1abc")); }, "TypeError", 1117),
              "Error #1117: Invalid XML name: 1abc.");
    expectError([&] { child->setLocalName(key("a b")); }, "TypeError", 1117);
    EXPECT_TRUE(seen.empty());

    child->setName(key("renamed"));
    EXPECT_EQ(child->getNode()->localName(), name("renamed"));
    EXPECT_EQ(seen, std::vector<std::string>{"nameSet renamed old"});

    // A name in a namespace: still one notification, with the previous name.
    QNameObject* qualified = QNameObject::create(toplevel, ns("p", "urn:p"), key("inner"), false);
    child->setName(qualified->toAtom());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), "nameSet QName renamed");
    EXPECT_EQ(print(child), "<p:inner a=\"1\" xmlns:p=\"urn:p\"/>");

    // setLocalName changes just the local part: the element stays in urn:p with its prefix, and
    // the detail is the old local name "inner".
    child->setLocalName(key("local"));
    EXPECT_EQ(seen.back(), "nameSet local inner");
    EXPECT_EQ(print(child), "<p:local a=\"1\" xmlns:p=\"urn:p\"/>");

    // Text has no name to change.
    XMLObject* text = wrap(x->getNode()->childAt(1));
    text->setName(key("t"));
    EXPECT_EQ(text->getNode()->localName(), nullptr);

    // An attribute renamed into a namespace declares it on its element.
    XMLObject* attrValue = wrap(child->getNode()->attributeAt(0));
    attrValue->setName(QNameObject::create(toplevel, ns("q", "urn:q"), key("k"), false)->toAtom());
    EXPECT_EQ(print(child), "<p:local q:k=\"1\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>");
}

TEST_F(XMLObjectNamesTest, NamespacesAreSetAddedAndRemoved)
{
    XMLObject* x = parse("<a/>");
    // A namespace given as a string has no prefix, so it is printed as the default namespace.
    x->setNamespace(key("urn:n"));
    EXPECT_EQ(print(x), "<a xmlns=\"urn:n\"/>");

    XMLObject* y = parse("<p:a xmlns:p='urn:p' xmlns:q='urn:p'><b xmlns:r='urn:p'/></p:a>");
    // The declared namespace the element is named in: nothing goes.
    const Atom declared = y->_namespace(kUndefinedAtom, 0);
    y->removeNamespace(declared);
    EXPECT_EQ(y->getNode()->numNamespaces(), 2u);
    // The URI string: the first declaration of it, whatever its prefix; the
    // children are visited too.
    ElementE4XNode* plain = ElementE4XNode::create(core->gc, nullptr);
    // The element is named in the public namespace, not in urn:p, so its own name does not hold on
    // to either declaration. Two prefixes share the URI to show that one call removes one
    // declaration per element.
    plain->setQName(core, name("z"), publicNS);
    plain->addInScopeNamespace(core, ns("p", "urn:p"), publicNS);
    plain->addInScopeNamespace(core, ns("q", "urn:p"), publicNS);
    ElementE4XNode* kid = element("k", plain);
    kid->addInScopeNamespace(core, ns("r", "urn:p"), publicNS);
    wrap(plain)->removeNamespace(key("urn:p"));
    // p was declared first and goes, q stays; on kid the first match is r, so none is left.
    EXPECT_EQ(plain->numNamespaces(), 1u);
    EXPECT_EQ(plain->namespaceList()->list.get(0)->getPrefix(), key("q"));
    EXPECT_EQ(kid->numNamespaces(), 0u);

    // Adding to a text node changes nothing but still notifies.
    XMLObject* r = parse("<r>t</r>");
    TestFunction* function = newFunction();
    r->getNode()->setNotification(core, function, publicNS);
    // The function sits on r, the parent, so the single call also shows that the notification
    // travels up from the text node.
    wrap(r->getNode()->childAt(0))->addNamespace(ns("p", "urn:p")->toAtom());
    EXPECT_EQ(function->calls, 1);
    r->addNamespace(ns("p", "urn:p")->toAtom());
    EXPECT_EQ(r->getNode()->numNamespaces(), 1u);
}

TEST_F(XMLObjectNamesTest, QNamesOfOneAndTwoArguments)
{
    // "*" stands for any name in any namespace, so the URI is null. The plain name "n" below has
    // the empty URI instead.
    QNameObject* any = QNameObject::create(toplevel, key("*"), false);
    EXPECT_EQ(text(any->get_localName()), "*");
    EXPECT_TRUE(atomIsNull(any->get_uri()));
    // The last argument marks the name as an attribute name.
    QNameObject* plain = QNameObject::create(toplevel, key("n"), true);
    EXPECT_EQ(text(plain->get_localName()), "n");
    EXPECT_EQ(textOf(plain->get_uri()), "");
    EXPECT_TRUE(plain->getMultiname().isAttr());
    EXPECT_EQ(text(QNameObject::create(toplevel, kUndefinedAtom, false)->get_localName()), "");
    QNameObject* copied = QNameObject::create(toplevel, plain->toAtom(), false);
    EXPECT_EQ(copied->getMultiname().getName(), name("n"));
    QNameObject* inNs = QNameObject::create(toplevel, ns("p", "urn:p"), key("x"), false);
    EXPECT_EQ(textOf(inNs->get_uri()), "urn:p");
    EXPECT_TRUE(inNs->getMultiname().isQName());
    // A null namespace means any namespace and gives a null URI, unlike a name created without a
    // namespace argument.
    QNameObject* anyNs = QNameObject::create(toplevel, nullptr, key("x"), false);
    EXPECT_TRUE(atomIsNull(anyNs->get_uri()));
    // Inside the Multiname the wildcard is a null name, although get_localName reports it as "*".
    EXPECT_EQ(QNameObject::create(toplevel, nullptr, key("*"), false)->getMultiname().getName(), nullptr);
}

TEST_F(XMLObjectNamesTest, RemovingANamespaceFromAVeryDeepTreeIsBounded)
{
    constexpr int kDepth = 100000;
    std::string source;
    for (int i = 0; i < kDepth; ++i)
        source += "<a xmlns='urn:d'>";
    for (int i = 0; i < kDepth; ++i)
        source += "</a>";
    XMLObject* deep = XMLObject::createFromText(toplevel, latin1(source), nullptr);
    int marker;
    // The limit is set after the tree is built, 512 KB below this frame, and is cleared before the
    // assertions, so it is gone even if one of them ends the test.
    core->stackLimit = reinterpret_cast<uintptr_t>(&marker) - 512 * 1024;
    // The URI matches no declaration, so nothing is removed; the removal still visits the children
    // level by level until the limit raises error 1023.
    const auto outcome = catchError([&] { deep->removeNamespace(key("urn:other")); });
    core->stackLimit = 0;
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->id, 1023);
}

}  // namespace
}  // namespace tolvane
