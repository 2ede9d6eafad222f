// The record every classic native function and accessor is called with, and
// the two function types a classic object's info record holds.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class ScriptThread;

// Built by the caller for one call. A handler reads its arguments from argv,
// never beyond argc, chooses its method by methodIndex and reports only
// through result: too few arguments, a wrong kind or an unknown index leave
// result undefined (the caller answers the receiver for a construction).
struct NativeCallInfo {
    // The player running the call (the core player, seen from this layer as
    // its classic base).
    ClassicPlayer* player;
    // The timeline in whose context the call runs; null for a call the
    // player makes itself.
    ScriptThread* thread;
    uint32_t argc;
    // The arguments, first argument first.
    ScriptAtom* argv;
    // 1 when the function runs as a constructor ("new" or a super call).
    uint8_t isConstructor;
    // Undefined unless the handler sets it.
    ScriptAtom result;
    // The receiver; for a construction, the new object.
    ScriptAtom thisAtom;
    // The called function object's native data: the method index within its
    // class. Pointer-sized, as the native data word it is copied from.
    uintptr_t methodIndex;
};

// A classic native handler: runs when an object whose info record holds it
// is called.
using ClassicNativeHandler = void (*)(NativeCallInfo* call);
// Runs with (object, native data) when the object is destroyed.
using NativeDestructor = void (*)(ScriptObject* object, uintptr_t nativeData);

// One row of the classic native table: a class id and the handler of its
// methods.
struct ClassicNativeEntry {
    uint32_t classId;
    ClassicNativeHandler handler;
};
