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
    chunkChannel = new ChunkChannel();
    chunkChannel->setSource(&RtmpStreamChannel::messageSource, this);
    ownsChunkChannel = true;
}

void RtmpStreamChannel::queueOutgoing(WKMessage* message)
{
    if (!message)
        return;
    if (message->streamId() == 0 && isMedia(message->type())) {
        deleteMessage(message);
        return;
    }
    if (stream && message->type() > 5)
        stream->countMessage(message->dataSize(), message->type());
    {
        rtmpwire::SectionScope hold(lock);
        appendLimited(&outgoing, message, limit, dropCount);
    }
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
    if (!incoming)
        return nullptr;
    rtmpwire::SectionScope hold(lock);
    int amf3Form = -2;
    if (type >= 18 && type <= 20)
        amf3Form = type - 3;
    for (WKMessage** link = &incoming; *link; link = &(*link)->next) {
        WKMessage* message = *link;
        const int t = message->type();
        if (type == -1 || t == type || t == amf3Form) {
            *link = message->next;
            message->next = nullptr;
            return message;
        }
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
        const intptr_t gate = connection->takeConnectGate();
        if (gate == NetConnection::kGateClosed)
            return nullptr;
        if (gate != 0)
            message = reinterpret_cast<WKMessage*>(gate);
    }
    if (!message) {
        // A peer stream's data waits for its flow, which the session opens.
        // No flow is made here (peerFlow stays null).
        if (stream && stream->peerMarks[2] && kind == kDataChannelKind && !peerFlow && outgoing) {
            RTMFPInterface* session = connection && connection->io ? connection->io->peerSession() : nullptr;
            if (session)
                session->openStreamFlow(stream);
            return nullptr;
        }
        const bool needStreamId = stream && !stream->peerMarks[2];
        message = takeFirst(&outgoing, needStreamId);
    }
    if (!message)
        return nullptr;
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
        rtmpwire::SectionScope hold(lock);
        for (WKMessage* message = outgoing; message; message = message->next)
            message->setStreamId(id);
        if (connection && connection->io) {
            while (WKMessage* orphan = connection->io->takeOrphanMessage(id))
                appendLimited(&incoming, orphan, limit, dropCount);
        }
    }
    wakeTransport();
}

void RtmpStreamChannel::appendLimited(WKMessage** list, WKMessage* message, int32_t limit, int32_t dropCount)
{
    if (limit != -1 && countMessages(*list, -1) >= limit) {
        for (int32_t k = 0; k < dropCount && *list; ++k)
            deleteMessage(takeFirst(list, false));
    }
    message->next = nullptr;
    WKMessage** link = list;
    while (*link)
        link = &(*link)->next;
    *link = message;
}

WKMessage* RtmpStreamChannel::takeFirst(WKMessage** list, bool needStreamId)
{
    for (WKMessage** link = list; *link; link = &(*link)->next) {
        WKMessage* message = *link;
        if (!needStreamId || message->streamId() != 0) {
            *link = message->next;
            message->next = nullptr;
            return message;
        }
    }
    return nullptr;
}

void RtmpStreamChannel::deleteList(WKMessage** list)
{
    while (WKMessage* message = *list) {
        *list = message->next;
        deleteMessage(message);
    }
}

int32_t RtmpStreamChannel::countMessages(WKMessage* list, int type)
{
    int32_t count = 0;
    for (WKMessage* message = list; message; message = message->next) {
        if (type == -1 || message->type() == type)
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
    message->setStreamId(channel && channel->stream ? channel->stream->streamId() : 0);
    message->setTimestamp(timestamp);
    if (length)
        memcpy(message->data(), bytes, length);
    return message;
}

void sendRtmpMessage(RtmpStreamChannel* channel, int8_t type, const uint8_t* bytes, uint32_t length,
                     uint32_t timestamp)
{
    channel->queueOutgoing(buildRtmpMessage(channel, type, bytes, length, timestamp));
}
