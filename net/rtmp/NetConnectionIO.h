// NetConnectionIO: the transport of one connection.
//
// Stand-in until the transport threads come: it owns the chunk writer and
// reader and the dispatch lock, records what the connection asks of it
// (the connect call, the chosen connect command, close) and answers the
// queries the connection makes, with no thread. Tests play the receive
// thread by putting messages on the connection's channel and read what
// would be sent through the channel's message source.
#pragma once

#include "net/rtmp/ChunkStreamReader.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class RTMFPInterface;
class RtmpPlayerServices;
class WKMessage;

class NetConnectionIO {
public:
    // Tunnel modes.
    static constexpr int kTunnelNone = 0;
    static constexpr int kTunnelHttp = 1;
    static constexpr int kTunnelHttps = 2;
    static constexpr int kTunnelConnect = 3;

    explicit NetConnectionIO(NetConnection* connection);
    ~NetConnectionIO();
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // Records the connect; always true.
    bool startConnect(const char* host, int32_t port, int32_t protocol, int32_t proxyType);
    // Takes the two connect commands over (either may be null).
    void setConnectCommands(WKMessage* viaProxy, WKMessage* direct);
    // Keeps the first command when the link goes through a discovered proxy,
    // the second otherwise; deletes the other. Answers the kept one (still
    // the transport's until it is handed on).
    WKMessage* selectConnectCommand(bool throughProxy);
    // The kept command, handed over (null when none).
    WKMessage* takeSelectedCommand();
    void close(bool abort);
    // Hands the transport to the player's closing list and forgets the
    // connection.
    void retire(RtmpPlayerServices& player);
    bool isOpen() const { return m_started && !m_closed; }
    bool threadsFinished() const { return !m_threadsRunning; }
    const char* protocolName() const;
    // A message of a stream whose id was not known when it came; the
    // stand-in keeps none.
    WKMessage* takeOrphanMessage(uint32_t streamId);
    void signalSend() { ++m_sendSignals; }
    // The peer-to-peer session (none: the peer-to-peer layer is not built),
    // and the one made on demand for the identity getters (none either).
    RTMFPInterface* peerSession() const { return nullptr; }
    RTMFPInterface* createPeerSession() { return nullptr; }
    // Destroys every transport of the list whose threads have finished.
    static void reapClosed(NetConnectionIO** list);

    ChunkStreamWriter& writer() { return m_writer; }
    ChunkStreamReader& reader() { return m_reader; }
    CriticalSection& dispatchLock() { return m_dispatchLock; }
    NetConnection* connection() const { return m_connection; }
    void clearConnection() { m_connection = nullptr; }

    // What was recorded.
    bool started() const { return m_started; }
    bool closed() const { return m_closed; }
    bool closedWithAbort() const { return m_abort; }
    const ZinthString& host() const { return m_host; }
    int32_t port() const { return m_port; }
    int32_t protocol() const { return m_protocol; }
    int32_t proxyType() const { return m_proxyType; }
    int sendSignals() const { return m_sendSignals; }
    int tunnelMode() const { return m_tunnelMode; }
    bool usingTls() const { return m_usingTls; }
    // The transport threads this stand-in never starts; tests mark them
    // running to hold a shutdown.
    void setThreadsRunning(bool running) { m_threadsRunning = running; }
    void setLink(int tunnelMode, bool usingTls)
    {
        m_tunnelMode = tunnelMode;
        m_usingTls = usingTls;
    }

    // The link of the player's closing list.
    NetConnectionIO* nextClosing = nullptr;

private:
    NetConnection* m_connection;
    ChunkStreamWriter m_writer;
    ChunkStreamReader m_reader;
    CriticalSection m_dispatchLock;
    WKMessage* m_connectCommands[2] = {};
    WKMessage* m_selected = nullptr;
    ZinthString m_host;
    int32_t m_port = -1;
    int32_t m_protocol = 0;
    int32_t m_proxyType = 0;
    int m_sendSignals = 0;
    int m_tunnelMode = kTunnelNone;
    bool m_usingTls = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_abort = false;
    bool m_threadsRunning = false;
};
