// The base of the player's sockets: a message receiver with a connection
// state and a queue of output bytes. The state is 0 closed, 1 connecting by
// host name, 2 connecting by address, 3 connected.
#pragma once

#include "player/foundation/platform/NetworkASync.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class PlatformSocket;
class PlatformSocketAddress;

class NetSocket : public NetworkASync {
public:
    enum State : int {
        kStateClosed = 0,
        kStateConnectingByName = 1,
        kStateConnectingByAddress = 2,
        kStateConnected = 3,
    };
    // onConnect's status.
    enum ConnectResult : int {
        kConnectSucceeded = 0,
        kConnectFailed = 1,
    };

    // Lists the receiver with the player's manager, state 0, no output.
    explicit NetSocket(CorePlayerServices* player);
    // Frees the queued output.
    ~NetSocket() override;

    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return this; }
    // A shutting-down player's busy socket closes itself (abort).
    void cancelPendingWork() override { abort(); }
    virtual void abort() { close(); }
    // The shut-down wait's call on a busy socket goes to asyncHook.
    void shutdownProgress(int remainingMs, int limitMs) override { asyncHook(remainingMs, limitMs); }
    // Called in each pass of the player's shut-down wait while the socket is
    // busy, with the milliseconds left and the limit; nothing by default.
    virtual void asyncHook(int remainingMs, int limitMs) { (void)remainingMs, (void)limitMs; }
    // Whether the socket has work of its own outstanding; none by default.
    virtual bool hasPendingWork() const { return false; }

    virtual bool connect(const char* host, int port) = 0;
    virtual bool connectToAddress(const PlatformSocketAddress& address, const char* host, int port) = 0;
    // While connected, writes queued output through write, dropping what was
    // written, until a write is short or fails.
    virtual void flushSendQueue();
    // Status 0 connected, 1 failed; quiet as setState was given it.
    virtual void onConnect(int status, bool quiet) { (void)status, (void)quiet; }
    virtual void onClose() {}
    virtual void onData(bool error, const uint8_t* data, int length) = 0;
    virtual const char* hostName() const = 0;
    virtual int port() const = 0;
    virtual const PlatformSocketAddress* address() const = 0;
    // The byte count written, or -1.
    virtual int write(const uint8_t* data, int length) = 0;
    virtual void close() = 0;
    // Nothing when unchanged. 1 and 2 are recorded; 3 is recorded and
    // onConnect(0, quiet) follows. 0 from 3: onClose (unless quiet); 0 from
    // 1 or 2: onConnect(1, quiet) whatever quiet says; either way the
    // socket is closed, the receiver marked closed and shut down.
    virtual void setState(int state, bool quiet);
    // The socket as a PlatformSocket, or null.
    virtual PlatformSocket* platformSocket() { return nullptr; }

    int state() const { return m_state; }
    // Appends bytes to the output queue; flushSendQueue sends them.
    void queueOutput(const uint8_t* data, size_t length);
    // The same, ignored while the socket is closed (state 0); a text goes
    // without its terminating zero.
    void appendBytes(const uint8_t* data, size_t length);
    void appendText(const char* text);
    void appendByte(uint8_t value) { appendBytes(&value, 1); }
    size_t queuedOutputBytes() const { return m_queuedBytes; }

private:
    int m_state = kStateClosed;
    // Chunks in order; the first may be partly sent (m_sentOfFirst bytes).
    std::deque<std::vector<uint8_t>> m_output;
    size_t m_sentOfFirst = 0;
    size_t m_queuedBytes = 0;
};
