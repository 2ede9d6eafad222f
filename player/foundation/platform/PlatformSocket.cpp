#include "player/foundation/platform/PlatformSocket.h"

#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>

PlatformSocket::PlatformSocket(CorePlayerServices* player)
    : NetSocket(player)
{
}

PlatformSocket::~PlatformSocket()
{
    close();
    m_wakeEvent.signal();
    // A connect wakes at once; only a name lookup cannot be interrupted, and
    // the connect work must be over before the members it uses go away.
    while (!m_connectThread.stopAndWait(TSafeThread::kDestroyTimeoutMs)) {
    }
}

bool PlatformSocket::canStartConnect() const
{
    // One connect thread at a time: work that outlived a time-out must end
    // before another begins. It reads the host, port and address, so they
    // are written only after this check.
    return state() == kStateClosed && !m_connectThread.isRunning();
}

bool PlatformSocket::connect(const char* host, int port)
{
    if (!canStartConnect())
        return false;
    m_host = host;
    m_port = port;
    m_connectByAddress = false;
    return startConnect(kStateConnectingByName);
}

bool PlatformSocket::connectToAddress(const PlatformSocketAddress& address, const char* host, int port)
{
    if (!canStartConnect())
        return false;
    m_host = host;
    m_port = port;
    m_connectAddress = address;
    m_connectByAddress = true;
    return startConnect(kStateConnectingByAddress);
}

bool PlatformSocket::startConnect(int connectingState)
{
    m_stream.prepareConnect();
    m_connectResult.store(-1, std::memory_order_relaxed);
    m_connectStarted.store(false, std::memory_order_relaxed);
    setState(connectingState, false);
    setCanDelete(false);
    if (!m_connectThread.start(&PlatformSocket::connectWork, this, 0)) {
        // The next pass reports the failure.
        m_connectResult.store(0, std::memory_order_release);
        setCanDelete(true);
    }
    return true;
}

void PlatformSocket::connectWork(void* argument)
{
    auto* socket = static_cast<PlatformSocket*>(argument);
    socket->m_connectStart.store(getElapsedMilliseconds(), std::memory_order_relaxed);
    socket->m_connectStarted.store(true, std::memory_order_release);

    bool connected;
    if (socket->m_connectByAddress) {
        connected = socket->m_stream.connectToAddress(socket->m_connectAddress);
    } else {
        // No virtual call on the socket here: its owner may be destroying
        // it (and its derived parts are gone first) while this work runs.
        const char* host = socket->m_host.buffer() ? socket->m_host.buffer() : "";
        connected = socket->m_stream.connectToHost(host, socket->m_port, false);
        if (connected)
            socket->m_reachedAddress = socket->m_stream.remoteAddress();
    }
    const int result = connected && socket->m_stream.setNonBlocking() ? kStateConnected : kStateClosed;
    socket->m_connectResult.store(result, std::memory_order_release);
    socket->setCanDelete(true);
}

int PlatformSocket::write(const uint8_t* data, int length)
{
    return m_stream.send(data, length);
}

void PlatformSocket::close()
{
    m_stream.requestClose();
    m_stream.close();
}

void PlatformSocket::getLocalAddress(ZinthString& host, int& port)
{
    m_stream.getLocalAddress(host, port);
}

void PlatformSocket::getRemoteAddress(ZinthString& host, int& port)
{
    m_stream.getRemoteAddress(host, port);
}

int PlatformSocket::localPort()
{
    return m_stream.localPort();
}

int PlatformSocket::remotePort()
{
    return m_stream.remotePort();
}

void PlatformSocket::runIO()
{
    const int result = m_connectResult.exchange(-1, std::memory_order_acquire);
    // A result for a socket that stopped connecting meanwhile (closed, or
    // timed out) changes nothing: the socket was closed and reported then.
    if (result != -1 && (state() == kStateConnectingByName || state() == kStateConnectingByAddress)) {
        if (result == kStateConnected) {
            if (!m_connectByAddress)
                m_connectAddress = m_reachedAddress;
            if (state() == kStateConnectingByName)
                setState(kStateConnectingByAddress, false);
        }
        setState(result, false);
    }

    switch (state()) {
    case kStateClosed:
        return;
    case kStateConnectingByName:
    case kStateConnectingByAddress:
        if (m_connectThread.isRunning() && m_connectStarted.load(std::memory_order_acquire)
            && elapsedMillisecondsBetween(m_connectStart.load(std::memory_order_relaxed), getElapsedMilliseconds())
                   > kConnectTimeoutMs) {
            // Closing the stream also makes the connect in progress fail.
            setState(kStateClosed, false);
        }
        return;
    default:
        break;
    }

    if (m_stream.pendingError() < 0) {
        m_stream.close();
        setState(kStateClosed, false);
        return;
    }
    flushSendQueue();
    if (state() != kStateConnected)
        return;
    const int readable = m_stream.pollReadable();
    if (readable < 0) {
        onData(true, nullptr, 0);
        return;
    }
    if (readable == 0)
        return;

    CorePlayerServices* owner = player();
    const int version = owner ? owner->currentVersion() : kFirstFullBufferVersion;
    const int capacity = version < kFirstFullBufferVersion ? kLegacyReceiveBytes : kReceiveBytes;
    std::unique_ptr<uint8_t, ReceiveBufferFree> buffer = std::move(m_receiveBuffer);
    int bufferCapacity = m_receiveCapacity;
    if (!buffer || bufferCapacity != capacity) {
        buffer.reset(static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity))));
        bufferCapacity = capacity;
    }
    const int received = m_stream.receive(buffer.get(), capacity);
    if (received > 0) {
        onData(false, buffer.get(), received);
    } else {
        m_stream.close();
        setState(kStateClosed, false);
    }
    // The socket outlives its pass (the service walk goes on from it); a
    // closed one lets its buffer go.
    if (!m_receiveBuffer && state() == kStateConnected) {
        m_receiveBuffer = std::move(buffer);
        m_receiveCapacity = bufferCapacity;
    }
}

void PlatformSocket::ReceiveBufferFree::operator()(uint8_t* bytes) const
{
    Krgc::systemFree(bytes);
}

void PlatformSocket::serviceAll(ASyncManager& manager)
{
    for (NetworkASync* client = manager.firstClient(); client; client = client->next()) {
        NetSocket* socket = client->asSocket();
        PlatformSocket* platform = socket ? socket->platformSocket() : nullptr;
        if (!platform)
            continue;
        CorePlayerServices* owner = platform->player();
        if (!owner || owner->isShuttingDown() || owner->isQuitRequested())
            return;
        if (owner->modalSuspendCount() > 0 || owner->resetSuspendCount() > 0)
            continue;
        platform->runIO();
    }
}
