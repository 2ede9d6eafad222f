/*
 * Keeps one socket address as raw system bytes with a length and a valid flag. The setters start
 * from clear(), so a refused input leaves an invalid, zeroed record. The port is the one field
 * edited in place, in network byte order, and the comparisons work on the stored bytes.
 */
#include "player/foundation/platform/PlatformSocketAddress.h"

#include <netinet/in.h>

#include <cstring>

PlatformSocketAddress PlatformSocketAddress::withPort(const PlatformSocketAddress& other, int port)
{
    PlatformSocketAddress copy;
    if (other.m_valid) {
        copy = other;
        copy.setPort(port);
    }
    return copy;
}

void PlatformSocketAddress::set(const sockaddr* address, socklen_t length)
{
    // Clearing first also drops leftovers of a longer former address, so the source must not be
    // this record's own storage.
    clear();
    if (!address || length > sizeof m_address)
        return;
    std::memcpy(&m_address, address, length);
    m_length = length;
    m_valid = true;
}

void PlatformSocketAddress::setAny(int family)
{
    clear();
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&m_address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        m_length = sizeof(sockaddr_in);
        m_valid = true;
    } else if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&m_address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        m_length = sizeof(sockaddr_in6);
        m_valid = true;
    }
}

void PlatformSocketAddress::setPort(int port)
{
    if (!m_valid)
        return;
    // The cast keeps the low 16 bits: 65616 is stored as port 80.
    const uint16_t networkPort = htons(static_cast<uint16_t>(port));
    if (m_address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&m_address)->sin_port = networkPort;
    else if (m_address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&m_address)->sin6_port = networkPort;
}

void PlatformSocketAddress::clear()
{
    m_valid = false;
    std::memset(&m_address, 0, sizeof m_address);
    m_length = 0;
}

bool PlatformSocketAddress::equals(const PlatformSocketAddress& other) const
{
    if (!m_valid || !other.m_valid)
        return m_valid == other.m_valid;
    // The bytes include the port and, for IPv6, the flow label and scope id, so a difference in
    // one of them makes the addresses unequal.
    return m_length == other.m_length && std::memcmp(&m_address, &other.m_address, m_length) == 0;
}

bool PlatformSocketAddress::equalsIgnoringPort(const PlatformSocketAddress& other) const
{
    return withPort(*this, 0).equals(withPort(other, 0));
}

int PlatformSocketAddress::family() const
{
    return m_valid ? m_address.ss_family : AF_UNSPEC;
}

int PlatformSocketAddress::port() const
{
    if (!m_valid)
        return 0;
    if (m_address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&m_address)->sin_port);
    if (m_address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_address)->sin6_port);
    return 0;
}
