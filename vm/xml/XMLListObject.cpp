#include "vm/xml/XMLListObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/NativeInstance.h"
#include "vm/xml/XMLObject.h"

namespace tolvane {

namespace {

Atom bareNodeAtom(const E4XNode* node)
{
    return reinterpret_cast<uintptr_t>(node) | XMLListObject::kBareNodeTag;
}

bool isBareNode(Atom item)
{
    return atomKind(item) == XMLListObject::kBareNodeTag;
}

}  // namespace

XMLListObject::XMLListObject(VTable* ivtable, ScriptObject* prototype, Atom targetObject,
                             const Multiname* targetProperty)
    : ScriptObject(ivtable, prototype)
{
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
    return t && t->builtinType() == kBuiltinXMLList ? static_cast<XMLListObject*>(object) : nullptr;
}

void XMLListObject::setTargetObject(Atom target)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_targetObject, target);
}

XMLObject* XMLListObject::itemAt(uint32_t index)
{
    if (index >= length())
        return nullptr;
    const Atom item = m_items.get(index);
    if (!isBareNode(item))
        return static_cast<XMLObject*>(atomToObject(item));
    XMLObject* wrapper = XMLObject::create(toplevel(), static_cast<E4XNode*>(atomPointer(item)));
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
    m_items.add(bareNodeAtom(node));
}

void XMLListObject::appendValue(Atom value)
{
    if (XMLListObject* other = asXMLListObject(value)) {
        if (other->m_targetObject != m_targetObject) {
            setTargetObject(other->m_targetObject);
            storeMultinameField(Krgc::GC::GetGC(this), this, &m_targetProperty, other->m_targetProperty);
        }
        m_fixupPending = false;
        const uint32_t count = other->length();
        reserve(length() + count);
        for (uint32_t i = 0; i < count; ++i)
            m_items.add(other->m_items.get(i));
        return;
    }
    if (asXMLObject(value)) {
        m_fixupPending = true;
        m_items.add(value);
    }
}

void XMLListObject::fixTargetObject()
{
    if (!m_fixupPending || length() == 0)
        return;
    E4XNode* last = nodeAt(length() - 1);
    if (E4XNode* parent = last->getParent()) {
        const XMLObject* target = asXMLObject(m_targetObject);
        if (target && target->getNode() != parent)
            setTargetObject(XMLObject::create(toplevel(), parent)->toAtom());
    } else {
        setTargetObject(kNullObjectAtom);
    }
    if (last->kind() != E4XNodeBase::kProcessingInstruction) {
        Multiname name;
        if (last->getQName(name, core()->publicNamespaceForCurrentApi()))
            storeMultinameField(Krgc::GC::GetGC(this), this, &m_targetProperty, name);
    }
    m_fixupPending = false;
}

XMLListObject* XMLListObject::copy()
{
    fixTargetObject();
    XMLListObject* result = create(toplevel(), m_targetObject, &m_targetProperty);
    AvmCore* core = this->core();
    const uint32_t count = length();
    result->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        XMLObject* item = itemAt(i);
        E4XNode* copied = item->getNode()->deepCopy(core, toplevel(), item->getPublicNS());
        result->m_items.add(XMLObject::create(toplevel(), copied)->toAtom());
    }
    return result;
}

}  // namespace tolvane
