// The value conversions between an invocation area and a compiled method's
// parameter slots, and the result converters of the compiled-method
// invokers.
//
// On this host every value takes one 8-byte slot (vm/compiled/CompiledEntry.h),
// so a conversion maps one slot to one slot: there is no cursor to advance
// by 4 or 8 bytes as on a 32-bit machine.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class MethodEnv;
class MethodInfo;
class Toplevel;
class Traits;

// Where a number that does not fit an integer Atom is boxed for the time of
// one conversion: the double, and the Atom that refers to it (the record's
// own address tagged as a double). unboxAtom makes such a temporary Atom
// permanent when the value is kept as an Atom.
struct ConversionRecord {
    double number = 0;
    Atom atom = kUndefinedAtom;

    // A temporary double Atom holding value.
    Atom holdDouble(double value);
    bool holdsTemporary(Atom value) const;
};

// A native value of type (null: untyped) as an Atom, left in record.atom and
// returned. Numbers are not boxed here: callers use record.holdDouble.
Atom boxNativeValue(ConversionRecord* record, uint64_t value, Traits* type);
// record.atom in the native form of type. Raises TypeError 1034 through the
// toplevel for an object value not of an object type.
uint64_t unboxAtom(ConversionRecord* record, Toplevel* toplevel, Traits* type);
// One value of sourceType converted to destinationType (either null for
// untyped), slot to slot.
uint64_t convertArgValue(Toplevel* toplevel, Traits* destinationType, uint64_t source, Traits* sourceType);

// The bytes of a compiled method's parameter words: 8 for the receiver, each
// declared parameter and the environment, plus 24 for the rest triple when
// the method needs a rest or arguments Array. The method's signature must
// be resolved.
uint64_t compiledArgAreaSize(MethodInfo* method);

// ---- Result converters
//
// They adapt the result of a compiled body, in the native form of its
// declared return type, to the native form the caller expects.
using ResultConverter = uintptr_t (*)(uintptr_t result, Traits* expected, MethodEnv* env);
using DoubleResultConverter = uintptr_t (*)(double result, Traits* expected, MethodEnv* env);
using NumberResultConverter = double (*)(uintptr_t result, Traits* expected, MethodEnv* env);

// A Number result in the native form of expected (never Number).
uintptr_t convertDoubleResult(double result, Traits* expected, MethodEnv* env);
// A result of the environment's declared return type in the native form of
// expected (never Number).
uintptr_t convertResult(uintptr_t result, Traits* expected, MethodEnv* env);
// A result of the environment's declared return type as a Number.
double convertResultToNumber(uintptr_t result, Traits* expected, MethodEnv* env);

// Which converter a call needs, from the declared return type and the
// expected one.
enum class ResultConversion : uint8_t { kNone, kDouble, kToNumber, kWord };
ResultConversion chooseResultConversion(Traits* declared, Traits* expected);

}  // namespace tolvane
