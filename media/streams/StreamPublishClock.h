// The clock of a publishing stream: the time stamps the capture paths give
// their outgoing messages. Set to a value it runs from that value with the
// connection's millisecond time; set to -1 it follows the capture times
// handed to it, continuing from where it stood.
#pragma once

#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;

class StreamPublishClock {
public:
    static constexpr int32_t kNone = -1;

    explicit StreamPublishClock(NetConnection* connection = nullptr) : m_connection(connection) {}
    StreamPublishClock(const StreamPublishClock&) = delete;
    StreamPublishClock& operator=(const StreamPublishClock&) = delete;

    CriticalSection& lock() { return m_lock; }
    // The time stamp of a message captured at captureTime (ms).
    int32_t time(int32_t captureTime);
    // The same with now as the capture time.
    int32_t timeNow();
    // -1: follow capture times from the current value; else run from value.
    void set(int32_t value);
    void setConnection(NetConnection* connection) { m_connection = connection; }

    int32_t baseTime() const { return m_baseTime; }

private:
    uint32_t now() const;

    CriticalSection m_lock;
    int32_t m_baseTime = kNone;
    uint32_t baseWallTime = 0xFFFFFFFFu;
    int32_t frozenTime = kNone;
    int32_t anchorTime = kNone;
    NetConnection* m_connection;
};
