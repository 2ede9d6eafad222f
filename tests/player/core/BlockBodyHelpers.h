// What the hand-written compiled bodies of the core player tests' movie
// blocks share: super() on the same receiver, a multiname cell of a block,
// and a class read from the global object of the script that defines it.
#pragma once

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"

#include <cstdint>

namespace block_bodies {

// super(): the base class's constructor on the same receiver.
inline void constructBase(tolvane::ScriptObject* self, tolvane::MethodEnv* env)
{
    tolvane::VTable* base = env->vtable()->baseVTable;
    tolvane::Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

inline const tolvane::Multiname* nameCell(const tolvane::AotAbcInfo& block, uint32_t id)
{
    return block.multinameCells[id];
}

inline tolvane::Atom classOf(tolvane::MethodEnv* env, const tolvane::AotAbcInfo& block, uint32_t lazyId,
                             uint32_t nameId)
{
    tolvane::ScriptObject* definingScript = tolvane::lazyGlobal(env, &block, lazyId);
    return tolvane::aotGetPropertyOfAtom(env->toplevel(), nameCell(block, nameId), definingScript->toAtom());
}

}  // namespace block_bodies
