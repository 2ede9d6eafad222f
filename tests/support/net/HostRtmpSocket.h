// A transport's socket for tests: a thin adapter over the host's socket
// streams (host::SocketStreamPair) with verified TLS, answering as the
// shell's socket does (TLS status 10 on success, 0 on any failure).
//
// Every connect is recorded in a log the test may share between sockets
// ("tcp" or "tls", host, port), so the order of a connect strategy can be
// read back. A socket made with refuse set records and refuses every
// connect without touching the network; with a gate it first waits there
// until the test opens it (holding a transport's connection thread).
#pragma once

#include "host/net/SocketStreamPair.h"
#include "host/net/TlsTrust.h"
#include "net/rtmp/RtmpSocket.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct RtmpConnectLog {
    struct Attempt {
        std::string kind;
        std::string host;
        int port;
    };
    std::vector<Attempt> attempts() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return list;
    }
    void add(const char* kind, const char* host, int port)
    {
        std::lock_guard<std::mutex> hold(lock);
        list.push_back({kind, host ? host : "", port});
    }
    mutable std::mutex lock;
    std::vector<Attempt> list;
};

// Holds connects until opened.
class RtmpConnectGate {
public:
    void open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_open; });
    }
    // Waits until this many connects (in all) have reached the gate.
    void awaitArrival(int arrivals = 1)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this, arrivals] { return m_waiting >= arrivals || m_open; });
    }
    // The connects that have reached the gate so far.
    int arrivals()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

class HostRtmpSocket final : public RtmpSocket {
public:
    struct Options {
        std::shared_ptr<RtmpConnectLog> log;
        host::TlsTrust trust;
        bool refuse = false;
        std::shared_ptr<RtmpConnectGate> gate;
        // A platform that gives no local address for the socket.
        bool hideLocalAddress = false;
    };

    explicit HostRtmpSocket(Options options);
    ~HostRtmpSocket() override;

    bool connect(const char* host, int port, bool combinePackets) override;
    int connectTLS(const char* host, int port, bool combinePackets) override;
    bool isTLSAvailable() override { return true; }
    int startTLS(const char* host) override;
    int read(void* buffer, int size) override;
    int write(const void* data, int size) override;
    void close() override;
    bool localAddress(RtmpSocketAddress* out) override;
    const void* localAddressKey() override
    {
        return m_pair && !m_options.hideLocalAddress ? &m_keyValue : nullptr;
    }

private:
    bool openPair(const char* host, int port, bool tls);
    // Moves the opening on until it stands or fails (or close is asked).
    bool settle();

    Options m_options;
    std::mutex m_lock;
    std::unique_ptr<host::SocketStreamPair> m_pair;
    std::atomic<bool> m_closeRequested{false};
    int m_wake[2] = {-1, -1};
    int m_keyValue = 1;
};

}  // namespace testsupport
