// The pool's operations that need Traits: types named by multinames, Vector
// instantiations, checked default values, and the class and script lists.
#include "vm/objects/PoolObject.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/BuiltinTraits.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

// Only grows the list: new slots are null until setClassAt fills them, slots already present keep
// their value, and a count below the current length changes nothing.
void PoolObject::setClassCount(uint32_t count)
{
    m_classes.ensureCapacity(count);
    while (m_classes.length() < count)
        m_classes.add(nullptr);
}

// index must be below the length that setClassCount gave the list, since the store goes straight
// into the array and adds no slot.
void PoolObject::setClassAt(uint32_t index, Traits* traits)
{
    // The slot lies in the list's own allocation, so the barrier is given data() as the container
    // and not the pool.
    Krgc::GC::writeBarrierInObject(m_core->gc, m_classes.data(), &m_classes.data()[index], traits);
}

void PoolObject::setScriptCount(uint32_t count)
{
    m_scripts.ensureCapacity(count);
    while (m_scripts.length() < count)
        m_scripts.add(nullptr);
}

// Works as setClassAt does, on the slots that setScriptCount made.
void PoolObject::setScriptAt(uint32_t index, Traits* traits)
{
    Krgc::GC::writeBarrierInObject(m_core->gc, m_scripts.data(), &m_scripts.data()[index], traits);
}

// Turns a multiname index into Traits by parsing the name, looking it up through the domain
// manager and, for a type application, instantiating it over its recursively resolved parameter.
// With a null toplevel nothing is raised for a bad index, an ambiguous name or a missing class,
// and the null result is the only sign of failure.
Traits* PoolObject::resolveTypeByIndex(uint32_t index, Toplevel* toplevel, bool allowVoid)
{
    // Index 0 names no type and returns null before any check, so a null result is an error only
    // for a nonzero index.
    if (index == 0)
        return nullptr;
    if (index >= multinameCount()) {
        if (toplevel)
            raiseVerifyError(m_core, toplevel, kCpoolIndexRangeError, errorArgument(m_core, index),
                             errorArgument(m_core, multinameCount()));
        return nullptr;
    }
    Multiname m;
    parseMultiname(index, m);
    const uintptr_t found = m_core->domainMgr->lookupTraitsByMultiname(this, m);
    // The lookup answers either a Traits pointer or this marker in the same integer, so the marker
    // must be ruled out before the cast below.
    if (found == DomainMgr::kAmbiguous) {
        if (toplevel)
            raiseReferenceError(m_core, toplevel, kAmbiguousBindingError, m_core->multinameToString(&m));
        return nullptr;
    }
    auto* traits = reinterpret_cast<Traits*>(found);
    if (traits && m.isParameterizedType()) {
        // A type application nests by its parameter: the native stack is
        // checked before each level.
        int marker;
        if (reinterpret_cast<uintptr_t>(&marker) < m_core->stackLimit) {
            if (m_core->interruptReason)
                m_core->handleInterrupt(toplevel, static_cast<int32_t>(m_core->interruptReason));
            m_core->stackOverflow(toplevel);
        }
        // Void is refused as a type parameter whatever allowVoid says for the outer type.
        Traits* param = resolveTypeByIndex(m.getTypeParameter(), toplevel, false);
        // Null comes back when the applied type is not the builtin Vector, so a type application
        // on another class ends in the class-not-found branch below.
        traits = instantiateVectorType(toplevel, traits, param);
    }
    if (!traits) {
        PrintWriter& out = m_core->console;
        m.print(out.writeCString("class not found: "), Multiname::kFullForm).writeCString(" index=");
        out.writeInt(static_cast<int32_t>(index)).writeCString("\n");
        if (toplevel)
            raiseVerifyError(m_core, toplevel, kClassNotFoundError, m_core->multinameToString(&m));
        return nullptr;
    }
    // Void is refused only when there is a toplevel to raise in; without one its Traits is
    // returned like the others.
    if (!allowVoid && traits == builtinTraitsOf(m_core, kBuiltinVoid) && toplevel)
        raiseVerifyError(m_core, toplevel, kIllegalVoidError);
    return traits;
}

Traits* PoolObject::instantiateVectorType(Toplevel* toplevel, Traits* base, Traits* element)
{
    if (!base || base != builtinTraitsOf(m_core, kBuiltinVector))
        return nullptr;
    // The untyped element and the three machine types have prebuilt
    // specialisations; every other type, of content or builtin, is
    // instantiated by name.
    switch (Traits::builtinCodeOf(element)) {
    case kBuiltinAny:
        return builtinTraitsOf(m_core, kBuiltinVectorObject);
    case kBuiltinInt:
        return builtinTraitsOf(m_core, kBuiltinVectorInt);
    case kBuiltinNumber:
        return builtinTraitsOf(m_core, kBuiltinVectorDouble);
    case kBuiltinUint:
        return builtinTraitsOf(m_core, kBuiltinVectorUint);
    default:
        break;
    }
    // An element whose qualified name is String gives the name Vector.<String>.
    String* name = String::concat(m_core->newStringFromConstantCString("Vector.<"), element->qualifiedNameString());
    // Interned because name tables such as QualifiedNameTable compare names by pointer, so an
    // equal but separate string would not match.
    name = m_core->internString(String::concat(name, m_core->newStringFromConstantCString(">")));
    Namespace* ns = base->ns();
    PoolObject* elementPool = element->pool();
    // The search starts from the element's pool, whose domain also receives the new entry below,
    // so a later request for the same element can find the Traits made earlier.
    if (Traits* found = m_core->domainMgr->lookupTraits(elementPool, name, ns))
        return found;
    // What waits for the Class class and the Vector classes: the class-side
    // Traits and VTables of the instantiation (made when a Vector.<T> class
    // object is created). Here the instance Traits is made and entered.
    Traits* objectVector = builtinTraitsOf(m_core, kBuiltinVectorObject);
    // The new Traits derives from the object Vector and takes over its pool, native size and slots
    // offset, so instances keep that layout. Only the name entry goes to the element's domain.
    Traits* made = Traits::newTraits(objectVector->pool(), objectVector, objectVector->nativeSize(),
                                     objectVector->slotsOffset(), nullptr, Traits::kRuntime);
    made->setFlag(Traits::kDynamic, objectVector->hasFlag(Traits::kDynamic));
    made->setNames(ns, name);
    // Names and bindings are set before the Traits is entered in the domain, so the entry refers
    // to one that is already built.
    made->buildTraitsBindings(toplevel, false);
    Domain* domain = elementPool->domain();
    if (domain->findNamedDefinition(name, ns, false))
        return made;
    Domain::addToTable(domain->namedTraits(), name, ns, reinterpret_cast<uintptr_t>(made));
    return made;
}

// Works in three steps: index 0 yields the default of the declared type, otherwise kind selects
// the constant pool that index is read from, and the atom is then checked against the type. A
// failure with a null toplevel answers undefined, which is also the proper default of an untyped
// declaration.
Atom PoolObject::defaultValueAtom(Toplevel* toplevel, uint32_t index, uint8_t kind, const Traits* declared)
{
    // A type of content (kBuiltinNone) is treated as "every other
    // type": null by default, and only a null as a value.
    const BuiltinType code = Traits::builtinCodeOf(declared);
    if (index == 0) {
        switch (code) {
        case kBuiltinAny:
            return kUndefinedAtom;
        case kBuiltinBoolean:
            return kFalseAtom;
        case kBuiltinInt:
        case kBuiltinUint:
            return integerToAtom(0);
        case kBuiltinNamespace:
            return kNullNamespaceAtom;
        case kBuiltinNumber:
            return m_core->kNaN;
        case kBuiltinString:
            return kNullStringAtom;
        default:
            return kNullObjectAtom;
        }
    }
    // Reports the size of whichever pool kind selected. Index 0 has already returned above, so
    // only the upper bound needs a test.
    auto outOfRange = [&](uint32_t count) -> Atom {
        if (toplevel)
            raiseVerifyError(m_core, toplevel, kCpoolIndexRangeError, errorArgument(m_core, index),
                             errorArgument(m_core, count));
        return kUndefinedAtom;
    };
    Atom value;
    bool legal = true;
    switch (kind) {
    case kConstUtf8:
        if (index >= m_stringCount)
            return outOfRange(m_stringCount);
        value = pointerToAtom(getString(index), kStringType);
        break;
    case kConstInt:
        if (index >= m_intCount)
            return outOfRange(m_intCount);
        value = intConstantAtom(index);
        break;
    case kConstUInt:
        if (index >= m_uintCount)
            return outOfRange(m_uintCount);
        value = uintConstantAtom(index);
        break;
    case kConstDouble:
        if (index >= m_doubleCount)
            return outOfRange(m_doubleCount);
        value = doubleAtomAt(index);
        break;
    // The namespace kinds share one pool; which of them was given is not compared with the
    // namespace found.
    case kConstPrivateNs:
    case kConstNamespace:
    case kConstPackageNs:
    case kConstPackageInternalNs:
    case kConstProtectedNs:
    case kConstExplicitNs:
    case kConstStaticProtectedNs:
        if (index >= m_namespaceCount)
            return outOfRange(m_namespaceCount);
        value = pointerToAtom(namespaceAt(index), kNamespaceType);
        break;
    // False, true and null are given by kind alone: index only has to be nonzero and is not looked
    // up.
    case kConstFalse:
        value = kFalseAtom;
        break;
    case kConstTrue:
        value = kTrueAtom;
        break;
    case kConstNull:
        value = kNullObjectAtom;
        break;
    // An unknown kind is marked illegal here so that it skips the type check, where an untyped
    // declaration would accept it.
    default:
        value = kUndefinedAtom;
        legal = false;
        break;
    }
    if (legal) {
        const uint32_t tag = atomKind(value);
        const bool isNumber = tag == kIntegerType || tag == kDoubleType;
        switch (code) {
        case kBuiltinAny:
            break;
        case kBuiltinBoolean:
            legal = tag == kBooleanType;
            break;
        case kBuiltinInt:
            legal = tag == kIntegerType
                    || (tag == kDoubleType && [&] {
                           // A whole number may also arrive as a double: 3.0 passes, while 3.5
                           // fails because the cast gives 3. The range is tested first because
                           // casting an out-of-range double is undefined; NaN fails those
                           // comparisons too.
                           const double d = *static_cast<const double*>(atomPointer(value));
                           return d >= INT32_MIN && d <= INT32_MAX && static_cast<double>(static_cast<int32_t>(d)) == d;
                       }());
            break;
        case kBuiltinNamespace:
            // The null constant arrives as kNullObjectAtom, not as a namespace atom, so nulls are
            // recognised by their value below 4 and not by tag.
            legal = value < 4 || tag == kNamespaceType;
            break;
        case kBuiltinNumber:
            legal = isNumber;
            break;
        case kBuiltinObject:
            legal = value != kUndefinedAtom;
            break;
        case kBuiltinString:
            legal = value < 4 || tag == kStringType;
            break;
        case kBuiltinUint:
            // An integer atom of -1 is refused, while the double 4294967295.0 passes the test
            // below. The atom is returned as it is, not converted.
            legal = (tag == kIntegerType && integerAtomValue(value) >= 0)
                    || (tag == kDoubleType && [&] {
                           const double d = *static_cast<const double*>(atomPointer(value));
                           return d >= 0 && d <= UINT32_MAX && static_cast<double>(static_cast<uint32_t>(d)) == d;
                       }());
            break;
        default:
            legal = value < 4;
            break;
        }
    }
    if (legal)
        return value;
    if (toplevel) {
        // Without declared there is no type name to report, so the general error is raised
        // instead.
        if (declared) {
            Multiname name(declared->ns(), declared->name());
            raiseVerifyError(m_core, toplevel, kIllegalDefaultValueError, m_core->multinameToErrorString(&name));
        }
        raiseVerifyError(m_core, toplevel, kCorruptABCError);
    }
    return kUndefinedAtom;
}

}  // namespace tolvane
