// The core connection and stream made for a script front end: their
// overrides deliver to script what the classic base classes deliver to
// classic objects. Status becomes a "netStatus" event on the front end, a
// pending call's answer goes to its Responder, and the server's calls go
// to the front end's client. The core's native entries make them through
// the makers installed by installScriptBoundCore.
#pragma once

#include "media/streams/NetStream.h"
#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/NetConnection.h"
#include "vm/gc/RCPtr.h"

#include <cstdint>

class RtmpPlayerServices;
class StreamPlayerServices;

namespace tolvane {

class AvmBridgeObject;
class NetConnectionObject;
class NetStreamObject;

class NetConnection final : public ::NetConnection {
public:
    // Bound to the front end, whose connection it becomes.
    NetConnection(RtmpPlayerServices* player, NetConnectionObject* frontEnd);
    ~NetConnection() noexcept(false) override;

    // callScriptMethod: the front end of the target's native connection or
    // stream runs the method through callClientMethod.
    bool callMethod(::ScriptObject* target, const char* name, const ::ScriptAtom* arguments, int count) override;
    // dispatchServerCall: as callScriptMethod with a result slot, which is
    // left on the classic value stack for the reply; a name with '/' is
    // not handled (false).
    bool invokeClientMethod(::ScriptObject* target, const char* name, const ::ScriptAtom* arguments,
                            int count) override;
    // invokeResponder over the pending call's Responder.
    bool callResponder(::ScriptObject* pendingCall, bool isResult, ::ScriptAtom value) override;
    // amfVersion: 3 when the object encoding is 3 or more, else 0.
    int32_t encodingForPackets() override;
    // A script packet (FAPPacket below) of the URL, bound to the front end.
    ::FAPPacket* createRemotingPacket(const UrlResolution& uri, ::ScriptObject* scriptObject) override;
    // deliverStatus: "netStatus" on the front end; nothing once detached.
    bool dispatchStatus(const char* code, const char* level, const char* description, const char* details,
                        ::ScriptObject* info, const char* const* names, const ::ScriptAtom* values,
                        bool wantResult) override;
    // scriptObject: the front end or null.
    tolvane::ScriptObject* scriptInstance() override;
    void detachScriptObject() override;
    // The front end's encoding while bound, then the one it had.
    int32_t objectEncoding() override;
    // The front end's httpIdleTimeout while bound, else 0.
    double httpIdleTimeout() override;

    NetConnectionObject* frontEnd() const { return m_scriptObject.value(); }
    int32_t savedObjectEncoding() const { return m_savedObjectEncoding; }

private:
    Krgc::RCPtr<NetConnectionObject*> m_scriptObject;
    int32_t m_savedObjectEncoding = -1;
};

// A remoting packet of a script connection: its status notifications are
// "netStatus" events on the connection's front end, and each header and body
// of a response goes to the front end's client method of its name or to the
// Responder of the pending call its target numbers (handleRemotingResponse).
// The packet counts the front end it was made for; once the packet has none,
// nothing is delivered.
class FAPPacket final : public ::FAPPacket {
public:
    FAPPacket(const char* url, RtmpPlayerServices* player, ::NetConnection* connection,
              NetConnectionObject* frontEnd);
    ~FAPPacket() override;

    // deliverStatus: dispatchNetStatus(code, level, description, details),
    // no info, not cancelable.
    void notifyStatus(const char* level, const char* code, const char* description, const char* details) override;
    // handleResponse: the name is the response target; a header's
    // must-understand flag forces it to the client. Always handled.
    bool deliver(const char* name, ::ScriptAtom value, bool isBody, bool mustUnderstand) override;

    NetConnectionObject* frontEnd() const { return m_scriptObject.value(); }

private:
    Krgc::RCPtr<NetConnectionObject*> m_scriptObject;
};

class NetStreamPlus final : public ::NetStream {
public:
    NetStreamPlus(StreamPlayerServices* player, ::NetConnection* connection, SecurityContext* context,
                  NetStreamObject* frontEnd);
    ~NetStreamPlus() noexcept override;

    // deliverStatus: "netStatus" on the front end, with the stream's
    // in-status-callback flag set meanwhile.
    void postStatusEvent(const char* code, const char* level, const char* description,
                         const char* details) override;
    void postStatusDetails(::ScriptAtom details) override;
    void statusEvent(const char* code, const char* level, const char* const* names,
                     const ::ScriptAtom* values) override;
    tolvane::ScriptObject* getScriptObject() override;
    // A plain "render" event on the front end, neither bubbling nor
    // cancelable.
    void postFrameShownEvent() override;
    // "onSeekPoint" of the front end's client (time in s, byte offset).
    void seekPointReached(uint32_t timestamp, uint64_t offset) override;
    // invokeResponder as the connection's.
    bool onCallResult(bool isResult, Krgc::RCObject* pendingCall, ::ScriptAtom argument) override;

    NetStreamObject* frontEnd() const { return m_scriptObject; }
    // The front end that goes first: nothing reaches it from now on.
    void forgetFrontEnd() { m_scriptObject = nullptr; }

private:
    bool deliverStatus(const char* code, const char* level, const char* description, const char* details,
                       const ::ScriptAtom* info, const char* const* names, const ::ScriptAtom* values);

    NetStreamObject* m_scriptObject;
};

// The core's connection for a front end (a bound one), or a plain one.
::NetConnection* createBoundConnection(RtmpPlayerServices* player, NetConnectionObject* frontEnd);
// The core's stream for a front end (a bound one), or a plain one.
::NetStream* createBoundStream(StreamPlayerServices* player, ::NetConnection* connection, SecurityContext* context,
                               NetStreamObject* frontEnd);
// The script front end a classic connection (15), stream (16) or bridge
// (39) object stands for, or null.
AvmBridgeObject* frontEndOfClassicObject(::ScriptObject* object);

// Installs the makers and hooks above in the core's native entries.
void installScriptBoundCore();

}  // namespace tolvane
