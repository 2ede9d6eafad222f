// What the hand-written compiled bodies of a content block share (the
// application's and those of the movies tests build): super() on the same
// receiver, a multiname cell of a block, a class read from the global object
// of the script that defines it, and a call of one of the receiver's own
// methods by its dispatch id, as a compiler binds a call on `this`.
#pragma once

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"

#include <cstdint>
#include <type_traits>

namespace tolvane::block_bodies {

// super(): the base class's constructor on the same receiver.
inline void constructBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

inline const Multiname* nameCell(const AotAbcInfo& block, uint32_t id)
{
    return block.multinameCells[id];
}

inline Atom classOf(MethodEnv* env, const AotAbcInfo& block, uint32_t lazyId, uint32_t nameId)
{
    ScriptObject* definingScript = lazyGlobal(env, &block, lazyId);
    return aotGetPropertyOfAtom(env->toplevel(), nameCell(block, nameId), definingScript->toAtom());
}

// self.<method of dispatch id disp>(args...): the method bound at disp
// (counted from 1) in the receiver's own method table, so that a subclass's
// override is honoured, entered with the receiver and the arguments in their
// native forms (an argument left out takes its declared default; a rest list
// is passed as Atoms). The result in the native form Result names: void to
// drop it, int32_t, a pointer, or Atom for an untyped one.
template <class Result = void, class... Args>
Result callOwnMethod(ScriptObject* self, uint32_t disp, Args... args)
{
    MethodEnv* callee = self->vtable->methodEnv(disp - 1);
    uint64_t slots[1 + sizeof...(Args)] = {pointerSlot(self), slotOf(args)...};
    const uintptr_t word =
        reinterpret_cast<AotEntry>(callee->implEntry)(callee, static_cast<int32_t>(sizeof...(Args)), slots);
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_same_v<Result, int32_t>)
        return slotInt(word);
    else if constexpr (std::is_pointer_v<Result>)
        return reinterpret_cast<Result>(word);
    else
        return static_cast<Result>(word);
}

}  // namespace tolvane::block_bodies
