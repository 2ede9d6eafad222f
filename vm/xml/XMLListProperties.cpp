// The E4X property operations of XMLList values: [[Get]], [[Put]],
// [[Delete]] and [[HasProperty]] by name and by index, [[Descendants]],
// method calls and enumeration.

#include "vm/xml/XMLListObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLObject.h"

#include <algorithm>

#include <unordered_set>

namespace tolvane {

namespace {

// Whether a name stands for an index: a plain (non-attribute) name that is
// a canonical array index.
bool isIndexName(const Multiname* name, uint32_t& index)
{
    if (name->isAttr() || name->isAnyName() || !name->getName())
        return false;
    // The caller may use index only after a true result.
    return name->getName()->parseArrayIndex(index);
}

bool isElementNode(const E4XNode* node)
{
    return node->kind() == E4XNodeBase::kElement;
}

// The position of node among parent's children, or -1.
int64_t childIndexOf(const E4XNode* parent, const E4XNode* node)
{
    // The 64-bit result has room for each uint32_t position beside -1, so callers check the sign
    // before narrowing it.
    for (uint32_t i = 0; i < parent->numChildren(); ++i) {
        if (parent->childAt(i) == node)
            return i;
    }
    return -1;
}

// Whether a node from start up has a notification function.
bool notificationsAbove(const E4XNode* start)
{
    return start && start->notificationsActive();
}

}  // namespace

// ---- Atom names

Atom XMLListObject::getAtomPropertyVirtual(Atom name)
{
    // The atom-name methods convert the name and pass it to their multiname counterparts, so the
    // name "2" still reaches the by-index methods through isIndexName.
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return getMultinameProperty(&m);
}

void XMLListObject::setAtomProperty(Atom name, Atom value)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    setMultinameProperty(&m, value);
}

bool XMLListObject::deleteAtomProperty(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return deleteMultinameProperty(&m);
}

bool XMLListObject::hasAtomProperty(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return hasMultinameProperty(&m);
}

// ---- By name

Atom XMLListObject::getMultinameProperty(const Multiname* name)
{
    uint32_t index;
    if (isIndexName(name, index))
        return getUintProperty(index);
    // The result remembers this list and the name as its target, so a later write to an empty
    // result can find where the missing property belongs.
    XMLListObject* result = create(toplevel(), toAtom(), name);
    for (uint32_t i = 0; i < length(); ++i) {
        if (!isElementNode(nodeAt(i)))
            continue;
        const Atom got = itemAt(i)->getMultinameProperty(name);
        // appendValue also takes over the target of a list it is given, so an item without matches
        // is skipped and cannot replace the result's target.
        const XMLListObject* list = asXMLListObject(got);
        if (list && list->length() > 0)
            result->appendValue(got);
    }
    return result->toAtom();
}

bool XMLListObject::hasMultinameProperty(const Multiname* name)
{
    uint32_t index;
    if (isIndexName(name, index))
        return hasUintProperty(index);
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementNode(nodeAt(i)) && itemAt(i)->hasMultinameProperty(name))
            return true;
    }
    return false;
}

bool XMLListObject::deleteMultinameProperty(const Multiname* name)
{
    uint32_t index;
    if (isIndexName(name, index))
        return deleteUintProperty(index);
    // A plain name deletes inside the element items and leaves the list's own entries alone. The
    // answer is true even when nothing matched.
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementNode(nodeAt(i)))
            itemAt(i)->deleteMultinameProperty(name);
    }
    return true;
}

void XMLListObject::setMultinameProperty(const Multiname* name, Atom value)
{
    uint32_t index;
    if (isIndexName(name, index)) {
        setUintProperty(index, value);
        return;
    }
    if (length() > 1)
        toplevel()->throwTypeError(kXMLAssignmentToLists);
    if (length() == 0) {
        // An empty list stands for a property that may not exist yet. If its target x has no a,
        // writing b to the empty list for a makes resolveValue create a in x; that node becomes
        // item 0 here and receives b.
        const Atom resolved = resolveValue();
        const XMLListObject* r = asXMLListObject(resolved);
        // Without exactly one resolved item the write is dropped without an error, so itemAt(0)
        // below has an item to work on.
        if (!r || r->length() != 1)
            return;
        appendValue(resolved);
    }
    itemAt(0)->setMultinameProperty(name, value);
}

// ---- By index

Atom XMLListObject::getUintProperty(uint32_t index)
{
    XMLObject* item = itemAt(index);
    return item ? item->toAtom() : kUndefinedAtom;
}

bool XMLListObject::hasUintProperty(uint32_t index)
{
    return index < length();
}

bool XMLListObject::deleteUintProperty(uint32_t index)
{
    if (index >= length())
        return true;
    AvmCore* core = this->core();
    XMLObject* x = itemAt(index);
    E4XNode* node = x->getNode();
    // The item leaves its tree as well as this list; without a parent only the list entry goes.
    if (E4XNode* parentNode = node->getParent()) {
        XMLObject* parent = x->wrap(parentNode);
        if (node->kind() == E4XNodeBase::kAttribute) {
            // An attribute is not among the parent's children, so it is deleted by name through
            // the parent's wrapper.
            Multiname qname;
            node->getQName(qname, x->getPublicNS());
            parent->deleteMultinameProperty(&qname);
        } else {
            const int64_t at = childIndexOf(parentNode, node);
            if (at >= 0) {
                // The pointer is taken before the child slot goes, because the notification still
                // needs the node, by then cut loose from its parent.
                E4XNode* removed = parentNode->childAt(static_cast<uint32_t>(at));
                removed->setParent(nullptr);
                parentNode->removeChildAt(static_cast<uint32_t>(at));
                if (isElementNode(removed) && notificationsAbove(parentNode))
                    parent->notifyChildChange(core->knodeRemoved, x->wrap(removed)->toAtom(), nullptr);
            }
        }
    }
    m_items.removeAt(index);
    return true;
}

// A false result leaves the list unchanged, as each such exit comes before a node is made. On
// success the new node is a placeholder that setUintProperty then fills like an existing item.
bool XMLListObject::appendForPut(Atom resolved, Atom value)
{
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    // r is the element that will own the new node. It stays null for a list without a target, and
    // the node then gets no parent.
    XMLObject* r = nullptr;
    if (XMLListObject* list = asXMLListObject(resolved)) {
        if (list->length() != 1)
            return false;
        r = list->itemAt(0);
    } else {
        r = asXMLObject(resolved);
    }
    if (r && !isElementNode(r->getNode()))
        return false;
    E4XNode* parent = r ? r->getNode() : nullptr;
    const Multiname& target = m_targetProperty;
    const XMLObject* xmlValue = asXMLObject(value);

    E4XNode* y;
    if (target.isAttr()) {
        if (r) {
            // If the element already has an attribute of this name, nothing is appended, so a
            // write past the end adds no second one.
            const XMLListObject* existing = asXMLListObject(r->getMultinameProperty(&target));
            if (existing && existing->length() > 0)
                return false;
        }
        y = AttributeE4XNode::create(core->gc, parent, nullptr);
        y->setQName(core, target);
        if (r) {
            String* localName = target.getName();
            r->notifyChange(core->kattributeAdded, localName ? localName->toAtom() : kUndefinedAtom, kUndefinedAtom);
        }
    } else if (target.isAnyName()
               || (xmlValue && (xmlValue->getNode()->kind() & E4XNode::kAttributeOrText))) {
        y = TextE4XNode::create(core->gc, parent, nullptr);
    } else {
        y = ElementE4XNode::create(core->gc, parent);
        Namespace* ns = nullptr;
        if (target.isNsset())
            ns = target.getNsset() && target.getNsset()->count() > 0 ? target.getNsset()->nsAt(0) : nullptr;
        else
            ns = target.getNamespace();
        y->setQName(core, target.getName(), ns);
    }

    if (y->kind() != E4XNodeBase::kAttribute) {
        if (parent) {
            // The new node follows the list's last item: with children a, b, c and last item a, j
            // stays 0 and y goes in at 1, giving a, y, b, c. If the last item is not among the
            // children, the loop stops at the final child and y goes to the end, as it does for an
            // empty list.
            uint32_t at = parent->numChildren();
            if (length() > 0) {
                const E4XNode* last = nodeAt(length() - 1);
                uint32_t j = 0;
                while (j + 1 < parent->numChildren() && parent->childAt(j) != last)
                    ++j;
                // An empty parent takes y as its first child.
                at = std::min(j + 1, parent->numChildren());
            }
            parent->insertChildAt(at, y);
        }
        Multiname name;
        // The value's own name, if it has one, replaces the name from the target: an element b
        // written past the end of a list for a stays a b.
        if (xmlValue) {
            if (xmlValue->getNode()->getQName(name, xmlValue->getPublicNS()))
                y->setQName(core, name);
        } else if (const XMLListObject* list = asXMLListObject(value)) {
            if (!list->m_targetProperty.isAnyName())
                y->setQName(core, list->m_targetProperty);
        }
    }
    appendNode(y);
    m_fixupPending = true;
    (void)toplevel;
    return true;
}

// Where the item has a parent, the tree is changed before the list, so that the entry can be taken
// from the node that then stands in the parent. A write whose target cannot be resolved is
// dropped.
void XMLListObject::setUintProperty(uint32_t index, Atom value)
{
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();

    // 1. The object the target property is resolved in.
    fixTargetObject();
    Atom resolved = kNullObjectAtom;
    if (!atomIsNull(m_targetObject)) {
        if (asXMLObject(m_targetObject)) {
            resolved = m_targetObject;
        } else if (XMLListObject* list = asXMLListObject(m_targetObject)) {
            // The target may itself be an empty list from an earlier lookup; resolving it works
            // back through its own target and creates what is missing.
            resolved = list->resolveValue();
            if (atomIsNull(resolved))
                return;
        } else {
            return;
        }
    }

    // 2. A write past the end appends a new item.
    if (index >= length()) {
        // The value goes in before step 3 can turn it into text, since appendForPut picks the
        // node's kind and name from it.
        if (!appendForPut(resolved, value))
            return;
        // The list grows by one whatever index was asked for: writing index 7 of a two-item list
        // fills index 2.
        index = length() - 1;
    }

    // 3. Everything but XML structure is written as text.
    bool keep = false;
    // A text or attribute value, alone or as the one item of a list, is reduced to its string.
    // Empty lists and lists of two or more items stay lists.
    if (const XMLListObject* list = asXMLListObject(value))
        keep = !(list->length() == 1 && (list->nodeAt(0)->kind() & E4XNode::kAttributeOrText));
    else if (const XMLObject* xml = asXMLObject(value))
        keep = !(xml->getNode()->kind() & E4XNode::kAttributeOrText);
    if (!keep)
        value = core->atomToString(value)->toAtom();

    // 4. The write into item index.
    E4XNode* x = nodeAt(index);
    E4XNode* parentNode = x->getParent();
    if (x->kind() == E4XNodeBase::kAttribute) {
        if (!parentNode) {
            // An attribute without an element: only its value changes.
            x->setValue(core->atomToString(value));
            return;
        }
        XMLObject* item = itemAt(index);
        XMLObject* parent = item->wrap(parentNode);
        Multiname qname;
        x->getQName(qname, item->getPublicNS());
        parent->setMultinameProperty(&qname, value);
        // The parent is read again after the put, so that the entry holds the attribute it now
        // reports under that name.
        const XMLListObject* now = asXMLListObject(parent->getMultinameProperty(&qname));
        if (now && now->length() > 0)
            m_items.set(index, now->m_items.get(0));
        return;
    }

    if (XMLListObject* list = asXMLListObject(value)) {
        // k is a separate list because its entries are overwritten below, and because value may be
        // this very list, whose entry is about to be removed.
        XMLListObject* k = create(toplevel);
        k->appendValue(value);
        bool armed = false;
        if (parentNode) {
            const int64_t q = childIndexOf(parentNode, x);
            if (q >= 0) {
                parentNode->replaceValue(core, toplevel, static_cast<uint32_t>(q), k->toAtom(), kUndefinedAtom);
                // The entries of k are pointed at the nodes now in the tree: with q = 2 and three
                // items, at children 2, 3 and 4.
                for (uint32_t c = 0; c < k->length(); ++c)
                    k->m_items.set(c, bareNodeAtom(parentNode->childAt(static_cast<uint32_t>(q) + c)));
                armed = notificationsAbove(parentNode);
            }
        }
        (void)list;
        // One entry gives way to as many as the value has: a, b, c with index 1 and value x, y
        // becomes a, x, y, c.
        m_items.removeAt(index);
        for (uint32_t c = 0; c < k->length(); ++c)
            m_items.insert(index + c, k->m_items.get(c));
        if (!armed)
            return;
        XMLObject* parent = XMLObject::create(toplevel, parentNode);
        bool first = true;
        for (uint32_t c = 0; c < k->length(); ++c) {
            E4XNode* node = k->nodeAt(c);
            if (node->getParent() != parentNode)
                continue;
            // The first node found under the parent is reported as the change of x, the others as
            // additions. If x itself comes first, it was not replaced and is passed over.
            if (first) {
                first = false;
                if (node != x)
                    parent->notifyChildChange(core->knodeChanged, parent->wrap(node)->toAtom(), x);
            } else {
                parent->notifyChildChange(core->knodeAdded, parent->wrap(node)->toAtom(), nullptr);
            }
        }
        return;
    }

    // Text written to an element goes to that element's own put under the name "*"; the element
    // keeps its entry in this list.
    if (!asXMLObject(value) && isElementNode(x)) {
        itemAt(index)->setAtomProperty(core->internConstantCString("*")->toAtom(), value);
        return;
    }

    if (parentNode) {
        const int64_t q = childIndexOf(parentNode, x);
        if (q >= 0) {
            parentNode->replaceValue(core, toplevel, static_cast<uint32_t>(q), value, kUndefinedAtom);
            XMLObject* parent = XMLObject::create(toplevel, parentNode);
            // The entry is made from the node that now stands at q, which need not be the one
            // passed in. From here on value is an XML object.
            value = parent->wrap(parentNode->childAt(static_cast<uint32_t>(q)))->toAtom();
            if (notificationsAbove(parentNode))
                parent->notifyChildChange(core->knodeAdded, value, nullptr);
        }
    }
    // Text is left here only when the item was not found under a parent; it is converted because
    // an entry must be an XML object or a node.
    if (asXMLObject(value))
        m_items.set(index, value);
    else
        m_items.set(index, xmlClassOf(toplevel)->toXML(value));
}

// ---- Descendants and calls

Atom XMLListObject::getDescendants(const Multiname* name)
{
    XMLListObject* result = create(toplevel());
    for (uint32_t i = 0; i < length(); ++i) {
        if (!isElementNode(nodeAt(i)))
            continue;
        const Atom got = itemAt(i)->getDescendants(name);
        const XMLListObject* list = asXMLListObject(got);
        if (list && list->length() > 0)
            result->appendValue(got);
    }
    return result->toAtom();
}

Atom XMLListObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    // The class's methods win over the items' children of the same name.
    Atom f = delegate ? delegate->getMultinameProperty(name) : kUndefinedAtom;
    // Without a class method, the items' children of that name are tried. If there are none and
    // the list has one item, that item takes the call, with argv as it came.
    if (f == kUndefinedAtom) {
        f = getMultinameProperty(name);
        const XMLListObject* list = asXMLListObject(f);
        if (list && list->length() == 0 && length() == 1)
            return itemAt(0)->callProperty(name, argc, argv);
    }
    argv[0] = toAtom();
    if (!isNonNullObject(f))
        toplevel()->throwTypeErrorArgs2(kCallOfNonFunctionError, core()->newStringFromConstantCString("value"), nullptr);
    return atomToObject(f)->call(argc, argv);
}

// ---- Enumeration and accounting

int32_t XMLListObject::nextNameIndex(int32_t index)
{
    // Enumeration indexes are one above item indexes because 0 means the end: with two items the
    // calls go from 0 to 1, 1 to 2 and 2 to 0. The cast makes a negative index large, which also
    // ends the loop.
    return static_cast<uint32_t>(index) < length() ? index + 1 : 0;
}

Atom XMLListObject::nextName(int32_t index)
{
    if (index < 1 || static_cast<uint32_t>(index) > length())
        return kNullStringAtom;
    return core()->internIntString(index - 1)->toAtom();
}

Atom XMLListObject::nextValue(int32_t index)
{
    if (index < 1 || static_cast<uint32_t>(index) > length())
        return kUndefinedAtom;
    return itemAt(static_cast<uint32_t>(index - 1))->toAtom();
}

uint64_t XMLListObject::bytesUsed() const
{
    uint64_t bytes = ScriptObject::bytesUsed() + Krgc::GC::Size(m_items.buffer());
    std::unordered_set<const E4XNode*> counted;
    for (uint32_t i = 0; i < length(); ++i) {
        const E4XNode* top = nodeAt(i);
        while (top->getParent())
            top = top->getParent();
        const Atom item = m_items.get(i);
        const bool bare = atomKind(item) == kBareNodeTag;
        // The first item of a tree brings in the whole tree, and later ones add only their
        // wrapper: three wrapped siblings count as one tree and three objects, while a later bare
        // node adds nothing.
        if (counted.insert(top).second)
            bytes += bare ? top->bytesUsed() : atomToObject(item)->bytesUsed();
        else if (!bare)
            bytes += atomToObject(item)->ScriptObject::bytesUsed();
    }
    return bytes;
}

}  // namespace tolvane
