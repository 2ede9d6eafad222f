// A socket address with a valid flag. The record holds any address the
// system's sockets use (a sockaddr_storage and its length), so IPv4 and IPv6
// addresses both fit.
#pragma once

#include "player/foundation/platform/CoreSocketAddress.h"

#include <sys/socket.h>

class PlatformSocketAddress : public CoreSocketAddress {
public:
    PlatformSocketAddress() = default;
    PlatformSocketAddress(const PlatformSocketAddress& other) = default;
    PlatformSocketAddress& operator=(const PlatformSocketAddress& other) = default;
    ~PlatformSocketAddress() override = default;

    // A copy of a valid address with another port (host order); an invalid
    // source gives an invalid copy.
    static PlatformSocketAddress withPort(const PlatformSocketAddress& other, int port);

    // The text form of this platform: empty.
    ZinthString toString() const override { return ZinthString(); }
    bool isValid() const override { return m_valid; }

    // Stores a system socket address. A length above the record's capacity
    // (or a null address) stores nothing and leaves the record invalid.
    void set(const sockaddr* address, socklen_t length);
    // The wildcard address of the family (AF_INET or AF_INET6), port 0.
    void setAny(int family);
    // When valid and IPv4 or IPv6: the port, given in host order.
    void setPort(int port);
    // Makes the record invalid and empty.
    void clear();

    // Two invalid records are equal; a valid and an invalid one are not; two
    // valid ones are equal when their address bytes are.
    bool equals(const PlatformSocketAddress& other) const;
    // equals of copies of both with port 0.
    bool equalsIgnoringPort(const PlatformSocketAddress& other) const;
    // The same host address, ports ignored (invalid records as for equals).
    static bool sameHostAddress(const PlatformSocketAddress& a, const PlatformSocketAddress& b)
    {
        return a.equalsIgnoringPort(b);
    }

    // AF_INET, AF_INET6, or AF_UNSPEC when invalid.
    int family() const;
    // The port in host order (0 when invalid or of another family).
    int port() const;
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t length() const { return m_length; }

private:
    bool m_valid = false;
    sockaddr_storage m_address{};
    socklen_t m_length = 0;
};
