/*
 * Runs an echo service on one background thread, whose poll loop watches the wake pipe, the
 * listener and each open connection. The connection list is local to that loop, so it needs no
 * lock; other threads learn about it through two atomic counters and steer it with one-byte
 * commands. Bytes received are queued per connection and go back when the socket can take them, so
 * a slow peer does not hold up the others.
 */
#include "tests/support/net/LoopbackEchoServer.h"

#include "tests/support/net/LoopbackListener.h"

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

bool loopbackHasIPv6()
{
    int port = 0;
    const int fd = listenOnLoopback(true, 16, &port);
    if (fd == -1)
        return false;
    close(fd);
    return true;
}

LoopbackEchoServer::LoopbackEchoServer(Family family)
{
    m_listener = listenOnLoopback(family == Family::kIPv6, 16, &m_port);
    if (m_listener == -1)
        return;
    // Without a wake pipe the thread could not be told to stop, so the listener is given up too
    // and isListening() answers false.
    if (!m_wake.isOpen()) {
        close(m_listener);
        m_listener = -1;
        return;
    }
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
}

void LoopbackEchoServer::wake(char command)
{
    m_wake.send(command);
}

void LoopbackEchoServer::closeConnections()
{
    // The round is read before the command goes out; read afterwards, it could already include
    // this close, and the loop below would wait its full ten seconds.
    const int round = m_closeRounds.load();
    wake('c');
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
        // Slots 0 and 1 are fixed and connection k sits in slot k + 2; the walk below relies on
        // this order.
        std::vector<pollfd> waits = {{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& c : connections)
            waits.push_back({c.fd, static_cast<short>(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
        if (poll(waits.data(), waits.size(), 1000) < 0 && errno != EINTR)
            break;
        if (waits[0].revents & POLLIN) {
            const char command = m_wake.receive();
            // A failed read gives 0 and ends the thread just as 'q' does.
            if (command == 0 || command == 'q')
                break;
            for (Connection& c : connections)
                close(c.fd);
            connections.clear();
            m_closeRounds.fetch_add(1);
            // The polled slots now refer to closed descriptors, so the list is built afresh before
            // anything else is looked at.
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
                // One read adds at most 65536 bytes to a queue below 1048576, so a queue never
                // grows past 1114111 bytes.
                const ssize_t received = recv(c.fd, buffer.data(), buffer.size(), 0);
                if (received > 0)
                    c.pending.insert(c.pending.end(), buffer.begin(), buffer.begin() + received);
                else if (received == 0 || errno != EAGAIN)
                    done = true;
            }
            if (done) {
                close(c.fd);
                // Only marked here: removing the entry during the walk would shift later
                // connections away from their poll slots.
                c.fd = -1;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd == -1; });
    }
    for (Connection& c : connections)
        close(c.fd);
}
