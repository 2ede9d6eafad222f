/*
 * Sends both script object operations through one process-wide hook table, looked up afresh on
 * each call.
 */
#include "platform/sockets/SocketScriptHandle.h"

#include "vm/gc/GCWeakRef.h"

SocketScriptHooks& socketScriptHooks()
{
    static SocketScriptHooks hooks;
    return hooks;
}

void* resolveSocketScriptHandle(const SocketScriptHandle& handle)
{
    if (auto resolve = socketScriptHooks().resolve)
        return resolve(handle);
    // A null from the weak reference is returned as it is.
    return handle.weakRef ? handle.weakRef->get() : handle.object.value();
}

void clearSocketScriptNativeData(void* object)
{
    if (auto clear = socketScriptHooks().clearNativeData)
        clear(object);
}
