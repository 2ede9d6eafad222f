// The native side of the script NetStream: a bridge object whose core
// counterpart is the player's stream (classic native class 2101), made by
// ctor on a connected connection and handed its server stream number by
// onResult. The compiled members run the stream's numbered commands through
// the bridge's invoke and invokeWithArgsArray. The stream's other natives
// (play, play2, the statistics records, the client, the multicast and
// reliability settings, appended bytes) are not built yet. Included by the
// API block's ids header.
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class NetConnectionObject;
class String;

class NetStreamObject final : public AvmBridgeObject {
public:
    static constexpr int32_t kNullParameterError = 2007;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kUnservedPeerError = 2129;
    static constexpr int32_t kNoCoreStreamError = 2154;
    // The core stream's command that takes the server's stream number.
    static constexpr uint32_t kStreamCreated = 201;
    // The core stream dispatcher's construction for a script front end.
    static constexpr int32_t kScriptConstructor = 203;

    NetStreamObject(VTable* vtable, ScriptObject* delegate) : AvmBridgeObject(vtable, delegate) {}

    // ---- Natives
    // TypeError 2007 ("connection") for null, ArgumentError 2126 while the
    // connection is not connected; on a server connection ArgumentError
    // 2129 naming the identifier when it begins with "G:" or is neither
    // null nor "connectToQVS", on a peer-to-peer (rtmfp:) connection 2129
    // for a null identifier. Then the core stream: the classic "NetStream"
    // constructed with the connection and the identifier.
    void ctor(NetConnectionObject* connection, String* peerID);
    // Error 2154 without a core stream; else the number to the core stream.
    void onResult(int32_t streamId);
    // invoke and invokeWithArgsArray are the bridge's.
};

class NetStreamClass final : public ClassClosure {
public:
    explicit NetStreamClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NetStreamObject>(ivtable, prototype);
    }

    // The compiled class's constants, embedded as the last member.
    aot::api::NetStreamClassSlots slots;
};

}  // namespace tolvane
