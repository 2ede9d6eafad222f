// The classic type of a bridge object's core object, for the sources that
// talk to it (the bridge's own header names no classic type).
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"

namespace tolvane {

inline ::ScriptObject* classicCoreObject(const AvmBridgeObject* object)
{
    return object ? static_cast<::ScriptObject*>(object->coreRCObject()) : nullptr;
}

}  // namespace tolvane
