/*
 * Serves scripted answers to socket-policy clients from one background thread, so a test can
 * connect and then check what arrived. The constructor opens the listener and starts run(), which
 * polls the wake pipe, the listener and the open connections in a single loop. The connection list
 * belongs to that thread alone; the atomic counters are what other threads read while it runs. The
 * destructor wakes the loop, joins it and only then closes the listener.
 */
#include "tests/support/net/SocketPolicyResponder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// The request the player sends: its text and a zero byte.
constexpr size_t kRequestBytes = sizeof("<policy-file-request/>");

}  // namespace

SocketPolicyResponder::SocketPolicyResponder(Mode mode, std::string answer)
    : m_mode(mode)
    , m_answer(std::move(answer))
{
    m_listener = listenOnLoopback(false, 16, &m_port);
    if (m_listener == -1 || !m_wake.isOpen())
        return;
    // Started last, once the listener and the wake pipe are ready, because run() uses both from
    // its first pass.
    m_thread = std::thread([this] { run(); });
}

SocketPolicyResponder::~SocketPolicyResponder()
{
    if (m_thread.joinable()) {
        m_wake.send('q');
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
}

std::string SocketPolicyResponder::policyAnswer(const std::string& policy)
{
    std::string answer = policy;
    answer.push_back('\0');
    return answer;
}

void SocketPolicyResponder::run()
{
    struct Connection {
        int fd;
        size_t received;
        bool answered;
    };
    std::vector<Connection> connections;
    char buffer[4096];
    auto reply = [this](Connection& c) {
        size_t sent = 0;
        while (sent < m_answer.size()) {
            // send may take only part of the answer, hence the loop. MSG_NOSIGNAL turns a peer
            // that has gone into an error return; otherwise SIGPIPE could end the test process.
            const ssize_t n = send(c.fd, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        c.answered = true;
    };
    for (;;) {
        // Rebuilt on each pass so that entry i + 2 belongs to connections[i]; the first two places
        // are the wake pipe and the listener.
        std::vector<pollfd> waits = {{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& c : connections)
            waits.push_back({c.fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), 1000) < 0 && errno != EINTR)
            break;
        if (waits[0].revents & POLLIN)
            break;
        if (waits[1].revents & POLLIN) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd != -1) {
                m_accepted.fetch_add(1);
                if (m_mode == Mode::kClose) {
                    close(fd);
                } else {
                    connections.push_back({fd, 0, false});
                    if (m_mode == Mode::kAnswerAtOnce)
                        reply(connections.back());
                }
            }
        }
        // A connection accepted in this pass has no entry in waits yet, so the bound is
        // waits.size() and it is first read on the next pass.
        for (size_t i = 2; i < waits.size(); ++i) {
            Connection& c = connections[i - 2];
            if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(c.fd);
                c.fd = -1;
                continue;
            }
            const size_t before = c.received;
            c.received += static_cast<size_t>(n);
            // True only on the read that crosses the threshold, so a connection counts once: with
            // reads of 10 and 13 bytes, the second takes the total from 10 to 23 and counts, and
            // later bytes do not.
            if (before < kRequestBytes && c.received >= kRequestBytes)
                m_requests.fetch_add(1);
            if (m_mode == Mode::kAnswer && !c.answered && c.received >= kRequestBytes) {
                reply(c);
                close(c.fd);
                c.fd = -1;
            }
        }
        // Closed connections are only marked with -1 inside the loop and removed here, since
        // erasing earlier would shift the indexes shared with waits.
        std::erase_if(connections, [](const Connection& c) { return c.fd == -1; });
    }
    for (Connection& c : connections)
        close(c.fd);
}
