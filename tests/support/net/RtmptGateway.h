// An RTMPT gateway on 127.0.0.1 for tests: a LoopbackHttpServer that
// answers "/kcs/ident2", "/open/1", "/send/…", "/idle/…" and "/close/…" and
// relays the bytes of the one session it opens to an RTMP server's port
// over a socket of its own. Every answer starts with a polling byte that
// follows the gateway's backlog: 1 while the server has sent bytes, then
// 3, 7, 15, 31 and 33 while it stays silent.
#pragma once

#include "tests/support/net/LoopbackHttpServer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RtmptGateway {
public:
    // pipelining 0 sends no pipelining header. Each answer waits up to
    // collectWaitMs for the server's reply to the bytes it relayed.
    explicit RtmptGateway(int rtmpPort, int pipelining = 0, int collectWaitMs = 10);
    ~RtmptGateway();
    RtmptGateway(const RtmptGateway&) = delete;
    RtmptGateway& operator=(const RtmptGateway&) = delete;

    bool isListening() const { return m_server && m_server->isListening(); }
    int port() const;
    // The polling bytes sent so far, in order.
    std::vector<uint8_t> pollingBytes() const;
    // The request paths received so far.
    std::vector<std::string> paths() const;
    // Stops serving: the listener goes and later requests fail.
    void stop();
    // While held, "/send" and "/idle" answers wait (at most ten seconds):
    // a gateway whose server is slow. The number of answers waiting so far
    // is counted.
    void holdAnswers(bool hold);
    int heldAnswers() const;

private:
    bool answer(const LoopbackHttpServer::Received& request, LoopbackHttpServer::Response* response);
    // What the RTMP server sent, after a short wait for it.
    std::string collect();

    int m_rtmpPort;
    int m_pipelining;
    int m_collectWaitMs;
    int m_relay = -1;
    uint8_t m_polling = 1;
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_hold = false;
    int m_held = 0;
    std::vector<uint8_t> m_pollingBytes;
    std::unique_ptr<LoopbackHttpServer> m_server;
    int m_port = 0;
};
