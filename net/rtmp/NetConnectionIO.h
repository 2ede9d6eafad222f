// NetConnectionIO: the transport of one connection.
//
// It owns the socket, the HTTP-tunnelled session, the chunk stream reader
// and writer, two worker threads and the send and receive buffers. The
// connection thread runs the connect strategy (which protocol on which port,
// directly or through a proxy) and then the send loop, which cuts queued
// messages into the send buffer at no more than the peer's bandwidth; the
// receive thread reads the socket, lets the chunk reader assemble messages
// and routes them to the connection, to a stream or to the orphan list.
//
// Closing only breaks the blocking calls and sets the closed flag; the
// connection's teardown hands the transport to the player's list of closing
// transports, and the player destroys it once both threads have ended.
//
// Lock order: the dispatch lock, then the connection's stream-list lock,
// then the state lock; the request lock and the peer-request lock are taken
// alone. All four are recursive.
#pragma once

#include "net/rtmp/ChunkStreamReader.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>

class NetConnection;
class RTMFPInterface;
class RtmpPlayerServices;
class RtmpSocket;
class RtmptSession;
class WKMessage;
struct ProxyInfo;

// The status code of a TLS socket status (null for none).
const char* tlsStatusToCode(int status);

class NetConnectionIO {
public:
    // Tunnel modes.
    static constexpr int kTunnelNone = 0;
    static constexpr int kTunnelHttp = 1;
    static constexpr int kTunnelHttps = 2;
    static constexpr int kTunnelConnect = 3;

    static constexpr int kReceiveThreadLabel = 106;
    static constexpr int kConnectThreadLabel = 107;
    static constexpr uint32_t kReceiveBufferBytes = 4096;
    static constexpr uint32_t kSendBufferBytes = 8192;
    static constexpr int32_t kSocketSendCapacity = 4096;
    static constexpr int32_t kTunnelSendCapacity = 8192;
    // The send loop's longest wait while the budget is used up.
    static constexpr int kBudgetWaitMs = 50;
    // No chunk is started while the budget is this many bytes or fewer.
    static constexpr int64_t kLeastChunkBudget = 64;
    // The orphan list's bounds: past either, the oldest orphans go.
    static constexpr uint32_t kOrphanLimit = 1024;
    static constexpr uint64_t kOrphanByteLimit = 16u * 1024 * 1024;

    // One attempt of the connect strategy, as open was asked.
    struct ConnectAttempt {
        int32_t protocol;
        int32_t port;
        bool tls;
        bool viaProxy;
    };
    // The attempts of the last connect that are kept (the strategy makes at
    // most six).
    static constexpr int kKeptAttempts = 8;

    explicit NetConnectionIO(NetConnection* connection);
    ~NetConnectionIO();
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // ---- Connect
    // Reads the connection options of the connection's classic object and
    // starts the connection thread; true.
    bool startConnect(const char* host, int32_t port, int32_t protocol);
    // Takes the two connect commands over (either may be null).
    void setConnectCommands(WKMessage* withDiscovery, WKMessage* withoutDiscovery);
    // Keeps the first command when the link goes through a discovered proxy,
    // the second otherwise, and deletes the other. Answers the kept one
    // (still the transport's until it is taken).
    WKMessage* selectConnectCommand(bool throughProxy);
    // The connection thread's choice: by the discovered proxy, and the kept
    // command handed to the connection's connect gate.
    void selectConnectCommand();
    // The kept command, handed over (null when none).
    WKMessage* takeSelectedCommand();
    bool openWithFallbacks(const char* host, int32_t port, int32_t requestedPort, int32_t protocol,
                           bool rtmptFallback);
    bool open(const char* host, int32_t port, int32_t protocol, bool tls, bool viaProxy);
    // Opens a CONNECT tunnel to the server through the system proxy for
    // the host (none applies: false, nothing reported). A "401" answer
    // reports "NetConnection.Connect.ProxyAuthFailed".
    bool openProxyTunnel(const char* host, int32_t port, bool https);
    // The first read of a proxy's answer, and the bound of its whole head.
    static constexpr int kProxyAnswerFirstRead = 256;
    static constexpr uint32_t kProxyAnswerLimit = 8192;
    void reportStatus(const char* code);

    // ---- Queries
    const char* protocolName() const;
    bool isOpen() const { return !m_closed.load(); }
    bool threadsFinished() const { return !m_receiveThread.isRunning() && !m_connectThread.isRunning(); }
    int tunnelMode() const { return m_tunnelMode; }
    bool usingTls() const { return m_usingTls; }

    // ---- Send and receive
    static uint32_t readerInput(void* context, uint8_t* buffer, uint32_t count, bool* moreOut);
    static uint32_t writerOutput(void* context, const uint8_t* bytes, uint32_t count);
    static bool onReaderEvent(void* context, int event, uintptr_t message, uint32_t extra);
    int read(void* buffer, int size);
    int write(const void* bytes, int count);
    bool flushSendBuffer();
    // Routes every complete message of the chunk reader (single false) or
    // the given one (single true).
    void dispatchMessages(bool single, WKMessage* message);
    // Mode 1: the connection thread's send loop, until the transport
    // closes (false). Mode 7: the peer-to-peer pump, which passes the next
    // whole message of the writer's channels to the peer session and
    // answers true, or false when there is none (or no session, or the
    // transport closed).
    bool sendLoop(int mode);
    void requestIdlePoll();
    WKMessage* takeOrphanMessage(uint32_t streamId);
    uint32_t orphanCount();
    void signalSend();

    // ---- Close, reaping and network change
    void close(bool abort);
    // Closes and appends the transport at the tail of the player's closing
    // list; forgets the connection.
    void retire(RtmpPlayerServices& player);
    // Destroys every transport of the list whose threads have ended: one
    // pass, or (waitAll) until the list is empty.
    static void reapClosed(NetConnectionIO** list, bool waitAll = false);
    // On the player thread, when the device's network changed.
    void onNetworkChange();

    // The peer-to-peer session, and the one made on demand for the identity
    // getters (none: the peer-to-peer layer, which makes sessions, is not
    // built; it hands its session over with adoptPeerSession).
    RTMFPInterface* peerSession() const { return m_peer; }
    RTMFPInterface* createPeerSession() { return nullptr; }
    // Takes over the peer-to-peer session of this transport (with the wake
    // event made for it); the destructor ends and deletes it. Ignored when
    // the transport already has one.
    void adoptPeerSession(RTMFPInterface* session);

    ChunkStreamWriter& writer() { return m_writer; }
    ChunkStreamReader& reader() { return m_reader; }
    CriticalSection& dispatchLock() { return m_dispatchLock; }
    CriticalSection& stateLock() { return m_stateLock; }
    NetConnection* connection() const { return m_connection; }
    RtmpPlayerServices* player() const { return m_player; }
    void clearConnection() { m_connection = nullptr; }
    RtmptSession* rtmptSession() const { return m_rtmpt; }
    // The proxy discovery chose, once the link through it stands (null
    // otherwise); read under the state lock.
    const ProxyInfo* discoveredProxy() const { return m_discoveredProxy; }

    // What the last connect asked (started false before any).
    bool started() const { return m_started; }
    bool closed() const { return m_closed.load(); }
    // Whether close(true) was asked.
    bool closedWithAbort() const { return m_abortRequested.load(); }
    const ZinthString& host() const { return m_requestHost; }
    int32_t port() const { return m_requestPort; }
    int32_t protocol() const { return m_requestProtocol; }
    int sendSignals() const { return m_sendSignals.load(); }
    // The attempts the strategy made so far, in order (under the state
    // lock: the connection thread adds them).
    int copyAttempts(ConnectAttempt* out, int room);
    bool combinePackets() const { return m_combinePackets; }
    int32_t sendCapacity() const { return m_sendCapacity; }
    // How many times the send loop has waited on its event (tests hold the
    // loop at a wait before they move the clock).
    uint64_t sendWaits() const { return m_sendWaits.load(); }
    // For the connection's getters in tests: the link as an open would set
    // it.
    void setLink(int tunnelMode, bool usingTls)
    {
        m_tunnelMode = tunnelMode;
        m_usingTls = usingTls;
    }

private:
    struct ConnectRequest;
    static void connectThreadMain(void* request);
    static void receiveThreadMain(void* transport);
    void runConnection(ConnectRequest& request);
    void markClosed();
    void routeToStream(WKMessage* message);
    void appendOrphan(WKMessage* message);
    void handleUserControl(WKMessage* message);
    bool waitSend(int milliseconds);
    int64_t refillBudget(uint32_t now, uint32_t rate);
    int budgetWaitMs(uint32_t rate) const;
    bool passToPeerSession();

    // Fields in the transport's order.
    CriticalSection m_requestLock;
    uint8_t m_idlePollRequest = 0;

public:
    // The link of the player's closing list.
    NetConnectionIO* nextClosing = nullptr;

private:
    RtmpPlayerServices* m_player;
    std::unique_ptr<RtmpSocket> m_socket;
    bool m_usingTls = false;
    int m_tunnelMode = kTunnelNone;
    RtmptSession* m_rtmpt = nullptr;
    NetConnection* m_connection;
    ChunkStreamReader m_reader;
    ChunkStreamWriter m_writer;
    TSafeThread m_receiveThread{kReceiveThreadLabel};
    TSafeThread m_connectThread{kConnectThreadLabel};
    RTMFPInterface* m_peer = nullptr;
    PlatformAutoResetEvent* m_peerEvent = nullptr;
    const char* m_peerUri = nullptr;
    CriticalSection m_peerRequestLock;
    void* m_peerRequests = nullptr;
    int32_t m_peerRequestCount = 0;
    CriticalSection m_dispatchLock;
    PlatformAutoResetEvent* m_sendEvent = nullptr;
    CriticalSection m_stateLock;
    std::atomic<bool> m_closed{false};
    WKMessage* m_orphans = nullptr;
    uint8_t m_receiveBuffer[kReceiveBufferBytes] = {};
    uint32_t m_receivePosition = 0;
    uint32_t m_receiveFill = 0;
    uint8_t m_sendBuffer[kSendBufferBytes] = {};
    uint32_t m_sendFill = 0;
    // The clock reading of the send budget's last refill.
    uint32_t m_budgetTime = 0;
    uint8_t m_flushed = 0;
    bool m_combinePackets = false;
    int32_t m_sendCapacity = kSocketSendCapacity;
    ProxyInfo* m_discoveredProxy = nullptr;
    WKMessage* m_connectWithDiscovery = nullptr;
    WKMessage* m_connectWithoutDiscovery = nullptr;

    // Beside the transport's own fields: the orphan list's tail and size,
    // the kept connect command, the last connect request and counters.
    WKMessage* m_orphansTail = nullptr;
    uint32_t m_orphanCount = 0;
    uint64_t m_orphanBytes = 0;
    WKMessage* m_selected = nullptr;
    ConnectAttempt m_attempts[kKeptAttempts] = {};
    int m_attemptCount = 0;
    // The send loop's budget in thousandths of a byte (below 0: owed).
    int64_t m_budget = 0;
    bool m_started = false;
    ZinthString m_requestHost;
    int32_t m_requestPort = -1;
    int32_t m_requestProtocol = 0;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<int> m_sendSignals{0};
    std::atomic<uint64_t> m_sendWaits{0};
};
