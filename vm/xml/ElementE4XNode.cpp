/*
 * Keeps an element's attributes, namespace declarations and children, and carries out the E4X
 * edits on them. After construction every change of the children word goes through
 * storeChildrenWord, and operations that need real slots first call ensureChildList, which turns a
 * lone child into a list. insertValue and replaceValue build on the slot operations and call each
 * other: inserting a single value opens a null slot for replaceValue to fill, while replacing by a
 * list removes the slot and inserts. The slot operations leave parent links alone; appendNode,
 * insertValue and replaceValue set them.
 */
#include "vm/xml/ElementE4XNode.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <vector>

namespace tolvane {

ElementE4XNode* ElementE4XNode::create(Krgc::GC* gc, E4XNode* parent)
{
    auto* node = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) ElementE4XNode;
    // Only the upward link is made here; the parent does not list the new node among its children
    // until it is appended or stored there.
    node->setParent(parent);
    return node;
}

ElementE4XNode::~ElementE4XNode()
{
    m_attributes = nullptr;
    m_namespaces = nullptr;
    storeChildrenWord(0);
}

// ---- Children

void ElementE4XNode::storeChildrenWord(uintptr_t word)
{
    // The children word is a plain integer, so no WriteBarrier member reports the store. While
    // marking is under way the collector has to be told by hand, or a child stored into an already
    // marked element could be missed.
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    if (gc->isMarking())
        gc->barrierOnContainer(this);
    m_children = word;
}

uint32_t ElementE4XNode::numChildren() const
{
    if (!m_children)
        return 0;
    if (m_children & kSingleChildTag)
        return 1;
    return childList()->list.length();
}

E4XNode* ElementE4XNode::childAt(uint32_t index) const
{
    // With one tagged child only index 0 gets past this test, and with no children nothing does,
    // so the list read at the end is never null.
    if (index >= numChildren())
        return nullptr;
    if (E4XNode* single = singleChild())
        return single;
    return childList()->list.get(index);
}

void ElementE4XNode::clearChildren()
{
    storeChildrenWord(0);
}

void ElementE4XNode::createChildListIfNone(uint32_t capacity)
{
    // A tagged single child counts as children too, so this may return without any list existing.
    // Callers that need one call ensureChildList afterwards.
    if (m_children)
        return;
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    storeChildrenWord(reinterpret_cast<uintptr_t>(new (gc) E4XNodeList(gc, capacity)));
}

void ElementE4XNode::ensureChildList()
{
    if (childList())
        return;
    E4XNode* single = singleChild();
    if (!single) {
        createChildListIfNone(1);
        return;
    }
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    auto* list = new (gc) E4XNodeList(gc, 2);
    // The child enters the list before the word is replaced, because the word is where the element
    // holds its reference to it.
    list->list.add(single);
    storeChildrenWord(reinterpret_cast<uintptr_t>(list));
}

void ElementE4XNode::setChildAt(uint32_t index, E4XNode* node)
{
    if (index == 0 && singleChild()) {
        storeChildrenWord(reinterpret_cast<uintptr_t>(node) | kSingleChildTag);
        return;
    }
    ensureChildList();
    GCList<E4XNode>& list = childList()->list;
    // Slots between the old end and index are padded with null: on a list of 2, index 4 adds three
    // nulls and slot 4 then takes the node.
    while (list.length() <= index)
        list.add(nullptr);
    list.set(index, node);
}

void ElementE4XNode::insertChildAt(uint32_t index, E4XNode* node)
{
    ensureChildList();
    childList()->list.insert(index, node);
}

void ElementE4XNode::removeChildAt(uint32_t index)
{
    ensureChildList();
    // Removing the last entry leaves an empty list rather than a zero word: numChildren answers 0,
    // and a later append reuses the list.
    childList()->list.removeAt(index);
}

void ElementE4XNode::appendNode(E4XNode* node)
{
    node->setParent(this);
    // The first child costs no list. Tagging its pointer relies on the low bit of a node address
    // being clear.
    if (!m_children) {
        storeChildrenWord(reinterpret_cast<uintptr_t>(node) | kSingleChildTag);
        return;
    }
    ensureChildList();
    childList()->list.add(node);
}

// The attribute's parent link is not set here, unlike a child's in appendNode.
void ElementE4XNode::addAttribute(E4XNode* node)
{
    if (!m_attributes) {
        Krgc::GC* gc = Krgc::GC::GetGC(this);
        m_attributes = new (gc) E4XNodeList(gc, 1);
    }
    m_attributes->list.add(node);
}

// ---- Notification

void ElementE4XNode::setNotification(AvmCore* core, ScriptObject* function, Namespace* publicNS)
{
    if (E4XNodeExtra* record = extra()) {
        record->notification = function;
        return;
    }
    // A record stands in for the plain name; the public namespace given
    // becomes the node's explicit namespace.
    installExtra(core, localName(), publicNS, function);
}

ScriptObject* ElementE4XNode::notification() const
{
    const E4XNodeExtra* record = extra();
    return record ? record->notification.value() : nullptr;
}

// ---- Insert and replace

void ElementE4XNode::checkCycle(Toplevel* toplevel, const E4XNode* node) const
{
    // The walk starts at the element itself, so putting an element inside itself is refused just
    // like putting in an ancestor.
    for (const E4XNode* ancestor = this; ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == node)
            toplevel->throwTypeError(kXMLIllegalCyclicalLoop);
    }
}

void ElementE4XNode::insertValue(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value)
{
    XMLListObject* list = asXMLListObject(value);
    if (list && list->length() == 0)
        return;
    if (const XMLObject* xml = asXMLObject(value))
        checkCycle(toplevel, xml->getNode());
    createChildListIfNone(list ? list->length() : 1);
    if (!list) {
        // The null slot moves the later children up by one; replaceValue then fills it at the same
        // index and finds no old child to unlink.
        insertChildAt(index, nullptr);
        replaceValue(core, toplevel, index, value, 0);
        return;
    }
    // Nodes go in by list order: three nodes inserted at 2 land in slots 2, 3 and 4, and the
    // former slot 2 becomes slot 5.
    for (uint32_t i = 0; i < list->length(); ++i) {
        E4XNode* node = list->nodeAt(i);
        checkCycle(toplevel, node);
        node->setParent(this);
        insertChildAt(index + i, node);
    }
}

E4XNode* ElementE4XNode::replaceValue(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value, Atom detail)
{
    // The cycle test comes before anything changes, so that a refused
    // element leaves no empty slot behind.
    const XMLObject* xml = asXMLObject(value);
    if (xml && xml->getNode()->kind() == kElement)
        checkCycle(toplevel, xml->getNode());
    // An index past the end means append: with 3 children, index 9 becomes 3 and a null slot 3 is
    // added. ensureChildList is still needed because createChildListIfNone does nothing when a
    // single tagged child is present.
    if (index >= length()) {
        index = length();
        createChildListIfNone(1);
        ensureChildList();
        childList()->list.add(nullptr);
    }
    E4XNode* old = childAt(index);

    if (xml && (xml->getNode()->kind() & kAllButAttribute)) {
        E4XNode* node = xml->getNode();
        node->setParent(this);
        if (index < numChildren() && old)
            old->setParent(nullptr);
        setChildAt(index, node);
        return old;
    }

    if (asXMLListObject(value)) {
        if (index < numChildren()) {
            // The slot may be the null one appended above: it has no
            // parent link to drop.
            if (E4XNode* child = childAt(index))
                child->setParent(nullptr);
            // The slot goes before the insertion, so the list's nodes take the place of one child,
            // and an empty list simply deletes it.
            removeChildAt(index);
        }
        insertValue(core, toplevel, index, value);
        return old;
    }

    // Whatever is left, an XML attribute included, is stored as a text node holding its string
    // form.
    String* text = core->atomToString(value);
    E4XNode* textNode = TextE4XNode::create(core->gc, this, text);
    if (old)
        old->setParent(nullptr);
    setChildAt(index, textNode);
    // At most one notifyChange call is made: the walk only establishes that some node from the
    // text upwards has a function, and the call goes to a wrapper of the text itself.
    for (E4XNode* node = textNode; node; node = node->getParent()) {
        if (!node->notification())
            continue;
        Atom previous = detail;
        // The replaced child's value takes precedence over the caller's detail. An element has no
        // value, so it is reported as the null string.
        if (old)
            previous = old->getValue() ? old->getValue()->toAtom() : kNullStringAtom;
        XMLObject::create(toplevel, textNode)->notifyChange(core->ktextSet, text->toAtom(), previous);
        break;
    }
    return old;
}

// ---- Namespaces

namespace {

bool isEmptyStringAtom(Atom atom)
{
    // The null test must come before the pointer is followed, since a string atom can hold null.
    return isStringAtom(atom) && !atomIsNull(atom) && static_cast<String*>(atomPointer(atom))->isEmpty();
}

}  // namespace

void ElementE4XNode::addInScopeNamespace(AvmCore* core, Namespace* ns, Namespace* publicNS)
{
    if (!ns || ns->getPrefix() == kUndefinedAtom)
        return;
    Multiname own;
    const bool named = getQName(own, publicNS);
    // An element whose own name has an empty URI takes no declaration with an empty prefix, which
    // would make its unprefixed name mean another namespace.
    if (isEmptyStringAtom(ns->getPrefix()) && named && own.getNamespace()
        && own.getNamespace()->getURI()->isEmpty())
        return;

    // i stays one above the slot, so the unsigned count ends at 0 without wrapping. Stopping at
    // the first match also means a removal cannot upset the walk.
    for (uint32_t i = numNamespaces(); i > 0; --i) {
        const Namespace* declared = m_namespaces->list.get(i - 1);
        if (declared->getPrefix() != ns->getPrefix())
            continue;
        if (declared->getURI() != ns->getURI())
            m_namespaces->list.removeAt(i - 1);
        break;
    }
    if (!m_namespaces) {
        Krgc::GC* gc = Krgc::GC::GetGC(this);
        m_namespaces = new (gc) NamespaceList(gc, 1);
    }
    m_namespaces->list.add(ns);

    // The element and its attributes stop using the declared prefix: they
    // keep the URI in a namespace without one.
    const auto unprefix = [core, ns, publicNS](E4XNode* node) {
        Multiname name;
        if (!node->getQName(name, publicNS) || !name.getNamespace())
            return;
        Namespace* current = name.getNamespace();
        if (current->getPrefix() != ns->getPrefix())
            return;
        node->setQName(core, name.getName(), core->newNamespace(current->getURI(), Namespace::kPublic, 0));
    };
    unprefix(this);
    // attributeAt reads the list without a null test; numAttributes answering 0 keeps the loop
    // away when there is none.
    for (uint32_t i = 0; i < numAttributes(); ++i)
        unprefix(attributeAt(i));
}

// ---- Memory accounting

uint64_t ElementE4XNode::bytesUsed() const
{
    // An explicit stack: trees from text may be of any depth.
    uint64_t bytes = 0;
    std::vector<const E4XNode*> pending{this};
    while (!pending.empty()) {
        const E4XNode* node = pending.back();
        pending.pop_back();
        // ownBytes covers one node only; bytesUsed here would recurse and count subtrees again.
        bytes += node->ownBytes();
        if (node->kind() != kElement)
            continue;
        for (uint32_t i = 0; i < node->numAttributes(); ++i)
            pending.push_back(node->attributeAt(i));
        for (uint32_t i = 0; i < node->numChildren(); ++i) {
            if (const E4XNode* child = node->childAt(i))
                pending.push_back(child);
        }
    }
    return bytes;
}

}  // namespace tolvane
