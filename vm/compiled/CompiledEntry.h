// How the virtual machine enters generated code on this host: the argument
// area of a compiled method's entry adapter and of a native method's thunk.
//
// Both take (method environment, argument count, area) where the area is a
// run of 8-byte slots: slot 0 the receiver, slot 1 + i declared parameter i,
// each in its native form. int, uint and Boolean sit in the low 32 bits of
// their slot, a Number is the double's bits, a String, Namespace or object
// is its address and an untyped value its Atom. The count is the number of
// arguments the caller supplied, receiver not counted; the slots of omitted
// optional parameters are not written, and the callee fills in their
// declared defaults.
//
// Extra arguments:
// - a native thunk finds them as Atoms in the slots right after the
//   supplied parameters (slot 1 + argc on), and passes their address (null
//   when there is none) and count to its handler;
// - a compiled method whose ABC flags ask for a rest Array or for the
//   arguments object (0x04, 0x01) receives the rest triple in the three
//   slots after all its declared parameters, whatever the count: the address
//   of the extra Atoms (null when there is none), their count, and the Array
//   the invoker built from them.
//
// The invokers (vm/abc/CompiledInvokers.h) fill the area of a compiled
// method: the count check, the conversions to the declared types, the rest
// triple, and the environment in the slot after the last one named above.
//
// The typed body links a MethodFrame holding its environment as the core's
// method-frame head for as long as it runs (MethodFrameGuard, vm/core/
// MethodFrame.h), on direct and late-bound entries alike; the guard unlinks
// it on return and when an exception unwinds past it.
//
// The result comes back as one word: an int sign-extended, a uint or Boolean
// (0 or 1) zero-extended, an address, an Atom, the undefined Atom for a void
// method; callees that return a Number have the double form of the entry.
#pragma once

#include "vm/compiled/NativeMethodEntry.h"
#include "vm/core/Atom.h"

#include <bit>
#include <cstdint>

namespace tolvane {

class MethodEnv;

// The entry adapter of a compiled method; it has the shape of a native thunk
// (NativeMethodEntry.h), so one invoker calls both.
using AotEntry = uintptr_t (*)(MethodEnv* env, int32_t argc, uint64_t* args);
using AotNumberEntry = double (*)(MethodEnv* env, int32_t argc, uint64_t* args);

struct CompiledEntry {
    static constexpr uint32_t kReceiverSlot = 0;

    static constexpr uint32_t paramSlot(uint32_t index) { return 1 + index; }
    // The rest triple of a compiled method with paramCount declared
    // parameters.
    static constexpr uint32_t restAtomsSlot(uint32_t paramCount) { return 1 + paramCount; }
    static constexpr uint32_t restCountSlot(uint32_t paramCount) { return 2 + paramCount; }
    static constexpr uint32_t restArraySlot(uint32_t paramCount) { return 3 + paramCount; }
    // The slots an invoker fills for a compiled method.
    static constexpr uint32_t slotCount(uint32_t paramCount, bool restTriple)
    {
        return 1 + paramCount + (restTriple ? 3 : 0);
    }
};

// ---- Native forms in slots

inline int32_t slotInt(uint64_t slot)
{
    return static_cast<int32_t>(static_cast<uint32_t>(slot));
}
inline uint32_t slotUint(uint64_t slot)
{
    return static_cast<uint32_t>(slot);
}
// Any non-zero word is true.
inline bool slotBoolean(uint64_t slot)
{
    return static_cast<uint32_t>(slot) != 0;
}
inline double slotDouble(uint64_t slot)
{
    return std::bit_cast<double>(slot);
}
inline Atom slotAtom(uint64_t slot)
{
    return static_cast<Atom>(slot);
}
template <class T>
T* slotPointer(uint64_t slot)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(slot));
}

inline uint64_t intSlot(int32_t value)
{
    return static_cast<uint32_t>(value);
}
inline uint64_t uintSlot(uint32_t value)
{
    return value;
}
inline uint64_t doubleSlot(double value)
{
    return std::bit_cast<uint64_t>(value);
}
inline uint64_t pointerSlot(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// ---- Results as one word

inline uintptr_t intResult(int32_t value)
{
    return static_cast<uintptr_t>(static_cast<intptr_t>(value));
}
inline uintptr_t uintResult(uint32_t value)
{
    return value;
}
inline uintptr_t booleanResult(bool value)
{
    return value ? 1 : 0;
}
inline uintptr_t pointerResult(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// ---- What generated thunks ask of the method environment
//
// Both are defined with the method environment; generated code reaches the
// environment only through them.

// The handler recorded in the native method that env runs.
NativeHandler nativeHandlerOf(MethodEnv* env);
// Raises Error 1001 "The method %1 is not implemented." naming method (the
// thunk of a placeholder native method).
[[noreturn]] void aotNotImplemented(MethodEnv* env, const char* method);

// The extra arguments a native thunk passes on: their address in the area
// (null when there is none) and their count.
inline Atom* thunkRestAtoms(uint64_t* args, int32_t argc, uint32_t paramCount)
{
    return argc > static_cast<int32_t>(paramCount) ? reinterpret_cast<Atom*>(&args[1 + paramCount]) : nullptr;
}
inline uint32_t thunkRestCount(int32_t argc, uint32_t paramCount)
{
    return argc > static_cast<int32_t>(paramCount) ? static_cast<uint32_t>(argc) - paramCount : 0;
}

}  // namespace tolvane
