// Calls a classic native the way the classic interpreter does: a call record
// with the player, the calling timeline, this value, the arguments and the
// constructing flag, handed to the handler of the native's table.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <vector>

class ClassicPlayer;
class ScriptThread;

struct ClassicNativeCall {
    ScriptAtom thisValue = ScriptAtom::undefined();
    std::vector<ScriptAtom> arguments;
    bool constructing = false;
    ScriptThread* timeline = nullptr;
    // The result before the call (what a native leaves when it sets none).
    ScriptAtom initial = ScriptAtom::undefined();
};

// Runs native index of table (its handler from classicNativeHandler) and
// stores the call's result; false, with the result left alone, when the
// table has no handler.
bool callClassicNative(ClassicPlayer* player, int32_t table, uintptr_t index, const ClassicNativeCall& call,
                       ScriptAtom* result);
// The same through a given handler (a table served above the classic layer).
void callClassicNativeHandler(ClassicPlayer* player, ClassicNativeHandler handler, uintptr_t index,
                              const ClassicNativeCall& call, ScriptAtom* result);
