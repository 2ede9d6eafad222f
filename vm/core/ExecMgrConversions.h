// The conversions between the execution manager's two calling conventions:
// an Atom unboxed into an 8-byte slot of a native argument area (by the
// builtin code of the receiver's or a parameter's Traits), and a native
// entry's result boxed back into an Atom (by the return Traits).
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"
#include "vm/gc/GC.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Toplevel;
class Traits;

// The receiver in its native form: the Atom for untyped, Object and void
// receivers; 0 or 1 for Boolean; the 32-bit value for int and uint; the
// double's bits for Number; the untagged pointer for anything else.
uint64_t unboxReceiver(AvmCore* core, Traits* type, Atom atom);

// A declared argument in its native form. A Namespace or class-typed
// parameter takes null for null and undefined and the object when it is of
// the type; any other value raises TypeError 1034 through the toplevel.
uint64_t unboxArgument(AvmCore* core, Toplevel* toplevel, Traits* type, Atom atom);

// Whether argc arguments suit the signature: at least the required ones and,
// unless it takes extra arguments, no more than it declares.
bool argumentCountFits(const MethodSignature* signature, int32_t argc);
// The bytes of the native argument area for argc arguments: the receiver,
// the declared parameters and the extra arguments, one 8-byte slot each.
uint64_t nativeAreaBytes(const MethodSignature* signature, int32_t argc);
// Unboxes the receiver (atoms[0]) and the supplied declared arguments
// (atoms[1 ...]) into their slots of area; arguments beyond the declared
// ones are copied as Atoms. The slots of omitted parameters are not written.
void unboxArguments(AvmCore* core, Toplevel* toplevel, const MethodSignature* signature, int32_t argc,
                    const Atom* atoms, uint64_t* area);

// The Atom of a native entry's one-word result for the return Traits.
Atom boxWordResult(AvmCore* core, Traits* type, uintptr_t word);
// The same by the return type's builtin code, which is all it depends on.
Atom boxWordResultOfCode(AvmCore* core, BuiltinType code, uintptr_t word);
// The Atom of a Number result: an integer Atom when the double is integral,
// fits and is not -0, else a new boxed double.
Atom boxDoubleResult(AvmCore* core, double value);

// Whether a parameter of the builtin code converts by the code alone
// (untyped, Boolean, int, uint, Number, Object, String, null and void).
constexpr bool convertsByBuiltinCode(BuiltinType code)
{
    constexpr uint32_t kByCode = builtinTypeBit(kBuiltinAny) | builtinTypeBit(kBuiltinBoolean) |
                                 builtinTypeBit(kBuiltinInt) | builtinTypeBit(kBuiltinUint) |
                                 builtinTypeBit(kBuiltinNull) | builtinTypeBit(kBuiltinVoid) |
                                 builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject) |
                                 builtinTypeBit(kBuiltinString);
    return code >= 0 && code < 32 && (kByCode & (uint32_t{1} << code));
}
// Records the call shape of a compiled method (MethodInfo::DirectCallShape)
// from its resolved signature: nothing when it declares more than the
// shape's parameters, a parameter that does not convert by its code, or a
// receiver type that is neither such a type nor the declaring class.
void recordDirectCallShape(MethodInfo* method, const MethodSignature* signature);

// The invoker of native and compiled methods: checks the argument count
// (ArgumentError 1063), unboxes the receiver and arguments (atoms[0 ...
// argc]) into a native area, calls the environment's native entry in the
// shape of the method's return type (the double shape for Number) and boxes
// its result.
uintptr_t invokeNativeWithAtoms(MethodEnv* env, int32_t argc, uintptr_t* atoms);
// The same with the receiver and the arguments (args[0 ... argc-1]) apart,
// as a late-bound call has them: no atom array is built.
uintptr_t invokeNativeWithArguments(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args);

// Scanned temporary memory for an argument area or an atom array: up to
// kStackBytes inside the object itself (on the machine stack of its owner),
// larger ones on the collector's alloca stack, cut back when the area goes
// out of scope, on return and on unwind. A size past what the collector can
// allocate raises Error 1000 through the toplevel before anything is taken.
class ArgumentArea {
public:
    static constexpr uint64_t kStackBytes = 4000;
    // The largest area the collector's temporary stack takes.
    static constexpr uint64_t kMaxBytes = UINT32_MAX - 15;

    ArgumentArea(Toplevel* toplevel, uint64_t bytes);
    ~ArgumentArea();
    ArgumentArea(const ArgumentArea&) = delete;
    ArgumentArea& operator=(const ArgumentArea&) = delete;

    uint64_t* slots() const { return m_slots; }
    bool onStack() const { return m_slots == m_local; }

    // The bytes of count slots of 8 bytes, in 64 bits.
    static constexpr uint64_t slotBytes(uint64_t count) { return count * sizeof(uint64_t); }

private:
    uint64_t* m_slots;
    Krgc::GC::AllocaRecord m_record;
    alignas(16) uint64_t m_local[kStackBytes / sizeof(uint64_t)];
};

}  // namespace tolvane
