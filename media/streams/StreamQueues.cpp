#include "media/streams/StreamQueues.h"

#include "net/rtmp/ChunkWire.h"

StreamPublishQueue::StreamPublishQueue()
{
    resetSources();
}

StreamPublishQueue::~StreamPublishQueue()
{
    clear();
    for (int kind = 0; kind < 2; ++kind) {
        if (m_owned[kind])
            delete m_sources[kind];
    }
}

void StreamPublishQueue::clear()
{
    rtmpwire::SectionScope hold(m_lock);
    lists[0].clear();
    lists[1].clear();
}

void StreamPublishQueue::resetSources()
{
    for (int kind = 0; kind < 2; ++kind) {
        if (m_owned[kind])
            delete m_sources[kind];
        m_sources[kind] = new ChunkChannel();
        m_sources[kind]->setSource(&StreamPublishQueue::nextMessage, this);
        m_owned[kind] = true;
    }
}

WKMessage* StreamPublishQueue::nextMessage(void* context, int32_t kind, uint32_t* streamId, uint32_t* timestamp)
{
    auto* queue = static_cast<StreamPublishQueue*>(context);
    if (kind < 0 || kind > 1)
        return nullptr;
    rtmpwire::SectionScope hold(queue->m_lock);
    StreamMessageList& list = queue->lists[kind];
    WKMessage* message = list.head;
    if (!message)
        return nullptr;
    list.head = message->next;
    if (!list.head)
        list.tail = nullptr;
    message->next = nullptr;
    if (streamId)
        *streamId = message->streamId();
    if (timestamp)
        *timestamp = message->timestamp();
    return message;
}
