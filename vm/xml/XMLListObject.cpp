/*
 * Stores the items of an XMLList and converts values to lists. An item is either an XMLObject atom
 * or a tagged pointer to a bare node, which itemAt wraps on first use and nodeAt reads without
 * wrapping. A list also remembers the object and property it was selected from. Appending an XML
 * value only marks that target as pending; fixTargetObject settles it before copy or resolveValue
 * relies on it.
 */
#include "vm/xml/XMLListObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/NativeInstance.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLObject.h"

namespace tolvane {

static_assert(alignof(E4XNode) >= 8, "bare-node items keep their tag in the low three bits");

namespace {

bool isBareNode(Atom item)
{
    return atomKind(item) == XMLListObject::kBareNodeTag;
}

}  // namespace

XMLListObject::XMLListObject(VTable* ivtable, ScriptObject* prototype, Atom targetObject,
                             const Multiname* targetProperty)
    : ScriptObject(ivtable, prototype)
{
    useClassReads();
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    m_items.init(gc, 0);
    writeBarrierAtomInit(gc, this, &m_targetObject, targetObject);
    if (targetProperty)
        storeMultinameField(gc, this, &m_targetProperty, *targetProperty);
}

XMLListObject::~XMLListObject()
{
    m_items.destroy();
    clearAtomField(&m_targetObject);
    // The counted parts of the multiname are let go by storing an empty one over it.
    storeMultinameField(Krgc::GC::GetGC(this), this, &m_targetProperty, Multiname());
}

XMLListObject* XMLListObject::create(Toplevel* toplevel, Atom targetObject, const Multiname* targetProperty)
{
    ClassClosure* cls = toplevel->xmlListClass();
    return newNativeInstance<XMLListObject>(cls->ivtable(), cls->prototypePtr(), targetObject, targetProperty);
}

XMLListObject* asXMLListObject(Atom value)
{
    if (!isNonNullObject(value))
        return nullptr;
    ScriptObject* object = atomToObject(value);
    const TraitsBase* t = object->traits();
    // The cast rests on the builtin type alone, and an object without traits is treated as no
    // list.
    return t && t->builtinType() == kBuiltinXMLList ? static_cast<XMLListObject*>(object) : nullptr;
}

void XMLListObject::setTargetObject(Atom target)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_targetObject, target);
}

XMLObject* XMLListObject::itemAt(uint32_t index)
{
    // Past the end the answer is null, whereas nodeAt leaves the range check to its caller.
    if (index >= length())
        return nullptr;
    const Atom item = m_items.get(index);
    if (!isBareNode(item))
        return static_cast<XMLObject*>(atomToObject(item));
    XMLObject* wrapper = XMLObject::create(toplevel(), static_cast<E4XNode*>(atomPointer(item)));
    // The wrapper replaces the bare node in the list, so later calls return the same object and
    // script sees a stable identity.
    m_items.set(index, wrapper->toAtom());
    return wrapper;
}

E4XNode* XMLListObject::nodeAt(uint32_t index) const
{
    const Atom item = m_items.get(index);
    if (isBareNode(item))
        return static_cast<E4XNode*>(atomPointer(item));
    return static_cast<XMLObject*>(atomToObject(item))->getNode();
}

void XMLListObject::appendNode(E4XNode* node)
{
    // Does not mark the target as pending; a caller that wants it derived from the items must set
    // the flag, as toXMLList does.
    m_items.add(bareNodeAtom(node));
}

void XMLListObject::appendValue(Atom value)
{
    if (XMLListObject* other = asXMLListObject(value)) {
        // Appending a list takes over its target, even when it has no items.
        if (other->m_targetObject != m_targetObject) {
            setTargetObject(other->m_targetObject);
            storeMultinameField(Krgc::GC::GetGC(this), this, &m_targetProperty, other->m_targetProperty);
        }
        m_fixupPending = false;
        // The count is fixed before the loop, so a list appended to itself doubles once instead of
        // growing without end.
        const uint32_t count = other->length();
        reserve(length() + count);
        // Atoms are copied as they are: wrapped items are shared, and a bare node stays bare in
        // both lists.
        for (uint32_t i = 0; i < count; ++i)
            m_items.add(other->m_items.get(i));
        return;
    }
    // Any other value is ignored and leaves the list and its flag untouched.
    if (asXMLObject(value)) {
        m_fixupPending = true;
        m_items.add(value);
    }
}

void XMLListObject::fixTargetObject()
{
    if (!m_fixupPending || length() == 0)
        return;
    // The last item stands for the whole list: its parent becomes the target object and its name
    // the target property.
    E4XNode* last = nodeAt(length() - 1);
    if (E4XNode* parent = last->getParent()) {
        const XMLObject* target = asXMLObject(m_targetObject);
        // Only an XML target for a different node is replaced; a null target or a list target
        // stays as it was.
        if (target && target->getNode() != parent)
            setTargetObject(XMLObject::create(toplevel(), parent)->toAtom());
    } else {
        setTargetObject(kNullObjectAtom);
    }
    if (last->kind() != E4XNodeBase::kProcessingInstruction) {
        Multiname name;
        // A node without a name leaves the earlier target property in place.
        if (last->getQName(name, core()->publicNamespaceForCurrentApi()))
            storeMultinameField(Krgc::GC::GetGC(this), this, &m_targetProperty, name);
    }
    m_fixupPending = false;
}

XMLListObject* XMLListObject::copy()
{
    // Must come before create, which is given the target object and property as they are now.
    fixTargetObject();
    XMLListObject* result = create(toplevel(), m_targetObject, &m_targetProperty);
    AvmCore* core = this->core();
    const uint32_t count = length();
    result->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        XMLObject* item = itemAt(i);
        E4XNode* copied = item->getNode()->deepCopy(core, toplevel(), item->getPublicNS());
        // Added directly and not through appendValue, which would mark the settled target as
        // pending again.
        result->m_items.add(XMLObject::create(toplevel(), copied)->toAtom());
    }
    return result;
}

Atom XMLListObject::resolveValue()
{
    if (length() > 0)
        return toAtom();
    // The method recurses through targets that are themselves empty lists, so the depth is checked
    // on each pass.
    checkXmlStack(core(), toplevel());
    fixTargetObject();
    // Without a target object there is nowhere to create a value, and an attribute or any-name
    // property is not created here either.
    if (atomIsNull(m_targetObject) || m_targetProperty.isAttr() || m_targetProperty.isAnyName())
        return kNullObjectAtom;

    ScriptObject* base = asXMLObject(m_targetObject);
    XMLListObject* baseList = nullptr;
    if (!base) {
        baseList = asXMLListObject(m_targetObject);
        // Suppose an empty list b has as target an empty list a, whose target is the XML object x.
        // Resolving a first creates that element in x, and b's property is then created inside it.
        const Atom resolved = baseList ? baseList->resolveValue() : kNullObjectAtom;
        if (atomIsNull(resolved))
            return kNullObjectAtom;
        base = atomToObject(resolved);
        baseList = asXMLListObject(resolved);
    }
    Atom target = base->getMultinameProperty(&m_targetProperty);
    const XMLListObject* list = asXMLListObject(target);
    if (!list)
        return kNullObjectAtom;
    if (list->length() == 0) {
        // With several items in the base it is undecided which one should receive the new
        // property.
        if (baseList && baseList->length() > 1)
            toplevel()->throwTypeError(kXMLAssignmentToLists);
        base->setMultinameProperty(&m_targetProperty, core()->kEmptyString->toAtom());
        // Read again after the assignment, so the caller gets the list that holds the created
        // element and not the empty one.
        target = base->getMultinameProperty(&m_targetProperty);
    }
    return target;
}

XMLListObject* XMLListObject::toXMLList(Toplevel* toplevel, Atom value)
{
    if (XMLListObject* list = asXMLListObject(value))
        return list;
    AvmCore* core = toplevel->core();
    if (XMLObject* xml = asXMLObject(value)) {
        E4XNode* node = xml->getNode();
        const Atom parent = node->getParent() ? xml->wrap(node->getParent())->toAtom() : kNullObjectAtom;
        Multiname name;
        const bool named = node->getQName(name, xml->getPublicNS());
        XMLListObject* list = create(toplevel, parent, named ? &name : nullptr);
        list->appendValue(value);
        return list;
    }

    String* text = core->atomToString(value);
    const int32_t n = text->length();
    // Five characters is the length of both markers together, so they cannot overlap. In "<>ab</>"
    // n is 7 and the closer starts at 4, which leaves "ab".
    if (n >= 5 && text->matchesLatin1AtExact("<>", 2, 0) && text->matchesLatin1AtExact("</>", 3, n - 3))
        text = text->substringByIndex(2, n - 3);
    Namespace* defaultNamespace = toplevel->currentDefaultNamespace();
    E4XNode* wrapper = XMLObject::createFromText(toplevel, text, defaultNamespace)->getNode();
    XMLListObject* list = create(toplevel);
    Namespace* publicNS = core->publicNamespaceForCurrentApi();
    const uint32_t count = wrapper ? wrapper->numChildren() : 0;
    list->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        E4XNode* child = wrapper->childAt(i);
        // Each child leaves the wrapper to become a root of its own, so the list's items have no
        // parent.
        child->setParent(nullptr);
        child->addInScopeNamespace(core, defaultNamespace, publicNS);
        list->appendNode(child);
    }
    // appendNode leaves the flag alone, so it is set here once for all the nodes; an empty list
    // has nothing to derive a target from.
    list->m_fixupPending = count > 0;
    return list;
}

// ---- The class

Atom XMLListClass::call(int32_t argc, Atom* argv)
{
    const Atom value = argc >= 1 && !atomIsNullOrUndefined(argv[1]) ? argv[1] : core()->kEmptyString->toAtom();
    return XMLListObject::toXMLList(toplevel(), value)->toAtom();
}

Atom XMLListClass::construct(int32_t argc, Atom* argv)
{
    if (argc < 1 || atomIsNullOrUndefined(argv[1]))
        return XMLListObject::toXMLList(toplevel(), core()->kEmptyString->toAtom())->toAtom();
    // The new list is a separate object with the same items and target; the nodes are not copied,
    // unlike in XMLClass::construct.
    if (asXMLListObject(argv[1])) {
        XMLListObject* list = XMLListObject::create(toplevel());
        list->appendValue(argv[1]);
        return list->toAtom();
    }
    return XMLListObject::toXMLList(toplevel(), argv[1])->toAtom();
}

}  // namespace tolvane
