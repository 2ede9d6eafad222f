/*
 * Reads C variable arguments described by 4-bit type codes and stores them in the form a callee
 * takes. The codes come packed in a 32-bit word or in a byte string, and a matching reader hands
 * them out until kArgEnd. readSlot fetches the argument for a code, and the value is then
 * converted to a parameter type or to an Atom. packTypedArgsForCall works from the callee's
 * signature, packTypedArgsByShape from its precomputed call shape with shortcuts for common pairs,
 * and the coerce and append functions produce plain Atoms. In the two packing functions the first
 * code describes the receiver.
 */
#include "vm/abc/ArgumentPacking.h"

#include "vm/abc/ArgumentCoercion.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <algorithm>

namespace tolvane {

namespace {

// Indexed by the 4-bit argument code, so the order is part of the encoding and must change
// together with the kArg constants.
constexpr BuiltinType kBuiltinOfCode[16] = {
    kBuiltinVoid,         kBuiltinObject,    kBuiltinClass,     kBuiltinFunction,
    kBuiltinArray,        kBuiltinString,    kBuiltinNumber,    kBuiltinInt,
    kBuiltinUint,         kBuiltinBoolean,   kBuiltinAny,       kBuiltinNamespace,
    kBuiltinVectorInt,    kBuiltinVectorUint, kBuiltinVectorDouble, kBuiltinVectorObject,
};

// The codes of a type word, first to last.
class TypeWordCodes {
public:
    explicit TypeWordCodes(uint32_t word) : m_word(word) {}
    uint32_t next()
    {
        // Eight codes use up the 32 bits, so a full word has no room for an end code and the end
        // is reported by count.
        if (m_taken == 8)
            return kArgEnd;
        // The top four bits come first: 0x67800000 yields 6, 7, 8 and then zeros.
        const uint32_t code = m_word >> 28;
        m_word <<= 4;
        ++m_taken;
        return code;
    }

private:
    uint32_t m_word;
    uint32_t m_taken = 0;
};

// The codes of a type string, first to last.
class TypeStringCodes {
public:
    explicit TypeStringCodes(const uint8_t* text) : m_text(text) {}
    uint32_t next()
    {
        // Each byte holds two codes, high half first, and the pointer moves on after the low half:
        // bytes 0x67 0x80 yield 6, 7, 8, 0. There is no length limit, so the string must contain
        // an end code.
        const uint32_t code = m_high ? (*m_text >> 4) : (*m_text++ & 0x0F);
        m_high = !m_high;
        return code;
    }

private:
    const uint8_t* m_text;
    bool m_high = true;
};

// The next variable argument of the code's type, in its slot form.
uint64_t readSlot(uint32_t code, va_list& args)
{
    // The type named in va_arg must match what the caller passed, so a wrong code also misreads
    // the arguments after it. Booleans arrive as int through the default argument promotions. args
    // is a reference, so successive calls move through the list.
    switch (code) {
    case kArgNumber:
        return doubleSlot(va_arg(args, double));
    case kArgInt:
    case kArgUint:
    case kArgBoolean:
        return intSlot(va_arg(args, int32_t));
    case kArgAny:
    case kArgObject:
        return va_arg(args, Atom);
    default:
        return pointerSlot(va_arg(args, void*));
    }
}

// Every value converted to an Atom, in order, handed to sink.
template <class Codes, class Sink>
void convertToAtoms(Codes codes, Toplevel* toplevel, va_list args, Sink sink)
{
    AvmCore* core = toplevel->core();
    va_list cursor;
    // The copy leaves the caller's list where it was. It also gives readSlot a real va_list to
    // refer to, since a va_list parameter may have decayed to a pointer.
    va_copy(cursor, args);
    for (uint32_t code = codes.next(); code != kArgEnd; code = codes.next()) {
        const uint64_t value = readSlot(code, cursor);
        // A null destination means untyped, so the result is an Atom, and a large number is made
        // permanent before the sink stores it.
        sink(static_cast<Atom>(convertArgValue(toplevel, nullptr, value, argumentTypeTraits(core, code))));
    }
    va_end(cursor);
}

// The Traits of a builtin code (null for untyped).
Traits* traitsOfBuiltinCode(AvmCore* core, BuiltinType code)
{
    // Untyped has no Traits. Other codes start at 1, hence the minus one.
    return code == kBuiltinAny ? nullptr : static_cast<Traits*>(core->builtinTraits[code - 1]);
}

// The pairs convertByCodes leaves to convertArgValue.
[[gnu::noinline]] uint64_t convertByTraitsOfCodes(Toplevel* toplevel, BuiltinType destination, uint32_t source,
                                                  uint64_t value)
{
    // The general path, kept out of line so that the inlined shortcuts stay small at their call
    // sites.
    AvmCore* core = toplevel->core();
    return convertArgValue(toplevel, traitsOfBuiltinCode(core, destination), value, argumentTypeTraits(core, source));
}

// A value of list code source converted to a parameter of builtin code
// destination (one that converts by its code). The common pairs are
// converted here, as convertArgValue converts them; the others go to it.
[[gnu::always_inline]] inline uint64_t convertByCodes(Toplevel* toplevel, BuiltinType destination, uint32_t source,
                                                      uint64_t value)
{
    // A pair without a shortcut breaks out of the switch to the general path, so a shortcut may be
    // added or removed freely as long as it gives the result of convertArgValue.
    switch (source) {
    case kArgInt:
        if (destination == kBuiltinInt)
            return value;
        if (destination == kBuiltinNumber)
            return doubleSlot(slotInt(value));
        break;
    case kArgUint:
        if (destination == kBuiltinUint)
            return value;
        if (destination == kBuiltinNumber)
            return doubleSlot(slotUint(value));
        break;
    case kArgNumber:
        if (destination == kBuiltinNumber)
            return value;
        break;
    case kArgBoolean:
        if (destination == kBuiltinBoolean)
            return value;
        break;
    case kArgString:
        if (destination == kBuiltinString)
            return value;
        break;
    case kArgAny:
    case kArgObject: {
        const Atom atom = slotAtom(value);
        // Object is left out here because its slot may hold an untagged pointer, which the general
        // path has to tag.
        if (destination == kBuiltinAny && source == kArgAny)
            return value;
        // An integer Atom already holds its value, so int, uint and Number can be filled without a
        // call into the core.
        if (isIntegerAtom(atom)) {
            if (destination == kBuiltinInt || destination == kBuiltinUint)
                return intSlot(integerAtomValue(atom));
            if (destination == kBuiltinNumber)
                return doubleSlot(integerAtomValue(atom));
        } else if (isDoubleAtom(atom) && destination == kBuiltinNumber) {
            return doubleSlot(*static_cast<const double*>(atomPointer(atom)));
        }
        break;
    }
    default:
        break;
    }
    return convertByTraitsOfCodes(toplevel, destination, source, value);
}

// The receiver converted to its declaring class (the method's own): an
// object of exactly that class is its pointer; anything else is coerced as
// convertArgValue does (TypeError 1034 for a value not of the class).
[[gnu::noinline]] uint64_t coerceToDeclarer(Toplevel* toplevel, MethodInfo* method, uint32_t source, uint64_t value)
{
    return convertArgValue(toplevel, method->declaringTraits(), value, argumentTypeTraits(toplevel->core(), source));
}

[[gnu::always_inline]] inline uint64_t convertToDeclarer(Toplevel* toplevel, MethodInfo* method, uint32_t source,
                                                         uint64_t value)
{
    // Just the Any and Object codes are read as Atoms here. Null, an instance of a subclass and
    // other values fail the exact match and go to coerceToDeclarer.
    const Atom atom = slotAtom(value);
    // The declarer word is the Traits itself for a method bound to a class.
    if ((source == kArgAny || source == kArgObject) && isNonNullObject(atom) &&
        reinterpret_cast<uintptr_t>(static_cast<Traits*>(atomToObject(atom)->vtable->traits)) == method->declarerWord())
        return pointerSlot(atomPointer(atom));
    return coerceToDeclarer(toplevel, method, source, value);
}

}  // namespace

uint32_t typeStringCount(const uint8_t* typeString)
{
    uint32_t count = 0;
    while (typeStringCode(typeString, count) != kArgEnd)
        ++count;
    return count;
}

Traits* argumentTypeTraits(AvmCore* core, uint32_t code)
{
    const BuiltinType type = kBuiltinOfCode[code & 0x0F];
    return type == kBuiltinAny ? nullptr : static_cast<Traits*>(core->builtinTraits[type - 1]);
}

uint64_t invocationAreaSize(uint32_t typeWord, MethodEnv*)
{
    TypeWordCodes codes(typeWord);
    uint64_t count = 0;
    while (codes.next() != kArgEnd)
        ++count;
    // One 8-byte word per code, receiver included: three codes need 24 bytes.
    return count * sizeof(uint64_t);
}

// Converts the arguments one by one into area, which must have room for invocationAreaSize bytes.
// Word 0 is the receiver. Returns the argument count without the receiver.
int32_t packTypedArgsForCall(uint64_t* area, uint32_t typeWord, MethodEnv* callee, va_list args)
{
    Toplevel* toplevel = callee->toplevel();
    AvmCore* core = toplevel->core();
    MethodInfo* method = callee->method();
    // The parameter types come from the signature, so it has to be resolved before it is fetched.
    if (!method->isResolved())
        method->resolveSignature(toplevel);
    const MethodSignature* signature = method->getSignature();
    TypeWordCodes codes(typeWord);
    va_list cursor;
    va_copy(cursor, args);
    int32_t position = 0;
    for (uint32_t code = codes.next(); code != kArgEnd; code = codes.next(), ++position) {
        // Position 0 is the receiver, hence the <=. With two declared parameters, positions 0 to 2
        // are converted to their types and position 3 onwards is stored as untyped Atoms.
        Traits* destination = position <= signature->paramCount() ? signature->paramTraits(position) : nullptr;
        const uint64_t value = readSlot(code, cursor);
        area[position] = convertArgValue(toplevel, destination, value, argumentTypeTraits(core, code));
    }
    va_end(cursor);
    // The receiver is not counted: three codes return 2.
    return position - 1;
}

// Writes directly into the words the compiled body reads: receiver, parameters, then environment.
// The direct call shape must already describe the method, since the signature is not consulted
// here.
void packTypedArgsByShape(uint64_t* words, uint32_t typeWord, int32_t argc, MethodEnv* callee, va_list args)
{
    MethodInfo* method = callee->method();
    const MethodInfo::DirectCallShape& shape = method->directCallShape();
    Toplevel* toplevel = callee->toplevel();
    TypeWordCodes codes(typeWord);
    va_list cursor;
    va_copy(cursor, args);
    const uint32_t receiverCode = codes.next();
    const uint64_t receiver = readSlot(receiverCode, cursor);
    const auto receiverType = static_cast<BuiltinType>(shape.receiverCode);
    // A receiver of a type that converts by its code takes the same path as a parameter; otherwise
    // it is matched against the method's declaring class.
    words[CompiledEntry::kReceiverSlot] =
        convertsByBuiltinCode(receiverType) ? convertByCodes(toplevel, receiverType, receiverCode, receiver)
                                            : convertToDeclarer(toplevel, method, receiverCode, receiver);
    // Arguments beyond the declared parameters are dropped. If fewer are supplied, the words of
    // the missing parameters are not written here and keep what the caller put there.
    const int32_t supplied = std::min(argc, int32_t{shape.paramCount});
    for (int32_t i = 0; i < supplied; ++i) {
        const uint32_t code = codes.next();
        const uint64_t value = readSlot(code, cursor);
        words[CompiledEntry::paramSlot(i)] =
            convertByCodes(toplevel, static_cast<BuiltinType>(shape.paramCodes[i]), code, value);
    }
    va_end(cursor);
    // The environment's place depends on the declared count, not the supplied one: with three
    // parameters and two arguments it still follows the third parameter's word.
    words[CompiledEntry::slotCount(shape.paramCount, false)] = pointerSlot(callee);
}

// Writes one Atom per code, so atoms must have room for them all. The sink captures the pointer by
// reference to step it forward.
void coerceNativeArgs(Atom* atoms, uint32_t typeWord, MethodEnv* env, va_list args)
{
    convertToAtoms(TypeWordCodes(typeWord), env->toplevel(), args, [&atoms](Atom atom) { *atoms++ = atom; });
}

// Works as coerceNativeArgs does, but the byte string lets a call have more than eight arguments.
void coerceNativeArgsFromString(Atom* atoms, const uint8_t* typeString, MethodEnv* env, va_list args)
{
    convertToAtoms(TypeStringCodes(typeString), env->toplevel(), args, [&atoms](Atom atom) { *atoms++ = atom; });
}

// The Atoms go after those already in the list, so a caller can put a receiver or other leading
// values there first.
void appendNativeArgs(AtomList& list, uint32_t typeWord, Toplevel* toplevel, va_list args)
{
    convertToAtoms(TypeWordCodes(typeWord), toplevel, args, [&list](Atom atom) { list.add(atom); });
}

void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, Toplevel* toplevel, va_list args)
{
    convertToAtoms(TypeStringCodes(typeString), toplevel, args, [&list](Atom atom) { list.add(atom); });
}

// The environment serves just to find the toplevel, which supplies the core and raises conversion
// errors.
void appendNativeArgs(AtomList& list, uint32_t typeWord, MethodEnv* env, va_list args)
{
    appendNativeArgs(list, typeWord, env->toplevel(), args);
}

void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, MethodEnv* env, va_list args)
{
    appendNativeArgsFromString(list, typeString, env->toplevel(), args);
}

}  // namespace tolvane
