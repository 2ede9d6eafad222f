// The socket a transport talks through: a TCP connection, optionally made
// secure, with reads that wait for bytes. The shell answers with its TLS
// socket; tests with an adapter over the host's socket streams. One thread
// reads while another writes; close may come from a third and makes a
// pending read fail.
#pragma once

#include <cstdint>

struct RtmpSocketAddress {
    // 4 for IPv4 (address in ipv4, host order), 6 for IPv6, 0 for none.
    int family = 0;
    uint32_t ipv4 = 0;
};

class RtmpSocket {
public:
    // The TLS status of a secure connection that stands.
    static constexpr int kSecureConnection = 10;

    virtual ~RtmpSocket() = default;

    // Opens a plain TCP connection; true when it stands.
    virtual bool connect(const char* host, int port, bool combinePackets) = 0;
    // Opens a TLS connection with the host as the checked name: the TLS
    // status, kSecureConnection on success.
    virtual int connectTLS(const char* host, int port, bool combinePackets) = 0;
    virtual bool isTLSAvailable() = 0;
    // Starts TLS on the open connection (a proxy tunnel): the TLS status.
    virtual int startTLS(const char* host) = 0;
    // Waits for bytes: the count read, or a negative value on failure, on
    // the end of the stream and after close.
    virtual int read(void* buffer, int size) = 0;
    // Writes bytes: the count taken, or -1 on failure.
    virtual int write(const void* data, int size) = 0;
    // Closes the connection; a pending read fails. Idempotent.
    virtual void close() = 0;
    // The connection's local address; false when there is none.
    virtual bool localAddress(RtmpSocketAddress* out) = 0;
    // The key the network detector knows the local address by (null: none).
    virtual const void* localAddressKey() = 0;
};
