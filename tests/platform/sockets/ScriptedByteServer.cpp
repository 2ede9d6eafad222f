/*
 * Runs a poll loop on its own thread that serves one client at a time, writing queued bytes and
 * collecting what comes in. Callers share the queue and the received bytes with it under m_mutex,
 * and wake it through m_wake: 's' for new bytes, 'q' to end. The send position outlives a
 * connection, so the next client gets only what is still unsent.
 */
#include "tests/platform/sockets/ScriptedByteServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ScriptedByteServer::ScriptedByteServer(std::string toSend, size_t writeSize, bool closeAfterSending)
    : m_writeSize(writeSize)
    , m_closeAfterSending(closeAfterSending)
    , m_toSend(std::move(toSend))
{
    m_listener = listenOnLoopback(false, 16, &m_port);
    if (m_listener == -1 || !m_wake.isOpen())
        return;
    m_thread = std::thread([this] { run(); });
}

ScriptedByteServer::~ScriptedByteServer()
{
    // No thread was started if listening failed. The listener closes after the join because run()
    // polls it.
    if (m_thread.joinable()) {
        m_wake.send('q');
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
}

std::string ScriptedByteServer::received() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_received;
}

void ScriptedByteServer::send(const std::string& bytes, size_t writeSize)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_toSend += bytes;
        m_writeSize = writeSize;
        // Cleared under the same lock as the append, so the thread cannot mark the longer queue as
        // sent in between.
        m_sentAll = false;
    }
    m_wake.send('s');
}

void ScriptedByteServer::run()
{
    int client = -1;
    char buffer[65536];
    for (;;) {
        bool wantWrite = false;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            wantWrite = client != -1 && m_sent < m_toSend.size();
            if (client != -1 && !wantWrite)
                m_sentAll = true;
        }
        pollfd fds[2] = {{m_wake.readEnd(), POLLIN, 0}, {client != -1 ? client : m_listener, POLLIN, 0}};
        // Asked for only with bytes pending; an idle writable socket would make poll return at
        // once, every round.
        if (wantWrite)
            fds[1].events |= POLLOUT;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            if (m_wake.receive() == 'q')
                break;
        }
        if (client == -1) {
            if (fds[1].revents & POLLIN) {
                client = accept(m_listener, nullptr, nullptr);
                if (client != -1) {
                    // Non-blocking, so the write loop, which holds m_mutex, stops at a full socket
                    // instead of stalling received() and send().
                    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
                    ++m_accepted;
                }
            }
            continue;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n > 0) {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                close(client);
                client = -1;
                continue;
            }
        }
        if (fds[1].revents & POLLOUT) {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Write by write, as many as the socket takes now.
            while (m_sent < m_toSend.size()) {
                // With 10 bytes left and a write size of 4, the writes are 4, 4 and 2.
                size_t size = m_toSend.size() - m_sent;
                if (m_writeSize)
                    size = std::min(size, m_writeSize);
                const ssize_t n = ::send(client, m_toSend.data() + m_sent, size, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                m_sent += static_cast<size_t>(n);
            }
            if (m_sent == m_toSend.size() && m_closeAfterSending) {
                m_sentAll = true;
                // Ends only the sending side; reading goes on until the client closes.
                shutdown(client, SHUT_WR);
            }
        }
    }
    if (client != -1)
        close(client);
}
