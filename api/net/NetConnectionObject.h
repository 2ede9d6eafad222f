// The native side of the script NetConnection: argument checks and the
// security checks of connect, the connection's properties kept on its
// classic core object or asked of the core connection by selector, the
// client that receives the server's calls, the object encoding, the HTTP
// idle time-out and the peer streams not connected yet. The connection
// itself is the core's (the classic NetConnection object and the dispatcher
// of native class 2100). Included by the API block's ids header, which sees
// the generated slot structures.
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

class UrlResolution;

namespace tolvane {

class ArrayObject;
class NetConnection;
class String;

class NetConnectionObject final : public AvmBridgeObject {
public:
    // Errors of the connection natives.
    static constexpr int32_t kNoCoreObjectError = 2158;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kInvalidUriError = 2004;
    static constexpr int32_t kAsfunctionError = 2157;
    static constexpr int32_t kNoAnswerError = 2132;
    static constexpr int32_t kConnectFailedError = 2129;
    static constexpr int32_t kBadEncodingError = 2008;
    static constexpr int32_t kReadOnlyError = 1074;
    static constexpr int32_t kNotAnObjectError = 2004;
    // The core connection's selectors these natives run themselves.
    enum Selector : int32_t {
        kConnectedProxyType = 4,
        kUsingTLS = 5,
        kProtocol = 6,
        kNearID = 7,
        kFarID = 8,
        kNearNonce = 9,
        kFarNonce = 10,
        kConnectFromScript = 300,
    };
    static constexpr uint32_t kDefaultMaxPeerConnections = 8;
    static constexpr int32_t kNetConnectionClassIndex = 355;

    // The bridge's construction, then the object encoding from the class,
    // the classic core object made by the classic "NetConnection"
    // constructor, and an empty list of unconnected peer streams.
    NetConnectionObject(VTable* vtable, ScriptObject* delegate);
    ~NetConnectionObject() override;

    // ---- Natives
    void connect(String* command, const Atom* rest, uint32_t restCount);
    bool get_connected();
    String* get_uri();
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    Atom get_client() { return clientOrSelf()->toAtom(); }
    void set_client(Atom object);
    String* get_proxyType();
    void set_proxyType(String* type);
    String* get_connectedProxyType();
    bool get_usingTLS();
    String* get_protocol();
    String* get_nearID();
    String* get_farID();
    String* get_nearNonce();
    String* get_farNonce();
    uint32_t get_maxPeerConnections();
    void set_maxPeerConnections(uint32_t count);
    ArrayObject* get_unconnectedPeerStreams();
    void _SetHTTPIdleTimeout(double timeout) { m_httpIdleTimeout = timeout; }
    double get_httpIdleTimeout() const { return m_httpIdleTimeout; }
    // invoke and invokeWithArgsArray are the bridge's.

    // The client, or this object while none other is set.
    ScriptObject* clientOrSelf() { return m_client.value() ? m_client.value() : this; }
    // Calls aimed at this object go to the client; a "close" the client
    // lacks falls back to this object.
    bool callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc, AvmBridgeObject* target,
                          ::ScriptAtom* result) override;

    // The core connection bound to this object while it exists (the core's
    // binding sets and clears it).
    NetConnection* connection() const { return m_connection; }
    void setConnection(NetConnection* connection) { m_connection = connection; }
    // The movie whose code made the object, held with its top bit inverted
    // (not a reference for the collector).
    uintptr_t creatorMovieWord() const { return m_creatorMovie; }

    // ---- The core's URI parser (parseNetConnectionUri)
    // Completes the URI record against the base (the root URL of the
    // connecting code's context); false when it is no usable connection
    // URI. The core connection's parser serves unless a test installs
    // another; null puts the core's back.
    using UriParser = bool (*)(UrlResolution* uri, const UrlResolution* base);
    static void installUriParser(UriParser parser);

private:
    // ArgumentError 2126 unless connected.
    void requireConnected();
    // The selector's answer of the core connection as a String (null for
    // no text).
    String* selectorText(int32_t selector);
    ::ScriptAtom callSelector(int32_t selector);
    // The core object's property when it is a string, else null.
    String* stringMember(const char* name);

    uint32_t m_objectEncoding = 3;
    uintptr_t m_creatorMovie = 0;
    Krgc::WriteBarrierRC<ArrayObject*> m_unconnectedPeerStreams;
    NetConnection* m_connection = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_client;
    double m_httpIdleTimeout = 0;
};

class NetConnectionClass final : public ClassClosure {
public:
    // A connection handed to the classic side converts to its classic core
    // object (the stream core finds its connection through it), and the
    // core's connections and streams for script front ends are bound ones.
    explicit NetConnectionClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding; }
    void set_defaultObjectEncoding(uint32_t version) { defaultObjectEncoding = version; }

    uint32_t defaultObjectEncoding = 3;

    // The compiled class's constants, embedded as the last member.
    aot::api::NetConnectionClassSlots slots;
};

}  // namespace tolvane
