/*
 * Runs one thread that polls a wake pipe, the listener and the connections held open, and serves
 * each accepted client to the end before polling again. The test's thread shares only the answers,
 * the default and the recorded requests with it, under m_lock. The list of held connections needs
 * no lock: the server thread alone uses it until the destructor has joined that thread.
 */
#include "tests/support/net/ScriptedHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

// Sends every byte unless the peer goes away or stops reading for seconds.
void sendScripted(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // A full send buffer or an interruption leads to a wait of up to five seconds for room;
        // without progress the rest of the bytes is dropped.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd, POLLOUT, 0};
            if (poll(&wait, 1, 5000) <= 0)
                return;
            continue;
        }
        return;
    }
}

// The value of a header line of a request head, "" when absent.
std::string requestHeaderValue(const std::string& head, const char* name)
{
    const size_t nameLength = std::char_traits<char>::length(name);
    // Starts at the first line break, which skips the request line.
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The colon must follow the name directly, so a longer header name that begins the same
        // does not match. Case is ignored.
        if (line.size() > nameLength && line[nameLength] == ':' && strncasecmp(line.c_str(), name, nameLength) == 0) {
            size_t value = nameLength + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            return line.substr(value);
        }
        at = end;
    }
    return {};
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer()
{
    // Set before the thread starts, so the first client already finds a default.
    m_default.bytes = response(404, {"Content-Type: text/plain"}, "not found");
    m_listener = listenOnLoopback(false, 64, &m_port);
    if (m_listener == -1 || !m_wake.isOpen())
        return;
    m_thread = std::thread([this] { run(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    if (m_thread.joinable()) {
        // Wakes the poll in run(). If a client is being served, the join lasts until that is done.
        m_wake.send('q');
        m_thread.join();
    }
    // Only after the join, as the thread could otherwise still add to or close these.
    for (int fd : m_held)
        close(fd);
    if (m_listener != -1)
        close(m_listener);
}

std::string ScriptedHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void ScriptedHttpServer::push(Answer answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.push_back(std::move(answer));
}

void ScriptedHttpServer::setDefault(Answer answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_default = std::move(answer);
}

std::vector<std::string> ScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::string ScriptedHttpServer::response(int status, const std::vector<std::string>& headerLines,
                                         const std::string& body)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
    for (const std::string& line : headerLines)
        bytes += line + "\r\n";
    // The length is that of the real body and is added after the caller's lines; a test that wants
    // a lying length has to write the bytes itself.
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return bytes;
}

void ScriptedHttpServer::run()
{
    for (;;) {
        // Rebuilt on each pass because the held list changes: index 0 is the wake pipe, 1 the
        // listener, and held connections start at 2.
        std::vector<pollfd> waits{{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (int fd : m_held)
            waits.push_back({fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), 1000) < 0 && errno != EINTR)
            return;
        if (waits[0].revents & POLLIN)
            return;
        // A held connection that the client closed (or sent more to) ends.
        for (size_t i = 2; i < waits.size(); ++i) {
            if (!waits[i].revents)
                continue;
            char drain[4096];
            // Bytes that do arrive are thrown away and the connection stays held; an end or an
            // error closes it. The loop walks the poll list, so erasing from m_held does not
            // disturb it.
            if (recv(waits[i].fd, drain, sizeof drain, MSG_DONTWAIT) <= 0) {
                close(waits[i].fd);
                std::erase(m_held, waits[i].fd);
            }
        }
        if (!(waits[1].revents & POLLIN))
            continue;
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd == -1)
            continue;
        ++m_connections;
        serve(fd);
    }
}

void ScriptedHttpServer::serve(int fd)
{
    std::string request;
    char buffer[65536];
    // One deadline covers head and body together, so a client that stalls cannot block the thread
    // for longer than about ten seconds here.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto receiveMore = [&]() {
        while (std::chrono::steady_clock::now() < limit) {
            pollfd wait{fd, POLLIN, 0};
            // Short waits let the deadline be checked again about every 100 ms.
            if (poll(&wait, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    size_t headEnd;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        if (!receiveMore())
            break;
    }
    if (headEnd != std::string::npos) {
        // Two more bytes keep the line break that ends the last header line.
        const std::string head = request.substr(0, headEnd + 2);
        const std::string length = requestHeaderValue(head, "Content-Length");
        if (!length.empty()) {
            // The four bytes are the blank line's separator. For "POST / HTTP/1.1" with the single
            // header "Content-Length: 5", headEnd is 34, so reading goes on until 43 bytes are in.
            const size_t wanted = headEnd + 4 + std::strtoull(length.c_str(), nullptr, 10);
            while (request.size() < wanted && receiveMore()) {
            }
        } else if (strcasecmp(requestHeaderValue(head, "Transfer-Encoding").c_str(), "chunked") == 0) {
            // The search begins at the head's own closing line breaks, so a body that is just the
            // final zero chunk is found too.
            while (request.find("\r\n0\r\n\r\n", headEnd) == std::string::npos && receiveMore()) {
            }
        }
    }
    Answer answer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stored before the answer goes out, so a client that has its answer can rely on finding
        // the request here. A request cut short is recorded and answered as well.
        m_requests.push_back(request);
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        } else {
            // Copied rather than moved, because the default serves again and again.
            answer = m_default;
        }
    }
    if (answer.dripBytes == 0) {
        sendScripted(fd, answer.bytes);
    } else {
        // Ten bytes with dripBytes 4 go out as 4, 4 and 2, with a pause before the second and
        // third piece.
        for (size_t at = 0; at < answer.bytes.size(); at += answer.dripBytes) {
            if (at > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.dripPauseMs));
            sendScripted(fd, answer.bytes.substr(at, answer.dripBytes));
        }
    }
    if (answer.holdOpen) {
        // From here run() watches the descriptor and closes it, or the destructor does.
        m_held.push_back(fd);
        return;
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}
