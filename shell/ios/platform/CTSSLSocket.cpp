/*
 * Moves bytes over one socket stream pair, in the clear or under TLS. connect or connectSecure
 * makes the pair, read and write use it, and close drops it, after which both answer 0. Waiting
 * for the pair to open is done by polling its status, with a step function shared by all sockets.
 */
#include "shell/ios/platform/CTSSLSocket.h"

#include "player/foundation/platform/ThreadUtilities.h"

#include <atomic>

namespace {

std::atomic<CTSSLSocket::WaitStep> s_waitStep{nullptr};

void waitOneStep()
{
    // Loaded once, so the step tested is the step called even if setWaitStep changes it in
    // between.
    if (CTSSLSocket::WaitStep step = s_waitStep.load())
        step(CTSSLSocket::kOpeningStepMs);
    else
        sleepMilliseconds(CTSSLSocket::kOpeningStepMs);
}

// The socket's lock for one operation.
class SocketLockScope {
public:
    explicit SocketLockScope(PlatformCriticalSection& lock)
        : m_lock(lock)
    {
        m_lock.enter();
    }
    ~SocketLockScope() { m_lock.leave(); }
    SocketLockScope(const SocketLockScope&) = delete;
    SocketLockScope& operator=(const SocketLockScope&) = delete;

private:
    PlatformCriticalSection& m_lock;
};

bool isFinished(host::StreamStatus status)
{
    return status == host::StreamStatus::kAtEnd || status == host::StreamStatus::kClosed ||
           status == host::StreamStatus::kError;
}

}  // namespace

void CTSSLSocket::setWaitStep(WaitStep step)
{
    s_waitStep.store(step);
}

CTSSLSocket::CTSSLSocket() = default;

CTSSLSocket::~CTSSLSocket()
{
    close();
}

bool CTSSLSocket::connect(const char* host, int port, bool)
{
    if (!host || !*host)
        return false;
    // A pair that is still opening counts as success here; a later failure shows up in read or
    // connectSecure.
    m_streams = host::SocketStreamPair::open(host, port, m_openTimeout);
    return m_streams->status() != host::StreamStatus::kError;
}

int CTSSLSocket::connectSecure(const char* host, int port, bool flag)
{
    if (!connect(host, port, flag))
        return 0;
    // A failure from here on leaves the pair in place until close or the next connect.
    if (!m_streams->startTLS(m_trust))
        return 0;
    // Secure means a verified peer: the answer waits for the handshake.
    if (waitWhileOpening() != host::StreamStatus::kOpen || !m_streams->isSecure())
        return 0;
    return kSecureConnection;
}

host::StreamStatus CTSSLSocket::waitWhileOpening()
{
    host::StreamStatus status = m_streams->status();
    while (status == host::StreamStatus::kOpening) {
        waitOneStep();
        status = m_streams->status();
    }
    return status;
}

int CTSSLSocket::read(void* buffer, int size)
{
    // The lock is held through the wait for opening, so a close from another thread waits as well.
    SocketLockScope scope(m_lock);
    if (!m_streams)
        return 0;
    // This precedes the buffer check, so a finished stream gives -1 even for a size of 0.
    if (isFinished(waitWhileOpening()))
        return -1;
    if (!buffer || size <= 0)
        return 0;
    if (!m_streams->hasBytesAvailable())
        // Looking for bytes may have found the peer's end.
        return isFinished(m_streams->status()) ? -1 : 0;
    const int64_t count = m_streams->read(buffer, static_cast<size_t>(size));
    // Zero bytes from a finished stream becomes -1, which keeps 0 for "nothing yet".
    if (count == 0 && isFinished(m_streams->status()))
        return -1;
    return static_cast<int>(count);
}

int CTSSLSocket::write(const void* data, int size)
{
    SocketLockScope scope(m_lock);
    if (!m_streams)
        return 0;
    if (!data || size <= 0)
        return 0;
    // Unlike read, this does not wait for the opening to end.
    return static_cast<int>(m_streams->write(data, static_cast<size_t>(size)));
}

int CTSSLSocket::close()
{
    SocketLockScope scope(m_lock);
    if (m_streams) {
        m_streams->close();
        m_streams.reset();
    }
    return 1;
}
