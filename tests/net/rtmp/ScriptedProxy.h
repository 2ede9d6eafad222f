// A scripted HTTP proxy on 127.0.0.1 for the CONNECT tunnel's tests: it
// accepts one client, reads its request head and answers with the bytes
// the test gives, in segments; afterwards it carries raw bytes both ways
// for the test. Every wait has a time-out.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtmptest {

class ScriptedProxy {
public:
    ScriptedProxy() { m_listener = listenOnLoopback(false, 8, &m_port); }
    ~ScriptedProxy()
    {
        m_stopRelay = true;
        if (m_relay.joinable())
            m_relay.join();
        dropClient();
        if (m_listener != -1)
            ::close(m_listener);
    }
    ScriptedProxy(const ScriptedProxy&) = delete;
    ScriptedProxy& operator=(const ScriptedProxy&) = delete;

    bool listening() const { return m_listener != -1; }
    int port() const { return m_port; }

    bool accept(int timeoutMs = 5000)
    {
        pollfd fd{m_listener, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) != 1)
            return false;
        m_client = ::accept(m_listener, nullptr, nullptr);
        return m_client != -1;
    }

    // The client's request head up to its blank line (empty after the
    // time-out). Read byte by byte, so nothing behind it is taken.
    std::string readRequestHead(int timeoutMs = 5000)
    {
        std::string head;
        while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
            char byte;
            if (!readSome(&byte, 1, timeoutMs))
                return {};
            head += byte;
        }
        return head;
    }

    // Sends the segments one after another with a pause between them (the
    // client's result must not depend on how they arrive). Send errors are
    // ignored: a client may close while a long answer is under way.
    void answer(const std::vector<std::string>& segments, int pauseMs = 20)
    {
        for (size_t k = 0; k < segments.size(); ++k) {
            if (k)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            send(segments[k]);
        }
    }

    bool send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Up to size bytes within the time-out; false on a time-out or the end.
    bool readSome(char* out, size_t size, int timeoutMs, size_t* got = nullptr)
    {
        pollfd fd{m_client, POLLIN, 0};
        if (m_client == -1 || ::poll(&fd, 1, timeoutMs) != 1)
            return false;
        const ssize_t n = ::recv(m_client, out, size, 0);
        if (got)
            *got = n > 0 ? static_cast<size_t>(n) : 0;
        return n > 0;
    }

    // True when the client closed its end within the time-out.
    bool awaitClientEnd(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{m_client, POLLIN, 0};
            if (::poll(&fd, 1, 50) != 1)
                continue;
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

    // Ends the proxy's sending side; the client's bytes can still be read.
    void endSending()
    {
        if (m_client != -1)
            ::shutdown(m_client, SHUT_WR);
    }

    // Carries the tunnel's bytes both ways between the client and a server
    // on 127.0.0.1 at the port, on a thread of its own, until either side
    // ends (or the proxy goes). False when the server cannot be reached.
    bool relayTo(int port)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (server == -1 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (server != -1)
                ::close(server);
            return false;
        }
        const int client = m_client;
        m_relay = std::thread([this, client, server] {
            char buffer[16384];
            while (!m_stopRelay) {
                pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (::poll(fds, 2, 50) <= 0)
                    continue;
                bool ended = false;
                for (int k = 0; k < 2 && !ended; ++k) {
                    if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::recv(fds[k].fd, buffer, sizeof buffer, 0);
                    ended = n <= 0 || ::send(fds[1 - k].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
                }
                if (ended)
                    break;
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(server);
        });
        return true;
    }

    void dropClient()
    {
        if (m_client != -1)
            ::close(m_client);
        m_client = -1;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    int m_client = -1;
    std::atomic<bool> m_stopRelay{false};
    std::thread m_relay;
};

}  // namespace rtmptest
