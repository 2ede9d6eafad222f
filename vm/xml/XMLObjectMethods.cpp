// The native methods of XML values: queries, structure edits, normalize,
// copies and the notification function.

#include "vm/xml/XMLObject.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/core/ErrorIds.h"

namespace tolvane {

namespace {

// The value of a character-data node, "" when it has none yet.
String* valueOf(AvmCore* core, const E4XNode* node)
{
    String* value = node->getValue();
    return value ? value : core->kEmptyString;
}

}  // namespace

// ---- Simple queries

bool XMLObject::propertyIsEnumerable(Atom name)
{
    // The one enumerable name is "0", in step with nextNameIndex(), which offers a single slot. A
    // child's name gives false even when such a child exists.
    return core()->internStringAtom(name)->equalsLatin1("0");
}

Atom XMLObject::localName() const
{
    String* name = m_node->localName();
    return name ? name->toAtom() : kNullObjectAtom;
}

// Null when the node has no name, otherwise a new QName object on each call, so two results for
// the same node are different objects.
Atom XMLObject::name()
{
    Multiname qname;
    if (!m_node->getQName(qname, m_publicNS))
        return kNullObjectAtom;
    return QNameObject::create(toplevel(), qname)->toAtom();
}

String* XMLObject::nodeKind() const
{
    AvmCore* core = this->core();
    switch (m_node->kind()) {
    case E4XNodeBase::kAttribute:
        return core->internConstantCString("attribute");
    // CDATA sections report the same kind as plain text, so a script can't tell them apart here.
    case E4XNodeBase::kText:
    case E4XNodeBase::kCDATA:
        return core->internConstantCString("text");
    case E4XNodeBase::kComment:
        return core->internConstantCString("comment");
    case E4XNodeBase::kProcessingInstruction:
        return core->internConstantCString("processing-instruction");
    case E4XNodeBase::kElement:
        break;
    }
    return core->internConstantCString("element");
}

// Not the plain opposite of hasComplexContent(): a comment or processing instruction gets false
// from both. An element without children, or with only text and comments below it, counts as
// simple. callProperty() relies on this to decide whether a call may fall back to the string
// value.
bool XMLObject::hasSimpleContent() const
{
    const E4XNode* node = m_node;
    if (node->kind() & E4XNode::kCommentOrPI)
        return false;
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        if (node->childAt(i)->kind() == E4XNodeBase::kElement)
            return false;
    }
    return true;
}

bool XMLObject::hasComplexContent() const
{
    const E4XNode* node = m_node;
    if (node->kind() != E4XNodeBase::kElement)
        return false;
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        if (node->childAt(i)->kind() == E4XNodeBase::kElement)
            return true;
    }
    return false;
}

bool XMLObject::contains(Atom value) const
{
    // The same object is settled without a tree walk. Another wrapper of the same node fails this
    // test and is decided by deepEquals() below.
    if (value == toAtom())
        return true;
    const XMLObject* other = asXMLObject(value);
    return other && m_node->deepEquals(other->getNode(), toplevel(), core());
}

int32_t XMLObject::childIndex() const
{
    const E4XNode* node = m_node;
    const E4XNode* parent = node->getParent();
    // An attribute has a parent but does not stand in the parent's child list, so it has no
    // position and gets -1, as a root does.
    if (!parent || node->kind() == E4XNodeBase::kAttribute)
        return -1;
    for (uint32_t i = 0; i < parent->numChildren(); ++i) {
        if (parent->childAt(i) == node)
            return static_cast<int32_t>(i);
    }
    return -1;
}

XMLObject* XMLObject::parentObject() const
{
    E4XNode* parent = m_node->getParent();
    return parent ? wrap(parent) : nullptr;
}

// A missing parent is undefined to scripts, not null, although parentObject() uses a null pointer
// for it.
Atom XMLObject::parent()
{
    XMLObject* p = parentObject();
    return p ? p->toAtom() : kUndefinedAtom;
}

XMLObject* XMLObject::copy() const
{
    return wrap(m_node->deepCopy(core(), toplevel(), m_publicNS));
}

// ---- Selections

XMLListObject* XMLObject::children()
{
    // Going through the property query gives the list this object as its target, which
    // appendChild() needs in order to write through the list.
    Multiname any;
    toplevel()->runtimeNameToMultiname(core()->internConstantCString("*")->toAtom(), any);
    return asXMLListObject(getMultinameProperty(&any));
}

XMLListObject* XMLObject::attributes()
{
    return attribute(core()->internConstantCString("*")->toAtom());
}

XMLListObject* XMLObject::attribute(Atom name)
{
    return asXMLListObject(getAtomProperty(toplevel()->toAttributeName(name)));
}

// A numeric name picks a child by position here, while the property operations take index 0 as the
// object itself. With three children, "2" gives the third and "3" an empty list.
XMLListObject* XMLObject::child(Atom name)
{
    uint32_t index;
    if (core()->atomToString(name)->parseArrayIndex(index)) {
        XMLListObject* list = XMLListObject::create(toplevel());
        if (index < m_node->numChildren())
            list->appendNode(m_node->childAt(index));
        return list;
    }
    return asXMLListObject(getAtomProperty(name));
}

// Filters the direct children by kind first and then by name; a null name accepts every child of
// the wanted kinds. The nodes are listed, not copied, so edits through the list reach this tree.
XMLListObject* XMLObject::selectChildren(uint32_t kindMask, const Multiname* name)
{
    XMLListObject* list = XMLListObject::create(toplevel(), toAtom());
    Multiname m;
    if (name) {
        completeName(name, m);
        // An attribute name can't select a child, so the list stays empty.
        if (m.isAttr())
            return list;
    }
    const E4XNode* node = m_node;
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        E4XNode* c = node->childAt(i);
        if (!(c->kind() & kindMask))
            continue;
        Multiname qname;
        // A node without a name is matched as null, which leaves the decision to the name itself.
        if (name && !m.matches(c->getQName(qname, m_publicNS) ? &qname : nullptr))
            continue;
        list->appendNode(c);
    }
    return list;
}

XMLListObject* XMLObject::elements(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return selectChildren(E4XNodeBase::kElement, &m);
}

XMLListObject* XMLObject::processingInstructions(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return selectChildren(E4XNodeBase::kProcessingInstruction, &m);
}

XMLListObject* XMLObject::comments()
{
    return selectChildren(E4XNodeBase::kComment, nullptr);
}

XMLListObject* XMLObject::text()
{
    return selectChildren(E4XNode::kCharacterData, nullptr);
}

XMLListObject* XMLObject::descendants(Atom name)
{
    Multiname m;
    toplevel()->runtimeNameToMultiname(name, m);
    return asXMLListObject(getDescendants(&m));
}

// ---- Structure edits

bool XMLObject::childValuesAsIs()
{
    return core()->hasCompatibilityFlag(kCompatXmlChildValueAsIs);
}

// XML objects and lists pass through uncopied, so the inserted value is the caller's own. Other
// values are turned into a string and then into XML, unless the compatibility flag lets them
// through unchanged.
Atom XMLObject::toChildValue(Atom value)
{
    if (childValuesAsIs() || asXMLObject(value) || asXMLListObject(value))
        return value;
    return xmlClassOf(toplevel())->toXML(core()->atomToString(value)->toAtom());
}

// Works through the wildcard case of putElement(): all matching children but the first are
// removed, and the value then replaces that first one.
XMLObject* XMLObject::setChildren(Atom value)
{
    Multiname any;
    toplevel()->runtimeNameToMultiname(core()->internConstantCString("*")->toAtom(), any);
    setMultinameProperty(&any, value);
    return this;
}

XMLObject* XMLObject::appendChild(Atom child)
{
    const Atom v = toChildValue(child);
    // Written past the end of the children list, the value lands after the
    // last child through the list's target.
    children()->setUintProperty(m_node->numChildren(), v);
    return this;
}

XMLObject* XMLObject::prependChild(Atom value)
{
    const Atom v = toChildValue(value);
    m_node->insertValue(core(), toplevel(), 0, v);
    // Sent after the insertion, so the notification function sees the child already in place.
    notifyChildChange(core()->knodeAdded, v, nullptr);
    return this;
}

// Shared by insertChildBefore() and insertChildAfter(). Returns this object on success; undefined
// means that nothing was inserted, because this is no element or the anchor is not one of its
// children.
Atom XMLObject::insertChild(Atom child1, Atom child2, bool after)
{
    E4XNode* node = m_node;
    if (node->kind() != E4XNodeBase::kElement)
        return kUndefinedAtom;
    const Atom v = toChildValue(child2);
    uint32_t index;
    if (atomIsNull(child1)) {
        // A null anchor stands for the outer edge: "after nothing" is the front and "before
        // nothing" the end. With three children the index is 0 or 3.
        index = after ? 0 : node->numChildren();
    } else {
        const E4XNode* anchor = nullptr;
        // The anchor must be one node, so a list serves only when it holds exactly one item.
        if (const XMLObject* xml = asXMLObject(child1))
            anchor = xml->getNode();
        else if (const XMLListObject* list = asXMLListObject(child1); list && list->length() == 1)
            anchor = list->nodeAt(0);
        if (!anchor)
            return kUndefinedAtom;
        uint32_t i = 0;
        // The anchor is found by identity, not by equality: a copy with the same content is not
        // accepted.
        while (i < node->numChildren() && node->childAt(i) != anchor)
            ++i;
        if (i == node->numChildren())
            return kUndefinedAtom;
        // For an anchor at position 1, "after" inserts at 2 and "before" at 1, which pushes the
        // anchor to 2.
        index = after ? i + 1 : i;
    }
    node->insertValue(core(), toplevel(), index, v);
    notifyChildChange(core()->knodeAdded, v, nullptr);
    return toAtom();
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2)
{
    return insertChild(child1, child2, false);
}

Atom XMLObject::insertChildAfter(Atom child1, Atom child2)
{
    return insertChild(child1, child2, true);
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value)
{
    E4XNode* node = m_node;
    if (node->kind() != E4XNodeBase::kElement)
        return this;
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();

    // XML and lists are deep-copied, so the source tree keeps its nodes and later edits to it
    // don't show up here. With the compatibility flag, other values stay plain strings instead of
    // becoming XML.
    Atom w;
    if (const XMLObject* xml = asXMLObject(value))
        w = wrap(xml->getNode()->deepCopy(core, toplevel, xml->getPublicNS()))->toAtom();
    else if (XMLListObject* list = asXMLListObject(value))
        w = list->copy()->toAtom();
    else if (childValuesAsIs())
        w = core->atomToString(value)->toAtom();
    else
        w = xmlClassOf(toplevel)->toXML(core->atomToString(value)->toAtom());

    uint32_t index;
    // A numeric name addresses a child position and skips name matching altogether.
    if (core->atomToString(propertyName)->parseArrayIndex(index)) {
        E4XNode* old = node->replaceValue(core, toplevel, index, w, kUndefinedAtom);
        notifyChildChange(core->knodeChanged, w, old);
        return this;
    }

    Multiname m;
    m = QNameObject::create(toplevel, propertyName, false)->getMultiname();
    const bool active = node->notificationsActive();
    // Signed and wider than an index, so that -1 can mean "no match yet" without clashing with a
    // position.
    int64_t found = -1;
    // Walks backwards and removes the later match whenever an earlier one turns up, so positions
    // still to be visited never shift. With matches at 1, 3 and 4, child 4 goes when 3 is seen,
    // child 3 goes when 1 is seen, and found ends as 1.
    for (uint32_t k = node->numChildren(); k > 0; --k) {
        if (!matchesChild(m, node->childAt(k - 1)))
            continue;
        if (found != -1) {
            E4XNode* later = node->childAt(static_cast<uint32_t>(found));
            later->setParent(nullptr);
            node->removeChildAt(static_cast<uint32_t>(found));
            // Removed text, comments and other non-elements go without a notification.
            if (later->kind() == E4XNodeBase::kElement && active)
                notifyChildChange(core->knodeRemoved, wrap(later)->toAtom(), nullptr);
        }
        found = k - 1;
    }
    // Unlike a property write, replace() adds nothing when no child matches.
    if (found == -1)
        return this;
    E4XNode* old = node->replaceValue(core, toplevel, static_cast<uint32_t>(found), w, kUndefinedAtom);
    notifyChildChange(old ? core->knodeChanged : core->knodeAdded, w, old);
    return this;
}

// Merges neighbouring character data and drops runs of pure whitespace, through the whole subtree.
// The index moves on only past a node that stays; after a removal the next node has slid into the
// same position.
XMLObject* XMLObject::normalize()
{
    AvmCore* core = this->core();
    // Trees of any depth come from text: each level checks the stack.
    checkXmlStack(core, toplevel());
    E4XNode* node = m_node;
    const bool active = node->notificationsActive();
    uint32_t i = 0;
    while (i < node->numChildren()) {
        E4XNode* c = node->childAt(i);
        if (c->kind() == E4XNodeBase::kElement) {
            wrap(c)->normalize();
            ++i;
            continue;
        }
        if (!(c->kind() & E4XNode::kCharacterData)) {
            ++i;
            continue;
        }
        // Kept to detect a change below by comparing pointers, not characters.
        String* before = c->getValue();
        // The first node of a run absorbs the rest: "a", "b", "c" becomes "ab", then "abc", while
        // the position i + 1 is emptied again and again.
        while (i + 1 < node->numChildren() && (node->childAt(i + 1)->kind() & E4XNode::kCharacterData)) {
            E4XNode* next = node->childAt(i + 1);
            c->setValue(String::concat(valueOf(core, c), valueOf(core, next)));
            next->setParent(nullptr);
            node->removeChildAt(i + 1);
            if (active)
                notifyChildChange(core->knodeRemoved, wrap(next)->toAtom(), nullptr);
        }
        // Tested only after merging, so a blank node beside real text survives as part of it: " "
        // and "a" become " a".
        if (isXmlWhitespaceOnly(valueOf(core, c))) {
            c->setParent(nullptr);
            node->removeChildAt(i);
            if (active)
                notifyChildChange(core->knodeRemoved, wrap(c)->toAtom(), nullptr);
        } else {
            ++i;
        }
        if (c->getValue() != before && active)
            wrap(c)->notifyChange(core->ktextSet, valueOf(core, c)->toAtom(), before ? before->toAtom() : kUndefinedAtom);
    }
    return this;
}

// ---- Notification function

Atom XMLObject::setNotification(Atom f)
{
    Toplevel* toplevel = this->toplevel();
    ScriptObject* function = nullptr;
    // A null argument skips the type check and passes a null function to the node; any other value
    // must be a function or an ArgumentError is thrown before the node is touched.
    if (!atomIsNull(f)) {
        if (!atomIsOfType(f, toplevel->functionClass->ivtable()->traits))
            toplevel->throwArgumentErrorWithName(kInvalidArgumentError, "f");
        function = atomToObject(f);
    }
    m_node->setNotification(core(), function, m_publicNS);
    return kUndefinedAtom;
}

}  // namespace tolvane
