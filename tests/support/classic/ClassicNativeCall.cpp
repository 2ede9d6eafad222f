#include "tests/support/classic/ClassicNativeCall.h"

#include "player/classic/natives/ClassicNativeHandler.h"

bool callClassicNative(ClassicPlayer* player, int32_t table, uintptr_t index, const ClassicNativeCall& call,
                       ScriptAtom* result) {
    const NativeFunction handler = classicNativeHandler(table);
    if (!handler) {
        return false;
    }
    callClassicNativeHandler(player, handler, index, call, result);
    return true;
}

void callClassicNativeHandler(ClassicPlayer* player, NativeFunction handler, uintptr_t index,
                              const ClassicNativeCall& call, ScriptAtom* result) {
    // The native may keep a pointer to the arguments for the call only.
    std::vector<ScriptAtom> arguments = call.arguments;
    NativeCallRecord record{};
    record.player = player;
    record.timeline = call.timeline;
    record.argumentCount = static_cast<int32_t>(arguments.size());
    record.arguments = arguments.data();
    record.constructing = call.constructing ? 1 : 0;
    record.result = call.initial;
    record.thisValue = call.thisValue;
    record.nativeData = index;
    handler(&record);
    *result = record.result;
}
