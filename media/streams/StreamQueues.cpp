#include "media/streams/StreamQueues.h"

#include "net/rtmp/ChunkWire.h"

void deleteMessageList(WKMessage** head, WKMessage** tail)
{
    while (WKMessage* message = *head) {
        *head = message->next;
        message->next = nullptr;
        deleteMessage(message);
    }
    if (tail)
        *tail = nullptr;
}

StreamPlaybackQueue::StreamPlaybackQueue(uint32_t startTime)
    : clockStart(startTime)
{
    reset();
}

StreamPlaybackQueue::~StreamPlaybackQueue()
{
    reset();
}

void StreamPlaybackQueue::reset()
{
    rtmpwire::SectionScope hold(m_lock);
    for (int kind = 0; kind < kKinds; ++kind) {
        lists[kind].clear();
        backLists[kind].clear();
        stepLists[kind].clear();
    }
    clockOffset = 0;
    clockFrozen = false;
    lastReceivedTime = -1;
    firstVideoTime = -1;
    stepTargetTime = -1;
    currentVideoTime = -1;
    bufferEmpty = 1;
    bufferInUse = 0;
    pausedInBuffer = 0;
    playStopPending = 0;
    switchPending = 0;
    resumeSent = 0;
    pauseSent = 0;
    pauseNotifyPending = 0;
    unpauseNotifyPending = 0;
    playStartPending = 0;
    flushReportPending = 0;
    pauseRequestsInFlight = 0;
    audioClockA = 0;
    audioClockB = 0;
}

void StreamPlaybackQueue::reset(bool mark, bool keep)
{
    rtmpwire::SectionScope hold(m_lock);
    clockOffset = 0;
    clockFrozen = false;
    audioClockA = 0;
    audioClockB = 0;
    if (keep) {
        flushReportPending = mark ? 1 : 0;
        return;
    }
    for (int kind = 0; kind < kKinds; ++kind) {
        lists[kind].clear();
        backLists[kind].clear();
        stepLists[kind].clear();
    }
    bufferEmpty = 1;
    pauseSent = mark ? 1 : 0;
}

int32_t StreamPlaybackQueue::queuedCount(int kind) const
{
    int32_t count = 0;
    for (WKMessage* message = lists[kind].head; message; message = message->next)
        ++count;
    return count;
}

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

void StreamReceiveQueue::clear()
{
    rtmpwire::SectionScope hold(m_lock);
    messages.clear();
    dataArrived = false;
}

ByteStreamInput::~ByteStreamInput()
{
    clearFormats();
    for (ByteSegment& segment : segments) {
        delete[] segment.bytes;
        segment = ByteSegment{};
    }
}

void ByteStreamInput::setOnlyFormat(ByteStreamFormat* format)
{
    clearFormats();
    formats = format;
}

void ByteStreamInput::clearFormats()
{
    while (ByteStreamFormat* format = formats) {
        formats = format->nextFormat;
        delete format;
    }
}
