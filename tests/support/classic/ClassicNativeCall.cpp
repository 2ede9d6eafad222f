/*
 * Packs a call into the record a classic native reads, runs the handler on it and copies the
 * record's result out. The form that takes a table only looks up the handler and then goes the
 * same way as the direct one.
 */
#include "tests/support/classic/ClassicNativeCall.h"

#include "player/classic/natives/ClassicNativeHandler.h"

bool callClassicNative(ClassicPlayer* player, int32_t table, uintptr_t index, const ClassicNativeCall& call,
                       ScriptAtom* result) {
    const ClassicNativeHandler handler = classicNativeHandler(table);
    if (!handler) {
        return false;
    }
    callClassicNativeHandler(player, handler, index, call, result);
    return true;
}

void callClassicNativeHandler(ClassicPlayer* player, ClassicNativeHandler handler, uintptr_t index,
                              const ClassicNativeCall& call, ScriptAtom* result) {
    // The native may keep a pointer to the arguments for the call only.
    std::vector<ScriptAtom> arguments = call.arguments;
    NativeCallInfo record{};
    record.player = player;
    record.thread = call.timeline;
    record.argc = static_cast<int32_t>(arguments.size());
    // With no arguments this pointer must not be read, so a native has to go by argc.
    record.argv = arguments.data();
    record.isConstructor = call.constructing ? 1 : 0;
    record.result = call.initial;
    record.thisAtom = call.thisValue;
    record.methodIndex = index;
    handler(&record);
    *result = record.result;
}
