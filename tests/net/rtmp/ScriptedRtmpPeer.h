// A scripted RTMP server on 127.0.0.1 for the transport's tests: it accepts
// one client, answers the version-3 handshake (S2 echoes C1), then sends
// the chunk bytes the test writes and reads back what the client sends
// through a chunk reader of its own. Every wait has a time-out, so a client
// that never answers fails the test instead of hanging it.
#pragma once

#include "net/rtmp/ChunkStreamReader.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "tests/support/net/LoopbackListener.h"

#include <chrono>
#include <deque>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtmptest {

class ScriptedRtmpPeer {
public:
    ScriptedRtmpPeer() { m_listener = listenOnLoopback(false, 8, &m_port); }
    ~ScriptedRtmpPeer()
    {
        for (WKMessage* message : m_pending)
            deleteMessage(message);
        dropClient();
        if (m_listener != -1)
            ::close(m_listener);
    }
    ScriptedRtmpPeer(const ScriptedRtmpPeer&) = delete;
    ScriptedRtmpPeer& operator=(const ScriptedRtmpPeer&) = delete;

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

    // Reads C0 and C1, sends S0, S1 and S2; C2 is read with the chunks.
    bool handshake(int timeoutMs = 5000)
    {
        std::vector<uint8_t> c0c1;
        if (!readExactly(&c0c1, 1537, timeoutMs))
            return false;
        std::vector<uint8_t> answer;
        answer.push_back(3);
        answer.insert(answer.end(), 1536, 0);
        answer.insert(answer.end(), c0c1.begin() + 1, c0c1.end());
        m_harness.driver.push(c0c1);
        return send(answer);
    }

    bool send(const std::vector<uint8_t>& bytes)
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

    // The next message the client sent whose type is the given one (others
    // are kept for later calls), or null after the time-out. The caller
    // deletes it.
    WKMessage* next(int8_t type, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if ((*it)->type() == type) {
                    WKMessage* found = *it;
                    m_pending.erase(it);
                    return found;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !receive(static_cast<int>(left.count())))
                return nullptr;
        }
    }

    // The payload of the next user control message the client sent (the
    // chunk reader handles those itself and reports them as events), or
    // empty after the time-out.
    std::vector<uint8_t> nextUserControl(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (m_eventsSeen < m_harness.events.size()) {
                const ReaderEventRecord& record = m_harness.events[m_eventsSeen++];
                if (record.event == rtmpwire::kEventUserControl)
                    return record.payload;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !receive(static_cast<int>(left.count())))
                return {};
        }
    }

    // Payload bytes the client has sent after the handshake (C2 excluded),
    // after reading what arrives within the wait.
    uint64_t bytesAfterHandshake(int waitMs)
    {
        receive(waitMs);
        return m_received > 1537 + 1536 ? m_received - 1537 - 1536 : 0;
    }

    // True when the client ended the connection within the time-out.
    bool awaitClientEnd(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            receive(static_cast<int>(left.count()));
        }
        return true;
    }

    void dropClient()
    {
        if (m_client != -1)
            ::close(m_client);
        m_client = -1;
    }

private:
    bool readExactly(std::vector<uint8_t>* out, size_t count, int timeoutMs)
    {
        while (out->size() < count) {
            pollfd fd{m_client, POLLIN, 0};
            if (::poll(&fd, 1, timeoutMs) != 1)
                return false;
            uint8_t buffer[4096];
            const size_t want = std::min(sizeof buffer, count - out->size());
            const ssize_t n = ::recv(m_client, buffer, want, 0);
            if (n <= 0)
                return false;
            out->insert(out->end(), buffer, buffer + n);
            m_received += static_cast<uint64_t>(n);
        }
        return true;
    }

    // Reads what arrives within the wait into the reader; false when
    // nothing did.
    bool receive(int timeoutMs)
    {
        if (m_client == -1 || m_ended)
            return false;
        pollfd fd{m_client, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) != 1)
            return false;
        uint8_t buffer[65536];
        const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_received += static_cast<uint64_t>(n);
        m_harness.driver.push(buffer, static_cast<size_t>(n));
        for (WKMessage* message : m_harness.drain())
            m_pending.push_back(message);
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    int m_client = -1;
    bool m_ended = false;
    uint64_t m_received = 0;
    size_t m_eventsSeen = 0;
    ReaderHarness m_harness;
    std::deque<WKMessage*> m_pending;
};

}  // namespace rtmptest
