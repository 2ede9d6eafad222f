// The records a NetStream keeps its media in: the playback queue of what
// was received and the appended-byte input of data generation mode (each
// in its own header), the publish queue and its clock for what goes out,
// the receive queue the network thread hands messages through, and the
// statistics windows. The publish and receive records hold their locks and
// lists; the publishing and receiving behaviour lives with the code that
// publishes and receives.
#pragma once

#include "media/streams/ByteStreamInput.h"
#include "media/streams/StreamPlaybackQueue.h"
// The publish queue and clock.
#include "media/streams/StreamPublishClock.h"
#include "media/streams/StreamPublishQueue.h"
#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class NetStream;

class StreamReceiveQueue {
public:
    StreamReceiveQueue() = default;
    ~StreamReceiveQueue() { clear(); }
    StreamReceiveQueue(const StreamReceiveQueue&) = delete;
    StreamReceiveQueue& operator=(const StreamReceiveQueue&) = delete;
    void clear();
    CriticalSection& lock() { return m_lock; }
    StreamMessageList messages;
    bool dataArrived = false;

private:
    CriticalSection m_lock;
};

// One rate and count window of the stream's statistics.
struct StreamStatisticsRecord {
    uint64_t total = 0;
    uint32_t count = 0;
    uint32_t windowStart = 0;
    uint64_t windowTotal = 0;
    void reset()
    {
        total = 0;
        count = 0;
        windowStart = 0;
        windowTotal = 0;
    }
    void add(uint32_t amount)
    {
        total += amount;
        windowTotal += amount;
        ++count;
    }
};
