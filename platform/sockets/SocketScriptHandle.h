// The tie between a socket and its classic script object. Until the classic
// values land below this layer, a script object is an opaque pointer, and
// the two operations the socket code needs of it (ScriptObjectHandle's
// resolve and ScriptObject's setNativeData with null) are hooks the classic
// model installs.
#pragma once

#include "vm/gc/GCHiddenPointer.h"

namespace Krgc {
class GCWeakRef;
}

struct SocketScriptHandle {
    // The classic script object (opaque here), hidden from the collector's
    // scans: the handle does not keep its object alive.
    GCHiddenPointer<void*> object;
    // The weak reference the handle keeps to the object, or null.
    Krgc::GCWeakRef* weakRef = nullptr;
};

struct SocketScriptHooks {
    // The object the handle refers to, or null (ScriptObjectHandle::getObject).
    // Without a hook: the weak
    // reference's object when the handle has one, else the object.
    void* (*resolve)(const SocketScriptHandle& handle) = nullptr;
    // Clears the native data of a script object. Without a hook: nothing.
    void (*clearNativeData)(void* object) = nullptr;
};

// The hooks in force (process-wide, main thread).
SocketScriptHooks& socketScriptHooks();

void* resolveSocketScriptHandle(const SocketScriptHandle& handle);
void clearSocketScriptNativeData(void* object);
