/*
 * Carries one connection's traffic between its message channels and a network route: a socket, a
 * socket under TLS, a proxy's CONNECT tunnel or HTTP tunnelling. startConnect hands a request to a
 * connect thread, which tries routes in turn and, once one opens, starts the receive thread and
 * turns into the send loop itself. The receive thread parses each block it reads under
 * m_dispatchLock and routes whole messages; the send loop fills m_sendBuffer from the writer
 * within a byte budget and flushes it. Both loops end on m_closed. m_dispatchLock comes before
 * m_stateLock wherever both are held.
 */
#include "net/rtmp/NetConnectionIO.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RTMFPInterface.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/RtmpSocket.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "net/rtmp/RtmptHttpClient.h"
#include "net/rtmp/RtmptHttpRequest.h"
#include "net/rtmp/RtmptSession.h"
#include "net/rtmp/ZPADClient.h"
#include "platform/sockets/ProxyServer.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

using rtmpwire::SectionScope;

// The result is a literal or null and must not be freed. Status 8, kTunnelFailedStatus, has no
// case, so a tunnel that did not open gives null and reportStatus then posts nothing.
const char* tlsStatusToCode(int status)
{
    switch (status) {
    case 1:
        return "NetConnection.Connect.CertificateAPIError";
    case 2:
        return "NetConnection.Connect.CertificateExpired";
    case 3:
        return "NetConnection.Connect.CertificateInvalid";
    case 4:
        return "NetConnection.Connect.CertificatePrincipalMismatch";
    case 5:
        return "NetConnection.Connect.CertificateRevoked";
    case 6:
        return "NetConnection.Connect.CertificateUntrustedSigner";
    case 7:
        return "NetConnection.Connect.SSLHandshakeFailed";
    case 9:
        return "NetConnection.Connect.SSLNotAvailable";
    default:
        return nullptr;
    }
}

namespace {

// The copy comes from new[] and is freed with delete[]. Null stays null, so a caller can still
// tell an absent option from an empty one.
char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    auto* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// The connection options of the classic object, by name.
const ScriptVariable* option(ScriptObject* object, const char* name)
{
    return object ? object->findVariableByCString(name) : nullptr;
}

// Accepts integer and floating-point atoms without converting other types, so the text "80" is
// refused. On false *out is untouched.
bool optionNumber(ScriptObject* object, const char* name, double* out)
{
    const ScriptVariable* record = option(object, name);
    if (!record)
        return false;
    const ScriptAtom value = record->m_value.atom();
    if (value.typeCode() == ScriptAtom::kTypeInteger) {
        *out = value.intValue();
        return true;
    }
    if (value.typeCode() == ScriptAtom::kTypeNumber) {
        *out = value.numberValue();
        return true;
    }
    return false;
}

// A boolean, or a number (non-zero is true); false when absent.
bool optionFlag(ScriptObject* object, const char* name)
{
    const ScriptVariable* record = option(object, name);
    if (!record)
        return false;
    const ScriptAtom value = record->m_value.atom();
    if (value.typeCode() == ScriptAtom::kTypeBoolean)
        return value.boolValue();
    double number = 0;
    return optionNumber(object, name, &number) && number != 0;
}

// A string option as a new text (null when absent or not a string).
char* optionText(ClassicPlayer& classic, ScriptObject* object, const char* name)
{
    const ScriptVariable* record = option(object, name);
    if (!record || !record->m_value.atom().isStringType())
        return nullptr;
    // Copied a second time so that the result can be freed with delete[], as startConnect and
    // connectThreadMain do.
    rtmpwire::OwnedText text(classic.atomToNewCString(record->m_value.atom()));
    return copyText(text.get());
}

// Case is ignored, and null or unknown text gives 0. In openWithFallbacks 1 acts like 0: just 2
// and 3 bring in the CONNECT tunnel.
int32_t proxyTypeOfText(const char* text)
{
    if (!text)
        return 0;
    if (strcasecmp(text, "HTTP") == 0)
        return 1;
    if (strcasecmp(text, "CONNECT") == 0)
        return 2;
    if (strcasecmp(text, "best") == 0)
        return 3;
    return 0;
}

// Numbers outside the target range saturate (NaN is 0).
int64_t saturate(double value, int64_t low, int64_t high)
{
    // NaN is the one value unequal to itself. It must be caught first, because both range tests
    // below are false for it and the final cast would be undefined.
    if (!(value == value))
        return 0;
    // After these two tests the cast is within range. With the limits 0 and UINT32_MAX, -5 becomes
    // 0 and 5e9 becomes 4294967295.
    if (value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<int64_t>(value);
}

// Bytes 00 00 01 02 give 258. The leading bytes are widened to unsigned before the shift, so a
// first byte of 0x80 or more does not shift into the sign bit of an int. The caller must have
// checked that four bytes are there.
uint32_t readBE32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr int32_t kProtocolRtmp = 1;
constexpr int32_t kProtocolRtmpt = 3;
constexpr int32_t kProtocolRtmps = 4;
constexpr int32_t kProtocolRtmfp = 7;
// These two must agree with the numbers proxyTypeOfText returns.
constexpr int32_t kProxyConnect = 2;
constexpr int32_t kProxyBest = 3;
// The status an attempt reports when its proxy tunnel did not open.
constexpr int kTunnelFailedStatus = 8;

}  // namespace

// Owned by startConnect until the connect thread starts, then by connectThreadMain, which frees it
// with its two new[] texts. If the thread does not start, startConnect frees all three.
struct NetConnectionIO::ConnectRequest {
    NetConnectionIO* transport = nullptr;
    char* host = nullptr;
    // -1 means that no port was given: runConnection then picks the protocol's default, and plain
    // RTMP also gets its fallback ports.
    int32_t port = -1;
    int32_t protocol = 0;
    uint16_t discoveryPort = 67;
    char* uri = nullptr;
    // -1 turns discovery off in runConnection, whatever the other discovery fields hold.
    int32_t discoveryZone = -1;
    uint8_t discoveryOnly = 0;
    uint32_t discoveryWaitMs = 100;
};

// ---- Construction

NetConnectionIO::NetConnectionIO(NetConnection* connection)
    : m_player(connection ? connection->player : nullptr)
    , m_connection(connection)
    , m_reader(connection)
    , m_writer(connection)
{
    m_socket = m_player ? m_player->createRtmpSocket() : nullptr;
    m_rtmpt = new RtmptSession(this, m_player);
    m_sendEvent = new PlatformAutoResetEvent(this);
    // Neither reader nor writer touches the network itself. The reader draws from m_receiveBuffer
    // through readerInput and the writer appends to m_sendBuffer through writerOutput; the two
    // loops move those buffers over the route.
    m_reader.setReadFunction(&NetConnectionIO::readerInput, this);
    m_reader.setEventFunction(&NetConnectionIO::onReaderEvent, this);
    m_writer.setWriteFunction(&NetConnectionIO::writerOutput, this);
}

NetConnectionIO::~NetConnectionIO()
{
    {
        // No message can be routed while this lock is held. A receive loop that gets the lock
        // afterwards finds m_connection null and ends.
        SectionScope dispatch(m_dispatchLock);
        {
            // Taken inside the dispatch lock, as the receive loop does; the reverse order could
            // deadlock with it.
            SectionScope state(m_stateLock);
            while (WKMessage* orphan = m_orphans) {
                m_orphans = orphan->next;
                deleteMessage(orphan);
            }
            m_orphansTail = nullptr;
            m_orphanCount = 0;
            m_orphanBytes = 0;
        }
        if (m_peer) {
            m_peer->shutdownAndWait();
            delete m_peer;
            m_peer = nullptr;
        }
        delete m_peerEvent;
        m_peerEvent = nullptr;
        delete m_discoveredProxy;
        m_discoveredProxy = nullptr;
        deleteMessage(m_connectWithDiscovery);
        deleteMessage(m_connectWithoutDiscovery);
        deleteMessage(m_selected);
        m_connectWithDiscovery = m_connectWithoutDiscovery = m_selected = nullptr;
        if (m_rtmpt) {
            m_rtmpt->close();
            delete m_rtmpt;
            m_rtmpt = nullptr;
        }
        m_connection = nullptr;
    }
    // The threads have ended before a transport is destroyed; when one did
    // not, its stop waits up to 2000 ms here. Its socket goes last, so a
    // thread still in a read fails there.
    if (m_socket)
        m_socket->close();
    m_receiveThread.stopAndWait(TSafeThread::kDestroyTimeoutMs);
    m_connectThread.stopAndWait(TSafeThread::kDestroyTimeoutMs);
    // Deleted after both threads were stopped, because the send loop waits on this event and
    // markClosed signals it from the receive thread.
    delete m_sendEvent;
    m_sendEvent = nullptr;
}

// ---- Connect

bool NetConnectionIO::startConnect(const char* host, int32_t port, int32_t protocol)
{
    ScriptObject* object = m_connection ? m_connection->scriptObject : nullptr;
    auto* request = new ConnectRequest;
    request->transport = this;
    // A null host becomes an empty text, since runConnection compares the host without testing for
    // null.
    request->host = copyText(host ? host : "");
    request->port = port;
    request->protocol = protocol;
    if (m_player && object) {
        ClassicPlayer& classic = m_player->rtmpClassicPlayer();
        if (char* type = optionText(classic, object, "contentType")) {
            m_rtmpt->setContentType(type);
            delete[] type;
        }
        // m_connection needs no test here: object is non-null only when it came from the
        // connection.
        char* proxy = optionText(classic, object, "proxyType");
        m_connection->proxyType = proxyTypeOfText(proxy);
        delete[] proxy;
        m_combinePackets = optionFlag(object, "combinePackets");
        double number = 0;
        // After saturating, the low 16 bits are kept: 65603 becomes 67, and -1 becomes 65535.
        if (optionNumber(object, "zpadPort", &number))
            request->discoveryPort = static_cast<uint16_t>(static_cast<uint32_t>(saturate(number, INT32_MIN, UINT32_MAX)));
        request->uri = optionText(classic, object, "uri");
        if (optionNumber(object, "zpadZone", &number))
            request->discoveryZone = static_cast<int32_t>(saturate(number, INT32_MIN, INT32_MAX));
        request->discoveryOnly = optionFlag(object, "zpadOnly") ? 1 : 0;
        // The default has to be set after zpadOnly is known and before zpadWait is read, so that
        // an explicit wait replaces it.
        request->discoveryWaitMs = request->discoveryOnly ? 250 : 100;
        if (optionNumber(object, "zpadWait", &number))
            request->discoveryWaitMs = static_cast<uint32_t>(saturate(number, 0, UINT32_MAX));
    } else if (m_connection) {
        // Without script options the proxy type is reset, so a choice made for an earlier connect
        // does not carry over.
        m_connection->proxyType = 0;
    }
    {
        SectionScope hold(m_stateLock);
        m_attemptCount = 0;
    }
    // Everything needed from the request is read before the thread starts, because the thread may
    // finish and free it at once.
    m_requestHost = request->host;
    m_requestPort = port;
    m_requestProtocol = protocol;
    m_started = true;

    if (m_player)
        m_player->rtmpStartNetworkDetector();
    if (!m_connectThread.start(&NetConnectionIO::connectThreadMain, request, 0)) {
        // No thread: the request goes with nothing tried, and the transport
        // ends as a connect whose every attempt failed.
        delete[] request->host;
        delete[] request->uri;
        delete request;
        markClosed();
    }
    signalSend();
    if (m_peer)
        m_peer->wakeNetworkThread();
    // True even when no thread could be started; that failure shows as a closed transport, not in
    // the result.
    return true;
}

// The thread lives as long as the connection, since runConnection returns after the send loop has
// ended. Until then the request and its texts stay valid.
void NetConnectionIO::connectThreadMain(void* argument)
{
    auto* request = static_cast<ConnectRequest*>(argument);
    request->transport->runConnection(*request);
    delete[] request->host;
    delete[] request->uri;
    delete request;
}

// Tries a discovered proxy first, then the direct routes. Plain RTMP with no port given and no
// proxy type set goes through 1935, 443 and 80 as RTMP, then 80 as RTMPT. When a route opens, this
// thread stays in the send loop until the transport closes.
void NetConnectionIO::runConnection(ConnectRequest& request)
{
    // Kept apart from port so that a caller's explicit 1935 can be told from the default 1935: the
    // explicit one gets no other ports.
    const int32_t requestedPort = request.port;
    int32_t port = request.port;
    if (port == -1) {
        switch (request.protocol) {
        case kProtocolRtmp:
        case kProtocolRtmfp:
            port = 1935;
            break;
        case kProtocolRtmpt:
            port = 80;
            break;
        case kProtocolRtmps:
            port = 443;
            break;
        default:
            port = -1;
            break;
        }
    }
    m_peerUri = request.uri;
    const char* host = request.host;
    const bool local = strcasecmp(host, "localhost") == 0 || strcmp(host, "127.0.0.1") == 0;
    ZPADClient discovery(this);
    bool connected = false;
    // Stays true until discovery either connects or, with zpadOnly, finds no proxy. A proxy that
    // was selected but did not open leaves it true, so the direct routes follow.
    bool direct = true;
    if (!local && request.discoveryZone != -1) {
        discovery.sendRequest(request.discoveryPort, request.uri, request.discoveryZone, request.discoveryWaitMs);
        if (const ProxyInfo* proxy = discovery.selectProxy()) {
            // The argument false leaves m_closed clear. With the flag set, the open on the next
            // line would be refused.
            close(false);
            if (open(proxy->host.buffer(), proxy->port, request.protocol, false, false)) {
                SectionScope hold(m_stateLock);
                // The copy outlives the local ZPADClient. Its presence later makes
                // selectConnectCommand() pick the command for a connect through a proxy.
                m_discoveredProxy = new ProxyInfo(*proxy);
                connected = true;
                direct = false;
            }
        } else if (request.discoveryOnly) {
            markClosed();
            direct = false;
        }
    }
    if (direct && !connected) {
        connected = openWithFallbacks(host, port, requestedPort, request.protocol, false);
        // openWithFallbacks was called with its own RTMPT step switched off, so this attempt is
        // made here once, whatever the proxy type is.
        if (!connected && request.protocol == kProtocolRtmp && requestedPort == -1)
            connected = open(host, 80, kProtocolRtmpt, false, false);
        if (!connected)
            markClosed();
    }
    // The flag is tested again because a close can arrive from another thread after the route
    // opened. The connect command is handed over before the receive thread starts, so it is in
    // place before the first answer can be dispatched.
    if (connected && !m_closed.load()) {
        selectConnectCommand();
        if (m_receiveThread.start(&NetConnectionIO::receiveThreadMain, this, 0)) {
            yieldThread();
            sendLoop(1);
        } else {
            markClosed();
        }
    }
    // Cleared before connectThreadMain frees the text it was set from.
    m_peerUri = nullptr;
}

// The order depends on protocol and proxy type. RTMPS with type 3 tries TLS on the socket, TLS
// through the CONNECT tunnel, then HTTPS tunnelling, all on the given port; with type 2 it stops
// before the HTTPS step; with type 0 or 1 it uses HTTPS tunnelling alone. Stops at the first route
// that opens.
bool NetConnectionIO::openWithFallbacks(const char* host, int32_t port, int32_t requestedPort, int32_t protocol,
                                        bool rtmptFallback)
{
    const int32_t proxyType = m_connection ? m_connection->proxyType : 0;
    const bool useProxy = !m_closed.load() && (proxyType == kProxyConnect || proxyType == kProxyBest);
    const bool tls = protocol == kProtocolRtmps && useProxy;
    // With a CONNECT proxy allowed, RTMPT first tries plain RTMP through that tunnel, and HTTP
    // tunnelling follows if this fails.
    if (protocol == kProtocolRtmpt && useProxy && open(host, port, kProtocolRtmp, false, true))
        return true;
    if (open(host, port, protocol, tls, false))
        return true;
    // RTMPT is left out because its attempt through the proxy was already made at the top.
    if (useProxy && protocol != kProtocolRtmpt && open(host, port, protocol, tls, true))
        return true;
    if (protocol == kProtocolRtmps && tls) {
        if (proxyType == kProxyBest)
            return open(host, port, kProtocolRtmps, false, false);
        return false;
    }
    if (protocol == kProtocolRtmp && requestedPort == -1) {
        if (open(host, 443, kProtocolRtmp, false, false) || open(host, 80, kProtocolRtmp, false, false))
            return true;
        if (rtmptFallback && proxyType != kProxyConnect)
            return open(host, 80, kProtocolRtmpt, false, false);
    }
    return false;
}

// Makes a single attempt. It is recorded before it is tried, so copyAttempts also lists the
// failures; beyond kKeptAttempts an attempt still runs but is not recorded. A closed transport
// refuses without recording.
bool NetConnectionIO::open(const char* host, int32_t port, int32_t protocol, bool tls, bool viaProxy)
{
    {
        SectionScope hold(m_stateLock);
        if (m_closed.load())
            return false;
        if (m_attemptCount < kKeptAttempts)
            m_attempts[m_attemptCount++] = {protocol, port, tls, viaProxy};
    }
    // Reset for each attempt, because read, write and close choose between the socket and the HTTP
    // session by this mode, and an earlier attempt may have changed it.
    m_tunnelMode = kTunnelNone;
    m_usingTls = false;
    switch (protocol) {
    case kProtocolRtmp:
        m_sendCapacity = kSocketSendCapacity;
        if (viaProxy)
            return openProxyTunnel(host, port, false);
        return m_socket && m_socket->connect(host, port, m_combinePackets);
    case kProtocolRtmpt:
    case kProtocolRtmps:
        if (protocol == kProtocolRtmpt || !tls) {
            const bool https = protocol == kProtocolRtmps;
            m_sendCapacity = kTunnelSendCapacity;
            // Set before the session opens, so that a close from another thread meanwhile reaches
            // the session and not the socket. A failed open takes it back.
            m_tunnelMode = https ? kTunnelHttps : kTunnelHttp;
            if (m_rtmpt->open(host, port, https))
                return true;
            m_tunnelMode = kTunnelNone;
            return false;
        }
        {
            if (!m_socket || !m_socket->isTLSAvailable())
                return false;
            m_sendCapacity = kSocketSendCapacity;
            int status;
            bool tunnelOpen = false;
            // Through a proxy the TLS handshake starts on a socket that is already connected, once
            // the tunnel is open; without one, connectTLS does both steps.
            if (viaProxy) {
                tunnelOpen = openProxyTunnel(host, port, true);
                status = tunnelOpen ? m_socket->startTLS(host) : kTunnelFailedStatus;
            } else {
                status = m_socket->connectTLS(host, port, m_combinePackets);
            }
            if (status == RtmpSocket::kSecureConnection) {
                m_usingTls = true;
                return true;
            }
            // An open tunnel left the socket connected and the mode at kTunnelConnect. When the
            // handshake fails both are undone, so the next attempt starts clear of them.
            if (tunnelOpen) {
                m_socket->close();
                m_tunnelMode = kTunnelNone;
            }
            reportStatus(tlsStatusToCode(status));
            return false;
        }
    case kProtocolRtmfp:
        // No peer-to-peer layer is built: the attempt fails.
        m_sendCapacity = kSocketSendCapacity;
        return false;
    default:
        return false;
    }
}

// Copies under the lock because the connect thread may be adding an attempt. The result is the
// number copied, limited by room.
int NetConnectionIO::copyAttempts(ConnectAttempt* out, int room)
{
    SectionScope hold(m_stateLock);
    const int n = m_attemptCount < room ? m_attemptCount : room;
    for (int k = 0; k < n; ++k)
        out[k] = m_attempts[k];
    return n;
}

namespace {

// Reads the rest of a proxy's answer head, one byte at a time so that no
// byte behind its blank line is taken from the socket: true once the blank
// line (CR LF CR LF, or LF LF) ended it within the bound.
bool readAnswerHeadToEnd(RtmpSocket& socket, const uint8_t* first, int firstLength)
{
    // The last bytes seen, newest in the low byte.
    uint32_t tail = 0;
    // Four shifted bytes fill the word, so CR LF CR LF reads 0x0D0A0D0A. For LF LF the low 16 bits
    // are enough, whatever came before.
    auto ended = [&tail](uint8_t byte) {
        tail = (tail << 8) | byte;
        return tail == 0x0D0A0D0Au || (tail & 0xFFFFu) == 0x0A0Au;
    };
    for (int k = 0; k < firstLength; ++k) {
        if (ended(first[k]))
            return true;
    }
    // Counting starts at the bytes already received, so the limit covers the whole answer head and
    // not just the part read here.
    for (uint32_t total = static_cast<uint32_t>(firstLength); total < NetConnectionIO::kProxyAnswerLimit; ++total) {
        uint8_t byte = 0;
        if (socket.read(&byte, 1) != 1)
            return false;
        if (ended(byte))
            return true;
    }
    return false;
}

}  // namespace

// Success leaves the socket connected to the proxy and the mode at kTunnelConnect, after which
// chunk bytes or a TLS handshake use the socket as if it led to the host. Once the proxy
// connection is made, each failure path closes the socket again.
bool NetConnectionIO::openProxyTunnel(const char* host, int32_t port, bool https)
{
    m_tunnelMode = kTunnelNone;
    ProxyServer* proxies = m_player ? m_player->rtmpProxyServer() : nullptr;
    ZinthString proxyHost;
    int proxyPort = 0;
    if (!host || !proxies || !m_socket || !proxies->getProxyForHost(host, port, https, proxyHost, proxyPort))
        return false;
    if (!m_socket->connect(proxyHost.buffer(), proxyPort, m_combinePackets))
        return false;
    // The fixed text takes 23 characters, the port at most 11 and the terminator 1, so 35 bytes
    // beyond the host suffice and 64 leaves room to spare.
    const size_t room = strlen(host) + 64;
    std::unique_ptr<char[]> request(new char[room]);
    const int length = snprintf(request.get(), room, "CONNECT %s:%d HTTP/1.1 \r\n\r\n", host, static_cast<int>(port));
    if (length <= 0 || m_socket->write(request.get(), length) != length) {
        m_socket->close();
        return false;
    }
    uint8_t answer[kProxyAnswerFirstRead];
    const int got = m_socket->read(answer, static_cast<int>(sizeof answer));
    char status[4] = {};
    // In "HTTP/1.1 200" the status digits stand at offsets 9 to 11, so at least 12 bytes are
    // needed. A shorter answer leaves status empty, which counts as a refusal; the fourth byte
    // stays zero and ends the text.
    if (got > 11)
        memcpy(status, answer + 9, 3);
    if (strcmp(status, "200") == 0) {
        // The answer's remaining header lines must not reach the handshake:
        // the chunk reader would take their first byte for the server's
        // version. An answer head past the bound fails the attempt.
        if (readAnswerHeadToEnd(*m_socket, answer, got)) {
            m_tunnelMode = kTunnelConnect;
            return true;
        }
        m_socket->close();
        return false;
    }
    if (strcmp(status, "401") == 0)
        reportStatus("NetConnection.Connect.ProxyAuthFailed");
    m_socket->close();
    return false;
}

void NetConnectionIO::reportStatus(const char* code)
{
    if (!code)
        return;
    // Keeps the destructor from clearing m_connection between the test and the call.
    SectionScope dispatch(m_dispatchLock);
    if (m_connection)
        m_connection->postStatusCode(code);
}

// Takes ownership of both messages and frees any earlier pair. selectConnectCommand later keeps
// one and deletes the other.
void NetConnectionIO::setConnectCommands(WKMessage* withDiscovery, WKMessage* withoutDiscovery)
{
    SectionScope hold(m_stateLock);
    deleteMessage(m_connectWithDiscovery);
    deleteMessage(m_connectWithoutDiscovery);
    m_connectWithDiscovery = withDiscovery;
    m_connectWithoutDiscovery = withoutDiscovery;
}

// With throughProxy true, the discovery command moves to m_selected and the plain one is deleted;
// false does the reverse. The returned pointer still belongs to the transport until
// takeSelectedCommand. A second call without new commands selects null.
WKMessage* NetConnectionIO::selectConnectCommand(bool throughProxy)
{
    SectionScope hold(m_stateLock);
    WKMessage*& kept = throughProxy ? m_connectWithDiscovery : m_connectWithoutDiscovery;
    WKMessage*& dropped = throughProxy ? m_connectWithoutDiscovery : m_connectWithDiscovery;
    deleteMessage(m_selected);
    m_selected = kept;
    deleteMessage(dropped);
    // Both names are references to the members, so this clears the members themselves; otherwise
    // the destructor would delete the same messages again.
    kept = dropped = nullptr;
    return m_selected;
}

void NetConnectionIO::selectConnectCommand()
{
    bool throughProxy;
    {
        SectionScope hold(m_stateLock);
        throughProxy = m_discoveredProxy != nullptr;
    }
    selectConnectCommand(throughProxy);
    // The state lock has been released by now, because the order is dispatch first, then state,
    // and takeSelectedCommand takes the state lock again inside.
    SectionScope dispatch(m_dispatchLock);
    WKMessage* command = takeSelectedCommand();
    if (m_connection && command)
        m_connection->setConnectGate(reinterpret_cast<intptr_t>(command));
    else
        deleteMessage(command);
}

// Ownership passes to the caller: the member is cleared, so neither the destructor nor a later
// selection frees the message.
WKMessage* NetConnectionIO::takeSelectedCommand()
{
    SectionScope hold(m_stateLock);
    WKMessage* message = m_selected;
    m_selected = nullptr;
    return message;
}

// An established peer session outranks the tunnel mode. A CONNECT tunnel has no name of its own
// and falls through to rtmp.
const char* NetConnectionIO::protocolName() const
{
    if (m_peer && m_peer->isConnected() && m_peer->isEstablished())
        return "rtmfp";
    if (m_tunnelMode == kTunnelHttp)
        return "rtmpt";
    if (m_tunnelMode == kTunnelHttps)
        return "rtmps";
    return "rtmp";
}

// ---- Send and receive

uint32_t NetConnectionIO::readerInput(void* context, uint8_t* buffer, uint32_t count, bool* moreOut)
{
    auto* self = static_cast<NetConnectionIO*>(context);
    // With 1000 bytes received, 900 already used and 128 asked for, 100 are copied and moreOut
    // becomes false. The reader has to cope with a short count, since a chunk can be split between
    // two received blocks.
    const uint32_t left = self->m_receiveFill - self->m_receivePosition;
    const uint32_t n = count < left ? count : left;
    if (n)
        memcpy(buffer, self->m_receiveBuffer + self->m_receivePosition, n);
    self->m_receivePosition += n;
    if (moreOut)
        *moreOut = self->m_receivePosition < self->m_receiveFill;
    return n;
}

uint32_t NetConnectionIO::writerOutput(void* context, const uint8_t* bytes, uint32_t count)
{
    auto* self = static_cast<NetConnectionIO*>(context);
    const uint32_t capacity = static_cast<uint32_t>(self->m_sendCapacity);
    // The test avoids an unsigned wrap to a huge room should the fill exceed the capacity, which
    // differs between routes. A full buffer accepts 0 bytes until the next flush.
    const uint32_t room = capacity > self->m_sendFill ? capacity - self->m_sendFill : 0;
    const uint32_t n = count < room ? count : room;
    if (n)
        memcpy(self->m_sendBuffer + self->m_sendFill, bytes, n);
    self->m_sendFill += n;
    return n;
}

// Without a socket the result is -1, which ends the receive loop just like a failed read.
int NetConnectionIO::read(void* buffer, int size)
{
    if (m_tunnelMode == kTunnelHttp || m_tunnelMode == kTunnelHttps)
        return m_rtmpt->read(buffer, size);
    return m_socket ? m_socket->read(buffer, size) : -1;
}

int NetConnectionIO::write(const void* bytes, int count)
{
    if (m_tunnelMode == kTunnelHttp || m_tunnelMode == kTunnelHttps)
        return m_rtmpt->send(bytes, count);
    return m_socket ? m_socket->write(bytes, count) : -1;
}

// Repeats until partial writes have sent the whole buffer. On failure m_sendFill is kept and false
// is returned; the send loop then marks the transport closed and ends at its next pass. m_flushed
// is set in either case.
bool NetConnectionIO::flushSendBuffer()
{
    m_flushed = 1;
    uint32_t done = 0;
    while (done < m_sendFill) {
        const int n = write(m_sendBuffer + done, static_cast<int>(m_sendFill - done));
        if (n < 0)
            return false;
        done += static_cast<uint32_t>(n);
    }
    m_sendFill = 0;
    return true;
}

void NetConnectionIO::receiveThreadMain(void* argument)
{
    auto* self = static_cast<NetConnectionIO*>(argument);
    for (;;) {
        const int n = self->read(self->m_receiveBuffer, static_cast<int>(kReceiveBufferBytes));
        // A negative count ends the loop. Zero does not: it dispatches an empty block and reads
        // again.
        if (n < 0)
            break;
        self->m_receiveFill = static_cast<uint32_t>(n);
        // Taken after the read, not around it, so a thread blocked in the network does not hold up
        // reportStatus or the destructor.
        SectionScope dispatch(self->m_dispatchLock);
        if (!self->m_connection)
            break;
        self->m_receivePosition = 0;
        self->dispatchMessages(false, nullptr);
        yieldThread();
        bool closed;
        {
            SectionScope state(self->m_stateLock);
            closed = self->m_closed.load();
        }
        if (closed || self->m_reader.error())
            break;
    }
    // Wakes the send loop, which may be waiting without a time-out and would otherwise not notice
    // that receiving ended.
    self->markClosed();
    self->m_reader.destroyChannels();
}

// The exchange lets one caller alone see the change from open to closed, so repeated calls from
// either loop signal once. The signal is sent after the state lock is released.
void NetConnectionIO::markClosed()
{
    bool wasOpen;
    {
        SectionScope state(m_stateLock);
        wasOpen = !m_closed.exchange(true);
    }
    if (wasOpen)
        signalSend();
}

// With single false, reads messages from the current block until no whole one is left; with single
// true, handles just the given message. The callers' dispatch lock protects m_connection here.
// Each way out of the loop passes the acknowledgement check at the end.
void NetConnectionIO::dispatchMessages(bool single, WKMessage* given)
{
    for (;;) {
        if (m_reader.error())
            break;
        WKMessage* message;
        if (single) {
            message = given;
            if (!message)
                break;
            // A given message with a type below 7 belongs to the protocol itself, so it goes to
            // the reader and not to a channel.
            if (message->type() < 7) {
                m_reader.handleControlMessage(message);
                break;
            }
        } else {
            bool more = false;
            message = m_reader.readMessage(&more);
            if (!message) {
                // Bytes can remain although no message is complete, for instance after one chunk
                // of a longer message. Reading goes on until the block is used up; the unfinished
                // message waits for the next block.
                if (more && !m_reader.error())
                    continue;
                break;
            }
        }
        if (!m_connection) {
            deleteMessage(message);
        } else if (message->streamId() == 0) {
            m_connection->controlChannel.queueIncoming(message);
        } else {
            routeToStream(message);
        }
        if (single)
            break;
    }
    m_reader.checkAcknowledgement(1);
}

// streamsLock is held from the search to the delivery, so the stream cannot be unlinked in between
// by a thread that takes this lock.
void NetConnectionIO::routeToStream(WKMessage* message)
{
    NetConnection* connection = m_connection;
    SectionScope streams(connection->streamsLock);
    RtmpStreamServices* stream = connection->streams;
    while (stream && stream->streamId() != message->streamId())
        stream = stream->nextStream;
    if (!stream) {
        // A message can arrive before its stream is known here. Audio is dropped then; other kinds
        // are held until takeOrphanMessage asks for that stream id.
        if (message->mediaKind() == WKMessage::kKindAudio)
            deleteMessage(message);
        else
            appendOrphan(message);
        return;
    }
    // Counted first, because once takeIncomingMedia returns true the message is no longer this
    // function's to read.
    stream->countMessage(message->dataSize(), message->type());
    if (stream->takeIncomingMedia(message))
        return;
    if (RtmpStreamChannel* channel = stream->channelForKind(message->mediaKind()))
        channel->queueIncoming(message);
    else
        deleteMessage(message);
}

// Keeps arrival order, which takeOrphanMessage relies on. The byte total uses each message's
// capacity, the memory it holds, and not its data size, so removals must subtract the same figure.
void NetConnectionIO::appendOrphan(WKMessage* message)
{
    SectionScope state(m_stateLock);
    message->next = nullptr;
    if (m_orphansTail)
        m_orphansTail->next = message;
    else
        m_orphans = message;
    m_orphansTail = message;
    ++m_orphanCount;
    m_orphanBytes += message->capacity();
    // A stream id that no stream ever claims must not hold the client's
    // memory: past the bounds the oldest orphans go.
    while (m_orphans && m_orphans != message && (m_orphanCount > kOrphanLimit || m_orphanBytes > kOrphanByteLimit)) {
        // The loop stops before the message just added, even if that one alone exceeds the byte
        // limit. This is why m_orphansTail needs no update here.
        WKMessage* oldest = m_orphans;
        m_orphans = oldest->next;
        --m_orphanCount;
        m_orphanBytes -= oldest->capacity();
        deleteMessage(oldest);
    }
}

// Returns the oldest orphan of this stream, unlinked and owned by the caller, or null. Calling it
// until null yields the stream's messages in arrival order and leaves other streams' orphans in
// place.
WKMessage* NetConnectionIO::takeOrphanMessage(uint32_t streamId)
{
    SectionScope state(m_stateLock);
    WKMessage* previous = nullptr;
    for (WKMessage* message = m_orphans; message; previous = message, message = message->next) {
        if (message->streamId() != streamId)
            continue;
        if (previous)
            previous->next = message->next;
        else
            m_orphans = message->next;
        // When the last entry goes, its predecessor becomes the tail, or null if the list is now
        // empty. A stale tail would make appendOrphan write into a message that has left the list.
        if (m_orphansTail == message)
            m_orphansTail = previous;
        --m_orphanCount;
        m_orphanBytes -= message->capacity();
        message->next = nullptr;
        return message;
    }
    return nullptr;
}

uint32_t NetConnectionIO::orphanCount()
{
    SectionScope state(m_stateLock);
    return m_orphanCount;
}

// User control messages are handled here; other events go to the writer. If the writer refuses
// one, the transport is closed and false goes back to the reader. Otherwise the send loop is
// woken, as the writer may now have something to send.
bool NetConnectionIO::onReaderEvent(void* context, int event, uintptr_t message, uint32_t extra)
{
    auto* self = static_cast<NetConnectionIO*>(context);
    if (event == rtmpwire::kEventUserControl) {
        self->handleUserControl(reinterpret_cast<WKMessage*>(message));
        return true;
    }
    if (!self->m_writer.handleReaderEvent(event, message, extra)) {
        self->close(true);
        return false;
    }
    self->signalSend();
    return true;
}

void NetConnectionIO::handleUserControl(WKMessage* message)
{
    // Six bytes are the least that is read below: two for the type and four for the stream id.
    if (!message || message->dataSize() < 6)
        return;
    uint8_t* payload = message->data();
    const int type = (payload[0] << 8) | payload[1];
    const uint32_t streamId = readBE32(payload + 2);
    // Type 6 is RTMP's ping request, and its four bytes are a timestamp, not a stream id. The
    // answer is the same six bytes with the type changed: 00 06 00 00 01 02 goes back as 00 07 00
    // 00 01 02. It comes before the connection test, so pings are answered even without a
    // connection.
    if (type == 6) {
        payload[0] = 0;
        payload[1] = 7;
        m_writer.sendUserControl(payload, 6);
        signalSend();
        if (m_peer)
            m_peer->wakeNetworkThread();
        return;
    }
    NetConnection* connection = m_connection;
    if (!connection)
        return;
    // A second number needs ten bytes: type, stream id and four more. hasValue lets the stream
    // tell a missing value from a real 0.
    const bool hasValue = message->dataSize() > 9;
    const uint32_t value = hasValue ? readBE32(payload + 6) : 0;
    if (type == 44 && !connection->keepsStreamsOnClose())
        return;
    // Just the listed types reach a stream; any other is ignored before the streams lock is taken.
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 31:
    case 32:
    case 43:
    case 44:
    case 45:
        break;
    default:
        return;
    }
    SectionScope streams(connection->streamsLock);
    for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream) {
        if (stream->streamId() == streamId) {
            stream->userControlEvent(type, hasValue, value);
            break;
        }
    }
}

void NetConnectionIO::signalSend()
{
    m_sendSignals.fetch_add(1);
    m_sendEvent->signal();
}

bool NetConnectionIO::waitSend(int milliseconds)
{
    m_sendWaits.fetch_add(1);
    return m_sendEvent->wait(milliseconds);
}

// The send budget is a bucket of bytes (kept in thousandths, so slow rates
// lose nothing to rounding) that fills at the peer's bandwidth and empties
// by every flush. It keeps what a flush left unspent, up to 50 ms worth or
// one send buffer, whichever is more: a message queued in the millisecond
// after a flush goes out at once while budget is left, instead of waiting
// for the clock to move. What a flush sent beyond the budget (it sends
// whole chunks) is owed by the next ones.
int64_t NetConnectionIO::refillBudget(uint32_t now, uint32_t rate)
{
    // One twentieth of the per-second rate is 50 ms worth: at 1000000 bytes a second that is 50000
    // bytes. Times 1000 gives thousandths, the unit of m_budget.
    const int64_t cap = std::max<int64_t>(rate / 20, m_sendCapacity) * 1000;
    // Unsigned subtraction stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x00000010
    // it gives 32 ms.
    const uint32_t dt = now - m_budgetTime;
    m_budgetTime = now;
    // Bytes per second times milliseconds is thousandths of a byte: 1000 bytes a second over 5 ms
    // earn 5000, which is 5 bytes.
    const int64_t earned = std::min(int64_t{rate} * dt, cap);
    m_budget = std::min(m_budget + earned, cap);
    // The caller gets whole bytes, while the fraction stays in m_budget for the next refill.
    return m_budget / 1000;
}

// While the budget is used up: the time until it allows a chunk again (at
// least 1 ms, at most the loop's 50 ms wait); a signal ends it sooner.
int NetConnectionIO::budgetWaitMs(uint32_t rate) const
{
    // A zero rate never refills the budget and would divide by zero below, so the longest wait is
    // used.
    if (rate == 0)
        return kBudgetWaitMs;
    // One byte more than kLeastChunkBudget, because sendLoop writes only while the budget is
    // greater than it. The division rounds up: 2500 thousandths missing at 1000 bytes a second
    // wait 3 ms, not 2, so the loop does not wake too early.
    const int64_t missing = (kLeastChunkBudget + 1) * 1000 - m_budget;
    const int64_t ms = missing <= 0 ? 1 : (missing + rate - 1) / rate;
    return static_cast<int>(std::clamp<int64_t>(ms, 1, kBudgetWaitMs));
}

// The first session is kept and belongs to the transport, whose destructor shuts it down and
// deletes it. If one is already present the new one is not taken and stays with the caller.
void NetConnectionIO::adoptPeerSession(RTMFPInterface* session)
{
    if (!session || m_peer)
        return;
    if (!m_peerEvent)
        m_peerEvent = new PlatformAutoResetEvent(this);
    m_peer = session;
}

// Mode 1 fills and flushes m_sendBuffer until the transport closes. Mode 7 needs a peer session
// and returns once passToPeerSession has run. A closed transport, an unknown mode or a missing
// session gives false.
bool NetConnectionIO::sendLoop(int mode)
{
    if (mode != 1 && mode != 7)
        return false;
    if (mode == 7 && !m_peer)
        return false;
    for (;;) {
        if (m_closed.load()) {
            m_writer.clearQueues();
            return false;
        }
        const uint32_t now = static_cast<uint32_t>(getElapsedMilliseconds());
        uint32_t rate;
        {
            // The bandwidth is shared with the code that handles the peer's messages, so it is
            // copied under the writer's lock, and the lock is released before any writing or
            // waiting.
            SectionScope hold(m_writer.lock());
            rate = m_writer.link().peerBandwidth;
        }
        int64_t budget = refillBudget(now, rate);
        while (budget > kLeastChunkBudget && m_sendFill < static_cast<uint32_t>(m_sendCapacity)) {
            if (mode == 7)
                return passToPeerSession();
            bool wrote = false;
            if (WKMessage* done = m_writer.writeNext(&wrote))
                deleteMessage(done);
            // The test follows the write, so the last write may overshoot. If a budget of 5000
            // bytes meets writes of 2000 and the buffer has room, the loop stops at 6000, and the
            // extra 1000 are charged after it.
            if (!wrote || m_sendFill > budget)
                break;
        }
        if (m_tunnelMode == kTunnelHttp || m_tunnelMode == kTunnelHttps) {
            bool poll;
            {
                SectionScope hold(m_requestLock);
                // The request is taken and cleared before the poll runs, so one made during the
                // poll is kept for the next pass.
                poll = m_idlePollRequest != 0;
                m_idlePollRequest = 0;
            }
            if (poll && m_rtmpt->idle() < 0) {
                markClosed();
                // The receive thread may be blocked in a read of the session; this makes it return
                // so that it can end too.
                m_rtmpt->interruptRead();
            }
        }
        if (m_sendFill == 0) {
            // With budget left and nothing written, there is nothing to do until a signal comes,
            // so the wait has no limit. With the budget used up messages may still be queued, so
            // the wait ends when the budget has refilled.
            waitSend(budget > kLeastChunkBudget ? -1 : budgetWaitMs(rate));
        } else {
            // Charged before the flush, which sets m_sendFill back to 0. The result may be
            // negative, and later refills pay it off first.
            m_budget -= int64_t{m_sendFill} * 1000;
            if (!flushSendBuffer())
                markClosed();
            if (m_budget <= kLeastChunkBudget * 1000)
                waitSend(budgetWaitMs(rate));
        }
        if (m_flushed) {
            m_flushed = 0;
            yieldThread();
        }
    }
}

// The peer-to-peer pump's step: the next whole message of the writer's
// channels goes to the session on the flow of its channel's stream (none:
// the connection's). The writer's own control messages mean nothing on a
// peer flow, so its queues are cleared after each message.
bool NetConnectionIO::passToPeerSession()
{
    void* owner = nullptr;
    // The message is deleted below whatever the session did with it, so sendMessage must be
    // finished with the pointer when it returns. With no message waiting the result is false.
    WKMessage* message = m_writer.takeNextMessage(&owner);
    if (!message)
        return false;
    RtmpStreamServices* stream = owner ? static_cast<RtmpStreamChannel*>(owner)->stream : nullptr;
    m_peer->sendMessage(message, stream);
    m_peer->wakeNetworkThread();
    deleteMessage(message);
    m_writer.clearQueues();
    return true;
}

// The poll itself runs in the send loop, for the HTTP modes. Several requests made before the loop
// gets there merge into one.
void NetConnectionIO::requestIdlePoll()
{
    {
        SectionScope hold(m_requestLock);
        m_idlePollRequest = 1;
    }
    signalSend();
    if (m_peer)
        m_peer->wakeNetworkThread();
}

// ---- Close, reaping and network change

void NetConnectionIO::close(bool abort)
{
    if (abort)
        m_abortRequested.store(true);
    // While the receive thread runs, the closed flag is left to it: ending its read below makes it
    // call markClosed. Without that thread nobody else would set the flag, so an abort sets it
    // here. Without abort the route is closed but the transport can still open another.
    if (!m_receiveThread.isRunning()) {
        SectionScope state(m_stateLock);
        if (!m_closed.load() && abort)
            m_closed.store(true);
    }
    // The loops end on the closed flag; the send loop may be waiting
    // without a time-out, so it is woken whenever the transport closes.
    if (abort)
        signalSend();
    if (m_tunnelMode == kTunnelHttp || m_tunnelMode == kTunnelHttps) {
        // The order matters: the read is interrupted, the receive thread is waited for, and then
        // the session is closed, so that it is not closed while that thread is still reading from
        // it.
        m_rtmpt->interruptRead();
        while (m_receiveThread.isRunning())
            sleepMilliseconds(20);
        m_rtmpt->close();
    } else if (m_socket) {
        m_socket->close();
    }
}

// Moves the transport to the end of the player's closing list instead of deleting it, because its
// threads may still be running. reapClosed deletes it once they have finished.
void NetConnectionIO::retire(RtmpPlayerServices& player)
{
    close(true);
    NetConnectionIO** link = &player.closingTransports();
    while (*link)
        link = &(*link)->nextClosing;
    nextClosing = nullptr;
    *link = this;
    m_connection = nullptr;
}

void NetConnectionIO::reapClosed(NetConnectionIO** list, bool waitAll)
{
    int count = 0;
    for (NetConnectionIO* io = *list; io; io = io->nextClosing)
        ++count;
    // With waitAll the passes repeat until every transport went, but a
    // thread that never ends must not hold the shutdown for ever: after
    // the threads' own stop time per transport (real milliseconds, whatever
    // the player's clock does) the rest are left, never destroyed under a
    // running thread.
    const int64_t steps = static_cast<int64_t>(TSafeThread::kDestroyTimeoutMs + 1000) * count;
    // A pass that does not return sleeps 1 ms, so steps is roughly a time in milliseconds. With
    // the 2000 ms stop time, two transports allow 2 * 3000 = 6000 passes.
    for (int64_t step = 0;; ++step) {
        for (NetConnectionIO** link = list; *link;) {
            NetConnectionIO* io = *link;
            if (waitAll) {
                // Wakes loops that are waiting, so that they look at the closed flag now and not
                // after their time-out.
                io->signalSend();
                if (io->m_peer)
                    io->m_peer->wakeNetworkThread();
                yieldThread();
            }
            // link points at the slot that holds io. Unlinking rewrites that slot and the loop
            // visits it again; otherwise link moves on to the next one. The node must be unlinked
            // before the delete, since its nextClosing goes with it.
            if (io->threadsFinished()) {
                *link = io->nextClosing;
                delete io;
            } else {
                io->close(true);
                link = &io->nextClosing;
            }
        }
        // Without waitAll a single pass is made, and transports with running threads stay listed
        // for a later call.
        if (!waitAll || !*list || step >= steps)
            return;
        sleepMilliseconds(1);
    }
}

void NetConnectionIO::onNetworkChange()
{
    if (m_connection)
        m_connection->dispatchStatus("NetConnection.Connect.NetworkChange", "status", nullptr, nullptr, nullptr,
                                     nullptr, nullptr, false);
    // The status above is posted even when nothing is closed. From here on, just routes that use
    // the socket directly or through a CONNECT tunnel are considered; HTTP tunnelling and an
    // established peer session are left alone.
    if (m_closed.load() || (m_tunnelMode != kTunnelNone && m_tunnelMode != kTunnelConnect))
        return;
    if (m_peer && m_peer->isConnected() && m_peer->isEstablished())
        return;
    RtmpSocketAddress address;
    if (m_socket && m_socket->localAddress(&address) && address.family == 4) {
        if (address.ipv4 == 0x7F000001u || (address.ipv4 & 0xFFFF0000u) == 0xA9FE0000u)
            return;
    }
    // The socket is also kept while its local address is still valid on this machine. Otherwise
    // the connection cannot continue and is closed.
    const void* key = m_socket ? m_socket->localAddressKey() : nullptr;
    if (m_player && m_player->rtmpIsAddressValid(key))
        return;
    // The flag is set first, so the send loop ends on it and the failed read that follows finds
    // the transport already closed.
    markClosed();
    if (m_socket)
        m_socket->close();
}

namespace {
// Shared by the whole process and atomic, so one thread may set it while another creates a socket.
std::atomic<RtmpPlayerServices::SocketMaker> g_socketMaker{nullptr};
}

void RtmpPlayerServices::setSocketMaker(SocketMaker maker)
{
    g_socketMaker.store(maker);
}

int RtmpPlayerServices::rtmpDiscoveryBroadcast(PlatformPrimitiveSocketUDP& socket, const void* bytes, int length,
                                               int port)
{
    return socket.sendBroadcast(bytes, length, port);
}

std::unique_ptr<RtmptHttpRequest> RtmpPlayerServices::createRtmptRequest()
{
    return std::make_unique<RtmptHttpClient>();
}

namespace {

// The process's proxy settings as the transport reads them: the
// environment's, without a change source.
class EnvironmentProxy final : public OSXProxy {
public:
    // The object deletes itself here, so it must come from new, as in rtmpProxyServer.
    void release() override { delete this; }
    void releaseChangeSource() override {}
    int createChangeSource(ProxyChangeCallback, void**, void**) override { return -1; }
};

}  // namespace

// A function-local static is initialised once even when several threads make the first call
// together. Callers share the object and must not release it.
ProxyServer* RtmpPlayerServices::rtmpProxyServer()
{
    // Read from the environment once; kept for the life of the process.
    static ProxyServer* settings = new EnvironmentProxy();
    return settings;
}

// With no maker set the result is null; open then fails its socket attempts, while HTTP tunnelling
// does not need this socket.
std::unique_ptr<RtmpSocket> RtmpPlayerServices::createRtmpSocket()
{
    SocketMaker maker = g_socketMaker.load();
    return maker ? maker() : nullptr;
}
