// The helpers hand-written compiled bodies use: thin inline wrappers over
// the support routines, so that a body reads as the ActionScript it
// implements. A body typically starts with its frame and works in native
// forms, boxing only where the machine needs an Atom:
//
//     int32_t C_twice(ScriptObject* self, int32_t a, MethodEnv* env)
//     {
//         CompiledFrame frame(env);
//         if (!self)
//             throwNullReceiverError(env->toplevel());
//         return 2 * a;
//     }
//
// Calls take their arguments as C++ values: the argument type codes are
// derived from the C++ types (int32_t int, uint32_t uint, bool Boolean,
// double Number, String*, Namespace*, ScriptObject* and its subclasses,
// and Atom for untyped values), the receiver first.
#pragma once

#include "vm/abc/ArgumentPacking.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledConversions.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/compiled/LazyValues.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <cstdint>
#include <type_traits>

namespace tolvane {

// The interrupt poll of compiled code: a body polls at every backward
// branch of a loop (its frame polls on entry), so that a script that never
// returns still meets the script timeout. A pending request raises through
// the core's handleInterrupt.
inline void pollInterrupt(MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    if (core->interruptPending()) [[unlikely]]
        core->serviceInterrupt(env->toplevel());
}

// The method frame of a running compiled body; entering it polls for a
// pending interrupt once the frame is linked.
class CompiledFrame : public MethodFrameGuard {
public:
    explicit CompiledFrame(MethodEnv* env) : CompiledFrame(env, coreOf(env)) {}

private:
    CompiledFrame(MethodEnv* env, AvmCore* core) : MethodFrameGuard(core, env)
    {
        if (core->interruptPending()) [[unlikely]]
            core->serviceInterrupt(env->toplevel());
    }
};

// ---- Atoms of native values and back

inline Atom atomOf(MethodEnv*, Atom value)
{
    return value;
}
inline Atom atomOf(MethodEnv* env, int32_t value)
{
    return coreOf(env)->intToAtom(value);
}
inline Atom atomOfUint(MethodEnv* env, uint32_t value)
{
    return coreOf(env)->uintToAtom(value);
}
inline Atom atomOf(MethodEnv* env, double value)
{
    return coreOf(env)->doubleToAtom(value);
}
inline Atom atomOf(MethodEnv*, bool value)
{
    return value ? kTrueAtom : kFalseAtom;
}
inline Atom atomOf(MethodEnv*, String* value)
{
    return value ? value->toAtom() : kNullStringAtom;
}
inline Atom atomOf(MethodEnv*, ScriptObject* value)
{
    return value ? value->toAtom() : kNullObjectAtom;
}
inline int32_t intOf(MethodEnv* env, Atom value)
{
    return coreOf(env)->atomToInt32(value);
}
inline double numberOf(MethodEnv* env, Atom value)
{
    return coreOf(env)->atomToNumber(value);
}
inline bool booleanOf(MethodEnv* env, Atom value)
{
    return coreOf(env)->atomToBoolean(value);
}
inline String* stringOf(MethodEnv* env, Atom value)
{
    return coreOf(env)->atomToString(value);
}
// An interned name from constant text.
inline String* nameOf(MethodEnv* env, const char* text)
{
    return coreOf(env)->internConstantCString(text);
}

// ---- Argument type codes from C++ types

template <class T>
constexpr uint32_t argumentCodeOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return kArgBoolean;
    else if constexpr (std::is_same_v<U, int32_t>)
        return kArgInt;
    else if constexpr (std::is_same_v<U, uint32_t>)
        return kArgUint;
    else if constexpr (std::is_same_v<U, double>)
        return kArgNumber;
    else if constexpr (std::is_same_v<U, Atom>)
        return kArgAny;
    else if constexpr (std::is_same_v<U, String*>)
        return kArgString;
    else if constexpr (std::is_same_v<U, Namespace*>)
        return kArgNamespace;
    else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<ScriptObject, std::remove_pointer_t<U>>)
        return kArgObject;
    else
        static_assert(sizeof(U) == 0, "no argument type code for this C++ type");
}

// The descriptor of a list of C++ values (at most eight).
template <class... Args>
constexpr uint32_t descriptorOf()
{
    static_assert(sizeof...(Args) <= kMaxPackedTypeCodes, "a descriptor holds eight codes");
    uint32_t descriptor = 0;
    uint32_t shift = 28;
    ((descriptor |= argumentCodeOf<Args>() << shift, shift -= 4), ...);
    return descriptor;
}

// A value as it travels in a variable argument list: bool as int.
template <class T>
auto variadicOf(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<int32_t>(value);
    else
        return value;
}

// ---- Properties

inline Atom getProperty(MethodEnv* env, Atom receiver, String* name)
{
    return aotGetPropertyLateFixed(env, name, receiver);
}
inline void setProperty(MethodEnv* env, Atom receiver, String* name, Atom value)
{
    Multiname templ(coreOf(env)->publicNamespaceForCurrentApi(), nullptr);
    templ.setFlag(Multiname::kRuntimeName, true);
    aotSetPropertyLate(env, &templ, name, receiver, value);
}

// ---- Calls and construction

// receiver.name(args...): the result as an Atom.
template <class Receiver, class... Args>
Atom callProperty(MethodEnv* env, const Multiname* name, Receiver receiver, Args... args)
{
    const Atom self = atomOf(env, receiver);
    return aotCallPropertyAtomV(env, name, self, descriptorOf<Receiver, Args...>(), variadicOf(receiver),
                                variadicOf(args)...);
}
// A native value in its 8-byte argument slot (CompiledEntry.h).
template <class T>
uint64_t slotOf(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return uintSlot(value ? 1 : 0);
    else if constexpr (std::is_same_v<T, int32_t>)
        return intSlot(value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return uintSlot(value);
    else if constexpr (std::is_same_v<T, double>)
        return doubleSlot(value);
    else if constexpr (std::is_same_v<T, Atom>)
        return value;
    else if constexpr (std::is_pointer_v<T>)
        return pointerSlot(value);
    else
        static_assert(sizeof(T) == 0, "no argument slot for this C++ type");
}

// receiver.<interface method number>(args...) for a receiver whose static
// type is an interface: the implementing method is found through the
// receiver's interface bindings (aotInterfaceMethod: TypeError 1009 for
// null, 1006 for a number its class does not implement) and entered with
// the receiver and the arguments in native form, all of the method's
// declared parameters given (an interface method takes no rest list).
// Result is the method's declared type in native form: double for Number,
// void to drop it.
template <class Result, class... Args>
Result callInterface(MethodEnv* env, uint32_t number, ScriptObject* receiver, Args... args)
{
    MethodEnv* callee = aotInterfaceMethod(env, receiver, number);
    uint64_t slots[1 + sizeof...(Args)] = {pointerSlot(receiver), slotOf(args)...};
    const auto argc = static_cast<int32_t>(sizeof...(Args));
    if constexpr (std::is_same_v<Result, double>) {
        return reinterpret_cast<AotNumberEntry>(callee->implEntry)(callee, argc, slots);
    } else {
        const uintptr_t word = reinterpret_cast<AotEntry>(callee->implEntry)(callee, argc, slots);
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_same_v<Result, bool>)
            return slotBoolean(word);
        else if constexpr (std::is_same_v<Result, int32_t>)
            return slotInt(word);
        else if constexpr (std::is_same_v<Result, uint32_t>)
            return slotUint(word);
        else if constexpr (std::is_pointer_v<Result>)
            return reinterpret_cast<Result>(word);
        else
            return static_cast<Result>(word);
    }
}
// callee(args...) with receiver as this.
template <class... Args>
Atom callValue(MethodEnv* env, Atom callee, Atom receiver, Args... args)
{
    return aotCallValue(env, callee, descriptorOf<Atom, Args...>(), receiver, variadicOf(args)...);
}
// new constructor(args...).
template <class... Args>
Atom construct(MethodEnv* env, Atom constructor, Args... args)
{
    return aotConstruct(env, constructor, descriptorOf<Atom, Args...>(), kNullObjectAtom, variadicOf(args)...);
}

// ---- Lazy values

inline ScriptObject* lazyGlobal(MethodEnv* env, const AotAbcInfo* info, uint32_t index)
{
    return reinterpret_cast<ScriptObject*>(aotLoadLazy(env, info, index));
}
inline String* lazyString(MethodEnv* env, const AotAbcInfo* info, uint32_t index)
{
    return reinterpret_cast<String*>(aotLoadLazy(env, info, index));
}

// ---- Raising by class and id

[[noreturn]] inline void raiseError(ClassClosure* errorClass, int32_t id, String* arg1 = nullptr,
                                    String* arg2 = nullptr, String* arg3 = nullptr)
{
    ErrorClass::throwError(errorClass, id, arg1, arg2, arg3);
}

// ---- as and is

inline Atom asType(MethodEnv* env, Traits* type, Atom value)
{
    return aotAsType(env, type, value);
}
inline bool isType(MethodEnv* env, Traits* type, Atom value)
{
    return aotIsType(env, type, value);
}

}  // namespace tolvane
