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
// The receive queue of a stream without buffer time
#include "media/streams/StreamReceiveQueue.h"
#include "media/streams/StreamStatistics.h"
#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class NetStream;

class StreamPublishClock {
public:
    StreamPublishClock() = default;
    CriticalSection& lock() { return m_lock; }
    uint32_t baseTime = 0;
    bool started = false;

private:
    CriticalSection m_lock;
};

class StreamPublishQueue {
public:
    StreamPublishQueue();
    ~StreamPublishQueue();
    StreamPublishQueue(const StreamPublishQueue&) = delete;
    StreamPublishQueue& operator=(const StreamPublishQueue&) = delete;

    void clear();
    CriticalSection& lock() { return m_lock; }
    // The message source of kind 0 (audio) or 1 (video) for the chunk
    // writer. The writer owns a source once it was added to it.
    ChunkChannel* source(int kind) { return m_sources[kind]; }
    void releaseSource(int kind) { m_owned[kind] = false; }
    // Makes fresh sources after the writer closed the old ones.
    void resetSources();
    // The sources' message function: nothing is queued for sending here.
    static WKMessage* nextMessage(void* context, int32_t kind, uint32_t* streamId, uint32_t* timestamp);

    StreamMessageList lists[2];

private:
    ChunkChannel* m_sources[2] = {};
    bool m_owned[2] = {};
    CriticalSection m_lock;
};

