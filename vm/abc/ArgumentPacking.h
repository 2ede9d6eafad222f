// Type-coded calls of compiled code: a caller passes native values as
// variable arguments and describes them by 4-bit argument type codes, either
// in a 32-bit argument type word (up to eight codes, the first in the top
// four bits) or in an argument type string (two codes a byte, the high four
// bits first); a list ends at the first code 0. The first code describes the
// receiver. Variable arguments travel promoted: int, uint and Boolean as an
// int, a Number as a double, an untyped or Object value as its Atom, anything
// else as a pointer.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/tables/ListImpl.h"

#include <bit>
#include <cstdarg>
#include <cstdint>

namespace tolvane {

class AvmCore;
class MethodEnv;
class Toplevel;
class Traits;

enum ArgumentTypeCode : uint8_t {
    kArgEnd = 0,
    kArgObject = 1,
    kArgClass = 2,
    kArgFunction = 3,
    kArgArray = 4,
    kArgString = 5,
    kArgNumber = 6,
    kArgInt = 7,
    kArgUint = 8,
    kArgBoolean = 9,
    kArgAny = 10,
    kArgNamespace = 11,
    kArgVectorInt = 12,
    kArgVectorUint = 13,
    kArgVectorDouble = 14,
    kArgVectorAny = 15,
};

// ---- Code lists

inline constexpr uint32_t kMaxPackedTypeCodes = 8;

// The codes a descriptor holds before its first 0 (at most eight): the
// low bit of each nibble of marks is set when the nibble is 0, and the
// highest such bit is the first 0 code.
constexpr uint32_t packedTypeCount(uint32_t descriptor)
{
    const uint32_t nonZero = descriptor | descriptor >> 1 | descriptor >> 2 | descriptor >> 3;
    const uint32_t marks = ~nonZero & 0x11111111u;
    return marks ? static_cast<uint32_t>(std::countl_zero(marks)) / 4 : kMaxPackedTypeCodes;
}
// Code k (0 first) of a descriptor.
constexpr uint32_t packedTypeCode(uint32_t descriptor, uint32_t k)
{
    return (descriptor >> (28 - 4 * k)) & 0x0F;
}
// The codes a type-code string holds before its first 0.
uint32_t typeStringCount(const uint8_t* typeString);
// Code k (0 first) of a type-code string.
constexpr uint32_t typeStringCode(const uint8_t* typeString, uint32_t k)
{
    return (k & 1) ? typeString[k / 2] & 0x0F : typeString[k / 2] >> 4;
}

// The builtin Traits a code names; null for kArgAny.
Traits* argumentTypeTraits(AvmCore* core, uint32_t code);

// The bytes of the invocation area for the values a type word describes, the
// receiver included: one 8-byte slot each on this host, whatever the
// callee's declared type at the position.
uint64_t invocationAreaSize(uint32_t typeWord, MethodEnv* callee);

// Converts each value to the callee's declared type at its position (the
// receiver first; untyped past the declared parameters) into area. Answers
// the number of values without the receiver; the count check is the
// caller's.
int32_t packTypedArgsForCall(uint64_t* area, uint32_t typeWord, MethodEnv* callee, va_list args);

// The words of a compiled method with a recorded call shape
// (MethodInfo::DirectCallShape) from a type word with argc values after the
// receiver's: the receiver and the supplied declared parameters converted
// from their codes' types to the shape's (the receiver to the declaring
// class when the shape's code is not one it converts by), the environment
// after them. The same words packTypedArgsForCall and the marshaller give,
// without reading the signature. The count check is the caller's.
void packTypedArgsByShape(uint64_t* words, uint32_t typeWord, int32_t argc, MethodEnv* callee, va_list args);

// Converts every value to an Atom, in order, into atoms.
void coerceNativeArgs(Atom* atoms, uint32_t typeWord, MethodEnv* env, va_list args);
void coerceNativeArgsFromString(Atom* atoms, const uint8_t* typeString, MethodEnv* env, va_list args);
// Converts every value to an Atom and appends it to list (the dense part of
// a new Array), which grows as needed. The conversions raise through the
// toplevel.
void appendNativeArgs(AtomList& list, uint32_t typeWord, Toplevel* toplevel, va_list args);
void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, Toplevel* toplevel, va_list args);
void appendNativeArgs(AtomList& list, uint32_t typeWord, MethodEnv* env, va_list args);
void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, MethodEnv* env, va_list args);

}  // namespace tolvane
