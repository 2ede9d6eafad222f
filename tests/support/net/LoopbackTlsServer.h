// A TLS server on 127.0.0.1 at a port the system picks, with a certificate
// made at test time (TestCertificates.h). It serves one connection at a time
// on a thread of its own: after the handshake it either echoes every byte
// back or answers the first request head with fixed bytes (an HTTPS server),
// and it can be held to old protocol versions to show that a client refuses
// them. It stops when destroyed.
#pragma once

#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/TestCertificates.h"

#include <atomic>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

class LoopbackTlsServer {
public:
    enum class Mode { kEcho, kHttp };

    struct Options {
        TestCertificate certificate;
        Mode mode = Mode::kEcho;
        // kHttp: the bytes sent after the request head.
        std::string httpAnswer;
        // The highest protocol version offered (an OpenSSL version number such
        // as TLS1_VERSION); 0 for the library's highest.
        int maxVersion = 0;
        int minVersion = 0;
    };

    explicit LoopbackTlsServer(Options options);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    bool isListening() const { return m_listener != -1 && m_context != nullptr; }
    int port() const { return m_port; }
    // Handshakes that completed and that failed so far.
    int handshakesCompleted() const { return m_completed.load(); }
    int handshakesFailed() const { return m_failed.load(); }

private:
    void run();
    void serve(int fd);

    Options m_options;
    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    std::atomic<int> m_completed{0};
    std::atomic<int> m_failed{0};
    std::thread m_thread;
};
