// A socket-policy server on 127.0.0.1 and a port the system picks. It
// accepts connections, reads the policy request ("<policy-file-request/>"
// and a zero byte) and answers as its mode says: the configured bytes (a
// policy and its zero byte, or anything a test wants), nothing at all while
// keeping the connection open, or an immediate close. A thread of its own
// serves the connections; it stops when the responder is destroyed.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class SocketPolicyResponder {
public:
    enum class Mode {
        // After the request: the answer bytes, then the connection closes.
        kAnswer,
        // The answer bytes at once, without waiting for the request.
        kAnswerAtOnce,
        // Accepts and never answers.
        kSilent,
        // Closes every connection as soon as it is accepted.
        kClose,
    };

    explicit SocketPolicyResponder(Mode mode = Mode::kAnswer, std::string answer = {});
    ~SocketPolicyResponder();
    SocketPolicyResponder(const SocketPolicyResponder&) = delete;
    SocketPolicyResponder& operator=(const SocketPolicyResponder&) = delete;

    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    // A policy text followed by its zero byte.
    static std::string policyAnswer(const std::string& policy);

    int acceptedCount() const { return m_accepted.load(); }
    // Requests that arrived complete (the 23 bytes of the request).
    int requestCount() const { return m_requests.load(); }

private:
    void run();

    Mode m_mode;
    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
