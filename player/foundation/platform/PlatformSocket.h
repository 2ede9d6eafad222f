// The TCP connection behind the script-visible sockets (the ActionScript
// Socket, the XML socket and the policy-file request socket derive from it).
//
// Only the host lookup and connect run on a worker thread of the socket's
// own; everything else runs on the main thread, which services every socket
// by polling (serviceAll after each tick and every 0.25 s). One pass moves
// the state forward, enforces the connect time-out, sends queued output and
// reads at most one buffer, handing it to the subclass.
#pragma once

#include "player/foundation/platform/NetSocket.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/PlatformPrimitiveSocketTCP.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/text/ZinthString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ASyncManager;

class PlatformSocket : public NetSocket {
public:
    // A connect still unfinished this long after it began fails.
    static constexpr int kConnectTimeoutMs = 15000;
    // The receive buffer of one pass: content below SWF 9 reads 1024 bytes.
    static constexpr int kLegacyReceiveBytes = 1024;
    static constexpr int kReceiveBytes = 65536;
    static constexpr int kFirstFullBufferVersion = 9;

    explicit PlatformSocket(CorePlayerServices* player);
    // Closes the socket (which makes a connect in progress fail at once),
    // wakes and waits for the connect thread, then frees the output.
    ~PlatformSocket() override;

    // Refused (false, nothing changed) unless the state is 0 and no earlier
    // connect work is still winding down. Stores host and port, sets state
    // 1, keeps the receiver from deletion and starts the connect work.
    bool connect(const char* host, int port) override;
    // The same by address, state 2, with the same guard.
    bool connectToAddress(const PlatformSocketAddress& address, const char* host, int port) override;
    const char* hostName() const override { return m_host.buffer() ? m_host.buffer() : ""; }
    int port() const override { return m_port; }
    // The address to connect to, or after a connect by name the one reached.
    const PlatformSocketAddress* address() const override { return &m_connectAddress; }
    int write(const uint8_t* data, int length) override;
    void close() override;
    PlatformSocket* platformSocket() override { return this; }

    virtual void getLocalAddress(ZinthString& host, int& port);
    virtual void getRemoteAddress(ZinthString& host, int& port);
    virtual int localPort();
    virtual int remotePort();

    // One service pass (main thread).
    void runIO();
    // Services every socket listed by the manager: the walk stops at a socket
    // without a player or whose player shuts down or was asked to quit, and
    // skips sockets of a player in a modal suspension.
    static void serviceAll(ASyncManager& manager);

    PlatformPrimitiveSocketTCP& stream() { return m_stream; }
    bool isConnectThreadRunning() const { return m_connectThread.isRunning(); }

private:
    static void connectWork(void* socket);
    bool canStartConnect() const;
    bool startConnect(int state);

    TSafeThread m_connectThread{TSafeThread::kThreadTypeSocketConnect};
    bool m_connectByAddress = false;
    PlatformPrimitiveSocketTCP m_stream;
    ZinthString m_host;
    PlatformSocketAddress m_connectAddress;
    // Written by the connect work after a connect by name; copied into
    // m_connectAddress on the main thread when the result is taken.
    PlatformSocketAddress m_reachedAddress;
    int m_port = -1;
    // -1 nothing pending, 0 the connect failed, 3 it succeeded. The worker
    // publishes it after every other write of the connect work.
    std::atomic<int> m_connectResult{-1};
    // When the connect work began (elapsed clock), valid once the flag is set.
    std::atomic<int> m_connectStart{0};
    std::atomic<bool> m_connectStarted{false};
    PlatformAutoResetEvent m_wakeEvent{&m_connectThread};
    // The receive buffer, kept from pass to pass (its size follows the
    // content's version). A pass entered again from inside onData finds
    // none and uses one of its own.
    struct ReceiveBufferFree {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t, ReceiveBufferFree> m_receiveBuffer;
    int m_receiveCapacity = 0;
};
