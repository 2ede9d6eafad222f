/*
 * Runs one TCP connection as a state machine over a non-blocking socket: connecting, perhaps
 * handshaking, open, then error or closed. No thread or callback moves it; the calls that query or
 * transfer run advance() first, so a pair nobody calls stays in its phase, even past its deadline.
 * Failures go through fail(), which drops the socket and keeps the first reason. The peer's end of
 * stream is a flag beside the phase, not a phase, so writing goes on after reading has ended.
 */
#include "host/net/SocketStreamPair.h"

#include "host/net/TlsClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

// How long a waiting write sleeps before it reads the host clock again (a
// virtual clock moves only when another thread advances it).
constexpr Nanoseconds kSocketWaitSlice = 20 * kNanosecondsPerMillisecond;

// Polls with a zero time-out, so it never sleeps. An error or hang-up counts as ready, because the
// caller's next system call is what fetches the reason. An interrupted poll reads as not ready and
// is simply asked again later.
bool socketReady(int fd, short events)
{
    pollfd probe{fd, events, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (events | POLLERR | POLLHUP)) != 0;
}

}  // namespace

std::unique_ptr<SocketStreamPair> SocketStreamPair::open(const std::string& host, int port, Nanoseconds openTimeout)
{
    std::unique_ptr<SocketStreamPair> pair(new SocketStreamPair(host, port, openTimeout));
    // A NUL inside the name would cut it short at c_str(), and a different host would be looked
    // up.
    if (host.empty() || host.find('\0') != std::string::npos || port <= 0 || port > 65535) {
        pair->fail(StreamError::kInvalidRequest, "no host, or a port outside 1 to 65535");
        return pair;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0 || !found) {
        pair->fail(StreamError::kCannotResolve, std::string("the host cannot be resolved: ") + gai_strerror(resolved));
        return pair;
    }
    for (const addrinfo* at = found; at; at = at->ai_next) {
        // Keeps the copy below within the fixed storage.
        if (at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address{};
        std::memcpy(&address.storage, at->ai_addr, at->ai_addrlen);
        address.length = at->ai_addrlen;
        pair->m_addresses.push_back(address);
    }
    freeaddrinfo(found);
    // The addresses are copied by now, so the list could be freed, and later calls can go on to
    // the next address.
    pair->connectNext();
    return pair;
}

SocketStreamPair::SocketStreamPair(std::string host, int port, Nanoseconds openTimeout)
    : m_host(std::move(host)), m_port(port), m_openTimeout(openTimeout)
{
    // The deadline is set before the name is looked up, and all addresses share it. With 30 s and
    // a lookup of 4 s, 26 s remain for the connects and for a handshake asked for while
    // connecting.
    m_deadline = addSaturating(Clock::now(), openTimeout);
}

SocketStreamPair::~SocketStreamPair()
{
    close();
}

void SocketStreamPair::fail(StreamError error, std::string text)
{
    // The first failure wins, and a closed pair stays closed. Callers build their text, with the
    // queued TLS errors in it, before the TLS object is freed here.
    if (m_phase == Phase::kError || m_phase == Phase::kClosed)
        return;
    m_phase = Phase::kError;
    m_error = error;
    m_errorText = std::move(text);
    closeSocket();
}

void SocketStreamPair::closeSocket()
{
    // SSL_set_fd leaves the descriptor with its owner, so freeing the TLS object does not close
    // it. Resetting both members lets fail(), close() and the destructor all come through here
    // without a double free.
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SocketStreamPair::connectNext()
{
    while (m_nextAddress < m_addresses.size()) {
        // The index moves on before the attempt, so an address is tried once. This also ends the
        // mutual calls between connectNext() and advance().
        const Address& address = m_addresses[m_nextAddress++];
        m_fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (m_fd == -1) {
            m_lastConnectErrno = errno;
            continue;
        }
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
            m_phase = Phase::kConnecting;
            advance();
            return;
        }
        // The usual answer of a non-blocking connect: the outcome comes later, and advance()
        // collects it once the socket turns writable.
        if (errno == EINPROGRESS) {
            m_phase = Phase::kConnecting;
            return;
        }
        m_lastConnectErrno = errno;
        ::close(m_fd);
        m_fd = -1;
    }
    fail(StreamError::kCannotConnect,
         std::string("no address of the host accepted the connection: ") + std::strerror(m_lastConnectErrno));
}

void SocketStreamPair::advance()
{
    if (m_phase == Phase::kConnecting) {
        if (m_fd == -1)
            return;
        // The deadline counts only while the socket is not ready, so a connection found complete
        // after the deadline is still taken.
        if (!socketReady(m_fd, POLLOUT)) {
            if (Clock::now() >= m_deadline)
                fail(StreamError::kTimedOut, "the connection was not made in time");
            return;
        }
        int problem = 0;
        socklen_t length = sizeof problem;
        // Writable means only that the connect has ended; SO_ERROR tells how. If the first of two
        // addresses refuses, problem is ECONNREFUSED, the socket is closed and the second address
        // gets a new one.
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &problem, &length) != 0)
            problem = errno;
        if (problem != 0) {
            m_lastConnectErrno = problem;
            ::close(m_fd);
            m_fd = -1;
            connectNext();
            return;
        }
        if (m_tlsWanted)
            beginHandshake();
        else
            m_phase = Phase::kOpen;
        return;
    }
    if (m_phase == Phase::kHandshaking)
        stepHandshake();
}

bool SocketStreamPair::startTLS(const TlsTrust& trust)
{
    if (m_tlsWanted || m_phase == Phase::kError || m_phase == Phase::kClosed || m_readEnded)
        return false;
    std::string problem;
    m_context = newTlsClientContext(trust, &problem);
    if (!m_context) {
        fail(StreamError::kSecurity, problem);
        return false;
    }
    // Set only once the context exists. On a pair still connecting this flag is all that happens
    // now; advance() sees it when the connection is made and begins the handshake instead of
    // opening.
    m_tlsWanted = true;
    if (m_phase == Phase::kOpen) {
        m_deadline = addSaturating(Clock::now(), m_openTimeout);
        beginHandshake();
    }
    return m_phase != Phase::kError;
}

void SocketStreamPair::beginHandshake()
{
    m_ssl = SSL_new(m_context);
    // The name must be set before the first SSL_connect: it goes out in the first message, and the
    // certificate is checked against it during the handshake.
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1 || !setTlsPeerName(m_ssl, m_host)) {
        fail(StreamError::kSecurity, "TLS cannot be set up: " + takeTlsErrors());
        return;
    }
    SSL_set_connect_state(m_ssl);
    m_phase = Phase::kHandshaking;
    stepHandshake();
}

void SocketStreamPair::stepHandshake()
{
    // SSL_get_error also looks at the thread's error queue, so an error left there by another
    // connection would be taken for this one's. The reads and writes below clear it for the same
    // reason.
    ERR_clear_error();
    const int result = SSL_connect(m_ssl);
    if (result == 1) {
        // The handshake verified the chain and the name; make sure a
        // certificate was there to verify.
        if (SSL_get_verify_result(m_ssl) != X509_V_OK || !SSL_get0_peer_certificate(m_ssl)) {
            fail(StreamError::kSecurity, "the peer was not verified");
            return;
        }
        m_secure = true;
        m_phase = Phase::kOpen;
        return;
    }
    const int reason = SSL_get_error(m_ssl, result);
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
        if (Clock::now() >= m_deadline)
            fail(StreamError::kTimedOut, "the TLS handshake did not end in time");
        return;
    }
    std::string text = "TLS negotiation failed";
    const long verified = SSL_get_verify_result(m_ssl);
    if (verified != X509_V_OK)
        text += std::string(": ") + X509_verify_cert_error_string(verified);
    text += " (" + takeTlsErrors() + ")";
    fail(StreamError::kSecurity, std::move(text));
}

StreamStatus SocketStreamPair::status()
{
    advance();
    switch (m_phase) {
    case Phase::kConnecting:
    case Phase::kHandshaking:
        return StreamStatus::kOpening;
    case Phase::kOpen:
        // The end is noticed only by read() or hasBytesAvailable(), and only when no bytes are
        // left before it. Until one of them runs, a stream the peer has ended still reports open.
        return m_readEnded ? StreamStatus::kAtEnd : StreamStatus::kOpen;
    case Phase::kError:
        return StreamStatus::kError;
    case Phase::kClosed:
        return StreamStatus::kClosed;
    }
    return StreamStatus::kError;
}

bool SocketStreamPair::hasBytesAvailable()
{
    advance();
    if (m_phase != Phase::kOpen || m_readEnded)
        return false;
    if (m_ssl) {
        // Bytes already decrypted sit inside OpenSSL, where poll cannot see them, so they are
        // asked for before the socket.
        if (SSL_pending(m_ssl) > 0)
            return true;
        if (!socketReady(m_fd, POLLIN))
            return false;
        char probe;
        ERR_clear_error();
        // A readable socket may hold only part of a record, or one without application data.
        // Peeking makes OpenSSL process it and leaves any byte found for read().
        const int peeked = SSL_peek(m_ssl, &probe, 1);
        if (peeked > 0)
            return true;
        const int reason = SSL_get_error(m_ssl, peeked);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            return false;
        if (reason == SSL_ERROR_ZERO_RETURN || ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING
            || (reason == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
            m_readEnded = true;
            return false;
        }
        fail(StreamError::kTransfer, "TLS read failed: " + takeTlsErrors());
        return false;
    }
    if (!socketReady(m_fd, POLLIN))
        return false;
    char probe;
    const ssize_t peeked = recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0)
        return true;
    if (peeked == 0) {
        m_readEnded = true;
        return false;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return false;
    fail(StreamError::kTransfer, std::string("read failed: ") + std::strerror(errno));
    return false;
}

namespace {

// Asks the kernel to acknowledge what arrived without its delay (the flag
// lasts only until the kernel falls back to delaying, so it is set after
// every read). A peer that keeps small writes back until its last one is
// acknowledged (Nagle) would otherwise hold a reply for the whole delay,
// 40 ms or more, whenever this side has nothing of its own to send.
void acknowledgeAtOnce(int fd)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)fd;
#endif
}

}  // namespace

int64_t SocketStreamPair::read(void* buffer, size_t size)
{
    advance();
    if (m_phase == Phase::kError || m_phase == Phase::kClosed)
        return -1;
    // A size of 0 must stop here: recv would answer 0 for it, which below means that the peer has
    // ended the stream.
    if (m_phase != Phase::kOpen || m_readEnded || size == 0)
        return 0;
    if (m_ssl) {
        ERR_clear_error();
        const int got = SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
        if (got > 0) {
            acknowledgeAtOnce(m_fd);
            return got;
        }
        const int reason = SSL_get_error(m_ssl, got);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            return 0;
        if (reason == SSL_ERROR_ZERO_RETURN || ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING
            || (reason == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
            m_readEnded = true;
            return 0;
        }
        fail(StreamError::kTransfer, "TLS read failed: " + takeTlsErrors());
        return -1;
    }
    for (;;) {
        const ssize_t got = recv(m_fd, buffer, size, MSG_DONTWAIT);
        if (got > 0) {
            acknowledgeAtOnce(m_fd);
            return got;
        }
        if (got == 0) {
            m_readEnded = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        fail(StreamError::kTransfer, std::string("read failed: ") + std::strerror(errno));
        return -1;
    }
}

bool SocketStreamPair::canAcceptBytes()
{
    advance();
    return m_phase == Phase::kOpen && socketReady(m_fd, POLLOUT);
}

void SocketStreamPair::waitForSocket(short events, uint64_t deadline)
{
    const uint64_t now = Clock::now();
    Nanoseconds wait = kSocketWaitSlice;
    // The test keeps the unsigned subtraction from wrapping once the deadline has passed. With 5
    // ms left the wait is 5 ms, with 3 s left it is one slice of 20 ms; less than 1 ms is raised
    // to 1 so that the callers' loops do not spin.
    if (deadline > now)
        wait = std::min<Nanoseconds>(wait, static_cast<Nanoseconds>(deadline - now));
    pollfd probe{m_fd, events, 0};
    poll(&probe, 1, static_cast<int>(std::max<Nanoseconds>(1, wait / kNanosecondsPerMillisecond)));
}

int64_t SocketStreamPair::write(const void* data, size_t size)
{
    advance();
    // Ends in any case by the opening deadline, when advance() fails the pair.
    while (m_phase == Phase::kConnecting || m_phase == Phase::kHandshaking) {
        waitForSocket(m_phase == Phase::kConnecting ? POLLOUT : POLLIN, m_deadline);
        advance();
    }
    if (m_phase != Phase::kOpen)
        return -1;
    if (size == 0)
        return 0;
    // Taken after opening, so time spent connecting does not use up the write time-out.
    const uint64_t deadline = addSaturating(Clock::now(), m_writeTimeout);
    for (;;) {
        short waitFor = POLLOUT;
        if (m_ssl) {
            SigpipeGuard guard;
            ERR_clear_error();
            // The context allows partial writes, so the count may be less than size: of 40000
            // bytes, one record of 16384 may go out, and the caller must send the rest.
            const int put = SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (put > 0)
                return put;
            const int reason = SSL_get_error(m_ssl, put);
            if (reason == SSL_ERROR_WANT_READ)
                waitFor = POLLIN;
            else if (reason != SSL_ERROR_WANT_WRITE) {
                fail(StreamError::kTransfer, "TLS write failed: " + takeTlsErrors());
                return -1;
            }
        } else {
            // MSG_NOSIGNAL does here what the guard does for TLS: a closed peer gives an error
            // instead of SIGPIPE.
            const ssize_t put = send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0)
                return put;
            if (put < 0 && errno == EINTR)
                continue;
            if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                fail(StreamError::kTransfer, std::string("write failed: ") + std::strerror(errno));
                return -1;
            }
        }
        // Checked after the attempt, so even a write time-out of 0 tries once.
        if (Clock::now() >= deadline) {
            fail(StreamError::kTimedOut, "the peer took no bytes in time");
            return -1;
        }
        waitForSocket(waitFor, deadline);
    }
}

void SocketStreamPair::close()
{
    if (m_phase == Phase::kClosed)
        return;
    // Only a finished handshake may be shut down. A failed pair has no TLS object left; it still
    // becomes closed here, but keeps its error and text.
    if (m_ssl && m_phase == Phase::kOpen) {
        SigpipeGuard guard;
        SSL_shutdown(m_ssl);  // one close_notify, no wait for the answer
        ERR_clear_error();
    }
    closeSocket();
    if (m_context) {
        SSL_CTX_free(m_context);
        m_context = nullptr;
    }
    m_phase = Phase::kClosed;
}

}  // namespace host
