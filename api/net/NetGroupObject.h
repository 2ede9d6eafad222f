// The native side of the script NetGroup: a bridge object whose core
// counterpart is the player's group (classic native class 2108). The
// compiled members run the group's numbered commands through the bridge's
// invoke; the group's own natives (the constructor's join, info, the
// peer-address conversion and the coverage bounds) belong to the group
// layer and are not built yet. Included by the API block's ids header.
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class NetGroupObject final : public AvmBridgeObject {
public:
    // The classic native class of the core group.
    static constexpr int32_t kNetGroupNatives = 2108;

    NetGroupObject(VTable* vtable, ScriptObject* delegate) : AvmBridgeObject(vtable, delegate) {}
    // invoke is the bridge's.
};

class NetGroupClass final : public ClassClosure {
public:
    explicit NetGroupClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NetGroupObject>(ivtable, prototype);
    }

    // The compiled class's constants, embedded as the last member.
    aot::api::NetGroupClassSlots slots;
};

}  // namespace tolvane
