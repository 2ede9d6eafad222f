// One call of a classic native handler as the table makes it: the player,
// the receiver, the arguments, the method index and the constructor flag in a
// call record; the handler's result.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

inline ScriptAtom callClassicNative(ClassicPlayer* player, void (*handler)(NativeCallInfo*), uintptr_t index,
                                    ScriptAtom thisValue, ScriptAtom* argv, uint32_t argc, bool construct = false)
{
    NativeCallInfo call{};
    call.player = player;
    call.argc = argc;
    call.argv = argv;
    call.isConstructor = construct ? 1 : 0;
    call.result = ScriptAtom::undefined();
    call.thisAtom = thisValue;
    call.methodIndex = index;
    handler(&call);
    return call.result;
}
