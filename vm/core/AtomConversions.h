// The free conversions and type tests of Atoms: ECMAScript ToInt32 of a
// double, and the tests of a value against a type or builtin type code.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"

#include <cstdint>

namespace tolvane {

class ScriptObjectBase;
class TraitsBase;

// ECMAScript ToInt32: truncation toward zero, then reduction modulo 2^32
// into the signed range; NaN and the infinities give 0.
int32_t doubleToInt32(double value);

// Whether the value is of type t; a null t (the type "*") accepts
// everything, and null satisfies only the null type.
bool atomIsOfType(Atom atom, const TraitsBase* t);
// A non-null object whose class carries exactly this builtin type code.
bool atomIsBuiltinKind(Atom atom, BuiltinType type);
// The same for a set of codes (bit (code) set for each member).
bool atomIsBuiltinKindIn(Atom atom, uint32_t types);
// The object of a non-null QName value, else null.
ScriptObjectBase* atomToQNameObject(Atom atom);

}  // namespace tolvane
