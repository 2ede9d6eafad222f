// The XML methods that read and change node names and namespace
// declarations.

#include "vm/xml/XMLObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLErrorIds.h"

namespace tolvane {

namespace {

constexpr uint32_t kScopeRoom = 8;
// Text, CDATA and comment nodes have no name to change.
constexpr uint32_t kUnnamedKinds = E4XNodeBase::kText | E4XNodeBase::kCDATA | E4XNodeBase::kComment;

// Gives null for other kinds of value, so callers can go on to build a namespace from the atom.
// The null test is separate because a null atom can carry the namespace kind too.
Namespace* asNamespace(Atom value)
{
    return atomKind(value) == kNamespaceType && !atomIsNull(value) ? static_cast<Namespace*>(atomPointer(value))
                                                                    : nullptr;
}

// A prefix can be undefined, a null string, "" or real text; only the last passes. The kind and
// null tests must come first, since the atom is then read as a String.
bool isNonEmptyStringPrefix(Atom prefix)
{
    return isStringAtom(prefix) && !atomIsNull(prefix) && !static_cast<String*>(atomPointer(prefix))->isEmpty();
}

}  // namespace

ArrayObject* XMLObject::inScopeNamespaces()
{
    AvmCore* core = this->core();
    TempNamespaceList scope(core->gc, kScopeRoom);
    m_node->collectInScopeNamespaces(core, scope.list);
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(scope.list.length());
    // The result is never empty: without any namespace in scope it holds the public namespace
    // alone, and the loop below does nothing.
    if (scope.list.length() == 0)
        array->setUintProperty(0, core->publicNamespaceForCurrentApi()->toAtom());
    for (uint32_t i = 0; i < scope.list.length(); ++i)
        array->setUintProperty(i, scope.list.get(i)->toAtom());
    return array;
}

// Lists what this element declares beyond its parent's scope. A root element has no parent scope,
// so only the unprefixed empty namespace is left out.
ArrayObject* XMLObject::namespaceDeclarations()
{
    AvmCore* core = this->core();
    ArrayObject* array = ArrayClass::of(toplevel())->newArray();
    const E4XNode* node = m_node;
    if (node->kind() != E4XNodeBase::kElement)
        return array;
    TempNamespaceList parentScope(core->gc, kScopeRoom);
    if (const E4XNode* parent = node->getParent())
        parent->collectInScopeNamespaces(core, parentScope.list);
    uint32_t next = 0;
    for (uint32_t i = 0; i < node->numNamespaces(); ++i) {
        Namespace* ns = node->namespaceList()->list.get(i);
        const bool prefixed = isNonEmptyStringPrefix(ns->getPrefix());
        // No prefix and no URI amounts to being in no namespace, which is not worth reporting as a
        // declaration.
        if (!prefixed && ns->getURI()->isEmpty())
            continue;
        bool inherited = false;
        for (uint32_t j = 0; j < parentScope.list.length() && !inherited; ++j) {
            const Namespace* outer = parentScope.list.get(j);
            // Without a prefix, the same URI in the parent's scope is enough to count as
            // inherited; with one, the prefix must agree too. If the parent binds p to a URI and
            // this element binds q to it, q is reported. The comparisons are by identity, so they
            // depend on interned strings.
            inherited = outer->getURI() == ns->getURI() && (!prefixed || outer->getPrefix() == ns->getPrefix());
        }
        // A counter of its own keeps the array dense when declarations are skipped.
        if (!inherited)
            array->setUintProperty(next++, ns->toAtom());
    }
    return array;
}

// Two lookups in one: with hasPrefix set, the namespace bound to that prefix, or undefined;
// otherwise the namespace of the node's own name, or null for nodes of the text-like kinds.
Atom XMLObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    AvmCore* core = this->core();
    const E4XNode* node = m_node;
    TempNamespaceList scope(core->gc, kScopeRoom);
    node->collectInScopeNamespaces(core, scope.list);
    if (hasPrefix) {
        // Interned, because the prefixes below are compared as atoms and not by their characters.
        const Atom wanted = core->atomToInternedString(prefix)->toAtom();
        for (uint32_t i = 0; i < scope.list.length(); ++i) {
            if (scope.list.get(i)->getPrefix() == wanted)
                return scope.list.get(i)->toAtom();
        }
        return kUndefinedAtom;
    }
    if (node->kind() & E4XNode::kTextLikeNoAttribute)
        return kNullObjectAtom;
    Multiname qname;
    node->getQName(qname, m_publicNS);
    const String* uri = qname.getNamespace() ? qname.getNamespace()->getURI() : core->kEmptyString;
    // Prefers the namespace object in scope, which may carry a prefix; the one built from the URI
    // alone is the fallback.
    for (uint32_t i = 0; i < scope.list.length(); ++i) {
        if (scope.list.get(i)->getURI() == uri)
            return scope.list.get(i)->toAtom();
    }
    return core->newNamespaceFromAtom(uri->toAtom(), Namespace::kPublic)->toAtom();
}

// An attribute can't hold declarations, so its namespace is declared on the parent element, and
// nowhere if it has no parent. Other kinds, such as processing instructions, are left alone.
void XMLObject::declareOwnNamespace(Namespace* ns)
{
    E4XNode* node = m_node;
    if (node->kind() == E4XNodeBase::kAttribute) {
        if (E4XNode* parent = node->getParent())
            parent->addInScopeNamespace(core(), ns, m_publicNS);
    } else if (node->kind() == E4XNodeBase::kElement) {
        node->addInScopeNamespace(core(), ns, m_publicNS);
    }
}

void XMLObject::setName(Atom name)
{
    E4XNode* node = m_node;
    if (node->kind() & kUnnamedKinds)
        return;
    AvmCore* core = this->core();
    // A QName with a null URI says nothing definite about a namespace. Only its local name is
    // kept, and the name is resolved again as if a plain string had been given.
    if (const QNameObject* given = asQNameObject(name); given && atomIsNull(given->get_uri()))
        name = given->get_localName()->toAtom();
    const QNameObject* n = QNameObject::create(toplevel(), name, false);
    String* localName = n->get_localName();
    // Checked before the node is touched, so an invalid name throws and leaves the old one in
    // place.
    if (!core->isXMLName(localName->toAtom()))
        toplevel()->throwTypeErrorArgs2(kXMLInvalidName, localName, nullptr);
    Multiname old;
    if (!node->getQName(old, m_publicNS))
        return;
    // Taken before setQName(), since the notification reports the old local name along with the
    // new name.
    String* previous = old.getName();

    const Multiname& m = n->getMultiname();
    if (node->kind() == E4XNodeBase::kProcessingInstruction) {
        // Any namespace given for a processing instruction is dropped in favour of the public one.
        node->setQName(core, m.getName(), core->publicNamespaceForCurrentApi());
    } else {
        // A name may carry a set of namespaces while a node has just one: the first of the set is
        // used, or null when the set is empty.
        Namespace* ns = m.isNsset() ? (m.getNsset() && m.getNsset()->count() ? m.getNsset()->nsAt(0) : nullptr)
                                    : m.getNamespace();
        node->setQName(core, m.getName(), ns);
        const Atom uri = n->get_uri();
        // A name in no namespace needs no declaration, so only a URI with text in it reaches
        // declareOwnNamespace().
        if (!atomIsNull(uri) && !static_cast<String*>(atomPointer(uri))->isEmpty())
            declareOwnNamespace(ns);
    }
    notifyChange(core->knameSet, name, previous ? previous->toAtom() : kUndefinedAtom);
}

void XMLObject::setLocalName(Atom name)
{
    E4XNode* node = m_node;
    if (node->kind() & kUnnamedKinds)
        return;
    AvmCore* core = this->core();
    const QNameObject* given = asQNameObject(name);
    // From a QName only the local part is used; the node keeps its present namespace, which is
    // passed back to setQName() below.
    String* localName = given ? given->get_localName() : core->atomToInternedString(name);
    if (!core->isXMLName(localName->toAtom()))
        toplevel()->throwTypeErrorArgs2(kXMLInvalidName, localName, nullptr);
    Multiname qname;
    if (!node->getQName(qname, m_publicNS))
        return;
    String* previous = qname.getName();
    node->setQName(core, localName, qname.getNamespace());
    notifyChange(core->knameSet, localName->toAtom(), previous ? previous->toAtom() : kUndefinedAtom);
}

void XMLObject::setNamespace(Atom ns)
{
    E4XNode* node = m_node;
    if (node->kind() & E4XNode::kTextLikeNoAttribute)
        return;
    AvmCore* core = this->core();
    Namespace* q = core->newNamespaceFromAtom(ns, Namespace::kPublic);
    // Renames the node within the new namespace and keeps its local name. The declaration that
    // follows puts the namespace in scope for the element, or for the parent of an attribute.
    if (String* localName = node->localName())
        node->setQName(core, localName, q);
    declareOwnNamespace(q);
    notifyChange(core->knamespaceSet, q->toAtom(), kUndefinedAtom);
}

XMLObject* XMLObject::addNamespace(Atom ns)
{
    AvmCore* core = this->core();
    // A Namespace object is used as it is, prefix included; any other value is converted to a
    // public namespace first.
    Namespace* q = asNamespace(ns);
    if (!q)
        q = core->newNamespaceFromAtom(ns, Namespace::kPublic);
    m_node->addInScopeNamespace(core, q, m_publicNS);
    notifyChange(core->knamespaceAdded, q->toAtom(), kUndefinedAtom);
    return this;
}

XMLObject* XMLObject::removeNamespace(Atom ns)
{
    if (m_node->kind() != E4XNodeBase::kElement)
        return this;
    AvmCore* core = this->core();
    Namespace* q = asNamespace(ns);
    if (!q)
        q = core->newNamespaceFromAtom(ns, Namespace::kPublic);
    removeNamespaceFrom(m_node, q);
    return this;
}

// Removes at most one declaration per element and then descends into the child elements. The
// recursion stays on this object, so m_node remains the start of the removal while node moves
// down.
void XMLObject::removeNamespaceFrom(E4XNode* node, Namespace* q)
{
    // Every level checks the stack: trees from text may be of any depth.
    checkXmlStack(core(), toplevel());
    AvmCore* core = this->core();

    // A namespace the element or an attribute is named in stays.
    const auto inUse = [&](const E4XNode* named) {
        Multiname qname;
        if (!named->getQName(qname, m_publicNS))
            return false;
        const String* uri = qname.getNamespace() ? qname.getNamespace()->getURI() : core->kEmptyString;
        // The lookup uses the declarations of the element itself, also when an attribute's name is
        // tested, since attributes hold none. The first declaration with the URI counts as the one
        // in use.
        Namespace* resolved = nullptr;
        for (uint32_t i = 0; i < node->numNamespaces() && !resolved; ++i) {
            if (node->namespaceList()->list.get(i)->getURI() == uri)
                resolved = node->namespaceList()->list.get(i);
        }
        if (!resolved)
            resolved = core->newNamespaceFromAtom(uri->toAtom(), Namespace::kPublic);
        // Compared by identity: another Namespace object with the same URI is not taken for q.
        return resolved == q;
    };
    // Returning here, or from the attribute loop, also leaves out the whole subtree and the
    // notification, as both come later.
    if (inUse(node))
        return;
    for (uint32_t i = 0; i < node->numAttributes(); ++i) {
        if (inUse(node->attributeAt(i)))
            return;
    }

    for (uint32_t i = 0; i < node->numNamespaces(); ++i) {
        Namespace* declared = node->namespaceList()->list.get(i);
        if (declared->getURI() != q->getURI())
            continue;
        // Without a prefix in q, the first declaration with its URI goes; with one, the prefix
        // must match as well. The loop ends after a removal, so the shifted list is never read on.
        if (q->getPrefix() == kUndefinedAtom || declared->getPrefix() == q->getPrefix()) {
            static_cast<ElementE4XNode*>(node)->removeNamespaceAt(i);
            break;
        }
        const Atom prefix = declared->getPrefix();
        // A declaration of this URI with the empty prefix ends the search, even if others follow.
        if (isStringAtom(prefix) && !atomIsNull(prefix) && static_cast<String*>(atomPointer(prefix))->isEmpty())
            break;
    }

    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        E4XNode* child = node->childAt(i);
        if (child->kind() == E4XNodeBase::kElement)
            removeNamespaceFrom(child, q);
    }
    // Sent after the children were handled, so inner elements report before outer ones. The
    // starting node reports through this object and needs no new wrapper.
    if (node == m_node)
        notifyChange(core->knamespaceRemoved, q->toAtom(), kUndefinedAtom);
    else
        wrap(node)->notifyChange(core->knamespaceRemoved, q->toAtom(), kUndefinedAtom);
}

}  // namespace tolvane
