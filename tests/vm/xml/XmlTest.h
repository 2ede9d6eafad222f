// The fixture of the XML tests: a real toplevel whose XML and XMLList
// classes are made with the subsystem's own class objects, with helpers that
// build small trees.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tolvane {

class XmlTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        xmlClass = static_cast<XMLClass*>(
            runtime->newClass(builtinPool->classAt(Toplevel::kXMLClassIndex), nullptr, &XMLClass::create));
        toplevel->setBuiltinClass(Toplevel::kXMLClassIndex, xmlClass);
        xmlListClass = runtime->newClass(builtinPool->classAt(Toplevel::kXMLListClassIndex), nullptr,
                                         &XMLListClass::create);
        toplevel->setBuiltinClass(Toplevel::kXMLListClassIndex, xmlListClass);
        qnameClass = runtime->newClass(builtinPool->classAt(Toplevel::kQNameClassIndex), nullptr,
                                       &QNameClass::create);
        toplevel->setBuiltinClass(Toplevel::kQNameClassIndex, qnameClass);
        publicNS = core->publicNamespaceForCurrentApi();
    }

    // An element named in the public namespace, appended to parent when
    // one is given.
    ElementE4XNode* element(std::string_view localName, ElementE4XNode* parent = nullptr)
    {
        ElementE4XNode* node = ElementE4XNode::create(core->gc, nullptr);
        node->setQName(core, name(localName), publicNS);
        if (parent)
            parent->appendNode(node);
        return node;
    }
    E4XNode* textNode(std::string_view text, ElementE4XNode* parent = nullptr)
    {
        E4XNode* node = TextE4XNode::create(core->gc, nullptr, latin1(text));
        if (parent)
            parent->appendNode(node);
        return node;
    }
    E4XNode* attribute(ElementE4XNode* owner, std::string_view localName, std::string_view value,
                       Namespace* ns = nullptr)
    {
        E4XNode* node = AttributeE4XNode::create(core->gc, owner, latin1(value));
        node->setQName(core, name(localName), ns ? ns : publicNS);
        owner->addAttribute(node);
        return node;
    }
    Namespace* ns(std::string_view prefix, std::string_view uri)
    {
        return core->newNamespaceFromPrefixAndUri(key(prefix), key(uri), Namespace::kPublic);
    }
    // XML(text): the conversion of a string.
    XMLObject* parse(std::string_view source) { return asXMLObject(xmlClass->toXML(latin1(source)->toAtom())); }
    XMLObject* wrap(E4XNode* node) { return XMLObject::create(toplevel, node); }
    // The local names (or "#" and the value of unnamed nodes) of the
    // children, separated by spaces; "-" for a null slot.
    std::string childNames(const E4XNode* node)
    {
        std::string out;
        for (uint32_t i = 0; i < node->numChildren(); ++i) {
            const E4XNode* child = node->childAt(i);
            if (!out.empty())
                out += ' ';
            if (!child)
                out += '-';
            else if (child->localName())
                out += text(child->localName());
            else
                out += '#' + text(child->getValue());
        }
        return out;
    }

    // A name as compiled code gives it: unqualified, in the public
    // namespace.
    Multiname child(std::string_view localName)
    {
        Multiname m(publicNS, localName == "*" ? nullptr : name(localName));
        m.setFlags(0);
        return m;
    }
    Multiname attr(std::string_view localName)
    {
        Multiname m = child(localName);
        m.setFlag(Multiname::kAttribute, true);
        return m;
    }
    // The items of an XMLList value: local names or "#" and values.
    std::string items(XMLListObject* list) { return items(list ? list->toAtom() : kNullObjectAtom); }
    std::string items(Atom value)
    {
        XMLListObject* list = asXMLListObject(value);
        EXPECT_NE(list, nullptr);
        std::string out;
        for (uint32_t i = 0; list && i < list->length(); ++i) {
            const E4XNode* node = list->nodeAt(i);
            if (!out.empty())
                out += ' ';
            if (node->kind() == E4XNodeBase::kAttribute)
                out += text(node->localName()) + "=" + text(node->getValue());
            else if (node->localName())
                out += text(node->localName());
            else
                out += '#' + text(node->getValue());
        }
        return out;
    }

    XMLClass* xmlClass = nullptr;
    ClassClosure* xmlListClass = nullptr;
    ClassClosure* qnameClass = nullptr;
    Namespace* publicNS = nullptr;
};

}  // namespace tolvane
