/*
 * Carries a script socket from the connect call to its data and its close. SocketOwner checks the
 * arguments and makes a Socket stream for the attempt; the stream asks the player for a security
 * decision, which returns through socketSecurityCallback and starts the connect of the
 * PlatformSocketImpl. That object's notifications run the other way, through the stream to the
 * owner, which raises the script events. Owner and stream point at each other and either may let
 * go first, so the stream's handlers test the link they need. release cuts the stream's links; its
 * memory goes later, with the platform socket.
 */
#include "platform/sockets/ScriptSocket.h"

#include "platform/sockets/ClassicXmlSocket.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityPlayerServices.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

constexpr uint32_t kPortLimit = 65536;
constexpr int32_t kSandboxLocalWithFile = 1;
constexpr int32_t kFirstAppDescriptorVersion = 668;
constexpr const char* kAppDescriptorVersionText = "oxu2.0";
// The largest input buffer kept once everything in it was read.
constexpr size_t kKeptInputCapacity = size_t{1} << 20;

const char* textOf(const ZinthString& text)
{
    return text.buffer() ? text.buffer() : "";
}

}  // namespace

// ---- The security request

SocketSecurityRequest::SocketSecurityRequest(XmlSocketPlayerServices* player, SecurityContext* context,
                                             const char* socketUrl, const char* rootUrl, const char* hostAndPort)
    : SecurityCallbackData(&player->xmlSocketSecurity(), context, &socketSecurityCallback,
                           context && context->urlText() ? context->urlText() : "", socketUrl, rootUrl, hostAndPort, 1,
                           true, false)
    , m_socketPlayer(player)
{
}

void socketSecurityCallback(SecurityCallbackData* record, int32_t decision)
{
    auto* request = static_cast<SocketSecurityRequest*>(record);
    ASyncManager* manager = request->socketPlayer()->xmlSocketSecurity().foundation().asyncManager();
    if (!manager)
        return;
    NetworkASync* client = manager->findClient(request->clientId);
    NetSocket* net = client ? client->asSocket() : nullptr;
    // The cast gives null for a socket of another class as well as for none, and the decision is
    // then dropped.
    auto* impl = dynamic_cast<PlatformSocketImpl*>(net ? net->platformSocket() : nullptr);
    if (!impl || !impl->socket())
        return;
    impl->socket()->onSecurityDecision(request, decision == SecurityCallbackData::kDecisionAllowed);
}

// ---- The stream

Socket* Socket::create(XmlSocketPlayerServices* player, SocketOwner* owner)
{
    auto* socket = new Socket(player, owner);
    socket->m_impl = new PlatformSocketImpl(player, socket);
    return socket;
}

bool Socket::peek(void* destination, uint32_t count) const
{
    if (count > available())
        return false;
    if (count > 0)
        std::memcpy(destination, m_input.data() + m_readOffset, count);
    return true;
}

bool Socket::read(void* destination, uint32_t count)
{
    if (!peek(destination, count))
        return false;
    m_readOffset += count;
    if (m_readOffset == m_input.size()) {
        // Everything read: the room stays for the next blocks unless a burst
        // made it large.
        if (m_input.capacity() > kKeptInputCapacity)
            std::vector<uint8_t>().swap(m_input);
        else
            m_input.clear();
        m_readOffset = 0;
    }
    return true;
}

void Socket::write(const void* data, uint32_t count)
{
    if (m_impl)
        m_impl->queueBytes(static_cast<const uint8_t*>(data), count);
}

void Socket::flush()
{
    if (m_impl)
        m_impl->flushSendQueue();
}

bool Socket::connected() const
{
    return m_impl && m_impl->state() == NetSocket::kStateConnected;
}

void Socket::connect(const char* host, int32_t port, int32_t attempt)
{
    if (!m_impl || m_impl->isClosed() || !m_owner)
        return;
    ZinthString hostAndPort(host);
    hostAndPort.append(":");
    hostAndPort.appendInt(port, 10);
    ZinthString socketUrl("xmlsocket://");
    socketUrl.append(textOf(hostAndPort));
    SecurityContext* context = m_owner->socketSecurityContext();
    const char* rootUrl = context ? context->rootUrl().url() : "";
    auto* request = new SocketSecurityRequest(m_player, context, textOf(socketUrl), rootUrl, textOf(hostAndPort));
    request->attempt = attempt;
    request->host = host;
    request->port = port;
    request->clientId = m_impl->clientId();
    // Refused before any decision is asked for, so the request was not handed on and is deleted
    // here. The event goes out first because release detaches the owner, and m_failed is cleared
    // first because release copies it into the owner's m_savedFailure.
    if (m_player->socketsDisabled() && !socketHostAllowed(*m_player, host)) {
        m_owner->dispatchSecurityError(rootUrl, textOf(hostAndPort));
        m_failed = false;
        release();
        delete request;
        return;
    }
    m_player->evaluateXmlSocketSecurity(request);
}

void Socket::onSecurityDecision(SocketSecurityRequest* request, bool allowed)
{
    if (!m_impl || m_impl->isClosed())
        return;
    if (!allowed) {
        // Script learns of the denial through its connection time-out.
        m_failed = true;
        return;
    }
    const char* host = textOf(request->host);
    const PlatformSocketAddress& decided = request->targetAddress();
    bool started;
    // Both branches store the mode before the connect starts, because onConnectResult reads it to
    // decide whether a failure gets a second try.
    if (!decided.isValid()) {
        m_connectMode = kSocketModeByName;
        started = m_impl->connect(host, request->port);
    } else {
        m_connectMode = request->addressState() == SecurityCallbackData::kAddressFromPolicyConnection
                            ? kSocketModePolicyAddress
                            : kSocketModeDecidedAddress;
        m_peerAddress = decided;
        started = m_impl->connectToAddress(decided, host, request->port);
    }
    if (!started)
        connectRefused();
}

void Socket::connectRefused()
{
    if (m_owner && m_impl && !m_impl->isClosed())
        m_owner->OnError();
}

void Socket::onConnectResult(bool failed)
{
    if (!m_owner)
        return;
    if (failed) {
        if (m_connectMode == kSocketModePolicyAddress && m_impl) {
            // Once more by host name: a fresh stream and a fresh decision.
            const ZinthString host(m_impl->hostName());
            // The 1 marks the new request as the second attempt. The call releases this stream and
            // clears its m_impl, so nothing of the stream is used after it.
            m_owner->connectToHost(textOf(host), m_impl->port(), 1);
        } else {
            m_owner->OnError();
        }
        return;
    }
    if (m_timedOut) {
        // Script has been told of a failure already: the late connection
        // is discarded without an event.
        m_failed = true;
        release();
        return;
    }
    m_owner->onConnect();
}

void Socket::onData(bool failed, const uint8_t* bytes, int count)
{
    if (!m_owner)
        return;
    if (failed) {
        m_owner->OnError();
        return;
    }
    if (count <= 0)
        return;
    // The unread bytes move to the front only when at least as many were read. With 10 bytes
    // buffered and 6 read, the 4 unread ones move and the offset returns to 0; with 4 read and 6
    // unread, the new block is just appended behind them.
    const size_t unread = m_input.size() - m_readOffset;
    if (m_readOffset > 0 && m_readOffset >= unread) {
        std::memmove(m_input.data(), m_input.data() + m_readOffset, unread);
        m_input.resize(unread);
        m_readOffset = 0;
    }
    m_input.insert(m_input.end(), bytes, bytes + count);
    // The count covers this block alone, not all unread bytes. The block is already buffered, so
    // the handler can read it at once.
    m_owner->onSocketData(static_cast<uint32_t>(count));
}

void Socket::onClosed()
{
    if (m_owner)
        m_owner->onClose();
}

// The owner is detached before the platform socket is closed, so a notification raised by the
// close finds no owner and goes no further. The owner's pointer is cleared only if it still names
// this stream, since another may have taken its place. A second call finds both links null and
// does nothing.
void Socket::release()
{
    if (SocketOwner* owner = m_owner) {
        owner->m_savedFailure = m_failed;
        if (owner->m_socket == this)
            owner->m_socket = nullptr;
        m_owner = nullptr;
    }
    if (PlatformSocketImpl* impl = m_impl) {
        m_impl = nullptr;
        impl->close();
        if (!impl->isClosed()) {
            impl->setClosed(true);
            impl->shutdown();
        }
    }
}

void Socket::closeQuietly()
{
    if (m_impl)
        m_impl->setState(NetSocket::kStateClosed, true);
    release();
}

// ---- The platform socket

PlatformSocketImpl::PlatformSocketImpl(XmlSocketPlayerServices* player, Socket* socket)
    : PlatformSocket(&player->xmlSocketSecurity().foundation())
    , m_socket(socket)
{
}

PlatformSocketImpl::~PlatformSocketImpl()
{
    // Both links between stream and platform socket are cleared before release runs. It then only
    // detaches the owner and does not call close or shutdown on the object being destroyed.
    Socket* socket = m_socket;
    m_socket = nullptr;
    if (socket) {
        socket->m_impl = nullptr;
        socket->release();
        delete socket;
    }
}

void PlatformSocketImpl::onConnect(int status, bool)
{
    if (m_socket)
        m_socket->onConnectResult(status != kConnectSucceeded);
}

void PlatformSocketImpl::onClose()
{
    if (m_socket)
        m_socket->onClosed();
}

void PlatformSocketImpl::onData(bool error, const uint8_t* data, int length)
{
    if (m_socket)
        m_socket->onData(error, data, length);
}

// ---- The owner

int32_t SocketOwner::doConnect(const char* host, int64_t port, bool networkingNone, int32_t sandboxType,
                               const char* hostOfContent)
{
    // Runs ahead of the checks, so even a refused call ends the former connection.
    releaseSocket();
    if (networkingNone)
        return kConnectNetworkingOff;
    // The cast folds negative ports into the same test: -1 becomes 4294967295 and is refused, as
    // is 65536, while 65535 passes.
    if (static_cast<uint32_t>(port) >= kPortLimit)
        return kConnectBadPort;
    ZinthString target;
    if (host)
        m_host = host;
    if (host && *host)
        target = host;
    else
        target = hostOfContent ? hostOfContent : "";
    if (sandboxType == kSandboxLocalWithFile)
        return kConnectLocalWithFile;
    connectToHost(textOf(target), static_cast<int32_t>(port), 0);
    return kConnectAllowed;
}

void SocketOwner::connectToHost(const char* host, int32_t port, int32_t attempt)
{
    // The host may be the released stream's: keep a copy.
    const ZinthString target(host);
    releaseSocket();
    // Cleared after releaseSocket, which stores the old stream's flag here.
    m_savedFailure = false;
    m_socket = Socket::create(m_player, this);
    m_socket->setEndian(m_endian);
    m_socket->setObjectEncoding(m_objectEncoding);
    m_socket->impl()->setMovie(m_movie);
    // Comes last because connect can refuse at once and release the stream, which leaves m_socket
    // null.
    m_socket->connect(textOf(target), port, attempt);
}

void SocketOwner::detachSocket()
{
    // The stream is not closed by this: its platform socket stays as it is, and what it reports
    // ends at the stream's null m_owner.
    if (Socket* socket = m_socket) {
        m_savedFailure = socket->m_failed;
        m_socket = nullptr;
        socket->m_owner = nullptr;
    }
}

void SocketOwner::releaseSocket()
{
    if (Socket* socket = m_socket)
        socket->release();
}

bool SocketOwner::internalClose()
{
    Socket* socket = m_socket;
    if (!socket)
        return false;
    // A connecting socket reports its failure first (OnError, or the retry
    // whose new stream is released below).
    if (PlatformSocketImpl* impl = socket->impl())
        impl->setState(NetSocket::kStateClosed, true);
    // The failure report above may have released the stream through OnError or put the retry's
    // stream in its place, so m_socket is read afresh instead of using the local pointer.
    releaseSocket();
    return true;
}

bool SocketOwner::didFailureOccur()
{
    if (!m_socket)
        return m_savedFailure;
    // The mark makes onConnectResult discard a connection that succeeds later. The answer is true
    // when, for example, onSecurityDecision recorded a denial.
    m_socket->setTimedOut();
    return m_socket->failed();
}

void SocketOwner::onConnect()
{
    stopTimeoutTimer();
    dispatchConnect();
}

void SocketOwner::onClose()
{
    // Script is told while the stream is still attached, so bytes left in its buffer can be read
    // during the event.
    dispatchClose();
    releaseSocket();
}

void SocketOwner::OnError()
{
    stopTimeoutTimer();
    dispatchIoError(textOf(m_host));
    releaseSocket();
}

void SocketOwner::setEndian(uint32_t endian)
{
    m_endian = endian;
    if (m_socket)
        m_socket->setEndian(endian);
}

void SocketOwner::setObjectEncoding(uint32_t encoding)
{
    m_objectEncoding = encoding;
    if (m_socket)
        m_socket->setObjectEncoding(encoding);
}

bool socketCalledByAppContent(bool applicationSandbox, const char* version, int32_t descriptorVersion)
{
    if (!applicationSandbox)
        return false;
    if (!version || !*version)
        return true;
    // Any other version text gives false whatever the descriptor version is; "oxu2.0" gives false
    // with 667 and true with 668.
    return std::strcmp(version, kAppDescriptorVersionText) == 0 && descriptorVersion >= kFirstAppDescriptorVersion;
}

}  // namespace tolvane
