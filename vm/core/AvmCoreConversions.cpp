// Atom conversions: boxing of numbers, ECMAScript ToNumber, ToInt32,
// ToBoolean and ToString, and the thin string creators of the core.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObjectBase.h"

#include "vm/gc/GC.h"
#include "vm/objects/Namespace.h"
#include "vm/values/numbers/SaturatingConversion.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"
#include "vm/values/strings/StringNumbers.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tolvane {

using Krgc::GC;

namespace {

// ToString of a Number shows at most this many significant digits.
constexpr int32_t kNumberPrecision = 15;
// "-2147483648".
constexpr size_t kMaxInt32Chars = 11;

// The caller must have tested the tag already, because the cast is unchecked. kNaN is read through
// here too, so it has to be a box like other doubles.
double boxedValue(Atom atom)
{
    return *static_cast<const double*>(atomPointer(atom));
}

const String* atomToStringPointer(Atom atom)
{
    return static_cast<const String*>(atomPointer(atom));
}

const Namespace* atomToNamespace(Atom atom)
{
    return static_cast<const Namespace*>(atomPointer(atom));
}

}  // namespace

// ECMAScript ToInt32. The saturating conversion settles ordinary values at once; just a result
// equal to one of the two limits is ambiguous and goes through the modular arithmetic below.
int32_t doubleToInt32(double d)
{
    const int32_t i = saturatingDoubleToInt32(d);
    if (i != INT32_MIN && i != INT32_MAX)
        return i;
    // Saturated, or exactly a limit: reduce modulo 2^32.
    if (!std::isfinite(d) || d == 0)
        return 0;
    // The magnitude is reduced and the sign applied at the end, so fractions drop toward zero:
    // -2147483649.5 becomes 2147483649 here and ends as 2147483647.
    double t = std::floor(std::fabs(d));
    if (t > 4294967295.0)
        t = std::fmod(t, 4294967296.0);
    // A magnitude of 2^31 or more doesn't fit int32_t, and casting it directly would be undefined,
    // so 2^31 is taken off first and put back in unsigned arithmetic. For 4294967295, r is
    // 2147483647 and the result is -1; for -3000000000, r is 852516352 and the result is
    // 1294967296.
    if (t >= 2147483648.0) {
        const auto r = static_cast<uint32_t>(static_cast<int32_t>(t - 2147483648.0));
        return static_cast<int32_t>(d >= 0 ? (r ^ 0x80000000u) : (0x80000000u - r));
    }
    const auto magnitude = static_cast<int32_t>(t);
    return d >= 0 ? magnitude : -magnitude;
}

Atom AvmCore::allocDoubleAtom(double value)
{
    // A box holds the double alone: not zeroed, scanned, finalised or counted.
    auto* box = static_cast<double*>(gc->alloc(sizeof(double), 0));
    *box = value;
    return pointerToAtom(box, kDoubleType);
}

// Integer atoms span less than the int32_t range. Values outside it are boxed as doubles, which
// hold any 32-bit integer exactly.
Atom AvmCore::intToAtom(int32_t value)
{
    if (fitsIntegerAtom(value))
        return integerToAtom(value);
    return allocDoubleAtom(value);
}

Atom AvmCore::uintToAtom(uint32_t value)
{
    // The comparison is unsigned, so values from 2^31 up go to the box instead of turning negative
    // in the cast.
    if (value <= static_cast<uint32_t>(kMaxIntegerAtom))
        return integerToAtom(static_cast<int32_t>(value));
    return allocDoubleAtom(value);
}

Atom AvmCore::doubleToAtom(double value)
{
    // Zero can stand for "no integer atom" because even integer 0 has a nonzero atom, 6.
    if (Atom integer = integerAtomIfExact(value))
        return integer;
    return allocDoubleAtom(value);
}

Atom AvmCore::atomToNumberAtom(Atom atom)
{
    if (atomIsNull(atom))
        return integerToAtom(0);
    switch (atomKind(atom)) {
    case kIntegerType:
    case kDoubleType:
        return atom;
    case kBooleanType:
        // Swapping the tag is enough, as both kinds keep their value above the tag bits: true is
        // 13 and becomes 14, the integer 1.
        return (atom & ~kAtomTagMask) | kIntegerType;
    case kSpecialType:
        return kNaN;
    default:
        return doubleToAtom(atomToNumber(atom));
    }
}

double AvmCore::atomToNumber(Atom atom)
{
    // An object is replaced by its default value and the loop starts over. The null test sits
    // inside the loop so that a default value of null also gives 0.
    for (;;) {
        if (atomIsNull(atom))
            return 0;
        switch (atomKind(atom)) {
        case kIntegerType:
            return integerAtomValue(atom);
        case kObjectType:
            atom = atomToScriptObject(atom)->defaultValueNumberHint();
            continue;
        case kStringType:
            return atomToStringPointer(atom)->toNumber();
        case kNamespaceType:
            return atomToNamespace(atom)->getURI()->toNumber();
        case kSpecialType:
            return boxedValue(kNaN);
        case kBooleanType:
            return atom == kTrueAtom ? 1.0 : 0.0;
        case kDoubleType:
            return boxedValue(atom);
        default:
            assert(!"tag 0 carries no value");
            return 0;
        }
    }
}

int32_t AvmCore::atomToInt32(Atom atom)
{
    // Booleans share the integer path because their value lies in the same bits. Other atoms go
    // through ToNumber, so a boxed 4294967297 wraps to 1.
    if (isIntegerAtom(atom) || isBooleanAtom(atom))
        return integerAtomValue(atom);
    return doubleToInt32(atomToNumber(atom));
}

bool AvmCore::atomToBoolean(Atom atom)
{
    // This must come first: the string case below follows its pointer without a null test.
    if (atom <= kUndefinedAtom)
        return false;
    switch (atomKind(atom)) {
    case kObjectType:
    case kNamespaceType:
        return true;
    case kStringType:
        return atomToStringPointer(atom)->length() > 0;
    case kBooleanType:
    case kIntegerType:
        // false is 5 and integer 0 is 6; every other value lies above 7.
        return atom > kAtomTagMask;
    case kDoubleType: {
        const double value = boxedValue(atom);
        // The comparison with 0 also holds for -0, so both zeros are false.
        return !(std::isnan(value) || value == 0);
    }
    default:
        return false;
    }
}

Atom AvmCore::booleanAtom(Atom atom)
{
    if (isBooleanAtom(atom))
        return atom;
    return atomToBoolean(atom) ? kTrueAtom : kFalseAtom;
}

String* AvmCore::atomToString(Atom atom)
{
    if (atomIsNull(atom))
        return knull;
    switch (atomKind(atom)) {
    case kObjectType:
        // The string hint yields a String directly, so no second round is needed as in
        // atomToNumber.
        return atomToScriptObject(atom)->defaultValueStringHint();
    case kStringType:
        return static_cast<String*>(atomPointer(atom));
    case kNamespaceType:
        return atomToNamespace(atom)->getURI();
    case kSpecialType:
        return kundefined;
    case kBooleanType:
        // The index is the value above the tag, so the table must hold the text of false at 0 and
        // of true at 1.
        return booleanStrings[atom >> kAtomTagBits];
    case kIntegerType:
        // The integer range never reaches -2^31.
        return intToStringDirect(integerAtomValue(atom));
    case kDoubleType:
        return doubleToString(boxedValue(atom));
    default:
        assert(!"tag 0 carries no value");
        return knull;
    }
}

String* AvmCore::doubleToString(double value)
{
    return formatDouble(this, value, 0, kNumberPrecision);
}

String* AvmCore::intToStringDirect(int32_t value)
{
    // There is no room for a terminator and none is written; the length comes from the end
    // pointer, 3 for -42.
    char text[kMaxInt32Chars];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    assert(result.ec == std::errc());
    return newStringFromLatin1(text, static_cast<int32_t>(result.ptr - text), String::kAutoWidth, false);
}

String* AvmCore::atomToInternedString(Atom atom)
{
    // A null string atom must not reach the cast. It falls through to atomToString, which gives
    // knull.
    if (isStringAtom(atom) && !atomIsNull(atom))
        return internString(static_cast<String*>(atomPointer(atom)));
    if (isIntegerAtom(atom))
        return internIntString(integerAtomValue(atom));
    return internString(atomToString(atom));
}

// ---- String creation

String* AvmCore::newStringFromUtf16(const uint16_t* units, int32_t count, bool strict)
{
    return newStringFromUtf16Ex(units, count, String::kAutoWidth, false, strict);
}

String* AvmCore::newStringFromUtf16WithByteOrder(bool nativeOrder, const uint16_t* units, int32_t count,
                                                 bool strict)
{
    if (nativeOrder)
        return newStringFromUtf16(units, count, strict);
    // A negative count means zero-terminated text. The scan can run before the swap because a zero
    // unit reads the same in both byte orders.
    if (units && count < 0) {
        count = 0;
        while (units[count])
            ++count;
    }
    if (!units || count == 0)
        return kEmptyString;

    // The count is positive by now, so the conversion to size_t can't wrap.
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint16_t);
    const auto swapAndCreate = [&](uint16_t* copy) {
        // 0x4100 becomes 0x0041; the cast drops the bits that the left shift moves above 16.
        for (int32_t i = 0; i < count; ++i)
            copy[i] = static_cast<uint16_t>((units[i] << 8) | (units[i] >> 8));
        return newStringFromUtf16(copy, count, strict);
    };
    if (bytes <= kMaxStackTextBytes) {
        uint16_t stackCopy[kMaxStackTextBytes / sizeof(uint16_t)];
        return swapAndCreate(stackCopy);
    }
    // Longer text uses the collector's alloca stack. It is popped only after the string is
    // created, since creation reads the copy.
    GC::AllocaRecord record;
    String* result = swapAndCreate(static_cast<uint16_t*>(gc->allocaPush(bytes, record)));
    gc->allocaPopTo(record.previousTop);
    return result;
}

String* AvmCore::newStringFromUtf8(const uint8_t* bytes, int32_t length, bool strict)
{
    return decodeUtf8ToString(bytes, length, String::kAutoWidth, false, strict);
}

String* AvmCore::newStringFromUtf8CString(const char* text)
{
    if (!text)
        return kEmptyString;
    // The length of -1 leaves finding the terminator to the decoder.
    return decodeUtf8ToString(reinterpret_cast<const uint8_t*>(text), -1, String::kAutoWidth, false, false);
}

String* AvmCore::newStringLatin1(const char* chars, int32_t length)
{
    return newStringFromLatin1(chars, length, String::kAutoWidth, false);
}

String* AvmCore::newStringFromConstantCString(const char* text)
{
    // The bytes are taken as Latin-1 with the width fixed at 8 bits, so UTF-8 sequences are not
    // decoded here.
    return newStringFromLatin1(text, strlenChecked(text), String::kWidth8, true);
}

}  // namespace tolvane
