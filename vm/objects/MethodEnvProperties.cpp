// Property access of method environments by index and by runtime name,
// initialisation, deletion, descendants and the enumeration steps.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"

#include <cstdio>

namespace tolvane {

namespace {

// The atom must be tagged as a double: its pointer part is read directly as the address of the
// number.
double doubleOfAtom(Atom a)
{
    return *static_cast<const double*>(atomPointer(a));
}

// Whether the value is a QName object (its name record replaces the one of
// the operation).
bool isQNameObject(AvmCore* core, Atom value)
{
    // Traits are compared by identity, so an object of any other Traits, even related ones, does
    // not count as a QName.
    return isNonNullObject(value) && atomToObject(value)->traits() == core->builtinTraits[kBuiltinQName - 1];
}

// Whether the name's namespace part holds a public namespace.
bool hasPublicNamespace(const Multiname* name)
{
    // In a namespace set one public member is enough, whatever the others are.
    if (name->isNsset()) {
        const NamespaceSet* set = name->getNsset();
        for (uint32_t i = 0; i < set->count(); ++i) {
            if (set->nsAt(i)->getKind() == Namespace::kPublic)
                return true;
        }
        return false;
    }
    // A name whose namespace is supplied at run time carries none yet, so it counts as not public.
    const Namespace* ns = name->isRtns() ? nullptr : name->getNamespace();
    return ns && ns->getKind() == Namespace::kPublic;
}

String* unsignedText(AvmCore* core, uint32_t value)
{
    // The largest value, 4294967295, needs ten digits and a terminator, which fits in the buffer.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", value);
    return core->internLatin1(text, length);
}

}  // namespace

// Callers go straight on to treat the value as an object, so they depend on this never returning.
// The index text becomes a name in the pool's public namespace, as the error needs a full name.
void MethodEnv::throwIndexedStoreError(Atom value, String* indexText)
{
    Toplevel* tl = toplevel();
    Traits* traits = tl->traitsOfAtom(value);
    AvmCore* core = m_method->pool()->core();
    const Multiname name(core->publicNamespaceForPool(m_method->pool()), indexText);
    tl->throwReferenceErrorForNameOn(kWriteSealedError, &name, traits);
}

Atom MethodEnv::getIntProperty(Atom value, int32_t index)
{
    AvmCore* core = m_method->pool()->core();
    if (isNonNullObject(value)) {
        ScriptObject* object = atomToObject(value);
        // Only non-negative numbers are indices. A negative one is looked up as a name, so -3
        // reads the property "-3".
        if (index >= 0)
            return object->getUintProperty(static_cast<uint32_t>(index));
        return object->getAtomProperty(core->internIntString(index)->toAtom());
    }
    Toplevel* tl = toplevel();
    Traits* traits = tl->traitsOfAtom(value);
    ScriptObject* prototype = tl->prototypeOfPrimitive(value);
    // A primitive has no properties of its own, so the search starts at its prototype. The
    // primitive's own Traits go along with the lookup.
    return prototype->getAtomPropertyFromProtoChain(core->internIntString(index)->toAtom(), prototype, traits);
}

void MethodEnv::setIntProperty(Atom value, int32_t index, Atom newValue)
{
    AvmCore* core = m_method->pool()->core();
    // Primitives, null and undefined cannot take an indexed store; the call throws, so the object
    // conversion below sees only real objects.
    if (!isNonNullObject(value))
        throwIndexedStoreError(value, core->internIntString(index));
    ScriptObject* object = atomToObject(value);
    if (index >= 0)
        object->setUintProperty(static_cast<uint32_t>(index), newValue);
    else
        object->setAtomProperty(core->internIntString(index)->toAtom(), newValue);
}

void MethodEnv::setUintProperty(Atom value, uint32_t index, Atom newValue)
{
    // The index is printed as unsigned, so an index above 2147483647 appears in the error as
    // itself and not as a negative number.
    if (!isNonNullObject(value))
        throwIndexedStoreError(value, unsignedText(m_method->pool()->core(), index));
    atomToObject(value)->setUintProperty(index, newValue);
}

// Tries the cheapest readings of the name first: integer atom, double with an integral value,
// QName object, raw key of a heap-table object. What is left is converted to a string and looked
// up as a multiname.
Atom MethodEnv::getPropertyWithRuntimeName(Atom value, const Multiname* name, VTable* vtable, Atom nameValue)
{
    AvmCore* core = m_method->pool()->core();
    if (isIntegerAtom(nameValue))
        return getIntProperty(value, integerAtomValue(nameValue));
    if (isDoubleAtom(nameValue)) {
        const double d = doubleOfAtom(nameValue);
        const int32_t i = doubleToInt32(d);
        // 3.0 passes and reads index 3, and -0.0 reads index 0. 2.5 and NaN differ from their
        // conversion and go on as names.
        if (d == i)
            return getIntProperty(value, i);
    }
    Toplevel* tl = toplevel();
    // A QName's own name record replaces the operation's.
    if (isQNameObject(core, nameValue))
        return tl->getProperty(value, atomToObject(nameValue)->qname(), vtable);
    // Objects with a heap table take the key atom unconverted, so it is not turned into a string
    // first. A name that also expects a runtime namespace does not take this path.
    if (!name->isRtns() && isNonNullObject(value) && atomToObject(value)->traits()->hasFlag(Traits::kHeapTable))
        return atomToObject(value)->getAtomProperty(nameValue);
    // The operation's record is const, so the name is filled into a local copy. Clearing
    // kRuntimeName marks that copy as complete before the lookup.
    Multiname named = *name;
    named.setName(core->atomToInternedString(nameValue));
    named.setFlag(Multiname::kRuntimeName, false);
    return tl->getProperty(value, &named, vtable);
}

// Follows the same order of cases as getPropertyWithRuntimeName, so that a store and a later read
// with the same key reach the same property. Named stores also look up the binding first, since
// setPropertyWithBinding expects it.
void MethodEnv::setPropertyWithRuntimeName(Atom value, const Multiname* name, Atom newValue, VTable* vtable,
                                           Atom nameValue)
{
    AvmCore* core = m_method->pool()->core();
    if (isIntegerAtom(nameValue)) {
        setIntProperty(value, integerAtomValue(nameValue), newValue);
        return;
    }
    if (isDoubleAtom(nameValue)) {
        const double d = doubleOfAtom(nameValue);
        const int32_t i = doubleToInt32(d);
        // The unsigned reading is tested first: 7.0 equals u and stores at index 7. For -2.0, i is
        // -2 but u is 4294967294, so only the signed test below matches and the store uses the
        // name "-2".
        const uint32_t u = static_cast<uint32_t>(i);
        if (d == u) {
            setUintProperty(value, u, newValue);
            return;
        }
        if (d == i) {
            setIntProperty(value, i, newValue);
            return;
        }
    }
    Toplevel* tl = toplevel();
    if (isQNameObject(core, nameValue)) {
        const Multiname* qname = atomToObject(nameValue)->qname();
        tl->setPropertyWithBinding(value, qname, newValue, vtable, tl->getBinding(vtable->traits, qname));
        return;
    }
    // This must come before the string conversion below, or distinct keys with the same text would
    // fall together in the heap table.
    if (!name->isRtns() && isNonNullObject(value) && atomToObject(value)->traits()->hasFlag(Traits::kHeapTable)) {
        atomToObject(value)->setAtomProperty(nameValue, newValue);
        return;
    }
    Multiname named = *name;
    named.setName(core->atomToInternedString(nameValue));
    named.setFlag(Multiname::kRuntimeName, false);
    tl->setPropertyWithBinding(value, &named, newValue, vtable, tl->getBinding(vtable->traits, &named));
}

void MethodEnv::initProperty(Atom value, const Multiname* name, Atom newValue, VTable* vtable)
{
    Toplevel* tl = toplevel();
    Traits* declarer = nullptr;
    // The lookup also reports which Traits declare the binding; the constant check below depends
    // on that.
    uint32_t binding = tl->findBindingChecked(vtable->traits, name, declarer);
    if (bindingKind(binding) == kBindConst) {
        // Only the initialiser of the declaring Traits writes a constant, and
        // writes it as a variable.
        if (!declarer || m_method != declarer->init())
            tl->throwReferenceErrorForNameOn(kConstWriteError, name, vtable->traits);
        // Only the kind bits change; the rest of the binding still identifies the same property.
        binding = (binding & ~kBindingKindMask) | kBindVar;
    }
    tl->setPropertyWithBinding(value, name, newValue, vtable, binding);
}

Atom MethodEnv::getDescendants(Atom value, const Multiname* name)
{
    if (isNonNullObject(value))
        return atomToObject(value)->getDescendants(name);
    Toplevel* tl = toplevel();
    Traits* traits = tl->traitsOfAtom(value);
    // Null, undefined and primitives all end here. The call throws, which is why no return
    // follows.
    tl->throwTypeErrorArgs2(kDescendentsError, m_method->pool()->core()->typeNameForError(traits), nullptr);
}

// Only names without a declared binding can be removed, apart from the XML case below. A declared
// name gives false with the object untouched, while a value that is not an object raises an error.
Atom MethodEnv::deleteProperty(Atom value, const Multiname* name)
{
    Toplevel* tl = toplevel();
    Traits* traits = tl->traitsOfAtom(value);
    if (!isNonNullObject(value))
        tl->throwReferenceErrorForNameOn(kDeleteSealedError, name, traits);
    ScriptObject* object = atomToObject(value);
    const uint32_t binding = tl->getBinding(traits, name);
    bool deletes = binding == 0;
    if (bindingKind(binding) == kBindMethod) {
        // XML objects delete a public child named like one of their methods.
        AvmCore* core = m_method->pool()->core();
        const bool xmlLike = traits == core->builtinTraits[kBuiltinXML - 1] ||
                             traits == core->builtinTraits[kBuiltinXMLList - 1];
        deletes = xmlLike && hasPublicNamespace(name);
    }
    if (!deletes)
        return kFalseAtom;
    return object->deleteMultinameProperty(name) ? kTrueAtom : kFalseAtom;
}

// ---- Enumeration

bool MethodEnv::hasNext(Atom* object, int32_t* index)
{
    // A negative index ends the enumeration without changing the caller's object or index.
    if (*index < 0)
        return false;
    const Atom value = *object;
    Toplevel* tl = toplevel();
    if (atomIsNull(value) || value == kUndefinedAtom) {
        *index = 0;
        *object = kNullObjectAtom;
        return false;
    }
    // The next object to try once the current one has no more names. For a primitive the prototype
    // itself is asked first, so the candidate is the prototype's delegate.
    ScriptObject* candidate = nullptr;
    if (isNonNullObject(value)) {
        ScriptObject* o = atomToObject(value);
        *index = o->nextNameIndex(*index);
        candidate = o->getDelegate();
    } else if (isNamespaceAtom(value)) {
        // A namespace enumerates "uri" and "prefix".
        *index = *index < 2 ? *index + 1 : 0;
        candidate = tl->namespaceClass->prototypePtr();
    } else {
        ScriptObject* prototype = tl->prototypeOfPrimitive(value);
        *index = prototype ? prototype->nextNameIndex(*index) : 0;
        candidate = prototype ? prototype->getDelegate() : nullptr;
    }
    // Walks up the delegates until one yields an index, restarting at 0 for each. The caller's
    // object is switched along with the index, because nextName and nextValue must be asked of the
    // object that produced it.
    while (*index == 0 && candidate) {
        *object = candidate->toAtom();
        *index = candidate->nextNameIndex(0);
        candidate = candidate->getDelegate();
    }
    if (*index != 0)
        return true;
    *object = kNullObjectAtom;
    return false;
}

Atom MethodEnv::nextName(Atom value, int32_t index)
{
    // Tested before the value, so a finished enumeration, which leaves null and 0 behind, gives a
    // null string and does not throw.
    if (index <= 0)
        return kNullStringAtom;
    Toplevel* tl = toplevel();
    if (atomIsNull(value) || value == kUndefinedAtom)
        tl->throwNullOrUndefined(value);
    AvmCore* core = m_method->pool()->core();
    if (isNamespaceAtom(value)) {
        // These positions match the steps of hasNext: 1 is "uri", 2 is "prefix", anything higher
        // has no name.
        if (index == 1)
            return core->kuri->toAtom();
        return index == 2 ? core->kprefix->toAtom() : kNullStringAtom;
    }
    if (isNonNullObject(value))
        return atomToObject(value)->nextName(index);
    // hasNext leaves a primitive in place while its prototype supplies the index, so the same
    // prototype is looked up again here.
    ScriptObject* prototype = tl->prototypeOfPrimitive(value);
    return prototype ? prototype->nextName(index) : kUndefinedAtom;
}

Atom MethodEnv::nextValue(Atom value, int32_t index)
{
    // As in nextName, the index is tested before the value, but the answer is undefined.
    if (index <= 0)
        return kUndefinedAtom;
    Toplevel* tl = toplevel();
    if (atomIsNull(value) || value == kUndefinedAtom)
        tl->throwNullOrUndefined(value);
    if (isNamespaceAtom(value)) {
        auto* ns = static_cast<Namespace*>(atomPointer(value));
        // Uses the same numbering as nextName, so index 1 pairs "uri" with the URI and index 2
        // pairs "prefix" with the prefix.
        if (index == 1)
            return ns->getURI()->toAtom();
        return index == 2 ? ns->getPrefix() : kUndefinedAtom;
    }
    if (isNonNullObject(value))
        return atomToObject(value)->nextValue(index);
    ScriptObject* prototype = tl->prototypeOfPrimitive(value);
    return prototype ? prototype->nextValue(index) : kUndefinedAtom;
}

}  // namespace tolvane
