// The record every classic native function and accessor is called with, and
// the two function types a classic object's info record holds.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class ScriptThread;

struct NativeCallRecord {
    ClassicPlayer* player;
    // The calling timeline (opaque here).
    ScriptThread* timeline;
    int32_t argumentCount;
    // The arguments, first argument first.
    ScriptAtom* arguments;
    // Set when the call constructs an object ("new").
    uint8_t constructing;
    // Undefined unless the native sets it.
    ScriptAtom result;
    ScriptAtom thisValue;
    // The word the native was registered with (a method or property number).
    uintptr_t nativeData;
};

// Runs when an object whose info record holds it is called.
using NativeFunction = void (*)(NativeCallRecord* call);
// Runs with (object, native data) when the object is destroyed.
using NativeDestructor = void (*)(ScriptObject* object, uintptr_t nativeData);
