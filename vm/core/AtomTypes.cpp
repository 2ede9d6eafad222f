// Type tests of Atoms: every primitive kind satisfies a fixed set of builtin
// types; integers and numbers may also be int or uint by their value; an
// object asks its Traits.
#include "vm/core/AtomConversions.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/TraitsBase.h"
#include "vm/objects/Traits.h"

#include "vm/values/numbers/SaturatingConversion.h"

#include <iterator>

namespace tolvane {

namespace {

// The builtin types each kind satisfies without further test, by kind (0
// for null of any kind, else the tag).
constexpr uint32_t kAcceptedTypes[] = {
    /* null      */ builtinTypeBit(kBuiltinNull),
    /* object    */ builtinTypeBit(kBuiltinObject),
    /* string    */ builtinTypeBit(kBuiltinObject) | builtinTypeBit(kBuiltinString),
    /* namespace */ builtinTypeBit(kBuiltinNamespace) | builtinTypeBit(kBuiltinObject),
    /* undefined */ builtinTypeBit(kBuiltinVoid),
    /* boolean   */ builtinTypeBit(kBuiltinBoolean) | builtinTypeBit(kBuiltinObject),
    /* integer   */ builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
    /* number    */ builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
};
static_assert(std::size(kAcceptedTypes) == kAtomTagMask + 1);

// An object of Traits s (none for some hosts' objects) against a type t that
// is not s.
bool objectIsOfType(const TraitsBase* s, const TraitsBase* t)
{
    if (kAcceptedTypes[kObjectType] & builtinTypeBit(t->builtinType()))
        return true;
    if (!s)
        return false;
    // The object model's Traits test inline (one load and a comparison for
    // the first eight class levels).
    if (s->isObjectModelTraits() && t->isObjectModelTraits())
        return static_cast<const Traits*>(s)->subtypeOf(static_cast<const Traits*>(t));
    return s->isSubtypeOf(t);
}

// Any value but a non-null object against a type.
bool primitiveIsOfType(Atom atom, const TraitsBase* t)
{
    const uintptr_t kind = atomIsNull(atom) ? 0 : atomKind(atom);
    const BuiltinType type = t->builtinType();
    if (kAcceptedTypes[kind] & builtinTypeBit(type))
        return true;

    switch (kind) {
    case kIntegerType:
        if (type == kBuiltinInt)
            return true;
        return type == kBuiltinUint && integerAtomValue(atom) >= 0;
    case kDoubleType: {
        const double value = *static_cast<const double*>(atomPointer(atom));
        if (type == kBuiltinInt)
            return static_cast<double>(saturatingDoubleToInt32(value)) == value;
        if (type == kBuiltinUint)
            return static_cast<double>(saturatingDoubleToUint32(value)) == value;
        return false;
    }
    default:
        return false;
    }
}

}  // namespace

bool atomIsOfTypeOtherwise(Atom atom, const TraitsBase* t)
{
    if (!t)
        return true;
    if (atomKind(atom) != kObjectType || atomIsNull(atom))
        return primitiveIsOfType(atom, t);
    const TraitsBase* s = atomToScriptObject(atom)->traits();
    if (s == t)
        return true;
    return objectIsOfType(s, t);
}

bool atomIsBuiltinKind(Atom atom, BuiltinType type)
{
    if (!isObjectAtom(atom) || atomIsNull(atom))
        return false;
    return atomToScriptObject(atom)->builtinType() == type;
}

bool atomIsBuiltinKindIn(Atom atom, uint32_t types)
{
    if (!isObjectAtom(atom) || atomIsNull(atom))
        return false;
    return types & builtinTypeBit(atomToScriptObject(atom)->builtinType());
}

ScriptObjectBase* atomToQNameObject(Atom atom)
{
    return atomIsBuiltinKind(atom, kBuiltinQName) ? atomToScriptObject(atom) : nullptr;
}

}  // namespace tolvane
