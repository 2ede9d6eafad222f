// ChunkStreamWriter: cuts queued messages into chunks for a transport.
//
// The writer sends C0, C1 and C2 of the version-3 handshake, then one chunk
// per call of writeNext. Before each chunk it chooses a channel by a weighted
// fair rule over its last 100 choices, so chunks of a big video message
// interleave with those of audio, commands and control messages. Its own
// control channel (chunk stream 2, weight 1000) serves two queues: the first
// for Set Chunk Size, Abort, Acknowledgement and Window Acknowledgement Size,
// the second for user control messages.
//
// Flow control on the sending side: the server's acknowledgements and Set
// Peer Bandwidth messages set a send limit; no chunk is written while more
// than ten windows beyond it went out, unless an acknowledgement of ours is
// waiting to go.
//
// Every operation holds the writer lock: the transport's send loop, its
// receive thread (reader events) and the player thread (channels and queues)
// all come here. Writing is in small non-blocking steps: a short write ends
// the call, and the next call resumes where it stopped.
#pragma once

#include <cstdint>

#include "net/rtmp/ChunkWire.h"

class ChunkChannel;
class NetConnection;
class WKMessage;

// (context, source, count) -> the bytes the transport took, at most count.
using ChunkWriteFunction = uint32_t (*)(void* context, const uint8_t* source, uint32_t count);

// What the writer keeps of the handshake and the sending half of flow control.
struct ChunkWriterLinkState {
    uint32_t peerBandwidth = rtmpwire::kDefaultWindow;
    uint32_t lastAckSequence = 0;
    uint32_t bytesSent = 0;
    uint8_t ackPending = 0;
    uint32_t bytesSentAtPrevAck = 0;
    uint32_t sendLimit = rtmpwire::kDefaultWindow;
    uint32_t lastAckTime = 0;
    int handshakeState = 1;
    uint8_t* c2Buffer = nullptr;
    uint32_t c2Outstanding = rtmpwire::kHandshakeBlockBytes;
    uint8_t version = rtmpwire::kProtocolVersion;
    uint32_t bandwidthEstimate = 0;
    uint32_t roundTrip = 0;
    uint32_t lastLimitValue = 0;
    uint8_t lastLimitWasHard = 1;
    uint32_t serverWindow = 0;
};

class ChunkStreamWriter {
public:
    static constexpr int kHistoryLength = 100;
    static constexpr uint32_t kControlWeight = 1000;
    // The bandwidth estimate when the server reports no receive time, and
    // the least estimate recorded.
    static constexpr uint32_t kEstimateWithoutServerTime = 128000000;
    static constexpr uint32_t kLeastEstimate = 1000;
    // The least peer bandwidth taken from a Set Peer Bandwidth.
    static constexpr uint32_t kLeastPeerBandwidth = 1000;

    // Handshake states.
    static constexpr int kHandshakeStart = 1;
    static constexpr int kHandshakeAwaitS1 = 2;
    static constexpr int kHandshakeDone = 3;

    explicit ChunkStreamWriter(NetConnection* connection);
    ~ChunkStreamWriter();
    ChunkStreamWriter(const ChunkStreamWriter&) = delete;
    ChunkStreamWriter& operator=(const ChunkStreamWriter&) = delete;

    void setWriteFunction(ChunkWriteFunction function, void* context);

    // Writes handshake bytes or one chunk (or the part of it the transport
    // takes). Answers a message whose last chunk was just written (the caller
    // owns it; control messages stay with the writer), or null. *wrote tells
    // whether any byte went out.
    WKMessage* writeNext(bool* wrote);

    // The handshake's sending half.
    void sendHandshakeStart();
    bool onPeerS1(const uint8_t* s1, uint32_t readTime);
    bool onPeerS2(const uint8_t* s2);
    // A reader event (rtmpwire::ReaderEvent); false asks the transport to
    // close the connection.
    bool handleReaderEvent(int event, uintptr_t argument, uint32_t second);

    // Flow control.
    void onAcknowledgement(const uint8_t* payload);
    void setPeerBandwidth(int32_t value, uint8_t limitType);
    void onControlSent(WKMessage* message);

    // Channels and scheduling. addChannel takes the channel over (the writer
    // destroys it once it is closed) and gives it the lowest free chunk
    // stream id from 3 up (id 2 is the control channel's); false, with the
    // channel not added, when no id is left. An id stays taken until the
    // Abort Message of a channel closed mid-message under it has gone out.
    bool addChannel(ChunkChannel* channel, uint32_t weight, int32_t sourceValue);
    void closeChannel(ChunkChannel* channel);
    void purgeClosedChannels();
    void resetSchedule();
    ChunkChannel* selectChannel(bool* newlyFetched);
    // The next message whole, for transports that carry messages rather
    // than chunks. The owner output names the RtmpStreamChannel whose source
    // fed the channel; for other sources it is left as it is.
    WKMessage* takeNextMessage(void** owner);

    // Control queues; each takes the message over.
    void queueControl(WKMessage* message);
    void queueUserControl(WKMessage* message);
    void sendSetChunkSize(uint32_t size);
    void sendWindowAckSize(uint32_t window);
    void sendUserControl(const uint8_t* bytes, uint32_t count);
    static WKMessage* controlSource(void* context, int32_t value, uint32_t* streamId, uint32_t* timestamp);
    void clearQueues();

    // Reads for the transport and for tests (take the lock for a consistent
    // picture of several fields).
    CriticalSection& lock() { return m_lock; }
    const ChunkWriterLinkState& link() const { return m_link; }
    int32_t chunkSize() const { return m_chunkSize; }
    uint32_t timeBase() const { return m_timeBase; }
    ChunkChannel* channels() const { return m_channels; }
    ChunkChannel* controlChannel() const { return m_controlChannel; }
    uint32_t weightSum() const { return static_cast<uint32_t>(m_weightSum); }
    bool handshakeStartSent() const { return m_startSent != 0; }

private:
    struct QueueNode {
        QueueNode* next;
        WKMessage* message;
    };
    struct ControlQueue {
        QueueNode* head = nullptr;
        QueueNode* tail = nullptr;
    };

    enum State : int {
        kBasicHeader = 2,
        kMessageHeader = 3,
        kExtendedTime = 4,
        kPayload = 5,
    };

    uint32_t writeRaw(const uint8_t* source, uint32_t count, bool* wrote);
    bool writeBytes(const uint8_t* source, bool* wrote);
    bool writeHandshake(bool* wrote);
    bool flushStartBlock(bool* wrote);
    void beginChunk(ChunkChannel* channel, bool newlyFetched);
    WKMessage* finishPayload();
    static void append(ControlQueue& queue, WKMessage* message);
    static WKMessage* takeFirst(ControlQueue& queue);
    static void clear(ControlQueue& queue);
    WKMessage* makeControl(int8_t type, uint32_t value);
    // Whether an Abort Message for the chunk stream id waits in the first queue.
    bool abortQueued(int32_t id) const;

    ChunkChannel* m_channels = nullptr;
    ChunkChannel* m_current = nullptr;
    ChunkWriteFunction m_writeFunction = nullptr;
    void* m_writeContext = nullptr;
    // Each choice as its full chunk stream id, so that every channel's
    // count is kept exactly whatever its id.
    int32_t m_history[kHistoryLength] = {};
    int32_t m_historyPosition = 0;
    int32_t m_weightSum = 0;
    int m_state = kBasicHeader;
    uint8_t m_basicHeader[3] = {};
    uint32_t m_position = 0;
    int64_t m_count = 0;
    int32_t m_chunkSize = rtmpwire::kDefaultChunkSize;
    ControlQueue m_firstQueue;
    ControlQueue m_secondQueue;
    uint8_t m_startSent = 0;
    uint32_t m_timeBase = 0;
    ChunkWriterLinkState m_link;
    CriticalSection m_lock;
    NetConnection* m_connection = nullptr;

    // Not of the wire: the control channel, the format and basic header
    // length of the chunk under way, and C0 with C1 until they are out.
    ChunkChannel* m_controlChannel = nullptr;
    int m_format = 0;
    uint32_t m_basicHeaderLength = 1;
    uint8_t* m_startBlock = nullptr;
    uint32_t m_startOutstanding = 0;
};
