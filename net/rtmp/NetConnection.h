// NetConnection: the native connection behind a classic (and, through the
// script API's subclass, a script) NetConnection object.
//
// One object per connect attempt. It owns its transport (NetConnectionIO),
// the channel of its message stream 0, the list of its streams, the calls
// that wait for a reply and three small queues through which the transport
// threads hand status to the player thread (the event queue, the plain
// status codes and the connect gate). The player keeps every connection of
// a movie in one singly linked list (RtmpPlayerServices::netConnectionList).
//
// The object is a root of the player's collector over its fields from
// player on, so the heap objects it points at (its security context, its
// queued values) stay alive while it does; its classic object is not held
// by the root: when script lets that object go, its collection closes the
// connection.
// Everything but the three queues, the gate, the stream list and the
// channel belongs to the player thread; the transport's dispatch lock comes
// before any lock of this object, and the channel's lock before gateLock.
#pragma once

#include "net/rtmp/RtmpStreamChannel.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <cstdint>
#include <memory>

class ClassicNameCache;
class FAPPacket;
class WKScriptVariableParser;
class NetConnectionIO;
class ResponseObject;
class RtmpPlayerServices;
class RtmpStreamServices;
class ScriptObject;
class SecurityContext;
class WKMessage;
struct NetConnectionEvent;
namespace tolvane {
class ScriptObject;
}

// Whether the object (or a prototype) has a callable method of the name:
// the player's call answers whether actions were queued, not whether a
// method was found.
bool hasCallableMethod(ScriptObject* object, const char* name);
// Whether the null-terminated list holds the name (ASCII case ignored).
bool nameInList(const char* const* list, const char* name);
// callMethod of the target unless the name is in reservedNames; true when a
// method ran.
bool invokeUnlessListed(NetConnection* connection, ScriptObject* target, const char* name,
                        const ScriptAtom* arguments, int count, const char* const* reservedNames);

// One plain status code posted by a transport thread.
struct NetConnectionStatusCode {
    ZinthString code;
    NetConnectionStatusCode* next = nullptr;
};

class NetConnection : public Krgc::GCRoot {
public:
    // The classic object kinds the natives look for.
    static constexpr uint8_t kKindNetConnection = 15;
    static constexpr uint8_t kKindBridge = 39;
    // Protocol codes handed to the transport.
    static constexpr int32_t kProtocolRtmp = 1;
    static constexpr int32_t kProtocolNone = 2;
    static constexpr int32_t kProtocolRtmpt = 3;
    static constexpr int32_t kProtocolRtmps = 4;
    static constexpr int32_t kProtocolRtmfp = 7;
    // The connect gate's closed value (0 is open).
    static constexpr intptr_t kGateClosed = -1;
    // The server capability that keeps streams alive after the link ends.
    static constexpr int32_t kKeepsStreamsCapability = 0x20;
    // The shutdown wait per connection and its step.
    static constexpr int kShutdownWaitPerConnectionMs = 3000;
    static constexpr int kShutdownStepMs = 20;
    // The API version from which encrypted RTMP is refused and the early
    // failure goes to a script instance as an event.
    static constexpr int32_t kFirstApiRefusingEncrypted = 668;
    // Attribute words of "uri" and "zpadInfo".
    static constexpr uint16_t kUriFlags = 0x47;
    static constexpr uint16_t kZpadInfoFlags = 0x44;
    // Command messages taken per channel and pass, and the values read of
    // one message.
    static constexpr int kCommandsPerPass = 16;
    static constexpr int kMaxCommandValues = 64;
    // The incoming limit of the connection's channel: far above any real
    // session's backlog, it keeps a server that stalls the replies (one
    // malformed message per pass in front of them) from holding memory
    // without bound. The oldest message goes first.
    static constexpr int32_t kControlIncomingLimit = 4096;
    // Event kinds delivered here.
    static constexpr int32_t kEventMulticastReset = 3;
    static constexpr int32_t kEventStreamError = 6;
    static constexpr int32_t kEventConnectionStatus = 10;
    static constexpr int32_t kEventPeerInfo = 11;
    static constexpr int32_t kEventStreamStatus = 12;
    // Method numbers of the native entry.
    enum Method : uintptr_t {
        kConnect = 0,
        kClose = 1,
        kCall = 2,
        kAddHeader = 3,
        kConnectedProxyType = 4,
        kUsingTls = 5,
        kProtocol = 6,
        kNearId = 7,
        kFarId = 8,
        kNearNonce = 9,
        kFarNonce = 10,
        kConstructor = 200,
        kScriptConnect = 300,
    };

    explicit NetConnection(RtmpPlayerServices* player);
    ~NetConnection() noexcept(false) override;
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // ---- Virtual operations (the script API's subclass overrides them)
    // Pushes the arguments (last first) and calls the named method of the
    // target; true when the method ran.
    virtual bool callMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments, int count);
    // A call the server made on this client; true when a method ran.
    virtual bool invokeClientMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments, int count);
    // "onResult" (isResult) or "onStatus" of the responder with the value.
    virtual bool callResponder(ScriptObject* responder, bool isResult, ScriptAtom value);
    // The object encoding of remoting packets: 0 here.
    virtual int32_t encodingForPackets();
    virtual FAPPacket* createRemotingPacket(const UrlResolution& uri, ScriptObject* scriptObject);
    // Raises a status notification: "onStatus" of the classic object with
    // an info object of code, level, description and the named details.
    // Returns the handler's boolean result when wantResult is set.
    virtual bool dispatchStatus(const char* code, const char* level, const char* description, const char* details,
                                ScriptObject* info, const char* const* names, const ScriptAtom* values,
                                bool wantResult);
    // Null here: a script instance means the coder of both encodings.
    virtual tolvane::ScriptObject* scriptInstance();
    virtual void detachScriptObject();
    virtual int32_t objectEncoding();
    // The idle time-out of the HTTP requests of remoting packets, in
    // milliseconds: 0 (the platform's) here.
    virtual double httpIdleTimeout();

    // ---- State
    bool isConnected();
    bool keepsStreamsOnClose() const;
    void setCloseReported(bool reported) { closeReported = reported; }
    bool isCloseReported() const { return closeReported; }
    void markCloseRequested() { closeRequested = true; }
    bool isCloseRequested() const { return closeRequested; }
    // The connect gate: set by the player thread, taken by the connection
    // thread (a waiting message leaves the gate closed behind it).
    void setConnectGate(intptr_t value);
    intptr_t takeConnectGate();
    // Connection thread: appends a copy of the code to statusCodes.
    void postStatusCode(const char* code);
    void clearStatusCodes();
    void addStream(RtmpStreamServices* stream);
    void addGroup(void* group);
    // Idempotent; the destructor runs it.
    void teardown();
    // Removes every stream of the list and destroys it.
    void destroyStreams();
    // Every queued event freed, under eventsLock.
    void clearEvents();

    // ---- Player-wide
    // Player shutdown: closes every connection of the list and destroys
    // those whose threads finish within 3000 ms per connection.
    static void closeAllAndWait(NetConnection** list);
    // Content unload: the connections whose script instance carries the
    // key (its word plus 0x80000000) are closed.
    static void closeConnectionsOfContent(NetConnection* list, uint32_t key);
    // The clock and sleep of the shutdown wait (tests give their own).
    using ClockFunction = int (*)();
    using SleepFunction = void (*)(int milliseconds);
    static void setShutdownClock(ClockFunction clock, SleepFunction sleep);

    // What the script API's layer (above this one) answers for connections
    // of a script instance. Without hooks, a connect through a bridge object
    // makes no connection, and content unload matches none.
    struct ScriptHooks {
        // The script instance a bridge object (kind 39) carries.
        tolvane::ScriptObject* (*instanceOfBridge)(ScriptObject* bridge) = nullptr;
        // The script API's connection for the instance; null when none.
        NetConnection* (*createForInstance)(RtmpPlayerServices* player, tolvane::ScriptObject* instance) = nullptr;
        // Raises "NetConnection.Connect.Failed" on the instance.
        void (*raiseConnectFailed)(tolvane::ScriptObject* instance) = nullptr;
        // Whether the connection's instance carries the unload key (its
        // word plus 0x80000000); it is then closed through the script
        // API's close.
        bool (*closeIfContentMatches)(NetConnection* connection, uint32_t key) = nullptr;
    };
    static void installScriptHooks(const ScriptHooks& hooks);

    // ---- The native entry (class 2100) and the connect sequence
    static void dispatchNative(NativeCallInfo* call);
    // The same for a call whose player is known to answer the services.
    static void dispatchNativeOn(RtmpPlayerServices* player, NativeCallInfo* call);
    static WKMessage* buildConnectCommand(NetConnection* connection, NativeCallInfo* call, const char* uriText,
                                          const char* app, bool zpad, int32_t protocol, uint32_t uriArgument);
    static bool startTransport(NetConnection* connection, const char* host, int32_t port, int32_t protocol);
    static void notifyConnectResult(NetConnection* connection, bool success);
    static void notifyClosed(NetConnection* connection);
    static void clearUriProperty(ScriptObject* scriptObject);
    static void reportConnectFailedEarly(RtmpPlayerServices* player, tolvane::ScriptObject* scriptInstance,
                                         ScriptObject* scriptObject);
    static void addToPlayer(NetConnection* connection);

    // ---- Replies, events and status
    // Any thread: queues a kind-10 event; a value (a script value's word)
    // goes as attribute "stream" for "NetStream" codes, else "group".
    static void postStatus(NetConnection* connection, const char* code, const char* level, uintptr_t value,
                           bool hasValue);
    // Appends a made event at the tail of the queue (any thread).
    void queueEvent(NetConnectionEvent* event);
    static void processEvents(NetConnection* connection);
    static void processCommands(NetConnection* connection);
    // A command message's writer: the connection's AMF writer, with the
    // leading zero byte of type 17 written when the connection has a script
    // instance of object encoding 3 or more (*amf3 says so); null when none
    // can be made.
    static std::unique_ptr<WKScriptVariableParser> beginCommand(NetConnection* connection, bool* amf3);
    // Queues the written command on stream 0 (type 17 or 20); false, with
    // nothing sent, when it failed or is too long for its size field.
    static bool sendCommand(NetConnection* connection, WKScriptVariableParser& writer, bool amf3);

    // ---- The per-tick service pass (player thread)
    // One pass over the player's connections: replies, stream deliveries,
    // shared-object messages, status codes, the end of connections whose
    // transport closed, and the streams' periodic work. anyStreamWork is
    // OR-ed with the streams' result; hadConnections is set when a
    // connection other than a remoting one was serviced.
    static void serviceAll(RtmpPlayerServices* player, NetConnection** list, bool* anyStreamWork,
                           bool* hadConnections);
    static void pinForService(NetConnection* connection);
    static void pinSharedObject(NetConnection* connection, const void* classicObject, const void* scriptInstance);
    static void processStreamMessages(NetConnection* connection);
    static void processSharedObjectMessages(NetConnection* connection);
    static bool tickStreams(NetConnection* connection);
    // The earliest next service time of the playing video streams
    // (4294967295 when there is none), and how many play on a hardware
    // surface.
    static double earliestStreamDeadline(NetConnection* list);
    static int countActiveVideoStreams(NetConnection* list);
    // Runs the handler an AMF payload names (its first value) on target
    // with the other values (up to 64 in all), unless the name is reserved.
    static void invokeFromMessage(NetConnection* connection, ScriptObject* target, const uint8_t* payload,
                                  uint32_t length, const char* const* reservedNames);
    static void deliverStatusCodes(NetConnection* connection);
    // The "System" object of the player's classic global object (the
    // global object itself when "System" is no object).
    static ScriptObject* systemObject(RtmpPlayerServices* player);
    static void onScriptObjectCollected(ScriptObject* scriptObject, uintptr_t connection);
    // The connection behind a classic NetConnection object (null before its
    // first connect).
    static NetConnection* ofScriptObject(ScriptObject* object);

    // ---- Fields, in order
    ScriptObject* scriptObject = nullptr;
    RtmpPlayerServices* player;
    NetConnection* next = nullptr;
    ResponseObject* pendingCalls = nullptr;
    ZinthString url;
    UrlResolution uri;
    SecurityContext* creatorContext = nullptr;
    NetConnectionIO* io = nullptr;
    RtmpStreamChannel controlChannel;
    RtmpStreamServices* streams = nullptr;
    PlatformCriticalSection streamsLock;
    void* groups = nullptr;
    PlatformCriticalSection groupsLock;
    int32_t serverCapabilities = 0;
    int32_t nextTransactionId = 1;
    bool isRemoting = false;
    bool isLocal = false;
    FAPPacket* remotingPackets = nullptr;
    int32_t proxyType = 0;
    NetConnectionStatusCode* statusCodes = nullptr;
    bool inStatusCallback = false;
    bool closeReported = false;
    bool closeRequested = false;
    PlatformCriticalSection gateLock;
    intptr_t connectGate = 0;
    PlatformCriticalSection statusCodesLock;
    uint8_t peerFlag = 0;
    uint8_t tornDown = 0;
    uint8_t peerConnectLost = 0;
    uint8_t peerActionPending = 0;
    uint32_t peerWordA = 0;
    uint32_t peerWordB = 2;
    NetConnectionEvent* eventsHead = nullptr;
    NetConnectionEvent* eventsTail = nullptr;
    PlatformCriticalSection eventsLock;

    // The names the replies of every pass of processCommands share (the
    // keys of the same info objects, pass after pass), made at the first
    // pass and kept for the connection's life; the player thread's alone.
    std::unique_ptr<ClassicNameCache> replyNames;
};
