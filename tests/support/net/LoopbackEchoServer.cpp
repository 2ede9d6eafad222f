#include "tests/support/net/LoopbackEchoServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

int bindLoopback(LoopbackEchoServer::Family family, int* port)
{
    const bool v6 = family == LoopbackEchoServer::Family::kIPv6;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return -1;
    sockaddr_storage address{};
    socklen_t length;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

}  // namespace

bool loopbackHasIPv6()
{
    int port = 0;
    const int fd = bindLoopback(LoopbackEchoServer::Family::kIPv6, &port);
    if (fd == -1)
        return false;
    close(fd);
    return true;
}

LoopbackEchoServer::LoopbackEchoServer(Family family)
{
    m_listener = bindLoopback(family, &m_port);
    if (m_listener == -1)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        close(m_listener);
        m_listener = -1;
        return;
    }
    m_wakeRead = ends[0];
    m_wakeWrite = ends[1];
    m_thread = std::thread([this] { run(); });
}

LoopbackEchoServer::~LoopbackEchoServer()
{
    if (m_thread.joinable()) {
        wake('q');
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
    if (m_wakeRead != -1)
        close(m_wakeRead);
    if (m_wakeWrite != -1)
        close(m_wakeWrite);
}

void LoopbackEchoServer::wake(char command)
{
    (void)!write(m_wakeWrite, &command, 1);
}

void LoopbackEchoServer::closeConnections()
{
    const int round = m_closeRounds.load();
    wake('c');
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_closeRounds.load() == round && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackEchoServer::run()
{
    struct Connection {
        int fd;
        std::vector<char> pending;
    };
    std::vector<Connection> connections;
    std::vector<char> buffer(65536);
    for (;;) {
        std::vector<pollfd> waits = {{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& c : connections)
            waits.push_back({c.fd, static_cast<short>(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
        if (poll(waits.data(), waits.size(), 1000) < 0 && errno != EINTR)
            break;
        if (waits[0].revents & POLLIN) {
            char command = 0;
            if (read(m_wakeRead, &command, 1) != 1 || command == 'q')
                break;
            for (Connection& c : connections)
                close(c.fd);
            connections.clear();
            m_closeRounds.fetch_add(1);
            continue;
        }
        if (waits[1].revents & POLLIN) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd != -1) {
                connections.push_back({fd, {}});
                m_accepted.fetch_add(1);
            }
        }
        // Walk the connections that were polled (new ones come next round).
        for (size_t i = 2; i < waits.size(); ++i) {
            Connection& c = connections[i - 2];
            bool done = false;
            if (waits[i].revents & POLLOUT) {
                const ssize_t sent = send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    c.pending.erase(c.pending.begin(), c.pending.begin() + sent);
                else if (sent < 0 && errno != EAGAIN)
                    done = true;
            }
            // Reading pauses while much is waiting to go back, so that a
            // client that stops reading cannot grow the buffer without end.
            if (!done && (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) && c.pending.size() < (1u << 20)) {
                const ssize_t received = recv(c.fd, buffer.data(), buffer.size(), 0);
                if (received > 0)
                    c.pending.insert(c.pending.end(), buffer.begin(), buffer.begin() + received);
                else if (received == 0 || errno != EAGAIN)
                    done = true;
            }
            if (done) {
                close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd == -1; });
    }
    for (Connection& c : connections)
        close(c.fd);
}
