// What the compiled bodies of the text tests' movie blocks share: a
// multiname cell of the block, an API class read through its defining
// script, late-bound reads and writes by the block's multinames, and a
// string's text for a trace line.
#pragma once

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstdint>
#include <string>

namespace tolvane::blockbody {

inline const Multiname* nameCell(const AotAbcInfo& block, uint32_t id)
{
    return block.multinameCells[id];
}

// A class of the API read through its defining script (the block's lazy
// global lazyId) by the multiname nameId.
inline Atom classOf(MethodEnv* env, const AotAbcInfo& block, uint32_t lazyId, uint32_t nameId)
{
    ScriptObject* definingScript = lazyGlobal(env, &block, lazyId);
    return aotGetPropertyOfAtom(env->toplevel(), nameCell(block, nameId), definingScript->toAtom());
}

inline Atom get(MethodEnv* env, const AotAbcInfo& block, Atom object, uint32_t name)
{
    return aotGetPropertyOfAtom(env->toplevel(), nameCell(block, name), object);
}

inline void set(MethodEnv* env, const AotAbcInfo& block, Atom object, uint32_t name, Atom value)
{
    aotSetPropertyOfAtomToAtom(env->toplevel(), nameCell(block, name), object, value);
}

inline std::string stringText(AvmCore* core, String* string)
{
    StringBuffer text(core);
    text.writeString(string);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

}  // namespace tolvane::blockbody
