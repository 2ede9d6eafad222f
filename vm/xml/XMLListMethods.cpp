// The native methods of XMLList values: the one-item methods, the methods
// mapped over the items, string conversion, markup and normalize.

#include "vm/xml/XMLListObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"
#include "vm/xml/MarkupBuffer.h"
#include "vm/xml/XMLObject.h"
#include "vm/xml/XMLPrinter.h"

namespace tolvane {

namespace {

constexpr int32_t kXMLOnlyWorksWithOneItemLists = 1086;

bool isElement(const E4XNode* node)
{
    return node->kind() == E4XNodeBase::kElement;
}

}  // namespace

// Callers dereference the result at once, which holds because any length other than 1 throws
// first. itemAt also wraps a bare node, so there is an XMLObject to forward to.
XMLObject* XMLListObject::singleItem(const char* method)
{
    if (length() != 1)
        toplevel()->throwTypeErrorWithName(kXMLOnlyWorksWithOneItemLists, method);
    return itemAt(0);
}

// Runs select on each element item and joins the lists it returns. The result starts with this
// list as its target, but appendValue takes over the target of every list appended, so this list
// stays the target only when nothing was found.
template <class Select>
XMLListObject* XMLListObject::gatherFromElements(Select select)
{
    XMLListObject* result = create(toplevel(), toAtom());
    for (uint32_t i = 0; i < length(); ++i) {
        if (!isElement(nodeAt(i)))
            continue;
        XMLListObject* got = select(itemAt(i));
        // Empty selections are skipped because appending one would still replace the result's
        // target.
        if (got && got->length() > 0)
            result->appendValue(got->toAtom());
    }
    return result;
}

// ---- One-item methods

Atom XMLListObject::name() { return singleItem("name")->name(); }
Atom XMLListObject::localName() { return singleItem("localName")->localName(); }
String* XMLListObject::nodeKind() { return singleItem("nodeKind")->nodeKind(); }
int32_t XMLListObject::childIndex() { return singleItem("childIndex")->childIndex(); }
XMLObject* XMLListObject::appendChild(Atom child) { return singleItem("appendChild")->appendChild(child); }
XMLObject* XMLListObject::prependChild(Atom value) { return singleItem("prependChild")->prependChild(value); }
XMLObject* XMLListObject::setChildren(Atom value) { return singleItem("setChildren")->setChildren(value); }

XMLObject* XMLListObject::replace(Atom propertyName, Atom value)
{
    return singleItem("replace")->replace(propertyName, value);
}

Atom XMLListObject::insertChildBefore(Atom child1, Atom child2)
{
    return singleItem("insertChildBefore")->insertChildBefore(child1, child2);
}

Atom XMLListObject::insertChildAfter(Atom child1, Atom child2)
{
    return singleItem("insertChildAfter")->insertChildAfter(child1, child2);
}

XMLObject* XMLListObject::addNamespace(Atom ns) { return singleItem("addNamespace")->addNamespace(ns); }
XMLObject* XMLListObject::removeNamespace(Atom ns) { return singleItem("removeNamespace")->removeNamespace(ns); }
ArrayObject* XMLListObject::inScopeNamespaces() { return singleItem("inScopeNamespaces")->inScopeNamespaces(); }
ArrayObject* XMLListObject::namespaceDeclarations()
{
    return singleItem("namespaceDeclarations")->namespaceDeclarations();
}
Atom XMLListObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    return singleItem("namespace")->_namespace(prefix, hasPrefix);
}
void XMLListObject::setName(Atom name) { singleItem("setName")->setName(name); }
void XMLListObject::setLocalName(Atom name) { singleItem("setLocalName")->setLocalName(name); }
void XMLListObject::setNamespace(Atom ns) { singleItem("setNamespace")->setNamespace(ns); }

// ---- Strings

void XMLListObject::printTo(MarkupBuffer& out)
{
    AvmCore* core = this->core();
    for (uint32_t i = 0; i < length(); ++i) {
        // The separator is written before every item but the first, so the output has no trailing
        // line feed.
        if (i > 0)
            out.writeChar('\n');
        XMLObject* item = itemAt(i);
        // A fresh ancestor list and indent level 0 make each item print as a root of its own, with
        // nothing carried over from the item before.
        XMLPrinter::AncestorList ancestors(core->gc);
        XMLPrinter(core, toplevel(), item->getPublicNS()).writeMarkup(item->getNode(), out, ancestors.list, 0);
    }
}

String* XMLListObject::toXMLString()
{
    MarkupBuffer out(core());
    printTo(out);
    return out.toString();
}

String* XMLListObject::defaultValueStringHint()
{
    // Simple content is joined without separators, so text items "a" and "b" give "ab"; a list
    // with complex content gives its markup instead.
    if (!hasSimpleContent())
        return toXMLString();
    AvmCore* core = this->core();
    String* text = core->kEmptyString;
    for (uint32_t i = 0; i < length(); ++i) {
        // Kinds are bit values, so one mask tests for both comments and processing instructions.
        if (nodeAt(i)->kind() & E4XNode::kCommentOrPI)
            continue;
        String* value = core->atomToString(itemAt(i)->toAtom());
        text = String::concat(text, value ? value : core->knull);
    }
    return text;
}

// ---- Content

bool XMLListObject::propertyIsEnumerable(Atom name)
{
    const double n = core()->atomToNumber(name);
    // A name that converts to NaN fails the first comparison, and an index equal to the length
    // fails the second.
    return n >= 0 && n < length();
}

bool XMLListObject::hasSimpleContent()
{
    // A single item answers for itself, since an element that holds only text can be simple. In a
    // longer list any element makes the content complex, and an empty list counts as simple.
    if (length() == 1)
        return itemAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElement(nodeAt(i)))
            return false;
    }
    return true;
}

bool XMLListObject::hasComplexContent()
{
    // Mirrors hasSimpleContent: one item decides for itself, and an empty list is not complex.
    if (length() == 1)
        return itemAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElement(nodeAt(i)))
            return true;
    }
    return false;
}

bool XMLListObject::contains(Atom value)
{
    AvmCore* core = this->core();
    for (uint32_t i = 0; i < length(); ++i) {
        if (core->looseEquals(itemAt(i)->toAtom(), value) == kTrueAtom)
            return true;
    }
    return false;
}

bool XMLListObject::equals(Atom value)
{
    // Undefined equals an empty list, which is what selecting something absent yields.
    if (value == kUndefinedAtom && length() == 0)
        return true;
    AvmCore* core = this->core();
    if (XMLListObject* other = asXMLListObject(value)) {
        if (other->length() != length())
            return false;
        for (uint32_t i = 0; i < length(); ++i) {
            // Identical atoms mean the same object or the same bare node, so the comparison and
            // the wrappers it would create are skipped.
            if (m_items.get(i) == other->m_items.get(i))
                continue;
            if (core->looseEquals(itemAt(i)->toAtom(), other->itemAt(i)->toAtom()) != kTrueAtom)
                return false;
        }
        return true;
    }
    // A value that is not a list can equal only a list of one item, by way of that item.
    return length() == 1 && core->looseEquals(itemAt(0)->toAtom(), value) == kTrueAtom;
}

Atom XMLListObject::parent()
{
    if (length() == 0)
        return kUndefinedAtom;
    // Parents are compared as nodes, which needs no wrappers. One item with a different parent, or
    // with none while the others have one, makes the answer undefined.
    E4XNode* shared = nodeAt(0)->getParent();
    for (uint32_t i = 1; i < length(); ++i) {
        if (nodeAt(i)->getParent() != shared)
            return kUndefinedAtom;
    }
    XMLObject* p = itemAt(0)->parentObject();
    return p ? p->toAtom() : kUndefinedAtom;
}

XMLListObject* XMLListObject::normalize()
{
    AvmCore* core = this->core();
    uint32_t i = 0;
    // The index moves on only when an item is kept, because a deletion brings the next item to the
    // same index. With texts "a" and "b" before an element, item 0 becomes "ab", item 1 is
    // deleted, and i steps to 1, now the element.
    while (i < length()) {
        E4XNode* node = nodeAt(i);
        if (isElement(node)) {
            itemAt(i)->normalize();
            ++i;
            continue;
        }
        if (!(node->kind() & E4XNode::kCharacterData)) {
            ++i;
            continue;
        }
        // Folds the whole run of neighbouring character data into node. The loop ends only because
        // each deletion shortens the list and brings the next neighbour to i + 1.
        while (i + 1 < length() && (nodeAt(i + 1)->kind() & E4XNode::kCharacterData)) {
            String* value = node->getValue();
            String* next = nodeAt(i + 1)->getValue();
            node->setValue(String::concat(value ? value : core->knull, next ? next : core->knull));
            deleteAtomProperty(core->uintToAtom(i + 1));
        }
        // Tested after the merge, so an empty text next to a filled one is absorbed, and only a
        // run that is empty as a whole disappears.
        if (!node->getValue() || node->getValue()->isEmpty())
            deleteAtomProperty(core->uintToAtom(i));
        else
            ++i;
    }
    return this;
}

// ---- Selections

XMLListObject* XMLListObject::attribute(Atom name)
{
    // The converted name makes the list's ordinary property lookup select attributes instead of
    // children.
    return asXMLListObject(getAtomProperty(toplevel()->toAttributeName(name)));
}

XMLListObject* XMLListObject::attributes()
{
    return attribute(core()->internConstantCString("*")->toAtom());
}

XMLListObject* XMLListObject::children()
{
    return asXMLListObject(getAtomProperty(core()->internConstantCString("*")->toAtom()));
}

XMLListObject* XMLListObject::child(Atom name)
{
    // Asks every item whatever its kind, unlike gatherFromElements, which passes over items that
    // are not elements.
    XMLListObject* result = create(toplevel(), toAtom());
    for (uint32_t i = 0; i < length(); ++i) {
        XMLListObject* list = itemAt(i)->child(name);
        if (list && list->length() > 0)
            result->appendValue(list->toAtom());
    }
    return result;
}

XMLListObject* XMLListObject::comments()
{
    return gatherFromElements([](XMLObject* item) { return item->comments(); });
}

XMLListObject* XMLListObject::text()
{
    return gatherFromElements([](XMLObject* item) { return item->text(); });
}

XMLListObject* XMLListObject::elements(Atom name)
{
    XMLListObject* result = gatherFromElements([name](XMLObject* item) { return item->elements(name); });
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    // The target is recorded after gathering, because the appends inside gatherFromElements
    // overwrite it. resolveValue later reads this object and property to create a missing element
    // when the result is empty.
    storeMultinameField(Krgc::GC::GetGC(result), result, &result->m_targetProperty, m);
    result->setTargetObject(toAtom());
    return result;
}

XMLListObject* XMLListObject::processingInstructions(Atom name)
{
    return gatherFromElements([name](XMLObject* item) { return item->processingInstructions(name); });
}

XMLListObject* XMLListObject::descendants(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    // getDescendants gets a pointer to the local multiname, which lives only until this method
    // returns.
    return asXMLListObject(getDescendants(&m));
}

}  // namespace tolvane
