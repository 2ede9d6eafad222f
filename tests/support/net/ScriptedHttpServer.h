// A loopback server that answers HTTP requests with whatever bytes a test
// scripts: broken status lines, huge or endless heads, lying lengths,
// truncated chunked bodies, a close in the middle of a body. It listens on
// 127.0.0.1 at a port the system picks and serves one connection at a time
// on a thread of its own: it reads the request (its head and the body its
// Content-Length or chunked coding announces), records the bytes, sends the
// next scripted answer and closes, unless the answer asks to hold the
// connection open (then it stays open until the client closes it or the
// server is destroyed).
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedHttpServer {
public:
    struct Answer {
        std::string bytes;
        // Keep the connection open after the bytes (a stalled server).
        bool holdOpen = false;
        // A slow drip: the bytes go in pieces of this size (0: at once),
        // dripPauseMs apart.
        size_t dripBytes = 0;
        int dripPauseMs = 0;
    };

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const;

    // Answers for the next connections, in order.
    void push(Answer answer);
    void push(std::string bytes) { push(Answer{std::move(bytes), false, 0, 0}); }
    // The answer once the pushed ones are used up (a 404 at first).
    void setDefault(Answer answer);

    // The request bytes received, one string per connection, in order.
    std::vector<std::string> requests() const;
    int connectionCount() const { return m_connections.load(); }

    // A complete response with a Content-Length.
    static std::string response(int status, const std::vector<std::string>& headerLines, const std::string& body);

private:
    void run();
    void serve(int fd);

    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    mutable std::mutex m_lock;
    std::deque<Answer> m_answers;
    Answer m_default;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
