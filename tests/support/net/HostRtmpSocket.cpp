/*
 * Runs blocking connects, TLS starts and reads over a stream pair that is itself polled, so that
 * close from another thread can end a wait. Both connect calls go through openPair, which
 * publishes the new pair and lets settle wait until it is open or has failed. m_lock guards the
 * pair and is released before each poll; m_closeRequested and the m_wake pipe carry the close to
 * the waiting thread.
 */
#include "tests/support/net/HostRtmpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

HostRtmpSocket::HostRtmpSocket(Options options)
    : m_options(std::move(options))
{
    // Both ends are non-blocking so that draining an empty pipe ends and a close never waits on a
    // full one. If the pipe fails, the ends stay -1, which poll ignores, and waits notice a close
    // only at their time-outs.
    if (::pipe(m_wake) == 0) {
        ::fcntl(m_wake[0], F_SETFL, O_NONBLOCK);
        ::fcntl(m_wake[1], F_SETFL, O_NONBLOCK);
    }
}

HostRtmpSocket::~HostRtmpSocket()
{
    close();
    // The pipe goes last, since close() above still writes to it.
    for (int fd : m_wake) {
        if (fd != -1)
            ::close(fd);
    }
}

bool HostRtmpSocket::openPair(const char* host, int port, bool tls)
{
    // Logged before the gate and the refusal, so a test can read an attempt that is still held or
    // was refused.
    if (m_options.log)
        m_options.log->add(tls ? "tls" : "tcp", host, port);
    if (m_options.gate)
        m_options.gate->pass();
    if (m_options.refuse)
        return false;
    auto pair = host::SocketStreamPair::open(host ? host : "", port, 5 * host::kNanosecondsPerSecond);
    pair->setWriteTimeout(2 * host::kNanosecondsPerSecond);
    if (tls && !pair->startTLS(m_options.trust))
        return false;
    {
        // Clears what an earlier close left behind: the flag would make settle fail at once, and
        // leftover bytes would make every later poll return immediately.
        std::lock_guard<std::mutex> hold(m_lock);
        m_closeRequested.store(false);
        char drained[16];
        while (m_wake[0] != -1 && ::read(m_wake[0], drained, sizeof drained) > 0) {
        }
        m_pair = std::move(pair);
    }
    return settle();
}

bool HostRtmpSocket::settle()
{
    for (;;) {
        int fd;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_pair || m_closeRequested.load())
                return false;
            const host::StreamStatus status = m_pair->status();
            if (status == host::StreamStatus::kOpen)
                return !m_options.refuse;
            // Neither open nor opening means the attempt has failed, so the pair is closed here.
            if (status != host::StreamStatus::kOpening) {
                m_pair->close();
                return false;
            }
            fd = m_pair->descriptor();
        }
        // Without a descriptor there is nothing to watch, and the call is just a 20 ms pause
        // before the next look.
        pollfd fds[2] = {{fd, POLLIN | POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, fd == -1 ? 0 : 2, 20);
    }
}

bool HostRtmpSocket::connect(const char* host, int port, bool)
{
    return openPair(host, port, false);
}

int HostRtmpSocket::connectTLS(const char* host, int port, bool)
{
    if (!openPair(host, port, true))
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    // An open pair is not enough: unless it is secure, the answer is 0.
    return m_pair && m_pair->isSecure() ? kSecureConnection : 0;
}

int HostRtmpSocket::startTLS(const char*)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_pair || !m_pair->startTLS(m_options.trust))
            return 0;
    }
    // Called without the lock, because settle takes m_lock itself and a std::mutex cannot be
    // locked twice by one thread.
    if (!settle())
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pair && m_pair->isSecure() ? kSecureConnection : 0;
}

// Blocks until bytes arrive and gives -1 for end, error or close. If the peer sends 3 bytes and
// ends, one call can return 3 and the next -1, because data is tried before the status.
int HostRtmpSocket::read(void* buffer, int size)
{
    if (size <= 0)
        return 0;
    for (;;) {
        int fd;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_pair || m_closeRequested.load())
                return -1;
            const int64_t n = m_pair->read(buffer, static_cast<size_t>(size));
            if (n > 0)
                return static_cast<int>(n);
            const host::StreamStatus status = m_pair->status();
            if (n < 0 || status == host::StreamStatus::kAtEnd || status == host::StreamStatus::kError
                || status == host::StreamStatus::kClosed)
                return -1;
            fd = m_pair->descriptor();
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, 100);
    }
}

int HostRtmpSocket::write(const void* data, int size)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pair || m_closeRequested.load())
        return -1;
    // May report fewer bytes than asked. The lock is held throughout, so a concurrent close
    // reaches the pair only after this returns.
    const int64_t n = m_pair->write(data, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
}

void HostRtmpSocket::close()
{
    // The flag is set before the wake byte, so a thread woken by that byte finds it and leaves.
    m_closeRequested.store(true);
    if (m_wake[1] != -1) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pair)
        m_pair->close();
}

bool HostRtmpSocket::localAddress(RtmpSocketAddress* out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pair || m_pair->descriptor() == -1 || m_options.hideLocalAddress)
        return false;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(m_pair->descriptor(), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return false;
    if (storage.ss_family == AF_INET) {
        out->family = 4;
        // Stored in host byte order: the IPv4 loopback address reads 0x7F000001. Any other family
        // is reported as 6 with ipv4 zero.
        out->ipv4 = ntohl(reinterpret_cast<sockaddr_in*>(&storage)->sin_addr.s_addr);
    } else {
        out->family = 6;
        out->ipv4 = 0;
    }
    return true;
}

}  // namespace testsupport
