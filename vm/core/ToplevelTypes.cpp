// The toplevel's view of values and types: the Traits and VTable of any
// value, binding lookup, the class operand of is and as, coercion to a
// type, instanceof and in.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"

#include "vm/objects/BuiltinTraits.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

// Whether a lookup can find a binding for the name at all.
bool isBindableName(const Multiname* name)
{
    // Attributes, names completed at run time and the any-name (null) cannot match a declared
    // member, so the tables need not be searched.
    if (name->isAttr() || name->isRuntime() || !name->getName())
        return false;
    return name->isNsset() ? name->getNsset() != nullptr : name->getNamespace() != nullptr;
}

}  // namespace

void Toplevel::throwNullOrUndefined(Atom value)
{
    // Every value other than undefined is reported as null, so call this only after testing for
    // the two.
    throwTypeError(value == kUndefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
}

Traits* Toplevel::traitsOfAtom(Atom value)
{
    // Must come before the switch: a null atom can carry the object kind, and its pointer would
    // then be followed.
    if (value <= kUndefinedAtom)
        throwNullOrUndefined(value);
    switch (atomKind(value)) {
    case kObjectType:
        return atomToObject(value)->traits();
    case kStringType:
        return builtinTraitsOf(m_core, kBuiltinString);
    case kNamespaceType:
        return builtinTraitsOf(m_core, kBuiltinNamespace);
    case kBooleanType:
        return builtinTraitsOf(m_core, kBuiltinBoolean);
    default:
        // Integers and doubles both count as Number here; coerce() makes its own exception for
        // integers.
        return builtinTraitsOf(m_core, kBuiltinNumber);
    }
}

ClassClosure* Toplevel::classOfPrimitive(Atom value)
{
    if (value <= kUndefinedAtom)
        throwNullOrUndefined(value);
    // Not for objects: an object would fall to the default and be taken for a number. The callers
    // test with isNonNullObject first.
    switch (atomKind(value)) {
    case kStringType:
        return stringClass;
    case kNamespaceType:
        return namespaceClass;
    case kBooleanType:
        return booleanClass;
    default:
        return numberClass;
    }
}

ScriptObject* Toplevel::prototypeOfPrimitive(Atom value)
{
    return classOfPrimitive(value)->prototypePtr();
}

ScriptObject* Toplevel::lookupStart(Atom value)
{
    return isNonNullObject(value) ? atomToObject(value) : prototypeOfPrimitive(value);
}

VTable* Toplevel::vtableOfAtom(Atom value)
{
    if (isNonNullObject(value))
        return atomToObject(value)->vtable;
    // A primitive has no VTable of its own and uses the one its class keeps for instances.
    return classOfPrimitive(value)->ivtable();
}

uint32_t Toplevel::getBinding(Traits* traits, const Multiname* name)
{
    // The result 0 stands for "no binding", also for null traits, so callers need no separate
    // check.
    if (!traits || !isBindableName(name))
        return 0;
    // Goes from the type itself to its bases, so the nearest declaration wins.
    for (TraitsBindings* level = traits->getBindings(); level; level = level->base()) {
        const uintptr_t binding = level->table()->getValue(*name);
        // Tested before the plain non-zero test below, which would otherwise return the marker as
        // if it were a binding.
        if (binding == QualifiedNameTable::kAmbiguous)
            throwTypeErrorArgs2(kAmbiguousBindingError, m_core->multinameToString(name), nullptr);
        if (binding)
            return static_cast<uint32_t>(binding);
    }
    return 0;
}

uint32_t Toplevel::findBindingChecked(Traits* traits, const Multiname* name, Traits*& declarer)
{
    // Cleared first, so the caller does not see a stale declarer when the traits are null.
    declarer = nullptr;
    if (!traits)
        return 0;
    const uint32_t binding = traits->getBindings()->findBindingAndDeclarer(*name, declarer);
    if (binding == kBindingAmbiguous)
        throwTypeErrorArgs2(kAmbiguousBindingError, m_core->multinameToString(name), nullptr);
    return binding;
}

Traits* Toplevel::classOperandTraits(Atom classValue)
{
    if (!isNonNullObject(classValue))
        throwTypeError(classValue == kUndefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    // Only a class has instance traits; for any other object this is null and the error below
    // follows.
    Traits* instance = atomToObject(classValue)->traits()->itraits();
    if (!instance)
        throwTypeError(kIsTypeMustBeClassError);
    return instance;
}

Atom Toplevel::coerce(Atom value, Traits* type)
{
    AvmCore* core = m_core;
    const BuiltinType code = type->builtinType();
    // The cases below convert the value. Every other type only checks it and hands it back
    // unchanged.
    switch (code) {
    case kBuiltinBoolean:
        return core->booleanAtom(value);
    case kBuiltinInt:
        return core->intToAtom(core->atomToInt32(value));
    case kBuiltinNumber:
        return core->atomToNumberAtom(value);
    case kBuiltinObject:
        return value == kUndefinedAtom ? kNullObjectAtom : value;
    case kBuiltinString:
        // Null and undefined become the null string, not a string with their names.
        return value <= kUndefinedAtom ? kNullStringAtom : core->atomToString(value)->toAtom();
    case kBuiltinUint:
        // Reuses the signed conversion and reinterprets its bits, so -1 becomes 4294967295.
        return core->uintToAtom(static_cast<uint32_t>(core->atomToInt32(value)));
    default:
        break;
    }
    // Has to precede traitsOfAtom, which raises an error for null and undefined where a coercion
    // must give null.
    if (value <= kUndefinedAtom)
        return code == kBuiltinVoid ? kUndefinedAtom : kNullObjectAtom;
    // traitsOfAtom would call an integer a Number, and the check against the target type needs the
    // narrower int.
    Traits* own = isIntegerAtom(value) ? builtinTraitsOf(core, kBuiltinInt) : traitsOfAtom(value);
    if (own && own->subtypeOf(type))
        return value;
    throwTypeErrorArgs2(kCheckTypeFailedError, core->formatAtom(value), core->typeNameForError(type));
}

Atom Toplevel::instanceOf(Atom value, Atom ctor)
{
    if (!isNonNullObject(ctor)
        || !(atomIsOfType(ctor, builtinTraitsOf(m_core, kBuiltinFunction))
             || atomIsOfType(ctor, builtinTraitsOf(m_core, kBuiltinClass))))
        throwTypeError(kCantUseInstanceofOnNonObjectError);
    // Null atoms sort below undefined: null is an instance of nothing and gives false, while
    // undefined raises an error.
    if (value < kUndefinedAtom)
        return kFalseAtom;
    if (value == kUndefinedAtom)
        throwTypeError(kConvertUndefinedToObjectError);
    // A function value is a class object: both hold their prototype member.
    ScriptObject* prototype = static_cast<ClassClosure*>(atomToObject(ctor))->prototypePtr();
    // An object is not its own prototype, so the walk starts at its delegate. A primitive starts
    // at its class's prototype, which is already the first link.
    ScriptObject* chain = isNonNullObject(value) ? atomToObject(value)->getDelegate() : prototypeOfPrimitive(value);
    for (; chain; chain = chain->getDelegate()) {
        if (chain == prototype)
            return kTrueAtom;
    }
    return kFalseAtom;
}

Atom Toplevel::inOperator(Atom name, Atom obj)
{
    // Also rejects a null or undefined right operand, before the name is converted.
    Traits* t = traitsOfAtom(obj);
    Atom key = name;
    if (isNonNullObject(name) && isNonNullObject(obj) && t->hasFlag(Traits::kHeapTable)) {
        // A table that keeps object keys answers for the object itself, by
        // identity: the key's text ("[object Object]") is another name, and
        // finding it on the prototype chain would make an absent key present.
        return atomToObject(obj)->hasAtomProperty(name) ? kTrueAtom : kFalseAtom;
    }
    // Indexes from 0 up are asked for as numbers and answered by the start object alone, without
    // the walk below. A negative number such as -1 goes on as text.
    if (isIntegerAtom(name) && integerAtomValue(name) >= 0) {
        const auto index = static_cast<uint32_t>(integerAtomValue(name));
        ScriptObject* target = lookupStart(obj);
        return target && target->hasUintProperty(index) ? kTrueAtom : kFalseAtom;
    } else {
        String* text = m_core->atomToInternedString(name);
        const Multiname qualified(m_core->publicNamespaceForCurrentApi(), text);
        // Declared members are found through the traits, so they count before any dynamic property
        // is searched.
        if (getBinding(t, &qualified))
            return kTrueAtom;
        key = text->toAtom();
    }
    // The key is interned text by now, and each object on the chain is asked for it in turn.
    for (ScriptObject* object = lookupStart(obj); object; object = object->getDelegate()) {
        if (object->hasAtomProperty(key))
            return kTrueAtom;
    }
    return kFalseAtom;
}

}  // namespace tolvane
