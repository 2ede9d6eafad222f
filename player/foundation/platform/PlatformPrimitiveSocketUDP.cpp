/*
 * Sends and receives datagrams on one descriptor that is opened in either of two ways. open
 * creates a non-blocking socket for a given family, ready for bind, options and multicast groups;
 * sendBroadcast creates a blocking IPv4 socket and sends its first datagram in one call. m_family
 * and m_blocking record which way was taken: the first selects the multicast request, the second
 * decides how receiveFrom reports an empty datagram. There is no lock, so calls must not overlap.
 */
#include "player/foundation/platform/PlatformPrimitiveSocketUDP.h"

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/SocketDescriptors.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

bool setIntOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

PlatformPrimitiveSocketUDP::~PlatformPrimitiveSocketUDP()
{
    close();
}

bool PlatformPrimitiveSocketUDP::close()
{
    if (m_fd == -1)
        return true;
    shutdown(m_fd, SHUT_RDWR);
    const bool closed = ::close(m_fd) == 0;
    // Forgotten even when close fails, so that the number is not closed twice and the object can
    // be opened again.
    m_fd = -1;
    return closed;
}

bool PlatformPrimitiveSocketUDP::open(int family)
{
    m_family = family;
    if (m_fd == -1) {
        m_fd = createSocketDescriptor(family, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd == -1)
            return false;
    }
    setDescriptorNonBlocking(m_fd, true);
    m_blocking = false;
    // A request only: the system may grant less, and open succeeds all the same.
    setIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
    return true;
}

bool PlatformPrimitiveSocketUDP::bind(const PlatformSocketAddress& address)
{
    return m_fd != -1 && address.isValid() && ::bind(m_fd, address.address(), address.length()) == 0;
}

bool PlatformPrimitiveSocketUDP::setReuseAddress(bool reuse)
{
    if (m_fd == -1)
        return false;
    // Both options are attempted before the results are combined, so a failure of the first does
    // not skip the second.
    const bool address = setIntOption(m_fd, SOL_SOCKET, SO_REUSEADDR, reuse ? 1 : 0);
    const bool port = setIntOption(m_fd, SOL_SOCKET, SO_REUSEPORT, reuse ? 1 : 0);
    return address && port;
}

int PlatformPrimitiveSocketUDP::sendTo(const void* buffer, int length, const PlatformSocketAddress& address)
{
    // This comes before the argument checks, so a socket that is not open gives 0 here and not -1:
    // setsockopt refuses descriptor -1.
    if (!setIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, 0))
        return 0;
    if (length < 0 || !address.isValid())
        return -1;
    return static_cast<int>(
        sendto(m_fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL, address.address(), address.length()));
}

int PlatformPrimitiveSocketUDP::sendBroadcast(const void* buffer, int length, int port)
{
    if (m_fd != -1 || length < 0)
        return 0;
    m_fd = createSocketDescriptor(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_fd == -1)
        return 0;
    m_family = AF_INET;
    m_blocking = true;
    // Without this option the system refuses to send to the broadcast address. Closing on failure
    // returns the object to the unopened state, so a later call can try again.
    if (!setIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, 1)) {
        close();
        return 0;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    target.sin_port = htons(static_cast<uint16_t>(port));
    // A failed send leaves the socket open, so close must come before another sendBroadcast, which
    // would otherwise return 0.
    return static_cast<int>(sendto(m_fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&target), sizeof target));
}

int PlatformPrimitiveSocketUDP::receiveFrom(void* buffer, int capacity, PlatformSocketAddress* sender)
{
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = m_fd == -1 || capacity < 0
        ? -1
        : recvfrom(m_fd, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Follows the system's result and not the value returned below: an empty datagram on a
    // blocking socket still stores its sender although the call gives -1.
    if (sender) {
        if (received >= 0)
            sender->set(reinterpret_cast<const sockaddr*>(&from), fromLength);
        else
            sender->clear();
    }
    // In non-blocking mode an empty datagram gives 0, apart from the -1 that stands for nothing
    // waiting or an error.
    if (received < 0 || (received == 0 && m_blocking))
        return -1;
    return static_cast<int>(received);
}

bool PlatformPrimitiveSocketUDP::setMulticastMembership(bool join, const PlatformSocketAddress& group)
{
    if (m_fd == -1 || !group.isValid())
        return false;
    // The group's family must match the socket's, as each family has its own request and option
    // level. A recorded family of 0 takes the IPv4 branch, and a mixed pair falls through to
    // false.
    if (m_family == AF_INET6 && group.family() == AF_INET6) {
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group.address())->sin6_addr;
        // Index 0 leaves the choice of interface to the system, as INADDR_ANY does in the IPv4
        // request.
        request.ipv6mr_interface = 0;
        return setsockopt(m_fd, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request, sizeof request)
            == 0;
    }
    if (m_family != AF_INET6 && group.family() == AF_INET) {
        ip_mreq request{};
        request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group.address())->sin_addr;
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        return setsockopt(m_fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request, sizeof request)
            == 0;
    }
    return false;
}

bool PlatformPrimitiveSocketUDP::setMulticastMembershipOnInterface(bool, const PlatformSocketAddress&,
                                                                   const PlatformSocketAddress& interfaceAddress)
{
    (void)interfaceAddress.isValid();
    return false;
}

int PlatformPrimitiveSocketUDP::localPort()
{
    if (m_fd == -1)
        return 0;
    // sockaddr_storage has room for either family, so one call serves IPv4 and IPv6.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    PlatformSocketAddress address;
    address.set(reinterpret_cast<const sockaddr*>(&local), length);
    return address.port();
}
