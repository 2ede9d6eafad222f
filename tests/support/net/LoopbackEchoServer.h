// A TCP echo server on a loopback address (127.0.0.1 or ::1) and a port the
// system picks. A thread of its own accepts connections and sends back every
// byte it receives; it stops when the server is destroyed. Tests can close
// every accepted connection from the server's side.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <thread>

class LoopbackEchoServer {
public:
    enum class Family { kIPv4, kIPv6 };

    explicit LoopbackEchoServer(Family family = Family::kIPv4);
    ~LoopbackEchoServer();
    LoopbackEchoServer(const LoopbackEchoServer&) = delete;
    LoopbackEchoServer& operator=(const LoopbackEchoServer&) = delete;

    // False when the loopback address of the family is not available.
    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    // Connections accepted so far.
    int acceptedCount() const { return m_accepted.load(); }
    // Closes every connection accepted so far (the peers see the end of the
    // stream); waits until the server thread has done it. A connection the
    // server has not accepted yet stays open: wait for acceptedCount first.
    void closeConnections();

private:
    void run();
    void wake(char command);

    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_closeRounds{0};
    std::thread m_thread;
};

// True when a socket can bind to the IPv6 loopback address.
bool loopbackHasIPv6();
