// A datagram socket over the system's sockets, used by one thread at a time
// (the peer-to-peer transport's I/O thread, the proxy discovery client).
// Every operation reports failure by its result and leaves the object
// usable.
#pragma once

#include "player/foundation/platform/CorePrimitiveSockets.h"

class PlatformPrimitiveSocketUDP : public CorePrimitiveSocketUDP {
public:
    static constexpr int kReceiveBufferBytes = 262144;

    PlatformPrimitiveSocketUDP() = default;
    ~PlatformPrimitiveSocketUDP() override;
    PlatformPrimitiveSocketUDP(const PlatformPrimitiveSocketUDP&) = delete;
    PlatformPrimitiveSocketUDP& operator=(const PlatformPrimitiveSocketUDP&) = delete;

    bool isOpen() const override { return m_fd != -1; }
    // shutdown, then close; true when not open or when close succeeded.
    bool close() override;
    // The byte count, or -1 (also for a zero-length datagram on a blocking
    // socket). The sender is stored into the record (invalid after a
    // failure).
    int receiveFrom(void* buffer, int capacity, PlatformSocketAddress* sender) override;
    // Clears SO_BROADCAST first (0 when that fails); the byte count or -1.
    int sendTo(const void* buffer, int length, const PlatformSocketAddress& address) override;
    // Only on a socket that is not open yet (0 otherwise): opens an IPv4
    // socket, allows broadcast and sends to 255.255.255.255 at the port. The
    // socket stays open in blocking mode for the replies.
    int sendBroadcast(const void* buffer, int length, int port) override;
    // Records the family (0 stands for IPv4), creates the socket when none is
    // open, and makes it non-blocking with a 256 KiB receive buffer.
    bool open(int family) override;
    bool bind(const PlatformSocketAddress& address) override;
    // SO_REUSEADDR and SO_REUSEPORT; false when not open.
    bool setReuseAddress(bool reuse) override;
    // Joins or leaves a group of the socket's family.
    bool setMulticastMembership(bool join, const PlatformSocketAddress& group) override;
    // Not supported: false, so that callers fall back to the call above.
    bool setMulticastMembershipOnInterface(bool join, const PlatformSocketAddress& group,
                                           const PlatformSocketAddress& interfaceAddress) override;
    // The bound port in host order, 0 when unknown.
    int localPort() override;

    int descriptor() const { return m_fd; }
    int family() const { return m_family; }
    bool isBlocking() const { return m_blocking; }

private:
    int m_family = 0;
    int m_fd = -1;
    bool m_blocking = true;
};
