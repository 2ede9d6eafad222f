// A loopback HTTP server that keeps no body: it reads each request's head
// and the body its Content-Length announces, counts the body's bytes and
// hashes them (FNV-1a, 64 bits), and answers 200 with a short fixed body. It
// serves one connection at a time on a thread of its own, for uploads too
// large to record (memory bounds, benchmarks). It stops when destroyed.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CountingHttpServer {
public:
    static constexpr uint64_t kHashSeed = 0xcbf29ce484222325ULL;
    static constexpr const char* kAnswerBody = "ok";

    CountingHttpServer();
    ~CountingHttpServer();
    CountingHttpServer(const CountingHttpServer&) = delete;
    CountingHttpServer& operator=(const CountingHttpServer&) = delete;

    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const;

    // Requests answered so far.
    int requestCount() const { return m_requests.load(); }
    // The last body's length and hash.
    uint64_t lastBodyLength() const;
    uint64_t lastBodyHash() const;

    // The hash the server computes, for a test's own bytes.
    static uint64_t hash(const void* bytes, size_t length, uint64_t seed = kHashSeed);

private:
    void run();
    void serve(int fd);

    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    mutable std::mutex m_lock;
    uint64_t m_lastLength = 0;
    uint64_t m_lastHash = kHashSeed;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
