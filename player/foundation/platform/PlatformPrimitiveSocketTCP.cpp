/*
 * Opens, connects, uses and closes one TCP descriptor. Both public connects go through connectTo,
 * which creates the socket under the close lock, connects without holding it, and takes it again
 * to settle the outcome. In between, m_connecting tells close to leave the descriptor alone: close
 * sets m_closePending and writes to the eventfd that awaitConnect polls. After a close request,
 * prepareConnect must run before the next connect, or connectTo refuses it.
 */
#include "player/foundation/platform/PlatformPrimitiveSocketTCP.h"

#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/platform/SocketDescriptors.h"
#include "player/foundation/text/ZinthString.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PlatformPrimitiveSocketTCP::PlatformPrimitiveSocketTCP()
    : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

PlatformPrimitiveSocketTCP::~PlatformPrimitiveSocketTCP()
{
    {
        std::lock_guard<std::mutex> lock(m_closeLock);
        closeLocked();
    }
    if (m_wakeFd != -1)
        ::close(m_wakeFd);
}

void PlatformPrimitiveSocketTCP::prepareConnect()
{
    std::lock_guard<std::mutex> lock(m_closeLock);
    m_closeRequested.store(false, std::memory_order_release);
    m_closePending = false;
    // Reading an eventfd resets its count, and the next read fails because it is non-blocking,
    // which ends the loop. A count left from an earlier close would cancel the next connect at
    // once.
    uint64_t drained;
    if (m_wakeFd != -1)
        while (read(m_wakeFd, &drained, sizeof drained) > 0) {
        }
}

bool PlatformPrimitiveSocketTCP::connectToHost(const char* host, int port, bool keepSendDelay)
{
    NetworkAddress literal;
    if (!host || !*host || std::strcmp(host, "localhost") == 0) {
        literal.family = NetworkAddress::kFamilyIPv4;
        const uint32_t loopback = htonl(INADDR_LOOPBACK);
        std::memcpy(literal.bytes, &loopback, sizeof loopback);
    } else {
        // A name that is no literal leaves the family at none, which sends it to the lookup below.
        parseNetworkAddress(host, &literal);
    }

    bool connected = false;
    if (literal.family != NetworkAddress::kFamilyNone) {
        PlatformSocketAddress target;
        toSocketAddress(literal, port, target);
        connected = connectTo(target);
    } else {
        addrinfo* addresses = nullptr;
        if (resolveHostAddresses(host, port, 0, &addresses, true) != 0)
            return false;
        // A failed connectTo has closed its descriptor and set m_fd to -1, so each further address
        // gets a new socket of its own family. A close request stops the walk between addresses.
        for (addrinfo* entry = addresses; entry && !connected && !isCloseRequested(); entry = entry->ai_next) {
            PlatformSocketAddress target;
            target.set(entry->ai_addr, entry->ai_addrlen);
            connected = connectTo(target);
        }
        releaseHostAddresses(addresses);
    }
    if (!connected)
        return false;
    // The result is not checked: a refused TCP_NODELAY does not fail the connection.
    if (!keepSendDelay) {
        const int on = 1;
        setsockopt(descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return true;
}

bool PlatformPrimitiveSocketTCP::connectToAddress(const PlatformSocketAddress& address)
{
    return connectTo(address);
}

bool PlatformPrimitiveSocketTCP::connectTo(const PlatformSocketAddress& address)
{
    if (!address.isValid())
        return false;
    int fd;
    {
        // Checking for a close, creating the descriptor and setting m_connecting happen under one
        // lock, so a concurrent close comes either before all of it or after it, when it defers to
        // this thread.
        std::lock_guard<std::mutex> lock(m_closeLock);
        if (isCloseRequested() || m_closePending)
            return false;
        fd = m_fd.load(std::memory_order_relaxed);
        if (fd == -1) {
            fd = createSocketDescriptor(address.family(), SOCK_STREAM, IPPROTO_TCP);
            if (fd == -1)
                return false;
            m_fd.store(fd, std::memory_order_release);
        }
        m_connecting = true;
    }

    // errno is copied into error at each step, because later calls may overwrite it. A connect
    // that completes at once skips the wait.
    int error = setDescriptorNonBlocking(fd, true) ? 0 : errno;
    if (error == 0 && ::connect(fd, address.address(), address.length()) != 0)
        error = errno == EINPROGRESS ? awaitConnect(fd) : errno;
    // Back to blocking mode, which m_blocking records below and which receive relies on to
    // interpret a zero result.
    if (error == 0 && !setDescriptorNonBlocking(fd, false))
        error = errno;

    {
        std::lock_guard<std::mutex> lock(m_closeLock);
        m_connecting = false;
        // The pending close is tested even when the connect succeeded, since close may have come
        // after the poll ended. Once m_connecting is cleared under this lock, a later close acts
        // by itself.
        if (error != 0 || m_closePending) {
            m_closePending = false;
            closeLocked();
            return false;
        }
    }
    m_remoteAddress = address;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        m_localAddress.set(reinterpret_cast<const sockaddr*>(&local), length);
    m_blocking = true;
    return true;
}

int PlatformPrimitiveSocketTCP::awaitConnect(int fd)
{
    pollfd waits[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
    // Without an eventfd only the socket is watched, and a close then takes effect when the
    // connect ends by itself.
    const nfds_t count = m_wakeFd == -1 ? 1 : 2;
    for (;;) {
        const int ready = poll(waits, count, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Tested before the socket, so a close wins when both are ready. The count is not read
        // here; it stays until prepareConnect drains it.
        if (count == 2 && (waits[1].revents & POLLIN))
            return ECANCELED;
        // Writability only says that the connect has ended; SO_ERROR tells how, with 0 for
        // success.
        if (waits[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                return errno;
            return error;
        }
    }
}

bool PlatformPrimitiveSocketTCP::close()
{
    std::lock_guard<std::mutex> lock(m_closeLock);
    if (m_connecting) {
        // The connecting thread closes the descriptor when its wait ends.
        m_closePending = true;
        // The eventfd keeps its count, so a close that comes before the connecting thread reaches
        // poll still wakes it.
        const uint64_t one = 1;
        if (m_wakeFd != -1)
            (void)!write(m_wakeFd, &one, sizeof one);
        return true;
    }
    return closeLocked();
}

// The caller must hold m_closeLock. With no descriptor it succeeds, so closing twice does no harm.
bool PlatformPrimitiveSocketTCP::closeLocked()
{
    const int fd = m_fd.load(std::memory_order_relaxed);
    if (fd == -1)
        return true;
    shutdown(fd, SHUT_RDWR);
    const bool closed = ::close(fd) == 0;
    // Cleared even when close reports an error, because Linux has released the number by then and
    // it may soon belong to another descriptor.
    m_fd.store(-1, std::memory_order_release);
    return closed;
}

int PlatformPrimitiveSocketTCP::receive(void* buffer, int capacity)
{
    if (capacity < 0)
        return -1;
    const ssize_t received = recv(descriptor(), buffer, static_cast<size_t>(capacity), 0);
    // On a blocking socket the end of the stream thus looks like an error, while a non-blocking
    // one passes the 0 on. A capacity of 0 also gives -1 in blocking mode.
    if (received == 0 && m_blocking)
        return -1;
    return static_cast<int>(received);
}

int PlatformPrimitiveSocketTCP::send(const void* buffer, int length)
{
    if (length < 0)
        return -1;
    // The system may take fewer bytes than the length; the caller must send the rest.
    return static_cast<int>(::send(descriptor(), buffer, static_cast<size_t>(length), MSG_NOSIGNAL));
}

bool PlatformPrimitiveSocketTCP::setNonBlocking()
{
    int on = 1;
    if (ioctl(descriptor(), FIONBIO, &on) != 0)
        return false;
    // Changed only once the system has accepted the mode, so the flag keeps matching the
    // descriptor.
    m_blocking = false;
    return true;
}

int PlatformPrimitiveSocketTCP::pendingError()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    return error;
}

int PlatformPrimitiveSocketTCP::pollReadable()
{
    if (descriptor() == -1)
        return -1;
    pollfd wait{descriptor(), POLLIN, 0};
    const int ready = poll(&wait, 1, 0);
    // poll reports a number that is not open through POLLNVAL in a ready entry, not through a
    // negative result.
    if (ready < 0 || (wait.revents & POLLNVAL))
        return -1;
    return ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

void PlatformPrimitiveSocketTCP::getLocalAddress(ZinthString& host, int& port)
{
    getLocalHostAndPort(descriptor(), host, port);
}

void PlatformPrimitiveSocketTCP::getRemoteAddress(ZinthString& host, int& port)
{
    getRemoteHostAndPort(descriptor(), host, port);
}

int PlatformPrimitiveSocketTCP::localPort()
{
    ZinthString host;
    int port = 0;
    getLocalAddress(host, port);
    return port;
}

int PlatformPrimitiveSocketTCP::remotePort()
{
    ZinthString host;
    int port = 0;
    getRemoteAddress(host, port);
    return port;
}
