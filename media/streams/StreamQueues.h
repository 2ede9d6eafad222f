// The records a NetStream keeps its media in: the playback queue of what
// was received, the publish queue and its clock for what goes out, the
// receive queue the network thread hands messages through, the statistics
// windows, and the appended-byte input of data generation mode with its FLV
// demuxer entry. Here each holds its lock and its lists; the buffering,
// publishing, intake and demuxing behaviour lives with the code that plays,
// publishes and appends.
#pragma once

#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class NetStream;

// Deletes every message of a list linked through next.
void deleteMessageList(WKMessage** head, WKMessage** tail = nullptr);

// One list of received messages of a kind, head and tail.
struct StreamMessageList {
    WKMessage* head = nullptr;
    WKMessage* tail = nullptr;
    void clear() { deleteMessageList(&head, &tail); }
};

class StreamPlaybackQueue {
public:
    // Kinds of the four lists: audio, video, data and messages of type 23.
    static constexpr int kKinds = 4;

    explicit StreamPlaybackQueue(uint32_t startTime);
    ~StreamPlaybackQueue();
    StreamPlaybackQueue(const StreamPlaybackQueue&) = delete;
    StreamPlaybackQueue& operator=(const StreamPlaybackQueue&) = delete;

    // Discards every queued message and sets the clock and the buffer state
    // back to their first values.
    void reset();
    // The reset of the commands: the timing state is cleared; without keep
    // every queued message is discarded too and pauseSent takes mark.
    void reset(bool mark, bool keep);
    // Milliseconds of media buffered (nothing is buffered before the queue
    // plays).
    uint32_t bufferedMilliseconds() const { return 0; }
    CriticalSection& lock() { return m_lock; }
    int32_t queuedCount(int kind) const;

    NetStream* owner = nullptr;
    StreamMessageList lists[kKinds];
    // The back buffer and the step lists, four kinds each.
    StreamMessageList backLists[kKinds];
    StreamMessageList stepLists[kKinds];
    uint32_t clockStart = 0;
    uint32_t clockOffset = 0;
    bool clockFrozen = false;
    int32_t lastReceivedTime = -1;
    int32_t firstVideoTime = -1;
    int32_t stepTargetTime = -1;
    int32_t currentVideoTime = -1;
    uint8_t bufferEmpty = 1;
    // The buffer's state as the commands and their replies read it.
    uint32_t bufferTimeMs = 0;
    uint8_t recordedContent = 0;
    uint8_t bufferInUse = 0;
    uint8_t pausedInBuffer = 0;
    uint8_t playStopPending = 0;
    uint8_t switchPending = 0;
    uint8_t resumeSent = 0;
    uint8_t pauseSent = 0;
    uint8_t pauseNotifyPending = 0;
    uint8_t unpauseNotifyPending = 0;
    uint8_t playStartPending = 0;
    uint8_t flushReportPending = 0;
    int32_t pauseRequestsInFlight = 0;
    double audioClockA = 0;
    double audioClockB = 0;

private:
    CriticalSection m_lock;
};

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

class ByteStreamInput;

// The interface of a demuxer of appended bytes.
class ByteStreamFormat {
public:
    virtual ~ByteStreamFormat() = default;
    ByteStreamFormat* nextFormat = nullptr;
};

class ByteStreamFormatFLV final : public ByteStreamFormat {
public:
    ByteStreamFormatFLV(ByteStreamInput* input, NetStream* stream)
        : input(input)
        , stream(stream)
    {
    }
    ByteStreamInput* input;
    NetStream* stream;
};

struct ByteSegment {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

class ByteStreamInput {
public:
    ByteStreamInput() = default;
    ~ByteStreamInput();
    ByteStreamInput(const ByteStreamInput&) = delete;
    ByteStreamInput& operator=(const ByteStreamInput&) = delete;
    // Makes the format the only demuxer (the earlier ones deleted).
    void setOnlyFormat(ByteStreamFormat* format);
    void clearFormats();

    ByteStreamFormat* formats = nullptr;
    ByteSegment segments[2];
    uint64_t consumed = 0;
    uint8_t seekClockPending = 0;
    uint8_t seekFramePending = 0;
    int32_t detection = 0;
    NetStream* stream = nullptr;
};
