/*
 * Gives the nodes of an XML tree their names, copying, comparison, in-scope namespaces, teardown
 * and size figures. A node keeps its name in one tagged word: a plain string, read back with the
 * public namespace, or a pointer to a record of name, namespace and notification function.
 * setQName picks the form, storeNameWord swaps the word with its counts, and getQName reads either
 * form. Copying and comparing recurse and test the native stack on each level, while dispose walks
 * with a heap stack instead.
 */
#include "vm/xml/E4XNode.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLErrorIds.h"

#include <vector>

namespace tolvane {

void checkXmlStack(AvmCore* core, Toplevel* toplevel)
{
    int marker;
    // The address of a local stands in for the stack pointer. The stack grows downwards, so an
    // address at or above the limit means there is room.
    if (reinterpret_cast<uintptr_t>(&marker) >= core->stackLimit)
        return;
    if (const uintptr_t reason = core->interruptReason) {
        // Cleared before the handler runs, so that the same request is not handled again by a
        // nested check.
        core->interruptReason = 0;
        core->handleInterrupt(toplevel, static_cast<int32_t>(reason));
    }
    core->stackOverflow(toplevel);
    // An embedder whose handler returns still gets the error rather than a
    // native overflow.
    if (toplevel)
        toplevel->throwError(kXMLStackOverflow);
}

E4XNode::~E4XNode()
{
    m_parent = nullptr;
}

// ---- Names

void E4XNode::storeNameWord(uintptr_t word)
{
    // A plain name is counted; the record is an ordinary collected object.
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    const uintptr_t old = nameOrExtra;
    if (gc->isMarking())
        gc->barrierOnContainer(this);
    nameOrExtra = word;
    // The new string is counted before the old one is dropped, so storing the same string again
    // cannot bring its count to zero in between.
    if (!(word & kExtraTag))
        Krgc::incrementCounted(word);
    if (!(old & kExtraTag))
        Krgc::decrementCounted(old);
}

// Answers false for an unnamed node and leaves out untouched. A plain name comes back with the
// caller's publicNS, since the word has no room for a namespace.
bool E4XNode::getQName(Multiname& out, Namespace* publicNS) const
{
    if (!nameOrExtra)
        return false;
    if (const E4XNodeExtra* record = extra()) {
        if (!record->name)
            return false;
        out = Multiname(record->ns.value(), record->name.value());
    } else {
        out = Multiname(publicNS, reinterpret_cast<String*>(nameOrExtra));
        out.setFlags(0);
    }
    if (kind() == kAttribute)
        out.setFlag(Multiname::kAttribute, true);
    return true;
}

String* E4XNode::localName() const
{
    if (const E4XNodeExtra* record = extra())
        return record->name;
    return reinterpret_cast<String*>(nameOrExtra);
}

void E4XNode::setQName(AvmCore* core, String* name, Namespace* ns)
{
    if (name)
        name = core->internString(name);
    // An existing record stays in use even if the new name would fit the plain form, because it
    // may also hold the notification function.
    if (E4XNodeExtra* record = extra()) {
        record->name = name;
        record->ns = ns;
        return;
    }
    if (!name && !ns) {
        storeNameWord(0);
        return;
    }
    // A null or public namespace, or one whose URI and string prefix are both empty, is not
    // stored; the bare name is enough for getQName.
    if (!ns || ns->isPublicEmpty()
        || (ns->getURI()->isEmpty() && isStringAtom(ns->getPrefix()) && !atomIsNull(ns->getPrefix())
            && static_cast<String*>(atomPointer(ns->getPrefix()))->isEmpty())) {
        storeNameWord(reinterpret_cast<uintptr_t>(name));
        return;
    }
    installExtra(core, name, ns, nullptr);
}

void E4XNode::installExtra(AvmCore* core, String* name, Namespace* ns, ScriptObject* function)
{
    auto* record = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) E4XNodeExtra;
    record->name = name;
    record->ns = ns;
    record->notification = function;
    // The record is filled before the word points to it, and before storeNameWord drops the old
    // plain name, which may be the same string.
    storeNameWord(reinterpret_cast<uintptr_t>(record) | kExtraTag);
}

void E4XNode::setQName(AvmCore* core, const Multiname& name)
{
    // A namespace set offers no single namespace to store, so the name is kept without one.
    setQName(core, name.getName(), name.isNsset() ? nullptr : name.getNamespace());
}

bool E4XNode::notificationsActive() const
{
    for (const E4XNode* node = this; node; node = node->getParent()) {
        if (node->notification())
            return true;
    }
    return false;
}

// ---- Copy, equality, scope

E4XNode* E4XNode::deepCopy(AvmCore* core, Toplevel* toplevel, Namespace* publicNS) const
{
    checkXmlStack(core, toplevel);
    Krgc::GC* gc = core->gc;
    E4XNode* copy = newShallowCopy(gc);
    // Name and namespace are carried over; the notification function is not.
    if (const E4XNodeExtra* record = extra())
        copy->setQName(core, record->name, record->ns);
    else if (nameOrExtra)
        copy->setQName(core, localName(), publicNS);
    if (kind() != kElement)
        return copy;

    auto* element = static_cast<ElementE4XNode*>(copy);
    if (const uint32_t count = numNamespaces()) {
        auto* list = new (gc) NamespaceList(gc, count);
        // The copy gets its own list, but the Namespace objects in it are shared with the
        // original.
        for (uint32_t i = 0; i < count; ++i)
            list->list.add(namespaceList()->list.get(i));
        element->setNamespaceList(list);
    }
    if (const uint32_t count = numAttributes()) {
        auto* list = new (gc) E4XNodeList(gc, count);
        element->setAttributeList(list);
        for (uint32_t i = 0; i < count; ++i) {
            E4XNode* attribute = attributeAt(i)->deepCopy(core, toplevel, publicNS);
            attribute->setParent(element);
            list->list.add(attribute);
        }
    }
    const uint32_t children = numChildren();
    if (children > 1)
        element->reserveChildren(children);
    const XMLClass* settings = xmlClassOf(toplevel);
    for (uint32_t i = 0; i < children; ++i) {
        const E4XNode* child = childAt(i);
        // The ignore settings apply to children while they are copied; a comment or processing
        // instruction that is itself the root of the copy is kept. The reservation above may thus
        // exceed what is used.
        if (child->kind() == kComment && settings->get_ignoreComments())
            continue;
        if (child->kind() == kProcessingInstruction && settings->get_ignoreProcessingInstructions())
            continue;
        element->appendNode(child->deepCopy(core, toplevel, publicNS));
    }
    return copy;
}

bool E4XNode::deepEquals(const E4XNode* other, Toplevel* toplevel, AvmCore* core) const
{
    checkXmlStack(core, toplevel);
    if (this == other)
        return true;
    if (kind() != other->kind())
        return false;
    Namespace* publicNS = core->publicNamespaceForCurrentApi();
    Multiname mine;
    Multiname theirs;
    const bool named = getQName(mine, publicNS);
    if (named != other->getQName(theirs, publicNS))
        return false;
    if (named && !mine.matches(&theirs))
        return false;
    if (numAttributes() != other->numAttributes() || numChildren() != other->numChildren())
        return false;
    String* value = getValue();
    String* otherValue = other->getValue();
    // Two nulls or the same string pass at once; a null against an empty string counts as
    // different.
    if (value != otherValue && (!value || !otherValue || !String::equals(value, otherValue)))
        return false;
    // Attribute order does not matter: a="1" b="2" equals b="2" a="1". Each attribute is searched
    // for among all of other's, whereas the children below must match position by position.
    for (uint32_t i = 0; i < numAttributes(); ++i) {
        bool found = false;
        for (uint32_t j = 0; j < other->numAttributes() && !found; ++j)
            found = attributeAt(i)->deepEquals(other->attributeAt(j), toplevel, core);
        if (!found)
            return false;
    }
    for (uint32_t i = 0; i < numChildren(); ++i) {
        const E4XNode* child = childAt(i);
        const E4XNode* otherChild = other->childAt(i);
        if (!child || !otherChild) {
            if (child != otherChild)
                return false;
            continue;
        }
        if (!child->deepEquals(otherChild, toplevel, core))
            return false;
    }
    return true;
}

bool E4XNode::equalsNode(AvmCore* core, const E4XNodeBase* other) const
{
    // The core compares nodes of XML values, which all are E4X nodes; the
    // comparison needs no toplevel unless the stack runs out.
    return deepEquals(static_cast<const E4XNode*>(other), nullptr, core);
}

// Walks outwards from this node, so inner declarations come first and hide outer ones: p bound to
// A inside p bound to B yields just A. A namespace with an undefined prefix is hidden by the same
// URI instead. Entries already in out hide others too.
void E4XNode::collectInScopeNamespaces(AvmCore*, RCList<Namespace>& out) const
{
    for (const E4XNode* node = this; node; node = node->getParent()) {
        for (uint32_t i = 0; i < node->numNamespaces(); ++i) {
            Namespace* ns = node->namespaceList()->list.get(i);
            bool hidden = false;
            for (uint32_t j = 0; j < out.length() && !hidden; ++j) {
                const Namespace* seen = out.get(j);
                if (ns->getPrefix() == kUndefinedAtom)
                    hidden = seen->getURI() == ns->getURI();
                else
                    hidden = seen->getPrefix() == ns->getPrefix();
            }
            if (!hidden)
                out.add(ns);
        }
    }
}

void E4XNode::dispose()
{
    // Each descendant is unlinked after its own descendants, with an
    // explicit stack instead of recursion.
    struct Step {
        E4XNode* node;
        uint32_t next;
    };
    std::vector<Step> stack;
    stack.push_back({this, 0});
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next < top.node->numChildren()) {
            // next is advanced before the push, because push_back may move the steps and leave top
            // dangling.
            E4XNode* child = top.node->childAt(top.next++);
            if (child)
                stack.push_back({child, 0});
            continue;
        }
        E4XNode* done = top.node;
        stack.pop_back();
        // The starting node comes off last and keeps its own parent and child list; the nodes
        // below it are already unlinked.
        if (done == this)
            break;
        done->setParent(nullptr);
        done->clearChildren();
    }
}

// ---- Memory accounting

uint64_t E4XNode::namespaceBytes(const Namespace* ns)
{
    if (!ns)
        return 0;
    uint64_t bytes = Krgc::GC::Size(ns);
    const Atom prefix = ns->getPrefix();
    if (isStringAtom(prefix) && !atomIsNull(prefix))
        bytes += static_cast<String*>(atomPointer(prefix))->bytesUsed();
    if (ns->getURI())
        bytes += ns->getURI()->bytesUsed();
    return bytes;
}

// Covers the node, its name, notification function, value and declared namespaces, but not its
// attributes or children. A string shared by several nodes is counted in each of them.
uint64_t E4XNode::ownBytes() const
{
    uint64_t bytes = Krgc::GC::Size(this);
    if (const E4XNodeExtra* record = extra()) {
        bytes += Krgc::GC::Size(record);
        if (record->name)
            bytes += record->name->bytesUsed();
        bytes += namespaceBytes(record->ns);
        if (record->notification)
            bytes += record->notification->bytesUsed();
    } else if (nameOrExtra) {
        bytes += reinterpret_cast<String*>(nameOrExtra)->bytesUsed();
    }
    if (String* value = getValue())
        bytes += value->bytesUsed();
    for (uint32_t i = 0; i < numNamespaces(); ++i)
        bytes += namespaceBytes(namespaceList()->list.get(i));
    return bytes;
}

uint64_t E4XNode::bytesUsed() const
{
    return ownBytes();
}

uint64_t ValueE4XNode::bytesUsed() const
{
    return ownBytes();
}

}  // namespace tolvane
