#include "vm/core/AtomBox.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/String.h"

#include <cassert>
#include <cmath>

namespace tolvane {

namespace {

// The builtin codes an Atom of each kind satisfies without conversion (null
// of any kind: index 0).
constexpr uint32_t kAdmissibleCodes[] = {
    /* null      */ builtinTypeBit(kBuiltinNull),
    /* object    */ builtinTypeBit(kBuiltinObject),
    /* string    */ builtinTypeBit(kBuiltinObject) | builtinTypeBit(kBuiltinString),
    /* namespace */ builtinTypeBit(kBuiltinNamespace) | builtinTypeBit(kBuiltinObject),
    /* undefined */ builtinTypeBit(kBuiltinVoid),
    /* boolean   */ builtinTypeBit(kBuiltinBoolean) | builtinTypeBit(kBuiltinObject),
    /* integer   */ builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
    /* number    */ builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
};

BuiltinType codeOf(const Traits* declared)
{
    return declared ? declared->builtinType() : kBuiltinAny;
}

// The truth of an Atom, answered from its kind without a call.
bool truthOf(Atom atom)
{
    if (atom <= kUndefinedAtom)
        return false;
    switch (atomKind(atom)) {
    case kStringType:
        return static_cast<const String*>(atomPointer(atom))->length() > 0;
    case kBooleanType:
    case kIntegerType:
        return atom > kAtomTagMask;
    case kDoubleType: {
        const double value = *static_cast<const double*>(atomPointer(atom));
        return !(value == 0 || std::isnan(value));
    }
    default:
        return true;
    }
}

}  // namespace

Atom coerceToBuiltinFast(AvmCore* core, Atom atom, Traits* declared, Toplevel* toplevel)
{
    const BuiltinType code = codeOf(declared);
    switch (code) {
    case kBuiltinAny:
        return atom;
    case kBuiltinBoolean:
        return isBooleanAtom(atom) ? atom : truthOf(atom) ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
        return isIntegerAtom(atom) ? atom : core->intToAtom(core->atomToInt32(atom));
    case kBuiltinNumber:
        return isDoubleAtom(atom) ? atom : core->atomToNumberAtom(atom);
    case kBuiltinObject:
        return atom == kUndefinedAtom ? kNullObjectAtom : atom;
    case kBuiltinUint:
        if (isIntegerAtom(atom) && integerAtomValue(atom) >= 0)
            return atom;
        return core->uintToAtom(static_cast<uint32_t>(core->atomToInt32(atom)));
    default:
        break;
    }
    const uintptr_t kind = atomIsNull(atom) ? 0 : atomKind(atom);
    if (kAdmissibleCodes[kind] & builtinTypeBit(code))
        return atom;
    return toplevel->coerce(atom, declared);
}

void AtomBox::setNative(uintptr_t value, Traits* declared)
{
    const auto word = static_cast<uint32_t>(value);
    switch (codeOf(declared)) {
    case kBuiltinAny:
        m_atom = value;
        return;
    case kBuiltinBoolean:
        m_atom = word ? kTrueAtom : kFalseAtom;
        return;
    case kBuiltinInt: {
        const auto signedWord = static_cast<int32_t>(word);
        if (fitsIntegerAtom(signedWord))
            m_atom = integerToAtom(signedWord);
        else
            setDouble(signedWord);
        return;
    }
    case kBuiltinUint:
        if (word <= static_cast<uint32_t>(kMaxIntegerAtom))
            m_atom = integerToAtom(static_cast<int32_t>(word));
        else
            setDouble(word);
        return;
    case kBuiltinNamespace:
        m_atom = value | kNamespaceType;
        return;
    case kBuiltinString:
        m_atom = value | kStringType;
        return;
    case kBuiltinObject:
        m_atom = (value & kAtomTagMask) ? value : value | kObjectType;
        return;
    case kBuiltinVoid:
        m_atom = kUndefinedAtom;
        return;
    default:
        m_atom = value | kObjectType;
        return;
    }
}

uintptr_t AtomBox::toNative(Toplevel* toplevel, Traits* declared)
{
    AvmCore* core = toplevel->core();
    if (holdsBoxedDouble())
        m_atom = core->doubleToAtom(m_double);
    const Atom atom = m_atom;
    switch (codeOf(declared)) {
    case kBuiltinAny:
        return atom;
    case kBuiltinBoolean:
        return truthOf(atom) ? 1 : 0;
    case kBuiltinInt:
    case kBuiltinUint:
        return static_cast<uint32_t>(core->atomToInt32(atom));
    case kBuiltinNamespace:
        // Anything but a namespace is coerced: null and undefined give the
        // null namespace, other values TypeError 1034.
        if (isNamespaceAtom(atom))
            return reinterpret_cast<uintptr_t>(atomPointer(atom));
        return reinterpret_cast<uintptr_t>(atomPointer(toplevel->coerce(atom, declared)));
    case kBuiltinString:
        return atom <= kUndefinedAtom ? 0 : reinterpret_cast<uintptr_t>(core->atomToString(atom));
    case kBuiltinObject:
        return atom <= kUndefinedAtom ? kNullObjectAtom : atom;
    default:
        return reinterpret_cast<uintptr_t>(atomPointer(toplevel->coerce(atom, declared)));
    }
}

Atom AtomBox::atom() const
{
    assert(!holdsBoxedDouble() && "a double held in the box leaves it only through toNative");
    return m_atom;
}

}  // namespace tolvane
