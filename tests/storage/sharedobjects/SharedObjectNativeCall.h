// One call of a shared-object native handler with a method number, a receiver
// and classic arguments; the result it left.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>
#include <vector>

template <class Handler>
ScriptAtom callSharedObjectHandler(Handler&& handler, ClassicPlayer* player, uint32_t method, ScriptAtom self,
                                   std::vector<ScriptAtom> args) {
    NativeCallInfo info{};
    info.player = player;
    info.argc = static_cast<uint32_t>(args.size());
    info.argv = args.data();
    info.result = ScriptAtom::undefined();
    info.thisAtom = self;
    info.methodIndex = method;
    handler(&info);
    return info.result;
}
