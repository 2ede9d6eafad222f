// A stream socket over the system's sockets. One thread uses it at a time,
// except close, which the owner may call while another thread connects.
//
// Connecting is blocking for its caller, but it never blocks in the system's
// connect: the socket connects in non-blocking mode and waits in poll on the
// socket and on a wake-up descriptor. A close from another thread during the
// connect wakes it (the connect fails), and the descriptor is closed only
// once the connecting thread no longer uses it, so its number cannot be
// reused under the connect's feet. A name lookup cannot be interrupted; a
// close during it takes effect when it returns.
#pragma once

#include "player/foundation/platform/CorePrimitiveSockets.h"
#include "player/foundation/platform/PlatformSocketAddress.h"

#include <atomic>
#include <mutex>

class PlatformPrimitiveSocketTCP : public CorePrimitiveSocketTCP {
public:
    PlatformPrimitiveSocketTCP();
    // Closes the socket.
    ~PlatformPrimitiveSocketTCP() override;
    PlatformPrimitiveSocketTCP(const PlatformPrimitiveSocketTCP&) = delete;
    PlatformPrimitiveSocketTCP& operator=(const PlatformPrimitiveSocketTCP&) = delete;

    bool isOpen() const override { return m_fd.load(std::memory_order_acquire) != -1; }
    // Connects to a host: "" and "localhost" mean 127.0.0.1 and dotted quads
    // and IPv6 literals (bracketed or not) are taken without a lookup; other
    // names are resolved and their addresses tried in order. Unless asked to
    // keep the send delay, TCP_NODELAY is turned on. The socket is blocking
    // afterwards. False on failure (the socket is then closed).
    bool connectToHost(const char* host, int port, bool keepSendDelay) override;
    // Connects to an address; as above without the lookup and TCP_NODELAY.
    bool connectToAddress(const PlatformSocketAddress& address);
    // Any thread: closes the socket, or, while another thread connects, makes
    // that connect fail and close it. True when not open or closed.
    bool close() override;
    // recv; a zero-byte result on a blocking socket is returned as -1.
    int receive(void* buffer, int capacity) override;
    // send without SIGPIPE; the byte count or -1.
    int send(const void* buffer, int length) override;
    void getLocalAddress(ZinthString& host, int& port) override;
    void getRemoteAddress(ZinthString& host, int& port) override;
    int localPort() override;
    int remotePort() override;

    bool setNonBlocking();
    // The socket's pending error (SO_ERROR), or -1 when it cannot be read.
    int pendingError();
    // 1 when a receive would not block (data, end of stream or an error), 0
    // when not, -1 when the poll failed.
    int pollReadable();

    // Set by the owning script socket when it closes; a connect that has not
    // begun yet then fails without opening a descriptor.
    void requestClose() { m_closeRequested.store(true, std::memory_order_release); }
    bool isCloseRequested() const { return m_closeRequested.load(std::memory_order_acquire); }
    // Clears a close request (and a pending wake-up) before a new connect.
    void prepareConnect();

    int descriptor() const { return m_fd.load(std::memory_order_acquire); }
    bool isBlocking() const { return m_blocking; }
    const PlatformSocketAddress& remoteAddress() const { return m_remoteAddress; }
    const PlatformSocketAddress& localAddress() const { return m_localAddress; }

private:
    bool connectTo(const PlatformSocketAddress& address);
    // Waits for a non-blocking connect; answers its error (ECANCELED when a
    // close woke the wait).
    int awaitConnect(int fd);
    bool closeLocked();

    std::atomic<bool> m_closeRequested{false};
    std::atomic<int> m_fd{-1};
    bool m_blocking = true;
    PlatformSocketAddress m_remoteAddress;
    PlatformSocketAddress m_localAddress;
    // Serialises close against the descriptor's creation and a connect in
    // progress; guards the two flags below.
    std::mutex m_closeLock;
    bool m_connecting = false;
    bool m_closePending = false;
    // An eventfd that wakes a connect waiting in poll.
    int m_wakeFd = -1;
};
