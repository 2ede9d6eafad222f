/*
 * Carries one HTTP/1.1 POST at a time over a non-blocking socket, with TLS on request, and hands
 * out the response body in pieces. post resets the state, connects and sends the whole request;
 * the first read parses the head and picks the body's framing, and reads then draw on a buffer
 * that fill tops up from the socket. Waits on the socket go through waitFor, which also polls an
 * eventfd, so close can end them from another thread. After a failure or the body's end, read
 * answers -1 until a new post succeeds.
 */
#include "net/rtmp/RtmptHttpClient.h"

#include "host/net/HttpHeadReader.h"
#include "host/net/TlsClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// Bytes asked of the socket at a time.
constexpr size_t kReceiveBytes = 16 * 1024;

int64_t steadyNowMs()
{
    // The steady clock keeps deadlines right when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's TLS client context, made once (null when it cannot be).
SSL_CTX* tlsContext()
{
    static std::once_flag once;
    static SSL_CTX* context = nullptr;
    // A failed attempt is not repeated: the context then stays null and startTls fails wherever no
    // own context is set.
    std::call_once(once, [] {
        std::string error;
        context = host::newTlsClientContext(host::TlsTrust{}, &error);
    });
    return context;
}

bool setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool containsToken(std::string value, const char* token)
{
    // Only the value is lowered, so the token must be passed in lower case: "gzip, Chunked"
    // matches "chunked".
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    return value.find(token) != std::string::npos;
}

}  // namespace

RtmptHttpClient::RtmptHttpClient()
{
    // Non-blocking, so that post can drain the counter even when it is zero. If no eventfd can be
    // had, post refuses to run.
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RtmptHttpClient::~RtmptHttpClient()
{
    dropConnection();
    if (m_ownContext)
        SSL_CTX_free(m_ownContext);
    if (m_wake >= 0)
        ::close(m_wake);
}

void RtmptHttpClient::setTrust(const host::TlsTrust& trust)
{
    // OpenSSL counts references to a context, so a connection still using this one keeps it alive
    // until its SSL_free.
    if (m_ownContext)
        SSL_CTX_free(m_ownContext);
    m_ownContext = nullptr;
    m_trustUnreadable = false;
    if (trust.caFile.empty())
        return;
    std::string error;
    m_ownContext = host::newTlsClientContext(trust, &error);
    // Remembered so that startTls fails instead of falling back to the process's shared context.
    m_trustUnreadable = m_ownContext == nullptr;
}

void RtmptHttpClient::close()
{
    // The flag is set before the wake-up, so a woken thread finds it. The socket is left open here
    // for dropConnection, as another thread may still be polling its descriptor.
    m_closed.store(true);
    if (m_wake >= 0) {
        const uint64_t one = 1;
        // A full counter still wakes every wait; nothing to do on failure.
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

void RtmptHttpClient::dropConnection()
{
    // SSL_set_fd leaves the descriptor with its caller, so SSL_free does not close it and the
    // close below is still needed.
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void RtmptHttpClient::fail()
{
    // The connection stays open; the next post or the destructor drops it.
    m_failed = true;
}

// Waits for the socket, a close or the deadline. The eventfd is not read here, so after a close
// each later wait also ends at once, until post drains it. A timeout of zero or less gives
// kTimedOut without polling.
RtmptHttpClient::Wait RtmptHttpClient::waitFor(short events, int timeoutMs)
{
    const int64_t deadline = steadyNowMs() + timeoutMs;
    for (;;) {
        if (m_closed.load())
            return Wait::kClosed;
        pollfd fds[2] = {{m_socket, events, 0}, {m_wake, POLLIN, 0}};
        const int64_t left = deadline - steadyNowMs();
        if (left <= 0)
            return Wait::kTimedOut;
        // Polls in slices of at most a second and checks the closed flag between them: 2500 ms
        // become about 1000, 1000 and 500.
        const int n = ::poll(fds, m_wake >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Wait::kFailed;
        }
        if (m_closed.load() || (fds[1].revents & POLLIN))
            return Wait::kClosed;
        // Errors and hang-ups count as ready, so that the caller's next socket call finds out what
        // happened.
        if (fds[0].revents & (events | POLLERR | POLLHUP))
            return Wait::kReady;
    }
}

bool RtmptHttpClient::connectTo(const char* host, int port)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found)
        return false;
    bool connected = false;
    // Addresses are tried in the resolver's order, each with the full connect timeout. A failed
    // one is dropped before the next, so m_socket ends as the connected socket or -1.
    for (addrinfo* at = found; at && !connected && !m_closed.load(); at = at->ai_next) {
        m_socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (m_socket < 0)
            continue;
        if (setNonBlocking(m_socket)) {
            const int one = 1;
            // Sends small requests at once instead of holding them back for earlier
            // acknowledgements.
            setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int result = ::connect(m_socket, at->ai_addr, at->ai_addrlen);
            if (result != 0 && errno == EINPROGRESS && waitFor(POLLOUT, kConnectTimeoutMs) == Wait::kReady) {
                int error = 0;
                socklen_t length = sizeof error;
                // A refused connection also makes the socket ready; only SO_ERROR tells it from an
                // established one. If the wait did not end in kReady, result keeps connect's
                // failure.
                result = getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
            }
            connected = result == 0;
        }
        if (!connected)
            dropConnection();
    }
    freeaddrinfo(found);
    return connected;
}

bool RtmptHttpClient::startTls(const char* host)
{
    SSL_CTX* context = m_ownContext ? m_ownContext : tlsContext();
    if (!context || m_trustUnreadable)
        return false;
    m_ssl = SSL_new(context);
    // On failure m_ssl is left set; post then calls dropConnection, which frees it.
    if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1 || !host::setTlsPeerName(m_ssl, host))
        return false;
    // One deadline covers the whole handshake, however many waits it takes.
    const int64_t deadline = steadyNowMs() + kConnectTimeoutMs;
    host::SigpipeGuard guard;
    for (;;) {
        const int result = SSL_connect(m_ssl);
        if (result == 1)
            return true;
        const int reason = SSL_get_error(m_ssl, result);
        const int left = static_cast<int>(deadline - steadyNowMs());
        if (left <= 0)
            return false;
        // The handshake reads and writes by turns, so the event to wait for comes from OpenSSL and
        // not from a fixed direction.
        if (reason == SSL_ERROR_WANT_READ) {
            if (waitFor(POLLIN, left) != Wait::kReady)
                return false;
        } else if (reason == SSL_ERROR_WANT_WRITE) {
            if (waitFor(POLLOUT, left) != Wait::kReady)
                return false;
        } else {
            // The error queue belongs to the thread; entries left in it could mislead
            // SSL_get_error on a later call.
            ERR_clear_error();
            return false;
        }
    }
}

bool RtmptHttpClient::sendAll(const char* bytes, size_t length)
{
    // OpenSSL writes to the socket without MSG_NOSIGNAL, which the plain send below passes itself.
    host::SigpipeGuard guard;
    while (length > 0) {
        if (m_closed.load())
            return false;
        ssize_t sent;
        short want = POLLOUT;
        if (m_ssl) {
            // SSL_write takes an int length, hence the cap. After a WANT result bytes and length
            // stay unchanged, because OpenSSL expects the retry with the same arguments.
            const int result = SSL_write(m_ssl, bytes, static_cast<int>(std::min<size_t>(length, 1 << 30)));
            sent = result;
            if (result <= 0) {
                const int reason = SSL_get_error(m_ssl, result);
                if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                    return false;
                want = reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            }
        } else {
            sent = ::send(m_socket, bytes, length, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<size_t>(sent);
            continue;
        }
        // The idle timeout starts anew with each wait: it bounds a stall, not the whole transfer.
        if (waitFor(want, m_idleTimeoutMs) != Wait::kReady)
            return false;
    }
    return true;
}

bool RtmptHttpClient::post(const char* host, const char* path, int port, const void* body, int length, bool secure,
                           const char* contentType)
{
    // A new exchange: what the last one left goes, and so does its close.
    // A close that came before the first post is kept: it was meant for
    // this post (a session closing while its request starts).
    dropConnection();
    // If close comes before the first post, m_closed stays set and that post returns false;
    // m_hadExchange is then true, so the second post clears the flag and runs.
    if (m_hadExchange) {
        if (m_wake >= 0) {
            uint64_t drained = 0;
            // Reading resets the eventfd counter. Without it the old close would end the first
            // wait of this exchange.
            [[maybe_unused]] const ssize_t taken = ::read(m_wake, &drained, sizeof drained);
        }
        m_closed.store(false);
    }
    m_hadExchange = true;
    if (m_closed.load())
        return false;
    m_posted = m_headRead = m_failed = m_atEnd = false;
    m_status = 0;
    m_headerText.clear();
    m_input.clear();
    m_inputAt = 0;
    m_framing = Framing::kUntilClose;
    m_remaining = 0;
    m_chunkState = ChunkState::kSize;
    if (!host || !*host || port <= 0 || port > 65535 || length < 0 || m_wake < 0)
        return false;
    if (!connectTo(host, port) || (secure && !startTls(host))) {
        dropConnection();
        return false;
    }
    std::string request = "POST ";
    request += path && *path ? path : "/";
    request += " HTTP/1.1\r\nHost: ";
    // A colon appears only in a literal IPv6 address, which needs brackets to keep it apart from
    // the port: "::1" with port 80 becomes "[::1]:80".
    const bool literalV6 = std::strchr(host, ':') != nullptr;
    request += literalV6 ? "[" + std::string(host) + "]" : std::string(host);
    request += ":" + std::to_string(port) + "\r\n";
    if (contentType) {
        request += "Content-Type: ";
        request += contentType;
        request += "\r\n";
    }
    request += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    if (body && length > 0)
        request.append(static_cast<const char*>(body), static_cast<size_t>(length));
    if (!sendAll(request.data(), request.size())) {
        dropConnection();
        return false;
    }
    m_posted = true;
    return true;
}

// Adds at least one byte to m_input and returns true, or returns false on end, error, close or
// timeout. It may shift the buffer, so positions a caller computed before the call no longer hold.
bool RtmptHttpClient::fill()
{
    if (m_atEnd || m_socket < 0)
        return false;
    // What was taken goes before more comes: the buffer holds at most one
    // partial line or piece and the next receive, however long the body.
    if (m_inputAt > 0) {
        m_input.erase(0, m_inputAt);
        m_inputAt = 0;
    }
    char bytes[kReceiveBytes];
    // Reading comes before polling, since OpenSSL may already hold decrypted bytes that poll on
    // the socket cannot see.
    for (;;) {
        if (m_closed.load())
            return false;
        ssize_t got;
        short want = POLLIN;
        if (m_ssl) {
            const int result = SSL_read(m_ssl, bytes, sizeof bytes);
            got = result;
            if (result <= 0) {
                const int reason = SSL_get_error(m_ssl, result);
                if (reason == SSL_ERROR_ZERO_RETURN) {
                    // The peer's orderly TLS close is treated like recv's 0, the end of the
                    // stream.
                    got = 0;
                } else if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
                    got = -1;
                    want = reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                } else {
                    ERR_clear_error();
                    m_atEnd = true;
                    return false;
                }
            }
        } else {
            got = ::recv(m_socket, bytes, sizeof bytes, 0);
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                m_atEnd = true;
                return false;
            }
        }
        if (got > 0) {
            m_input.append(bytes, static_cast<size_t>(got));
            m_largestInput = std::max(m_largestInput, m_input.size());
            return true;
        }
        if (got == 0) {
            m_atEnd = true;
            return false;
        }
        if (waitFor(want, m_idleTimeoutMs) != Wait::kReady)
            return false;
    }
}

// Takes one line without its ending, CRLF or a bare LF. On failure nothing is consumed.
bool RtmptHttpClient::takeLine(std::string* line, size_t limit)
{
    for (;;) {
        const size_t end = m_input.find('\n', m_inputAt);
        if (end != std::string::npos) {
            size_t stop = end;
            if (stop > m_inputAt && m_input[stop - 1] == '\r')
                --stop;
            if (stop - m_inputAt > limit)
                return false;
            line->assign(m_input, m_inputAt, stop - m_inputAt);
            m_inputAt = end + 1;
            return true;
        }
        // The extra byte leaves room for a CR whose LF has not come yet: with limit 0 and only
        // "\r" buffered, 1 is not above 1, so more is read.
        if (m_input.size() - m_inputAt > limit + 1 || !fill())
            return false;
    }
}

bool RtmptHttpClient::readHead()
{
    // Heads until the final one (1xx interim heads are passed over), their
    // text bounded as a whole.
    size_t taken = 0;
    for (;;) {
        std::string text;
        std::string line;
        do {
            // The subtraction cannot wrap, because the check below keeps taken within
            // kMaxHeadBytes.
            if (!takeLine(&line, kMaxHeadBytes - taken))
                return false;
            taken += line.size() + 2;
            if (taken > kMaxHeadBytes)
                return false;
            // Lines are put together again with CRLF, so the reader sees one form even if the
            // server sent bare LFs.
            text += line;
            text += "\r\n";
        } while (!line.empty());
        host::HttpHeadReader reader(kMaxHeadBytes);
        if (!reader.feed(text))
            return false;
        const host::HttpResponseHead* head = reader.finalHead();
        if (!head) {
            // Without a final head, a complete interim one means the next head follows; no
            // complete head at all means the text was malformed.
            if (reader.completeHeads() == 0)
                return false;
            continue;
        }
        // Status and fields are stored before the range check, so they are kept even when a status
        // such as 404 makes the head fail.
        m_status = head->status;
        m_headerText = head->fieldsText();
        if (m_status < 200 || m_status > 299)
            return false;
        // Chunked coding is looked for first because HTTP lets it override Content-Length.
        if (const host::HttpHeaderField* coding = head->field("Transfer-Encoding");
            coding && containsToken(coding->value, "chunked")) {
            m_framing = Framing::kChunked;
        } else if (const host::HttpHeaderField* size = head->field("Content-Length")) {
            const std::string& value = size->value;
            int64_t length = 0;
            // Eighteen decimal digits always fit in int64_t, so the sum below cannot overflow.
            if (value.empty() || value.size() > 18)
                return false;
            for (const char c : value) {
                if (c < '0' || c > '9')
                    return false;
                length = length * 10 + (c - '0');
            }
            m_framing = Framing::kLength;
            m_remaining = length;
        } else {
            m_framing = Framing::kUntilClose;
        }
        return true;
    }
}

// Returns what is buffered, perhaps less than asked, and goes to the socket only when the buffer
// is empty.
int RtmptHttpClient::takeInput(void* buffer, int size)
{
    if (m_inputAt == m_input.size() && !fill())
        return -1;
    const size_t count = std::min(static_cast<size_t>(size), m_input.size() - m_inputAt);
    std::memcpy(buffer, m_input.data() + m_inputAt, count);
    m_inputAt += count;
    return static_cast<int>(count);
}

int RtmptHttpClient::readChunked(void* buffer, int size)
{
    // One pass per state; no state calls another, so a body of many chunks
    // costs a loop, not a stack.
    for (;;) {
        switch (m_chunkState) {
        case ChunkState::kSize: {
            std::string line;
            if (!takeLine(&line, kMaxChunkLineBytes))
                return -1;
            // A chunk extension is cut off: "1a;x=y" leaves "1a", which gives 1 * 16 + 10 = 26.
            // Without a semicolon, find returns npos and min picks the line's length.
            const size_t stop = std::min(line.find(';'), line.size());
            int64_t length = 0;
            size_t digits = 0;
            for (size_t i = 0; i < stop; ++i) {
                const char c = line[i];
                int value;
                if (c >= '0' && c <= '9')
                    value = c - '0';
                else if (c >= 'a' && c <= 'f')
                    value = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    value = c - 'A' + 10;
                else if ((c == ' ' || c == '\t') && digits > 0)
                    break;
                else
                    return -1;
                // Fifteen hex digits stay below 2^60, so length cannot overflow. Leading zeros
                // count too.
                if (++digits > 15)
                    return -1;
                length = length * 16 + value;
            }
            if (digits == 0)
                return -1;
            m_remaining = length;
            m_chunkState = length == 0 ? ChunkState::kTrailer : ChunkState::kData;
            break;
        }
        case ChunkState::kData: {
            // A read stops at the chunk's end. A chunk of 26 bytes read with size 20 gives 20 and
            // then, if all is buffered, 6; after that the state moves on.
            const int asked = static_cast<int>(std::min<int64_t>(size, m_remaining));
            const int n = takeInput(buffer, asked);
            if (n <= 0)
                return -1;
            m_remaining -= n;
            if (m_remaining == 0)
                m_chunkState = ChunkState::kDataEnd;
            return n;
        }
        case ChunkState::kDataEnd: {
            std::string line;
            // With limit 0 only an empty line passes, so data longer than the announced chunk size
            // fails the body here.
            if (!takeLine(&line, 0))
                return -1;
            m_chunkState = ChunkState::kSize;
            break;
        }
        case ChunkState::kTrailer: {
            // Trailer fields are read past, bounded like the head.
            size_t taken = 0;
            std::string line;
            do {
                if (!takeLine(&line, kMaxChunkLineBytes) || (taken += line.size() + 2) > kMaxHeadBytes)
                    return -1;
            } while (!line.empty());
            m_chunkState = ChunkState::kDone;
            // Zero marks the body's end, which read turns into -1 without calling fail.
            return 0;
        }
        case ChunkState::kDone:
            return 0;
        }
    }
}

int RtmptHttpClient::read(void* buffer, int size)
{
    if (!m_posted || m_failed || m_closed.load() || !buffer || size <= 0)
        return -1;
    if (!m_headRead) {
        // Set before the attempt, so a head that failed is not parsed a second time from the
        // middle of the input.
        m_headRead = true;
        if (!readHead()) {
            fail();
            return -1;
        }
    }
    int n = -1;
    switch (m_framing) {
    case Framing::kLength:
        // A body read to its announced length ends with -1 but leaves m_failed unset. Under
        // kUntilClose the end of the connection goes through fail below, just as an error does.
        if (m_remaining == 0)
            return -1;
        n = takeInput(buffer, static_cast<int>(std::min<int64_t>(size, m_remaining)));
        if (n > 0)
            m_remaining -= n;
        break;
    case Framing::kChunked:
        n = readChunked(buffer, size);
        if (n == 0)
            return -1;
        break;
    case Framing::kUntilClose:
        n = takeInput(buffer, size);
        break;
    }
    if (n <= 0) {
        fail();
        return -1;
    }
    return n;
}
