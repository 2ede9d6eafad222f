// The tagged value that untyped ActionScript code passes around. An Atom is a
// pointer-sized word whose low three bits give its kind:
//
//   1 object     a ScriptObject pointer       (1 alone: the null object)
//   2 string     a String pointer             (2 alone: the null string)
//   3 namespace  a Namespace pointer          (3 alone: the null namespace)
//   4 undefined  the only value is 4
//   5 boolean    false is 5, true is 13 (the value in bit 3)
//   6 integer    a 29-bit signed value above the tag
//   7 number     a pointer to a boxed double
//
// Integer atoms keep the 29-bit range on every host, so that every boxing
// rule and every "fits" test sees the same limits. This header is the one
// every layer includes: it depends on nothing.
#pragma once

#include <cstdint>

namespace tolvane {

using Atom = uintptr_t;

enum AtomKind : uintptr_t {
    kObjectType = 1,
    kStringType = 2,
    kNamespaceType = 3,
    kSpecialType = 4,
    kBooleanType = 5,
    kIntegerType = 6,
    kDoubleType = 7,
};

inline constexpr uintptr_t kAtomTagBits = 3;
inline constexpr uintptr_t kAtomTagMask = (uintptr_t{1} << kAtomTagBits) - 1;

inline constexpr Atom kNullObjectAtom = kObjectType;
inline constexpr Atom kNullStringAtom = kStringType;
inline constexpr Atom kNullNamespaceAtom = kNamespaceType;
inline constexpr Atom kUndefinedAtom = kSpecialType;
inline constexpr Atom kFalseAtom = kBooleanType;
inline constexpr Atom kTrueAtom = kBooleanType | (uintptr_t{1} << kAtomTagBits);

// The integer range: -2^28 .. 2^28 - 1.
inline constexpr int32_t kIntegerAtomBits = 29;
inline constexpr int32_t kMinIntegerAtom = -(int32_t{1} << (kIntegerAtomBits - 1));
inline constexpr int32_t kMaxIntegerAtom = (int32_t{1} << (kIntegerAtomBits - 1)) - 1;

constexpr uintptr_t atomKind(Atom a)
{
    return a & kAtomTagMask;
}

// Null of any pointer kind: the values 0 to 3.
constexpr bool atomIsNull(Atom a)
{
    return a < kSpecialType;
}

constexpr bool atomIsNullOrUndefined(Atom a)
{
    return atomIsNull(a) || a == kUndefinedAtom;
}

constexpr bool isObjectAtom(Atom a)
{
    return atomKind(a) == kObjectType;
}
constexpr bool isStringAtom(Atom a)
{
    return atomKind(a) == kStringType;
}
constexpr bool isNamespaceAtom(Atom a)
{
    return atomKind(a) == kNamespaceType;
}
constexpr bool isUndefinedAtom(Atom a)
{
    return a == kUndefinedAtom;
}
constexpr bool isBooleanAtom(Atom a)
{
    return atomKind(a) == kBooleanType;
}
constexpr bool isIntegerAtom(Atom a)
{
    return atomKind(a) == kIntegerType;
}
constexpr bool isDoubleAtom(Atom a)
{
    return atomKind(a) == kDoubleType;
}

// Objects, strings and namespaces are reference counted when they are stored
// into fields; a null pointer of those kinds is not.
constexpr bool isCountedAtom(Atom a)
{
    return a > kAtomTagMask && atomKind(a) >= kObjectType && atomKind(a) <= kNamespaceType;
}

// The address an atom of a pointer kind refers to.
inline void* atomPointer(Atom a)
{
    return reinterpret_cast<void*>(a & ~kAtomTagMask);
}

inline Atom pointerToAtom(const void* pointer, AtomKind kind)
{
    return reinterpret_cast<uintptr_t>(pointer) | kind;
}

constexpr bool fitsIntegerAtom(int64_t value)
{
    return value >= kMinIntegerAtom && value <= kMaxIntegerAtom;
}

// The integer atom of a value in range (the caller checks with fitsIntegerAtom).
constexpr Atom integerToAtom(int32_t value)
{
    return (static_cast<uintptr_t>(static_cast<intptr_t>(value)) << kAtomTagBits) | kIntegerType;
}

// The value of an integer atom: an arithmetic shift keeps the sign.
constexpr int32_t integerAtomValue(Atom a)
{
    return static_cast<int32_t>(static_cast<intptr_t>(a) >> kAtomTagBits);
}

}  // namespace tolvane
