// The native side of the ActionScript XMLSocket: an instance is a Socket
// object whose own connection machinery stays unused (XMLSocket declares no
// native member, so none of Socket's can be called on it); the protocol runs
// in compiled code over an internal Socket. The native pair exists so that
// instances carry the layout the binding names. Included by the API block's
// ids header, which sees the generated slot structures.
#pragma once

#include "api/net/SocketObject.h"
#include "vm/core/AvmCore.h"

#include "api.slots.h"

namespace tolvane {

class XMLSocketObject final : public SocketObject {
public:
    XMLSocketObject(VTable* vtable, ScriptObject* delegate) : SocketObject(vtable, delegate) {}

    // One received message as a DataEvent "data" (not bubbling, not
    // cancelable) on the socket, when dispatch is allowed and a listener can
    // be reached; the answer of dispatchDataEvent.
    bool dispatchReceivedText(const char* text)
    {
        return dispatchDataEvent(core()->internConstantCString("data"), false, false, text);
    }

    // The compiled class's slots (_internalSocket, _rcvBuffer,
    // _bytesInPacket), embedded as the last member.
    aot::api::XMLSocketObjectSlots xmlSlots;
};

class XMLSocketClass final : public ClassClosure {
public:
    explicit XMLSocketClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<XMLSocketObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
