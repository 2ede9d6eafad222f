/*
 * Converts script values to XML objects. Everything goes through toXML: XML passes through, a list
 * gives up its single item, and other values are parsed as text and reduced to one root. call
 * returns that result as it is, while construct adds a deep copy when the argument was already XML
 * or an XMLList.
 */
#include "vm/xml/XMLClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

namespace tolvane {

namespace {

}  // namespace

bool isXmlWhitespaceOnly(const String* text)
{
    for (int32_t i = 0; i < text->length(); ++i) {
        const uint16_t c = text->charCodeAt(i);
        if (c != 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return false;
    }
    return true;
}

XMLClass* xmlClassOf(Toplevel* toplevel)
{
    return static_cast<XMLClass*>(toplevel->xmlClass());
}

Atom XMLClass::toXML(Atom value)
{
    Toplevel* toplevel = this->toplevel();
    if (value == kUndefinedAtom)
        toplevel->throwTypeError(kConvertUndefinedToObjectError);
    if (atomIsNull(value))
        toplevel->throwTypeError(kConvertNullToObjectError);
    if (asXMLObject(value))
        return value;
    if (XMLListObject* list = asXMLListObject(value)) {
        if (list->length() != 1)
            toplevel->throwTypeError(kXMLMarkupAfterRoot);
        return list->itemAt(0)->toAtom();
    }

    AvmCore* core = this->core();
    String* text = core->atomToString(value);
    // The parse result hangs off a wrapper node whose children are the top-level nodes; x is
    // reused below with the chosen root in the wrapper's place.
    XMLObject* x = XMLObject::createFromText(toplevel, text, toplevel->currentDefaultNamespace());
    E4XNode* wrapper = x->getNode();
    const uint32_t count = wrapper->numChildren();
    E4XNode* root = nullptr;
    if (count == 0) {
        root = TextE4XNode::create(core->gc, nullptr, core->kEmptyString);
    } else if (count == 1) {
        // A sole node is accepted whatever its kind, so plain text becomes a text node.
        root = wrapper->childAt(0);
    } else {
        // Among several nodes one element is the root, and blank text, comments and processing
        // instructions are dropped. "<a/><b/>" throws at the second element, "<a/>x" at the text.
        for (uint32_t i = 0; i < count; ++i) {
            E4XNode* child = wrapper->childAt(i);
            if (child->kind() == E4XNodeBase::kElement) {
                if (root)
                    toplevel->throwTypeError(kXMLMarkupAfterRoot);
                root = child;
            } else if (child->kind() == E4XNodeBase::kText && !isXmlWhitespaceOnly(child->getValue())) {
                toplevel->throwTypeError(kXMLMarkupAfterRoot);
            }
        }
        if (!root)
            toplevel->throwTypeError(kXMLMarkupAfterRoot);
    }
    // Detaches the root from the wrapper, which would otherwise remain its parent.
    root->setParent(nullptr);
    x->setNode(root);
    return x->toAtom();
}

Atom XMLClass::call(int32_t argc, Atom* argv)
{
    if (argc >= 1 && !atomIsNullOrUndefined(argv[1]))
        return toXML(argv[1]);
    return toXML(core()->kEmptyString->toAtom());
}

Atom XMLClass::construct(int32_t argc, Atom* argv)
{
    if (argc < 1 || atomIsNullOrUndefined(argv[1]))
        return toXML(core()->kEmptyString->toAtom());
    const Atom x = toXML(argv[1]);
    if (!asXMLObject(argv[1]) && !asXMLListObject(argv[1]))
        return x;
    // For a list argument x is its single item, so the copy is of that item and not of the list.
    const XMLObject* xml = asXMLObject(x);
    E4XNode* copy = xml->getNode()->deepCopy(core(), toplevel(), xml->getPublicNS());
    return XMLObject::create(toplevel(), copy)->toAtom();
}

}  // namespace tolvane
