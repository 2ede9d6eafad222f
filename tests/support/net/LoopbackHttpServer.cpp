/*
 * Serves HTTP one connection at a time on a background thread: run() accepts, answer() reads the
 * request, records it, picks a response and sends it, then run() closes the socket. Test threads
 * set routes and the handler and read the records while this goes on, so those members share one
 * mutex, while the choice to keep bodies is an atomic. A handler is asked first, then the routes,
 * and 404 is the last resort.
 */
#include "tests/support/net/LoopbackHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// Sends everything, waiting while the socket is full; false when the peer
// went away.
bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // send may take just part of the bytes: with 10 to go and 4 taken, the next turn starts at
        // offset 4.
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd, POLLOUT, 0};
            poll(&wait, 1, 1000);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = listenOnLoopback(false, 16, &m_port);
    if (m_listener == -1 || !m_wake.isOpen())
        return;
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (m_thread.joinable()) {
        m_wake.send('q');
        // The thread polls and accepts on the listener, so it must have ended before the
        // descriptor is closed.
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::route(const std::string& path, Response response)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = std::move(response);
}

void LoopbackHttpServer::serve(const std::string& path, const std::string& contentType, const std::string& body,
                               std::vector<std::string> extraHeaders)
{
    Response response;
    if (!contentType.empty())
        response.headers.push_back("Content-Type: " + contentType);
    for (std::string& header : extraHeaders)
        response.headers.push_back(std::move(header));
    response.body = body;
    route(path, std::move(response));
}

void LoopbackHttpServer::redirect(const std::string& path, const std::string& location)
{
    Response response;
    response.status = 302;
    response.headers.push_back("Location: " + location);
    route(path, std::move(response));
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
}

void LoopbackHttpServer::keepBodies(bool keep)
{
    m_keepBodies = keep;
}

// Each byte is XORed in before the multiplication, the FNV-1a order. Passing an earlier result as
// the seed continues the hash, so a body hashed in several reads gives the same value as one
// hashed whole; a length of zero returns the seed.
uint64_t LoopbackHttpServer::hashBytes(const void* bytes, size_t length, uint64_t seed)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint64_t h = seed;
    for (size_t i = 0; i < length; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

std::string LoopbackHttpServer::Received::header(const std::string& name) const
{
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(at, end - at);
        const size_t colon = line.find(':');
        // The colon must stand exactly where the name ends, so "Content" does not match
        // "Content-Length: 5". A line without a colon gives npos and is passed over.
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
            size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            return line.substr(value);
        }
        at = end + 2;
    }
    return {};
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void LoopbackHttpServer::run()
{
    for (;;) {
        pollfd waits[] = {{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (poll(waits, 2, 1000) < 0 && errno != EINTR)
            return;
        // Any byte in the pipe stops the thread; the command itself is not read.
        if (waits[0].revents & POLLIN)
            return;
        if (!(waits[1].revents & POLLIN))
            continue;
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd == -1)
            continue;
        answer(fd);
        close(fd);
    }
}

void LoopbackHttpServer::answer(int fd)
{
    // Reads the request head (a client sends it at once); gives up after a
    // few seconds of silence.
    std::string head;
    char buffer[4096];
    // One deadline covers the head and the body together, so a slow head leaves less time for the
    // body.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A peer that closes before its head is complete gets no answer and leaves no record.
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t methodEnd = head.find(' ');
    const size_t pathEnd = methodEnd == std::string::npos ? std::string::npos : head.find(' ', methodEnd + 1);
    if (pathEnd == std::string::npos)
        return;
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives the six characters
    // "/a?x=1", query included.
    const std::string target = head.substr(methodEnd + 1, pathEnd - methodEnd - 1);
    Received request;
    request.requestLine = head.substr(0, head.find("\r\n"));
    request.method = head.substr(0, methodEnd);
    request.path = target;
    const size_t headEnd = head.find("\r\n\r\n");
    const size_t linesStart = head.find("\r\n");
    // headEnd points at the line end of the last header, which the substring leaves out; it is put
    // back so that each stored line ends alike. A request without header lines has linesStart
    // equal to headEnd and keeps an empty string.
    if (headEnd != std::string::npos && linesStart < headEnd)
        request.headers = head.substr(linesStart + 2, headEnd - linesStart - 2) + "\r\n";
    // The body: what came with the head, then the rest of its length.
    if (headEnd != std::string::npos) {
        // Read once per request, so a change made meanwhile cannot leave a body half kept.
        const bool keep = m_keepBodies.load();
        const std::string length = request.header("Content-Length");
        const size_t wanted = length.empty() ? 0 : static_cast<size_t>(std::strtoul(length.c_str(), nullptr, 10));
        auto take = [&](const char* bytes, size_t count) {
            // Bytes beyond Content-Length are dropped: with 10 wanted and 8 taken, a read of 5
            // counts as 2. The cap also keeps bodyLength from passing wanted, so the unsigned
            // subtraction cannot wrap.
            count = std::min(count, wanted - static_cast<size_t>(request.bodyLength));
            request.bodyHash = hashBytes(bytes, count, request.bodyHash);
            request.bodyLength += count;
            if (keep)
                request.body.append(bytes, count);
        };
        take(head.data() + headEnd + 4, head.size() - headEnd - 4);
        while (request.bodyLength < wanted && std::chrono::steady_clock::now() < limit) {
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            take(buffer, static_cast<size_t>(n));
        }
    }
    Response response;
    Handler handler;
    {
        // The request is recorded before any reply goes out, so a client that has its answer will
        // find it in received(). The handler is copied and later called without the lock, so it
        // may wait, or call route() or received() itself, without a deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(target);
        m_received.push_back(request);
        handler = m_handler;
    }
    if (!handler || !handler(request, &response)) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_routes.find(target);
        // The full target was tried first, so a route for "/a?x=1" wins over one for "/a"; without
        // a question mark this searches for the same string again.
        if (found == m_routes.end())
            found = m_routes.find(target.substr(0, target.find('?')));
        // Either branch replaces the whole response, so whatever a handler wrote before it
        // returned false is discarded.
        if (found != m_routes.end())
            response = found->second;
        else
            response = Response{404, {"Content-Type: text/plain"}, "not found"};
    }
    std::string reply = "HTTP/1.0 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const std::string& header : response.headers)
        reply += header + "\r\n";
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    // Zero means one send for head and body; it must not reach the loop below, whose offset would
    // never advance.
    if (response.pieceBytes == 0) {
        reply += response.body;
        sendAll(fd, reply);
        return;
    }
    if (!sendAll(fd, reply))
        return;
    for (size_t at = 0; at < response.body.size(); at += response.pieceBytes) {
        // substr cuts the last piece short: 10 bytes in pieces of 4 go out as 4, 4 and 2, with a
        // pause after the last as well.
        if (!sendAll(fd, response.body.substr(at, response.pieceBytes)))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(response.pieceDelayMs));
    }
}
