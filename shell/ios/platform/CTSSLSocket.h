// A TCP connection for the RTMP transports: the host's socket stream pair
// (its read and write streams) with TLS on request, the peer always
// verified. read, write and close run under the socket's recursive lock,
// which is registered with the calling thread's heap entry frame while held
// so that an out-of-memory abort releases it.
//
// A connection that is still opening makes read (and connectSecure, which
// answers only once the handshake has verified the peer) wait in 20 ms
// steps; the opening itself ends after the pair's open time-out, so a peer
// that never answers ends in an error rather than a wait without end. A
// stream at its end, closed or in error reads as -1.
#pragma once

#include "host/base/Clock.h"
#include "host/net/SocketStreamPair.h"
#include "host/net/TlsTrust.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <memory>

class CTSSLSocket {
public:
    // What connectSecure answers for a secure connection (the transports
    // take anything else as a failure).
    static constexpr int kSecureConnection = 10;
    static constexpr int kOpeningStepMs = 20;
    // One step of a wait while the connection opens; the foundation's sleep
    // unless a test installs a step that moves its virtual clock.
    using WaitStep = void (*)(int milliseconds);
    static void setWaitStep(WaitStep step);

    CTSSLSocket();
    // close, then the lock goes (its mutex only when it can be taken).
    virtual ~CTSSLSocket();
    CTSSLSocket(const CTSSLSocket&) = delete;
    CTSSLSocket& operator=(const CTSSLSocket&) = delete;

    // Opens the pair to host (UTF-8) and port; true when both streams
    // started opening. The flag is not read.
    bool connect(const char* host, int port, bool flag);
    // connect, then TLS: kSecureConnection once the handshake has completed
    // with a verified peer; 0 otherwise.
    int connectSecure(const char* host, int port, bool flag);
    // Up to size bytes: the count; 0 when none are there (or never
    // connected, or after close); -1 at the end, after an error or when the
    // peer closed.
    int read(void* buffer, int size);
    // The count written; -1 on error; 0 without a connection.
    int write(const void* data, int size);
    // Closes and drops both streams; 1.
    int close();

    bool isConnected() const { return m_streams != nullptr; }
    // ---- Seams: the certificates TLS trusts (the system's by default) and
    // the open time-out.
    void setTrust(host::TlsTrust trust) { m_trust = std::move(trust); }
    void setOpenTimeout(host::Nanoseconds timeout) { m_openTimeout = timeout; }

    // ---- What the RTMP transports ask of the platform about sockets.
    // Secure sockets exist: connectSecure may be used.
    static int secureSocketsAvailable() { return 1; }
    // TLS over a connection already made through a proxy tunnel is not
    // offered: 0, and the transport closes and fails the attempt.
    static int startTLSOnTunnel(CTSSLSocket*) { return 0; }
    // The local address record (none: the transport skips its comparison
    // after a network change) and its value for the network detector.
    static const void* localAddressRecord(CTSSLSocket*) { return nullptr; }
    static int localAddressValue(CTSSLSocket*) { return 0; }

private:
    // Waits while the pair opens; its status then.
    host::StreamStatus waitWhileOpening();

    // The read and write streams of one connection.
    std::unique_ptr<host::SocketStreamPair> m_streams;
    PlatformCriticalSection m_lock;
    host::TlsTrust m_trust;
    host::Nanoseconds m_openTimeout = host::SocketStreamPair::kDefaultOpenTimeout;
};
