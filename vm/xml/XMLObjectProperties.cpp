// The E4X property operations of XML values: [[Get]], [[Put]], [[Delete]],
// [[HasProperty]], [[Descendants]], method calls and enumeration.

#include "vm/xml/XMLObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLListObject.h"

namespace tolvane {

// ---- Names

void XMLObject::completeName(const Multiname* name, Multiname& out)
{
    // Every multiname operation below starts with this step, so unqualified names are compared
    // under the default XML namespace in force at the call.
    toplevel()->applyDefaultXmlNamespace(*name, out);
}

bool XMLObject::isIndexName(const Multiname& name, uint32_t& index)
{
    // Wildcards, attributes and names without a local part are never positions, so an attribute
    // name that looks like a number still goes to the attributes.
    if (name.isAnyName() || name.isAttr() || !name.getName())
        return false;
    return name.getName()->parseArrayIndex(index);
}

// Non-elements are matched as unnamed, even processing instructions, whose target name is ignored
// here, unlike in selectChildren().
bool XMLObject::matchesChild(const Multiname& name, const E4XNode* node) const
{
    if (node->kind() != E4XNodeBase::kElement)
        return name.matches(nullptr);
    Multiname qname;
    return name.matches(node->getQName(qname, m_publicNS) ? &qname : nullptr);
}

bool XMLObject::matchesAttribute(const Multiname& name, const E4XNode* node) const
{
    Multiname qname;
    // An attribute whose name can't be read never matches, not even a wildcard; children without a
    // name still get the chance through matches(nullptr).
    return node->getQName(qname, m_publicNS) && name.matches(&qname);
}

// ---- Atom names

Atom XMLObject::getAtomPropertyVirtual(Atom name)
{
    // The atom forms only convert the name and hand over to the multiname forms, so both ways of
    // access follow the same rules.
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return getMultinameProperty(&m);
}

void XMLObject::setAtomProperty(Atom name, Atom value)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    setMultinameProperty(&m, value);
}

bool XMLObject::deleteAtomProperty(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return deleteMultinameProperty(&m);
}

bool XMLObject::hasAtomProperty(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return hasMultinameProperty(&m);
}

// ---- Index forms

Atom XMLObject::getUintProperty(uint32_t index)
{
    // An XML value acts as a list of one that holds itself: index 0 is the object and every other
    // index is undefined.
    return index == 0 ? toAtom() : kUndefinedAtom;
}

void XMLObject::setUintProperty(uint32_t, Atom)
{
    // Throws for every index, 0 included, just as setMultinameProperty() does for a name that
    // reads as an index.
    toplevel()->throwTypeError(kXMLAssignmentToIndexedXML);
}

bool XMLObject::deleteUintProperty(uint32_t)
{
    // Reports success without removing anything; the node stays in its tree.
    return true;
}

bool XMLObject::hasUintProperty(uint32_t index)
{
    return index == 0;
}

// ---- [[Get]] and [[HasProperty]]

Atom XMLObject::getMultinameProperty(const Multiname* name)
{
    Multiname m;
    completeName(name, m);
    uint32_t index;
    if (isIndexName(m, index))
        return index == 0 ? toAtom() : kUndefinedAtom;

    E4XNode* node = m_node;
    // The list keeps this object and the completed name, so that a later write through it knows
    // where to go.
    XMLListObject* list = XMLListObject::create(toplevel(), toAtom(), &m);
    if (m.isAttr()) {
        list->reserve(node->numAttributes());
        for (uint32_t i = 0; i < node->numAttributes(); ++i) {
            if (matchesAttribute(m, node->attributeAt(i)))
                list->appendNode(node->attributeAt(i));
        }
        return list->toAtom();
    }
    // Only a wildcard is likely to take nearly all children; for a plain name the full count would
    // mostly be wasted room.
    if (m.isAnyName())
        list->reserve(node->numChildren());
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        if (matchesChild(m, node->childAt(i)))
            list->appendNode(node->childAt(i));
    }
    return list->toAtom();
}

// Decides by the same matching as getMultinameProperty() but stops at the first hit and builds no
// list. The two must stay in step.
bool XMLObject::hasMultinameProperty(const Multiname* name)
{
    Multiname m;
    completeName(name, m);
    uint32_t index;
    if (isIndexName(m, index))
        return index == 0;
    const E4XNode* node = m_node;
    if (m.isAttr()) {
        for (uint32_t i = 0; i < node->numAttributes(); ++i) {
            if (matchesAttribute(m, node->attributeAt(i)))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        if (matchesChild(m, node->childAt(i)))
            return true;
    }
    return false;
}

// ---- [[Delete]]

bool XMLObject::deleteMultinameProperty(const Multiname* name)
{
    Multiname m;
    completeName(name, m);
    uint32_t index;
    if (isIndexName(m, index))
        return true;
    E4XNode* node = m_node;
    AvmCore* core = this->core();
    if (m.isAttr()) {
        // The index advances only past attributes that stay. With matches at 0 and 1, removing the
        // first moves the second to 0, where the next round finds it.
        for (uint32_t i = 0; i < node->numAttributes();) {
            E4XNode* attribute = node->attributeAt(i);
            if (!matchesAttribute(m, attribute)) {
                ++i;
                continue;
            }
            attribute->setParent(nullptr);
            node->attributeList()->list.removeAt(i);
            // Read from the detached node, which the local pointer still reaches after it left the
            // list.
            String* localName = attribute->localName();
            String* value = attribute->getValue();
            notifyChange(core->kattributeRemoved, localName ? localName->toAtom() : kUndefinedAtom,
                         value ? value->toAtom() : kUndefinedAtom);
        }
        return true;
    }
    const bool active = node->notificationsActive();
    for (uint32_t i = 0; i < node->numChildren();) {
        E4XNode* child = node->childAt(i);
        if (!matchesChild(m, child)) {
            ++i;
            continue;
        }
        // The parent link is cleared along with the list entry, so a script still holding the
        // child sees it as a root of its own.
        child->setParent(nullptr);
        node->removeChildAt(i);
        if (child->kind() == E4XNodeBase::kElement && active)
            notifyChildChange(core->knodeRemoved, wrap(child)->toAtom(), nullptr);
    }
    return true;
}

// ---- [[Put]]

void XMLObject::setMultinameProperty(const Multiname* name, Atom value)
{
    Multiname m;
    completeName(name, m);
    uint32_t index;
    if (isIndexName(m, index))
        toplevel()->throwTypeError(kXMLAssignmentToIndexedXML);
    if (m_node->kind() & E4XNode::kTextLike)
        return;

    AvmCore* core = this->core();
    Atom w;
    if (!isNonNullObject(value)) {
        w = core->atomToString(value)->toAtom();
    } else if (XMLListObject* list = asXMLListObject(value)) {
        // A single attribute or text node counts as its string value, so assigning another
        // element's attribute to a child stores text and not an attribute node. Longer lists are
        // copied as lists.
        if (list->length() == 1 && (list->nodeAt(0)->kind() & E4XNode::kAttributeOrText))
            w = core->atomToString(value)->toAtom();
        else
            w = list->copy()->toAtom();
    } else if (const XMLObject* xml = asXMLObject(value)) {
        if (xml->getNode()->kind() & E4XNode::kAttributeOrText)
            w = core->atomToString(value)->toAtom();
        else
            w = wrap(xml->getNode()->deepCopy(core, toplevel(), m_publicNS))->toAtom();
    } else {
        w = core->atomToString(value)->toAtom();
    }

    if (m.isAttr())
        putAttribute(m, w);
    else
        putElement(m, w);
}

// A list becomes its items' strings joined by single spaces: "a", "b" and "c" give "a b c", and an
// empty list gives "".
String* XMLObject::attributeText(Atom w)
{
    AvmCore* core = this->core();
    XMLListObject* list = asXMLListObject(w);
    if (!list)
        return core->atomToString(w);
    String* text = core->kEmptyString;
    for (uint32_t i = 0; i < list->length(); ++i) {
        if (i > 0)
            text = String::concat(text, core->charStrings[' ']);
        text = String::concat(text, core->atomToString(list->itemAt(i)->toAtom()));
    }
    return text;
}

namespace {

// The one namespace a [[Put]] name gives a new node, or null.
Namespace* singleNamespaceOf(const Multiname& name)
{
    if (!name.isNsset())
        return name.getNamespace();
    // With several candidate namespaces there is no single right one, so the new node gets none.
    const NamespaceSet* set = name.getNsset();
    return set && set->count() == 1 ? set->nsAt(0) : nullptr;
}

}  // namespace

void XMLObject::putAttribute(const Multiname& m, Atom w)
{
    AvmCore* core = this->core();
    E4XNode* node = m_node;
    // Worked out before any attribute is removed, so the value is settled before the tree changes.
    String* text = attributeText(w);

    E4XNode* found = nullptr;
    for (uint32_t i = 0; i < node->numAttributes();) {
        E4XNode* attribute = node->attributeAt(i);
        if (!matchesAttribute(m, attribute)) {
            ++i;
            continue;
        }
        // The first match will take the new value. Further ones, possible with a wildcard or
        // several namespaces, are deleted by their own full name, which also sends their removal
        // notifications; the index stays because the list closes up.
        if (!found) {
            found = attribute;
            ++i;
            continue;
        }
        Multiname own;
        attribute->getQName(own, m_publicNS);
        deleteMultinameProperty(&own);
    }

    String* localName = m.getName();
    const Atom nameAtom = localName ? localName->toAtom() : kNullStringAtom;
    if (!found) {
        Namespace* ns = singleNamespaceOf(m);
        E4XNode* attribute = AttributeE4XNode::create(core->gc, node, text);
        attribute->setQName(core, localName, ns);
        node->addAttribute(attribute);
        // The element has to declare the namespace that its new attribute is named in.
        node->addInScopeNamespace(core, ns, m_publicNS);
        notifyChange(core->kattributeAdded, nameAtom, text->toAtom());
        return;
    }
    // The old text must be read before setValue() overwrites it, as the notification reports it.
    String* old = found->getValue();
    found->setValue(text);
    notifyChange(core->kattributeChanged, nameAtom, old ? old->toAtom() : kUndefinedAtom);
}

// Handles two cases. A string written to a named child becomes that child's content, and the child
// element itself stays. XML, a list or any wildcard write replaces the child as a whole.
void XMLObject::putElement(const Multiname& m, Atom w)
{
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    E4XNode* node = m_node;
    // A name that is no valid XML name is ignored without an error. The wildcard test comes first,
    // so getName() isn't read for a wildcard.
    if (!m.isAnyName() && !core->isXMLName(m.getName()->toAtom()))
        return;
    const bool simple = !asXMLObject(w) && !asXMLListObject(w) && !m.isAnyName();
    const bool active = node->notificationsActive();

    // Every match but the first goes.
    int64_t i = -1;
    // Going backwards keeps the remaining positions valid. With matches at 0, 2 and 5, child 5
    // goes when 2 is reached, child 2 goes when 0 is reached, and i ends as 0.
    for (uint32_t k = node->numChildren(); k > 0; --k) {
        if (!matchesChild(m, node->childAt(k - 1)))
            continue;
        if (i != -1) {
            E4XNode* later = node->childAt(static_cast<uint32_t>(i));
            later->setParent(nullptr);
            node->removeChildAt(static_cast<uint32_t>(i));
            if (later->kind() == E4XNodeBase::kElement && active)
                notifyChildChange(core->knodeRemoved, wrap(later)->toAtom(), nullptr);
        }
        i = k - 1;
    }

    if (i == -1) {
        // One past the last child, so a write without a match appends.
        i = node->numChildren();
        if (simple) {
            Namespace* ns = nullptr;
            // A set of exactly one namespace is definite; with any other count the new element
            // falls back to the current default namespace.
            if (m.isNsset())
                ns = m.getNsset() && m.getNsset()->count() == 1 ? m.getNsset()->nsAt(0)
                                                                 : toplevel->currentDefaultNamespace();
            else
                ns = m.getNamespace();
            E4XNode* created = ElementE4XNode::create(core->gc, node);
            created->setQName(core, m.getName(), ns);
            // Puts the empty element in place first, so the simple case below finds it at the same
            // position as an existing match.
            node->replaceValue(core, toplevel, static_cast<uint32_t>(i), wrap(created)->toAtom(), kUndefinedAtom);
            created->addInScopeNamespace(core, ns, m_publicNS);
        }
    }
    const auto at = static_cast<uint32_t>(i);

    if (simple) {
        E4XNode* x = node->childAt(at);
        Atom detail = kUndefinedAtom;
        // Must run before clearChildren(), while the old children can still be reached. Only
        // elements are reported, but the first old child of whatever kind is kept as the detail
        // for replaceValue().
        if (x->notificationsActive() && x->numChildren() > 0) {
            XMLObject* target = wrap(x);
            for (uint32_t c = 0; c < x->numChildren(); ++c) {
                if (x->childAt(c)->kind() == E4XNodeBase::kElement)
                    target->notifyChildChange(core->knodeRemoved, wrap(x->childAt(c))->toAtom(), nullptr);
            }
            detail = wrap(x->childAt(0))->toAtom();
        }
        x->clearChildren();
        // An empty string leaves the element without children instead of giving it an empty text
        // node.
        if (core->atomToString(w)->isEmpty())
            return;
        x->replaceValue(core, toplevel, 0, w, detail);
        return;
    }

    E4XNode* old = node->replaceValue(core, toplevel, at, w, kUndefinedAtom);
    // The child is read back from the node because the stored one may differ from w, so the
    // position has to exist after the replacement. A null old node means that the child was added
    // and not changed.
    if (active && at < node->numChildren())
        notifyChildChange(old ? core->knodeChanged : core->knodeAdded, wrap(node->childAt(at))->toAtom(), old);
}

// ---- [[Descendants]]

void XMLObject::collectDescendants(E4XNode* node, const Multiname& m, XMLListObject* out)
{
    // The recursion is as deep as the tree, so each level checks the stack.
    checkXmlStack(core(), toplevel());
    if (m.isAttr()) {
        for (uint32_t i = 0; i < node->numAttributes(); ++i) {
            if (matchesAttribute(m, node->attributeAt(i)))
                out->appendNode(node->attributeAt(i));
        }
    }
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        E4XNode* child = node->childAt(i);
        if (!m.isAttr() && matchesChild(m, child))
            out->appendNode(child);
        // Descends whether or not the child matched, so matches nested inside other matches are
        // found too.
        collectDescendants(child, m, out);
    }
}

Atom XMLObject::getDescendants(const Multiname* name)
{
    Multiname m;
    completeName(name, m);
    // Created without a target or name, unlike the list of a plain property read, since its nodes
    // may come from many parents.
    XMLListObject* list = XMLListObject::create(toplevel());
    collectDescendants(m_node, m, list);
    return list->toAtom();
}

// ---- Calls

Atom XMLObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    // Methods of the prototype chain win over children of the same name.
    Atom f = delegate ? delegate->getMultinameProperty(name) : kUndefinedAtom;
    if (f == kUndefinedAtom) {
        f = getMultinameProperty(name);
        const XMLListObject* list = asXMLListObject(f);
        // Neither a method nor a child has this name, and the content is simple, so the object
        // stands in for its text: an element holding "abc" can be called with a String method.
        if (list && list->length() == 0 && m_node->hasSimpleContent()) {
            // The method of the object's string value.
            AvmCore* core = this->core();
            Toplevel* toplevel = this->toplevel();
            const Atom text = core->atomToString(toAtom())->toAtom();
            // The receiver is swapped for the string, because the method found through the
            // string's traits expects one.
            argv[0] = text;
            VTable* vtable = toplevel->vtableOfAtom(text);
            const uint32_t binding = core->findBinding(vtable->traits, name, toplevel);
            return toplevel->callPropertyWithBinding(text, name, argc, argv, vtable, binding);
        }
    }
    argv[0] = toAtom();
    // Undefined and primitive values end in a TypeError. A list is an object and gets past this
    // test, so its own call() decides what happens.
    if (!isNonNullObject(f))
        toplevel()->throwTypeErrorArgs2(kCallOfNonFunctionError, core()->newStringFromConstantCString("value"), nullptr);
    return atomToObject(f)->call(argc, argv);
}

// ---- Enumeration and accounting

Atom XMLObject::nextName(int32_t index)
{
    // Enumeration indexes start at 1, since 0 marks both start and end: nextNameIndex(0) gives 1,
    // whose value is this object, and nextNameIndex(1) gives 0, which ends the loop.
    return index == 1 ? core()->kZero->toAtom() : kNullStringAtom;
}

Atom XMLObject::nextValue(int32_t index)
{
    return index == 1 ? toAtom() : kUndefinedAtom;
}

int32_t XMLObject::nextNameIndex(int32_t index)
{
    return index == 0 ? 1 : 0;
}

uint64_t XMLObject::bytesUsed() const
{
    // Climbs to the root and counts the whole tree, as this object keeps all of it reachable. Two
    // objects in one tree therefore each report its full size, and their sums count it twice.
    const E4XNode* top = m_node;
    while (top->getParent())
        top = top->getParent();
    return ScriptObject::bytesUsed() + top->bytesUsed();
}

}  // namespace tolvane
