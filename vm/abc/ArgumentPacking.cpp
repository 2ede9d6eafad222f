#include "vm/abc/ArgumentPacking.h"

#include "vm/abc/ArgumentCoercion.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Traits.h"

namespace tolvane {

namespace {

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
        if (m_taken == 8)
            return kArgEnd;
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
    va_copy(cursor, args);
    for (uint32_t code = codes.next(); code != kArgEnd; code = codes.next()) {
        const uint64_t value = readSlot(code, cursor);
        sink(static_cast<Atom>(convertArgValue(toplevel, nullptr, value, argumentTypeTraits(core, code))));
    }
    va_end(cursor);
}

}  // namespace

uint32_t packedTypeCount(uint32_t descriptor)
{
    uint32_t count = 0;
    while (count < kMaxPackedTypeCodes && packedTypeCode(descriptor, count) != kArgEnd)
        ++count;
    return count;
}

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
    return count * sizeof(uint64_t);
}

int32_t packTypedArgsForCall(uint64_t* area, uint32_t typeWord, MethodEnv* callee, va_list args)
{
    Toplevel* toplevel = callee->toplevel();
    AvmCore* core = toplevel->core();
    MethodInfo* method = callee->method();
    if (!method->isResolved())
        method->resolveSignature(toplevel);
    const MethodSignature* signature = method->getSignature();
    TypeWordCodes codes(typeWord);
    va_list cursor;
    va_copy(cursor, args);
    int32_t position = 0;
    for (uint32_t code = codes.next(); code != kArgEnd; code = codes.next(), ++position) {
        Traits* destination = position <= signature->paramCount() ? signature->paramTraits(position) : nullptr;
        const uint64_t value = readSlot(code, cursor);
        area[position] = convertArgValue(toplevel, destination, value, argumentTypeTraits(core, code));
    }
    va_end(cursor);
    return position - 1;
}

void coerceNativeArgs(Atom* atoms, uint32_t typeWord, MethodEnv* env, va_list args)
{
    convertToAtoms(TypeWordCodes(typeWord), env->toplevel(), args, [&atoms](Atom atom) { *atoms++ = atom; });
}

void coerceNativeArgsFromString(Atom* atoms, const uint8_t* typeString, MethodEnv* env, va_list args)
{
    convertToAtoms(TypeStringCodes(typeString), env->toplevel(), args, [&atoms](Atom atom) { *atoms++ = atom; });
}

void appendNativeArgs(AtomList& list, uint32_t typeWord, Toplevel* toplevel, va_list args)
{
    convertToAtoms(TypeWordCodes(typeWord), toplevel, args, [&list](Atom atom) { list.add(atom); });
}

void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, Toplevel* toplevel, va_list args)
{
    convertToAtoms(TypeStringCodes(typeString), toplevel, args, [&list](Atom atom) { list.add(atom); });
}

void appendNativeArgs(AtomList& list, uint32_t typeWord, MethodEnv* env, va_list args)
{
    appendNativeArgs(list, typeWord, env->toplevel(), args);
}

void appendNativeArgsFromString(AtomList& list, const uint8_t* typeString, MethodEnv* env, va_list args)
{
    appendNativeArgsFromString(list, typeString, env->toplevel(), args);
}

}  // namespace tolvane
