// The platform-neutral bases of the primitive datagram and stream sockets.
#pragma once

#include <cstdint>

class PlatformSocketAddress;
class ZinthString;

// Datagrams have no fixed peer here, so each receiveFrom reports a sender and each sendTo names
// its destination, while sendBroadcast takes only a port. Opening with an address family is a step
// of its own, apart from binding.
class CorePrimitiveSocketUDP {
public:
    virtual ~CorePrimitiveSocketUDP() = default;
    virtual bool isOpen() const = 0;
    virtual bool close() = 0;
    virtual int receiveFrom(void* buffer, int capacity, PlatformSocketAddress* sender) = 0;
    virtual int sendTo(const void* buffer, int length, const PlatformSocketAddress& address) = 0;
    virtual int sendBroadcast(const void* buffer, int length, int port) = 0;
    virtual bool open(int family) = 0;
    virtual bool bind(const PlatformSocketAddress& address) = 0;
    virtual bool setReuseAddress(bool reuse) = 0;
    virtual bool setMulticastMembership(bool join, const PlatformSocketAddress& group) = 0;
    virtual bool setMulticastMembershipOnInterface(bool join, const PlatformSocketAddress& group,
                                                   const PlatformSocketAddress& interfaceAddress) = 0;
    virtual int localPort() = 0;
};

// The peer is given once, as host text and port, in connectToHost, which is why send and receive
// carry no address. There is no separate open or bind call; the address queries fill the caller's
// host and port by reference.
class CorePrimitiveSocketTCP {
public:
    virtual ~CorePrimitiveSocketTCP() = default;
    virtual bool isOpen() const = 0;
    virtual bool connectToHost(const char* host, int port, bool keepSendDelay) = 0;
    virtual bool close() = 0;
    virtual int receive(void* buffer, int capacity) = 0;
    virtual int send(const void* buffer, int length) = 0;
    virtual void getLocalAddress(ZinthString& host, int& port) = 0;
    virtual void getRemoteAddress(ZinthString& host, int& port) = 0;
    virtual int localPort() = 0;
    virtual int remotePort() = 0;
};
