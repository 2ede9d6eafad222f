// A TCP server on 127.0.0.1 and a port the system picks, for one connection
// at a time: once a client is accepted it sends the bytes it was given, in
// writes of the given size, and gathers every byte the client sends. A
// thread of its own does it; it stops when the server is destroyed. The
// main thread waits for what it expects (received(), sentAll()), it never
// catches the thread midway.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class ScriptedByteServer {
public:
    // writeSize 0 writes as much as the socket takes at once.
    explicit ScriptedByteServer(std::string toSend = {}, size_t writeSize = 0, bool closeAfterSending = false);
    ~ScriptedByteServer();
    ScriptedByteServer(const ScriptedByteServer&) = delete;
    ScriptedByteServer& operator=(const ScriptedByteServer&) = delete;

    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    int acceptedCount() const { return m_accepted.load(); }
    bool sentAll() const { return m_sentAll.load(); }
    std::string received() const;
    // Adds bytes to send on the current (or next) connection, in writes of
    // the size given from then on.
    void send(const std::string& bytes, size_t writeSize = 0);

private:
    void run();

    int m_listener = -1;
    int m_port = 0;
    size_t m_writeSize;
    bool m_closeAfterSending;
    WakePipe m_wake;
    mutable std::mutex m_mutex;
    std::string m_toSend;
    size_t m_sent = 0;
    std::string m_received;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_sentAll{false};
    std::thread m_thread;
};
