// RtmpStreamChannel: the message queues between a connection or stream and
// its transport. The player thread queues outgoing messages; the chunk
// writer takes them on the connection thread through the channel's
// ChunkChannel, whose message source is nextOutgoing; the receive thread
// puts incoming messages here and the owner takes them on the player
// thread. Both lists are singly linked through the messages' next links and
// guarded by the channel's lock.
#pragma once

#include "vm/gc/CriticalSection.h"

#include <cstdint>

class ChunkChannel;
class NetConnection;
class RtmpStreamServices;
class WKMessage;

// A message list linked through the messages' next links. Its tail and
// length are kept by every operation of the channel that changes the list,
// so appending and the limit's count cost the same at any length. Only the
// channel's list operations change it.
struct RtmpMessageList {
    WKMessage* head = nullptr;
    WKMessage* tail = nullptr;
    int32_t count = 0;
};

class RtmpStreamChannel {
public:
    // The data channel's kind among a stream's four channels.
    static constexpr int kDataChannelKind = 2;
    // 24 bits of data size: a longer payload cannot be announced.
    static constexpr uint32_t kLargestPayload = 0xFFFFFF;

    RtmpStreamChannel();
    ~RtmpStreamChannel();
    RtmpStreamChannel(const RtmpStreamChannel&) = delete;
    RtmpStreamChannel& operator=(const RtmpStreamChannel&) = delete;

    void queueOutgoing(WKMessage* message);
    void queueIncoming(WKMessage* message);
    // The first incoming message of the type (18, 19 and 20 also take their
    // AMF3 forms 15, 16 and 17; -1 takes any), unlinked; null when none.
    WKMessage* takeIncoming(int type);
    void discardOutgoing();
    // The chunk channel's message source.
    WKMessage* nextOutgoing(uint32_t* streamId, uint32_t* timestamp);
    static WKMessage* messageSource(void* context, int32_t value, uint32_t* streamId, uint32_t* timestamp);
    void assignStreamId();
    void resetChunkChannel();
    // Signals the transport's send event and wakes its peer session.
    void wakeTransport();

    // List operations.
    static void appendLimited(RtmpMessageList* list, WKMessage* message, int32_t limit, int32_t dropCount);
    static WKMessage* takeFirst(RtmpMessageList* list, bool needStreamId);
    static void deleteList(RtmpMessageList* list);
    // Messages of the type in the list (-1: of any type, the kept length).
    static int32_t countMessages(const RtmpMessageList& list, int type);
    // Unlinks the message at link, whose predecessor is previous (null for
    // the head), and clears its next link.
    static WKMessage* unlink(RtmpMessageList* list, WKMessage** link, WKMessage* previous);

    ChunkChannel* chunkChannel = nullptr;
    NetConnection* connection = nullptr;
    RtmpStreamServices* stream = nullptr;
    // The stream's peer-to-peer send flow (not made here: always null).
    void* peerFlow = nullptr;
    RtmpMessageList outgoing;
    RtmpMessageList incoming;
    CriticalSection lock;
    int32_t limit = -1;
    int32_t dropCount = 1;
    // Not of the record: the kind of a stream's channel (0 audio, 1 video,
    // 2 data, 3 the stream's own rule); -1 for a connection's channel.
    int32_t kind = -1;
    // Whether the chunk channel is still this channel's (until the owner
    // adds it to a writer, which frees it once it is closed).
    bool ownsChunkChannel = true;
};

// A new message of the channel's stream (stream id 0 without one), or null
// when the payload cannot be had or is longer than 24 bits can announce.
WKMessage* buildRtmpMessage(RtmpStreamChannel* channel, int8_t type, const uint8_t* bytes, uint32_t length,
                            uint32_t timestamp);
void sendRtmpMessage(RtmpStreamChannel* channel, int8_t type, const uint8_t* bytes, uint32_t length,
                     uint32_t timestamp);
