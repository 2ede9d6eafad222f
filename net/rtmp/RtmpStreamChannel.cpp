/*
 * Passes messages by pointer through two lists that can be bounded; whoever unlinks a message owns
 * it, and the channel deletes what it drops or still holds at its end. queueOutgoing appends and
 * wakes the transport, whose chunk writer comes back through messageSource to nextOutgoing. There
 * the connection's gate, an unopened peer flow or a missing stream id can hold messages back, and
 * assignStreamId releases those that wait for an id. The static list helpers take no lock
 * themselves.
 */
#include "net/rtmp/RtmpStreamChannel.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "net/rtmp/RTMFPInterface.h"
#include "player/foundation/platform/WKMessage.h"

#include <cstring>

namespace {

bool isMedia(int8_t type)
{
    return type == WKMessage::kTypeAudio || type == WKMessage::kTypeVideo;
}

}  // namespace

RtmpStreamChannel::RtmpStreamChannel()
{
    resetChunkChannel();
}

RtmpStreamChannel::~RtmpStreamChannel()
{
    deleteList(&outgoing);
    deleteList(&incoming);
    if (ownsChunkChannel)
        delete chunkChannel;
}

void RtmpStreamChannel::resetChunkChannel()
{
    if (ownsChunkChannel)
        delete chunkChannel;
    // A chunk channel already handed to a writer is not freed here; only the pointer to it is
    // replaced.
    chunkChannel = new ChunkChannel();
    chunkChannel->setSource(&RtmpStreamChannel::messageSource, this);
    ownsChunkChannel = true;
}

void RtmpStreamChannel::queueOutgoing(WKMessage* message)
{
    if (!message)
        return;
    // Audio and video without a stream id are dropped at once. Other types may wait in the list
    // until assignStreamId gives them one.
    if (message->streamId() == 0 && isMedia(message->type())) {
        deleteMessage(message);
        return;
    }
    // Counted before the append: once listed, the message may be taken or deleted by another
    // thread.
    if (stream && message->type() > 5)
        stream->countMessage(message->dataSize(), message->type());
    {
        rtmpwire::SectionScope hold(lock);
        appendLimited(&outgoing, message, limit, dropCount);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it.
    wakeTransport();
}

void RtmpStreamChannel::wakeTransport()
{
    if (!connection || !connection->io)
        return;
    connection->io->signalSend();
    if (RTMFPInterface* session = connection->io->peerSession())
        session->wakeNetworkThread();
}

void RtmpStreamChannel::queueIncoming(WKMessage* message)
{
    if (!message)
        return;
    rtmpwire::SectionScope hold(lock);
    appendLimited(&incoming, message, limit, dropCount);
}

WKMessage* RtmpStreamChannel::takeIncoming(int type)
{
    if (!incoming.head)
        return nullptr;
    rtmpwire::SectionScope hold(lock);
    int amf3Form = -2;
    if (type >= 18 && type <= 20)
        amf3Form = type - 3;
    WKMessage* previous = nullptr;
    for (WKMessage** link = &incoming.head; *link; previous = *link, link = &(*link)->next) {
        const int t = (*link)->type();
        if (type == -1 || t == type || t == amf3Form)
            return unlink(&incoming, link, previous);
    }
    return nullptr;
}

void RtmpStreamChannel::discardOutgoing()
{
    rtmpwire::SectionScope hold(lock);
    deleteList(&outgoing);
}

WKMessage* RtmpStreamChannel::nextOutgoing(uint32_t* streamId, uint32_t* timestamp)
{
    rtmpwire::SectionScope hold(lock);
    WKMessage* message = nullptr;
    if (connection) {
        // The gate has three answers: kGateClosed sends nothing, zero lets the queue go on, and
        // any other value is a message pointer that goes ahead of the queue.
        const intptr_t gate = connection->takeConnectGate();
        if (gate == NetConnection::kGateClosed)
            return nullptr;
        if (gate != 0)
            message = reinterpret_cast<WKMessage*>(gate);
    }
    if (!message) {
        // A peer stream's data waits for its flow, which the session opens.
        // No flow is made here (peerFlow stays null).
        if (stream && stream->peerMarks[2] && kind == kDataChannelKind && !peerFlow && outgoing.head) {
            RTMFPInterface* session = connection && connection->io ? connection->io->peerSession() : nullptr;
            if (session)
                session->openStreamFlow(stream);
            return nullptr;
        }
        // On an ordinary stream, messages with stream id 0 are passed over and stay queued. A peer
        // stream or a connection's channel takes the head whatever its id.
        const bool needStreamId = stream && !stream->peerMarks[2];
        message = takeFirst(&outgoing, needStreamId);
    }
    if (!message)
        return nullptr;
    // One message is deleted per call, even one that came from the gate, and the caller gets null
    // as if nothing were queued.
    if (stream && stream->peerMarks[0]) {
        deleteMessage(message);
        return nullptr;
    }
    if (streamId)
        *streamId = message->streamId();
    if (timestamp)
        *timestamp = message->timestamp();
    return message;
}

// A plain function for the chunk channel's callback; context is the channel given to setSource in
// resetChunkChannel.
WKMessage* RtmpStreamChannel::messageSource(void* context, int32_t, uint32_t* streamId, uint32_t* timestamp)
{
    return static_cast<RtmpStreamChannel*>(context)->nextOutgoing(streamId, timestamp);
}

void RtmpStreamChannel::assignStreamId()
{
    if (!stream)
        return;
    const uint32_t id = stream->streamId();
    {
        // Stamping happens under the lock, so nextOutgoing cannot meet a half-stamped list.
        // Messages the transport kept for this id then join the incoming list in the order they
        // are taken.
        rtmpwire::SectionScope hold(lock);
        for (WKMessage* message = outgoing.head; message; message = message->next)
            message->setStreamId(id);
        if (connection && connection->io) {
            while (WKMessage* orphan = connection->io->takeOrphanMessage(id))
                appendLimited(&incoming, orphan, limit, dropCount);
        }
    }
    // Messages held back for want of an id can go now, so the writer has to look again.
    wakeTransport();
}

void RtmpStreamChannel::appendLimited(RtmpMessageList* list, WKMessage* message, int32_t limit, int32_t dropCount)
{
    // At the limit the oldest messages make room. With limit 3, dropCount 2 and three messages
    // listed, two are deleted and the new one brings the count to 2. A limit of -1 means no bound.
    if (limit != -1 && list->count >= limit) {
        for (int32_t k = 0; k < dropCount && list->head; ++k)
            deleteMessage(unlink(list, &list->head, nullptr));
    }
    message->next = nullptr;
    if (list->tail)
        list->tail->next = message;
    else
        list->head = message;
    list->tail = message;
    ++list->count;
}

// Writing through link serves the head and inner messages alike. When the tail goes, previous
// takes its place; for a sole message that is null, so the list ends up empty at both ends.
WKMessage* RtmpStreamChannel::unlink(RtmpMessageList* list, WKMessage** link, WKMessage* previous)
{
    WKMessage* message = *link;
    *link = message->next;
    if (list->tail == message)
        list->tail = previous;
    --list->count;
    message->next = nullptr;
    return message;
}

WKMessage* RtmpStreamChannel::takeFirst(RtmpMessageList* list, bool needStreamId)
{
    WKMessage* previous = nullptr;
    for (WKMessage** link = &list->head; *link; previous = *link, link = &(*link)->next) {
        if (!needStreamId || (*link)->streamId() != 0)
            return unlink(list, link, previous);
    }
    return nullptr;
}

void RtmpStreamChannel::deleteList(RtmpMessageList* list)
{
    WKMessage* message = list->head;
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    while (message) {
        // Read before the message that holds the link is deleted.
        WKMessage* next = message->next;
        deleteMessage(message);
        message = next;
    }
}

int32_t RtmpStreamChannel::countMessages(const RtmpMessageList& list, int type)
{
    if (type == -1)
        return list.count;
    int32_t count = 0;
    for (WKMessage* message = list.head; message; message = message->next) {
        if (message->type() == type)
            ++count;
    }
    return count;
}

WKMessage* buildRtmpMessage(RtmpStreamChannel* channel, int8_t type, const uint8_t* bytes, uint32_t length,
                            uint32_t timestamp)
{
    // A longer payload would be announced by its low 24 bits only, and the
    // stream would be corrupt from there on.
    if (length > RtmpStreamChannel::kLargestPayload)
        return nullptr;
    WKMessage* message = WKMessage::create(length);
    if (!message)
        return nullptr;
    if (!message->resize(length)) {
        deleteMessage(message);
        return nullptr;
    }
    message->setType(type);
    // A stream without an id yet gives 0 here, which assignStreamId replaces while the message is
    // queued.
    message->setStreamId(channel && channel->stream ? channel->stream->streamId() : 0);
    message->setTimestamp(timestamp);
    if (length)
        memcpy(message->data(), bytes, length);
    return message;
}

void sendRtmpMessage(RtmpStreamChannel* channel, int8_t type, const uint8_t* bytes, uint32_t length,
                     uint32_t timestamp)
{
    // A failed build yields null, which queueOutgoing ignores, so the caller is not told that
    // nothing was queued.
    channel->queueOutgoing(buildRtmpMessage(channel, type, bytes, length, timestamp));
}
