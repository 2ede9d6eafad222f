/*
 * Runs one thread that waits on a listening socket and a wake pipe and finishes with one
 * connection before it accepts the next. serve() reads the head, hashes the body piece by piece,
 * publishes length and hash under the mutex, answers, and then counts the request. A client that
 * has read the answer therefore finds its own body's figures, while the request count may still
 * lag behind.
 */
#include "tests/support/net/CountingHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

CountingHttpServer::CountingHttpServer()
{
    m_listener = listenOnLoopback(false, 16, &m_port);
    if (m_listener != -1 && m_wake.isOpen())
        m_thread = std::thread([this] { run(); });
}

CountingHttpServer::~CountingHttpServer()
{
    if (m_thread.joinable()) {
        // Wake, join, then close: the thread uses the listener until it ends. A connection being
        // served delays the join until serve() returns.
        m_wake.send('q');
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
}

std::string CountingHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

uint64_t CountingHttpServer::lastBodyLength() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastLength;
}

uint64_t CountingHttpServer::lastBodyHash() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastHash;
}

uint64_t CountingHttpServer::hash(const void* bytes, size_t length, uint64_t seed)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint64_t h = seed;
    for (size_t i = 0; i < length; ++i) {
        // The result of one call can seed the next, so hashing a body in pieces gives the same
        // value as hashing it whole.
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

void CountingHttpServer::run()
{
    for (;;) {
        pollfd waits[] = {{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (poll(waits, 2, 1000) < 0 && errno != EINTR)
            return;
        // Checked before the listener, so a stop request wins over a waiting connection.
        if (waits[0].revents & POLLIN)
            return;
        if (!(waits[1].revents & POLLIN))
            continue;
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd == -1)
            continue;
        serve(fd);
        close(fd);
    }
}

void CountingHttpServer::serve(int fd)
{
    // A silent client is given up after 30 s without a byte.
    auto receive = [fd](char* buffer, size_t size) -> ssize_t {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 30000) <= 0)
            return -1;
        return recv(fd, buffer, size, 0);
    };
    std::string head;
    char buffer[65536];
    size_t headEnd;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > (1 << 20))
            return;
        const ssize_t n = receive(buffer, sizeof buffer);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    uint64_t wanted = 0;
    // Each pass stands on the line break before a header line, so the name starts at + 2 and the
    // value at + 17. Without the header the body counts as empty; if it is repeated, the last one
    // wins.
    for (size_t at = head.find("\r\n"); at != std::string::npos && at < headEnd; at = head.find("\r\n", at + 2)) {
        if (strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0)
            wanted = std::strtoull(head.c_str() + at + 17, nullptr, 10);
    }
    uint64_t length = 0;
    uint64_t h = kHashSeed;
    // The read that completed the head may have brought body bytes along. With 150 bytes received
    // and headEnd at 100, 46 of them follow the blank line.
    const size_t early = std::min<size_t>(head.size() - headEnd - 4, wanted);
    h = hash(head.data() + headEnd + 4, early, h);
    length += early;
    while (length < wanted) {
        const ssize_t n = receive(buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, wanted - length)));
        // A body that breaks off is still published with the length reached, and answered.
        if (n <= 0)
            break;
        h = hash(buffer, static_cast<size_t>(n), h);
        length += static_cast<uint64_t>(n);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lastLength = length;
        m_lastHash = h;
    }
    const std::string answer = std::string("HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n") + kAnswerBody;
    size_t sent = 0;
    while (sent < answer.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the test process.
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ++m_requests;
}
