// A TCP connection as a pair of streams, read and write, with TLS on
// request: the host's stand-in for the platform's socket stream pair.
//
// open() starts a non-blocking connect to each address of the host in turn
// and answers at once; the pair is opening (status 1) until the connection,
// and the TLS handshake when startTLS() asked for one, are done (2), or they
// failed (7). Every call moves the opening on; none of them sleeps, except
// write(), which waits for room as a stream write does. Opening ends after
// the open time-out (30 s unless given) on the host clock, so a connect that
// the network swallows fails instead of hanging (the clock may be virtual).
//
// TLS is TLS 1.2 or later with the host as server name, the peer's chain
// verified against the trusted certificates and its name checked against the
// host. A peer that fails any of it leaves the pair in error: never a
// connected stream without a verified peer.
//
// Reads never wait: read() answers the bytes there are, 0 when there are
// none now or the peer has ended the stream (status 5 then), -1 after an
// error. The pair is used by one thread at a time.
#pragma once

#include "host/base/Clock.h"
#include "host/net/StreamStatus.h"
#include "host/net/TlsTrust.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace host {

class SocketStreamPair {
public:
    static constexpr Nanoseconds kDefaultOpenTimeout = 30 * kNanosecondsPerSecond;
    static constexpr Nanoseconds kDefaultWriteTimeout = 30 * kNanosecondsPerSecond;

    // Never null: a pair that cannot even start (no such host, no address)
    // is in error.
    static std::unique_ptr<SocketStreamPair> open(const std::string& host, int port,
                                                  Nanoseconds openTimeout = kDefaultOpenTimeout);

    ~SocketStreamPair();
    SocketStreamPair(const SocketStreamPair&) = delete;
    SocketStreamPair& operator=(const SocketStreamPair&) = delete;

    // Asks for TLS: while opening, once the connection is made; on an open
    // pair, at once (the handshake then has its own open time-out). False
    // when the pair has failed or ended, TLS was already asked for, or the
    // trusted certificates cannot be read.
    bool startTLS(const TlsTrust& trust = {});
    // True once a handshake has completed with a verified peer.
    bool isSecure() const { return m_secure; }

    StreamStatus status();
    bool hasBytesAvailable();
    int64_t read(void* buffer, size_t size);
    // True when a write would take bytes without waiting.
    bool canAcceptBytes();
    // Waits (up to the write time-out) until the pair is open and takes at
    // least one byte: the count, or -1 on failure.
    int64_t write(const void* data, size_t size);
    void setWriteTimeout(Nanoseconds timeout) { m_writeTimeout = timeout; }

    // Closes both streams (a TLS pair says goodbye first). Idempotent.
    void close();

    StreamError error() const { return m_error; }
    const std::string& errorText() const { return m_errorText; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // The connection's socket (-1 before and after), for callers that watch
    // it on a run loop.
    int descriptor() const { return m_fd; }

private:
    enum class Phase { kConnecting, kHandshaking, kOpen, kError, kClosed };
    struct Address {
        sockaddr_storage storage;
        socklen_t length;
    };

    SocketStreamPair(std::string host, int port, Nanoseconds openTimeout);
    void connectNext();
    void advance();
    void beginHandshake();
    void stepHandshake();
    void fail(StreamError error, std::string text);
    void closeSocket();
    // Waits for the descriptor (poll events) for at most one slice.
    void waitForSocket(short events, uint64_t deadline);

    std::string m_host;
    int m_port;
    Nanoseconds m_openTimeout;
    Nanoseconds m_writeTimeout = kDefaultWriteTimeout;
    uint64_t m_deadline = 0;
    std::vector<Address> m_addresses;
    size_t m_nextAddress = 0;
    int m_lastConnectErrno = 0;
    int m_fd = -1;
    Phase m_phase = Phase::kConnecting;
    bool m_readEnded = false;
    bool m_tlsWanted = false;
    bool m_secure = false;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    StreamError m_error = StreamError::kNone;
    std::string m_errorText;
};

}  // namespace host
