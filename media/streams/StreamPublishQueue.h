// The publish queue of a NetStream: the audio and video messages of the
// attached microphone and camera wait here, when the script set a buffer
// time on the publishing stream, until the connection's chunk writer pulls
// them through the queue's two message sources. When the network cannot
// keep up the queue drops video (and, further behind, audio too) and waits
// for the next key frame; it notes when it ran empty and when it grew past
// the buffer time and reports both to the publisher at most once a second.
//
// The capture threads enqueue, the network thread dequeues through the
// sources, the player thread does the rest; the recursive lock guards every
// field.
#pragma once

#include "media/streams/StreamPlaybackQueue.h"
#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class NetStream;

class StreamPublishQueue {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // A set buffer time is at least this long.
    static constexpr uint32_t kMinimumBufferTimeMs = 500;
    // Reports run at most this often.
    static constexpr uint32_t kReportIntervalMs = 1000;
    static constexpr int kAudio = 0;
    static constexpr int kVideo = 1;

    explicit StreamPublishQueue(NetConnection* connection = nullptr);
    ~StreamPublishQueue();
    StreamPublishQueue(const StreamPublishQueue&) = delete;
    StreamPublishQueue& operator=(const StreamPublishQueue&) = delete;

    CriticalSection& lock() { return m_lock; }

    // ---- The chunk writer's side
    // The message source of kind 0 (audio) or 1 (video); null for another
    // kind. The writer owns a source once it was added to it.
    ChunkChannel* source(int kind) { return kind == kAudio ? audioSource : kind == kVideo ? videoSource : nullptr; }
    void releaseSource(int kind) { m_owned[kind] = false; }
    // Makes both sources again (after the writer closed the old ones).
    void recreateSources();
    // The sources' pull function: nothing while the buffer time or the
    // stream id is 0, else the next message of the kind with its stream id
    // and time stamp.
    static WKMessage* nextMessage(void* context, int32_t kind, uint32_t* streamId, uint32_t* timestamp);

    // ---- Settings
    // 0 stays 0 (no queueing); any other value below 501 becomes 500.
    void setBufferTime(uint32_t milliseconds);
    bool hasBufferTime();
    uint32_t bufferTime();
    // Stores the id and looks up the stream of the connection that has it.
    void setStreamId(uint32_t id);
    uint32_t streamId();
    NetStream* stream();
    // Points the queue at another connection (the stream moved); the id
    // waits for the new connection's createStream reply.
    void setConnection(NetConnection* connection);

    // ---- The lists
    // Takes the message: queued, dropped by the overload rules or deleted
    // when nothing is queued.
    void enqueue(WKMessage* message);
    // The head of the kind's list, unlinked; null without a buffer time.
    WKMessage* dequeue(int kind);
    // Tail minus head time stamp of the kind's list (1 when equal or the
    // head's is -1, 0 when empty).
    uint32_t durationOfKind(int kind);
    // Largest tail minus smallest head time stamp over both lists.
    uint32_t duration();
    uint64_t bytesOfKind(int kind);
    bool awaitingKeyFrame();
    // Empties both lists; video waits for a key frame again.
    void clear();

    // ---- Reports
    // The stream's periodic work: at most once a second, the noted Empty
    // and Full events in the order they happened.
    void reportStatus(NetStream* stream);

    // The lists (the stream's measures read them under the lock).
    StreamMessageList lists[2];

private:
    uint32_t now() const;
    void dropKind(int kind);
    void wakeNetworkThread();

    uint8_t m_awaitKeyFrame = 1;
    uint32_t m_bufferEmptyAt = kNone;
    uint32_t m_bufferFullAt = kNone;
    uint32_t m_bufferTimeMs = 0;
    uint32_t lastReport = 0;
    NetConnection* m_connection = nullptr;
    CriticalSection m_lock;
    // The two chunk-stream message sources (audio, video).
    ChunkChannel* audioSource = nullptr;
    ChunkChannel* videoSource = nullptr;
    bool m_owned[2] = {};
    uint32_t m_streamId = 0;
    NetStream* m_stream = nullptr;
};
