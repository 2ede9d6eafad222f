/*
 * Converts values between native slot forms by boxing them as an Atom in a ConversionRecord and
 * unboxing that Atom as the target type. A number that does not fit an integer Atom stays inside
 * the record, so most numeric conversions need no permanent double. Such an Atom refers to the
 * record and must not outlive it; unboxAtom therefore makes it permanent wherever the Atom itself
 * could survive. The result converters follow the same path, with the environment's declared
 * return type as the source.
 */
#include "vm/abc/ArgumentCoercion.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Traits.h"

#include <cmath>

namespace tolvane {

namespace {

bool isNumberType(Traits* type)
{
    return Traits::builtinCodeOf(type) == kBuiltinNumber;
}

Traits* declaredReturnType(MethodEnv* env)
{
    return env->method()->getSignature()->returnTraits();
}

// A value of type as an Atom, a Number through the record.
Atom boxSlot(ConversionRecord* record, uint64_t value, Traits* type)
{
    // Numbers must branch off here: boxNativeValue has no case for them and would tag the bits of
    // the double as an object pointer.
    if (isNumberType(type))
        return record->holdDouble(slotDouble(value));
    return boxNativeValue(record, value, type);
}

}  // namespace

Atom ConversionRecord::holdDouble(double value)
{
    number = value;
    // The Atom is the address of this record's own field, so it dies with the record, and a second
    // call overwrites the value behind the first Atom.
    atom = pointerToAtom(&number, kDoubleType);
    return atom;
}

bool ConversionRecord::holdsTemporary(Atom value) const
{
    // The address is compared as well as the tag, since a permanent double carries the same tag.
    return isDoubleAtom(value) && atomPointer(value) == &number;
}

Atom boxNativeValue(ConversionRecord* record, uint64_t value, Traits* type)
{
    Atom atom;
    switch (Traits::builtinCodeOf(type)) {
    case kBuiltinAny:
        atom = slotAtom(value);
        break;
    case kBuiltinBoolean:
        atom = slotBoolean(value) ? kTrueAtom : kFalseAtom;
        break;
    case kBuiltinInt: {
        const int32_t number = slotInt(value);
        atom = fitsIntegerAtom(number) ? integerToAtom(number) : record->holdDouble(number);
        break;
    }
    case kBuiltinUint: {
        const uint32_t number = slotUint(value);
        // The integer Atom limit is 2^28: 268435455 becomes an integer Atom, while 268435456 is
        // held as a double.
        atom = number < (uint32_t{1} << 28) ? integerToAtom(static_cast<int32_t>(number)) : record->holdDouble(number);
        break;
    }
    case kBuiltinNamespace:
        atom = pointerToAtom(slotPointer<void>(value), kNamespaceType);
        break;
    case kBuiltinString:
        atom = pointerToAtom(slotPointer<void>(value), kStringType);
        break;
    case kBuiltinObject:
        // An Object slot holds an Atom; a bare pointer is tagged as an object.
        atom = (value & kAtomTagMask) != 0 ? slotAtom(value) : pointerToAtom(slotPointer<void>(value), kObjectType);
        break;
    case kBuiltinVoid:
        atom = kUndefinedAtom;
        break;
    default:
        atom = pointerToAtom(slotPointer<void>(value), kObjectType);
        break;
    }
    record->atom = atom;
    return atom;
}

uint64_t unboxAtom(ConversionRecord* record, Toplevel* toplevel, Traits* type)
{
    AvmCore* core = toplevel->core();
    const BuiltinType code = Traits::builtinCodeOf(type);
    Atom atom = record->atom;
    if (code == kBuiltinAny || code == kBuiltinObject) {
        if (record->holdsTemporary(atom))
            atom = core->doubleToAtom(record->number);
        // An Object cannot be undefined, so undefined and any Atom value below it become null.
        if (code == kBuiltinObject && atom <= kUndefinedAtom)
            atom = kNullObjectAtom;
        return atom;
    }
    if (code == kBuiltinNumber)
        return doubleSlot(record->holdsTemporary(atom) ? record->number : core->atomToNumber(atom));
    if (code == kBuiltinVoid)
        return kUndefinedAtom;
    // int and uint share one path because their slots hold the same 32 bits; the reader of the
    // slot decides the sign.
    if (code == kBuiltinInt || code == kBuiltinUint) {
        if (record->holdsTemporary(atom))
            return intSlot(static_cast<int32_t>(doubleToInt32(record->number)));
        return intSlot(core->atomToInt32(atom));
    }
    if (code == kBuiltinBoolean && record->holdsTemporary(atom)) {
        const double number = record->number;
        // Zero and NaN are false, as in the language's own Boolean conversion.
        return number != 0 && !std::isnan(number) ? 1 : 0;
    }
    // A temporary double reaching String or an object type is read through
    // a permanent Atom: the record may be gone before the result is.
    if (record->holdsTemporary(atom))
        atom = core->doubleToAtom(record->number);
    return unboxArgument(core, toplevel, type, atom);
}

uint64_t convertArgValue(Toplevel* toplevel, Traits* destinationType, uint64_t source, Traits* sourceType)
{
    // Equal types share one slot form. Object is excluded because its slot may hold a bare pointer
    // that still has to be tagged, or undefined, which has to become null.
    if (destinationType == sourceType && Traits::builtinCodeOf(destinationType) != kBuiltinObject)
        return source;
    ConversionRecord record;
    boxSlot(&record, source, sourceType);
    return unboxAtom(&record, toplevel, destinationType);
}

uint64_t compiledArgAreaSize(MethodInfo* method)
{
    const MethodSignature* signature = method->getSignature();
    const bool restTriple = (method->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) != 0;
    // Two declared parameters without a rest triple take 3 slots with the receiver; the
    // environment makes 4, so the result is 32 bytes.
    const uint64_t slots = uint64_t{CompiledEntry::slotCount(static_cast<uint32_t>(signature->paramCount()), restTriple)};
    // The environment's slot.
    return (slots + 1) * sizeof(uint64_t);
}

uintptr_t convertDoubleResult(double result, Traits* expected, MethodEnv* env)
{
    ConversionRecord record;
    record.holdDouble(result);
    return static_cast<uintptr_t>(unboxAtom(&record, env->toplevel(), expected));
}

// Expects a declared return type other than Number, since such a result arrives as a double and
// belongs to convertDoubleResult.
uintptr_t convertResult(uintptr_t result, Traits* expected, MethodEnv* env)
{
    ConversionRecord record;
    boxNativeValue(&record, result, declaredReturnType(env));
    return static_cast<uintptr_t>(unboxAtom(&record, env->toplevel(), expected));
}

double convertResultToNumber(uintptr_t result, Traits*, MethodEnv* env)
{
    ConversionRecord record;
    const Atom atom = boxNativeValue(&record, result, declaredReturnType(env));
    // An int result of 2^28, for example, was boxed in the record, so its double can be returned
    // directly.
    if (record.holdsTemporary(atom))
        return record.number;
    return env->toplevel()->core()->atomToNumber(atom);
}

ResultConversion chooseResultConversion(Traits* declared, Traits* expected)
{
    const BuiltinType declaredCode = Traits::builtinCodeOf(declared);
    const BuiltinType expectedCode = Traits::builtinCodeOf(expected);
    // The order of the tests matters. Number to Number ends here, so the later tests see Number on
    // one side at most: Number to int gives kDouble, int to Number gives kToNumber and String to
    // Boolean gives kWord.
    if (declared == expected || expectedCode == kBuiltinVoid)
        return ResultConversion::kNone;
    const auto isInteger = [](BuiltinType code) { return code == kBuiltinInt || code == kBuiltinUint; };
    if (isInteger(declaredCode) && isInteger(expectedCode))
        return ResultConversion::kNone;
    if (declaredCode == kBuiltinNumber)
        return ResultConversion::kDouble;
    if (expectedCode == kBuiltinNumber)
        return ResultConversion::kToNumber;
    return ResultConversion::kWord;
}

}  // namespace tolvane
