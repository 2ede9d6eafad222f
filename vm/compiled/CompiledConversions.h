// Boxing, comparison and coercion routines of compiled code: the small,
// frequent conversions between native forms and Atoms. Each leaves the
// ECMAScript semantics to the core and adds only the boxing around it; the
// boxing rules are the core's own members (one implementation).
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class MethodEnv;
class String;
class Toplevel;
class Traits;

// ---- Boxing (AvmCore::intToAtom, uintToAtom, doubleToAtom)

Atom intToAtom(AvmCore* core, int32_t value);
Atom uintToAtom(AvmCore* core, uint32_t value);
Atom doubleToAtom(AvmCore* core, double value);

// The core compiled code reaches: environment, method, pool, core.
AvmCore* coreOf(MethodEnv* env);

// ---- Comparisons: 1 or 0. The native operand is boxed, the core decides.

int32_t aotAtomLessThanInt(MethodEnv* env, Atom a, int32_t i);
int32_t aotIntLessThanAtom(MethodEnv* env, Atom a, int32_t i);
int32_t aotIntFirstLessThanAtom(MethodEnv* env, int32_t i, Atom a);
int32_t aotUintLessThanAtom(MethodEnv* env, uint32_t u, Atom a);
// a >= i: the core's a < i is false (undecided, from NaN, gives 0).
int32_t aotAtomNotLessThanInt(MethodEnv* env, Atom a, int32_t i);
int32_t aotAtomEqualsInt(MethodEnv* env, Atom a, int32_t i);
int32_t aotIntEqualsAtom(MethodEnv* env, int32_t i, Atom a);
int32_t aotAtomStrictEqualsInt(MethodEnv* env, Atom a, int32_t i);
int32_t aotAtomStrictEqualsUint(MethodEnv* env, Atom a, uint32_t u);
int32_t aotAtomStrictEqualsNumber(MethodEnv* env, Atom a, double d);

// ---- Coercions to an object type: the address, null for null and
// undefined. A missing target (a class not created yet) raises TypeError
// 1034 naming the value; a value the acceptance mask of its kind admits is
// answered without a call; anything else goes to Toplevel::coerce (TypeError
// 1034 when it is not of the type).

// Bit (code) of entry k is set when an Atom of tag k already is a value of
// builtin type code; entry 0 stands for the null Atoms below 4.
inline constexpr uint32_t kAtomAcceptanceMasks[8] = {
    builtinTypeBit(kBuiltinNull),
    builtinTypeBit(kBuiltinObject),
    builtinTypeBit(kBuiltinObject) | builtinTypeBit(kBuiltinString),
    builtinTypeBit(kBuiltinNamespace) | builtinTypeBit(kBuiltinObject),
    builtinTypeBit(kBuiltinVoid),
    builtinTypeBit(kBuiltinBoolean) | builtinTypeBit(kBuiltinObject),
    builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
    builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject),
};
// Whether an Atom's kind alone makes it a value of type.
bool atomKindAccepts(Atom value, const Traits* type);

void* aotCoerceToTraits(MethodEnv* env, Traits* type, Atom value);
// Array's instance type, as the core's builtin types hold it once Array is
// created.
void* aotCoerceToCachedType(MethodEnv* env, Atom value);
// Namespace's instance type, the same way.
void* aotCoerceToCachedType2(MethodEnv* env, Atom value);

// The non-raising forms of the as and is operators beside the coercion: as
// answers the value, the null object when it is not of type; is answers
// whether it is. A null type (a class not created yet) admits nothing.
Atom aotAsType(MethodEnv* env, Traits* type, Atom value);
bool aotIsType(MethodEnv* env, Traits* type, Atom value);

// ---- Operator

// s + d: the + operator on the string Atom of s and the boxed d; the
// resulting string. A null s reads "null", so the sum stays a String.
String* aotAddStringNumber(AvmCore* core, Toplevel* toplevel, String* s, double d);

}  // namespace tolvane
