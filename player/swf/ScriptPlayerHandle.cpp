/*
 * Drops one holder's count and frees the handle with the last.
 */
#include "player/swf/ScriptPlayerHandle.h"

void ScriptPlayerHandle::release(ScriptPlayerHandle* handle) {
    if (handle && --handle->refCount < 1) {
        delete handle;
    }
}
