// The free conversions and type tests of Atoms: ECMAScript ToInt32 of a
// double, and the tests of a value against a type or builtin type code.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ScriptObjectBase.h"

#include <cmath>
#include <cstdint>

namespace tolvane {

class ScriptObjectBase;
class TraitsBase;

// ECMAScript ToInt32: truncation toward zero, then reduction modulo 2^32
// into the signed range; NaN and the infinities give 0.
int32_t doubleToInt32(double value);

// The integer atom of d when d is integral, fits 29 bits and is not -0;
// 0 (never an integer atom) otherwise. Inline: a Number slot read or a
// conversion answers most integral values without a call.
inline Atom integerAtomIfExact(double d)
{
    // The range test comes first (NaN fails it), so the cast is defined.
    if (!(d >= static_cast<double>(kMinIntegerAtom) && d <= static_cast<double>(kMaxIntegerAtom)))
        return 0;
    const auto i = static_cast<int32_t>(d);
    if (static_cast<double>(i) != d || (i == 0 && std::signbit(d)))
        return 0;
    return integerToAtom(i);
}

// atomIsOfType for every case but a non-null object of exactly the type t.
bool atomIsOfTypeOtherwise(Atom atom, const TraitsBase* t);

// Whether the value is of type t; a null t (the type "*") accepts
// everything, and null satisfies only the null type. Inline: the commonest
// test, a value checked against its own class (a typed variable of a final
// class, a catch of the thrown class), is one compare of its Traits, as
// every object is of its own Traits' type.
inline bool atomIsOfType(Atom atom, const TraitsBase* t)
{
    if (isObjectAtom(atom) && !atomIsNull(atom) && atomToScriptObject(atom)->traits() == t) [[likely]]
        return true;
    return atomIsOfTypeOtherwise(atom, t);
}
// A non-null object whose class carries exactly this builtin type code.
bool atomIsBuiltinKind(Atom atom, BuiltinType type);
// The same for a set of codes (bit (code) set for each member).
bool atomIsBuiltinKindIn(Atom atom, uint32_t types);
// The object of a non-null QName value, else null.
ScriptObjectBase* atomToQNameObject(Atom atom);

}  // namespace tolvane
