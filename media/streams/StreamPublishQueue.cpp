/*
 * Buffers outgoing audio and video in two linked lists between enqueue and nextMessage, the pull
 * callback that both chunk sources get with the queue as context. Messages pass only while a
 * buffer time and a stream id are set; otherwise arrivals are deleted and pulls return null.
 * Enqueue measures the queued time span first, sheds load in steps, then appends and signals the
 * connection's I/O. The times of running empty or overfull stay in two fields until reportStatus
 * turns them into status events. Methods call each other with m_lock held, so that lock must stay
 * recursive.
 */
#include "media/streams/StreamPublishQueue.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RTMFPInterface.h"

#include <algorithm>

using rtmpwire::SectionScope;

namespace publishqueue {

constexpr int kFrameTypeKey = 1;
constexpr int kFrameTypeDisposable = 3;

// The type is the high four bits of the first payload byte, so 0x17 gives 1, a key frame. An empty
// message gives 0, which counts as neither key nor disposable.
int frameType(const WKMessage* message)
{
    return message->dataSize() > 0 ? message->data()[0] >> 4 : 0;
}

}  // namespace publishqueue

StreamPublishQueue::StreamPublishQueue(NetConnection* connection) : m_connection(connection)
{
    lastReport = now();
    recreateSources();
    clear();
}

StreamPublishQueue::~StreamPublishQueue()
{
    clear();
    for (int kind = 0; kind < 2; ++kind) {
        // A source given up through releaseSource belongs to the chunk writer, and deleting it
        // here would free it twice.
        if (m_owned[kind])
            delete source(kind);
    }
}

uint32_t StreamPublishQueue::now() const
{
    return getNetworkTimer(m_connection);
}

void StreamPublishQueue::recreateSources()
{
    SectionScope hold(m_lock);
    for (int kind = 0; kind < 2; ++kind) {
        ChunkChannel*& slot = kind == kAudio ? audioSource : videoSource;
        if (m_owned[kind])
            delete slot;
        // A slot that is no longer owned is overwritten without a delete, because the writer holds
        // the old source. The new one is owned here until it is released.
        slot = new ChunkChannel();
        slot->setSource(&StreamPublishQueue::nextMessage, this);
        m_owned[kind] = true;
    }
}

WKMessage* StreamPublishQueue::nextMessage(void* context, int32_t kind, uint32_t* streamId, uint32_t* timestamp)
{
    auto* queue = static_cast<StreamPublishQueue*>(context);
    if (!queue)
        return nullptr;
    SectionScope hold(queue->m_lock);
    if (queue->m_bufferTimeMs == 0 || queue->m_streamId == 0)
        return nullptr;
    // The message leaves the list here, so the caller becomes responsible for it.
    WKMessage* message = queue->dequeue(kind);
    if (!message)
        return nullptr;
    if (streamId)
        *streamId = message->streamId() & 0xFFFFFF;
    if (timestamp)
        *timestamp = message->timestamp();
    return message;
}

void StreamPublishQueue::setBufferTime(uint32_t milliseconds)
{
    SectionScope hold(m_lock);
    if (milliseconds != 0 && milliseconds <= kMinimumBufferTimeMs)
        milliseconds = kMinimumBufferTimeMs;
    m_bufferTimeMs = milliseconds;
}

bool StreamPublishQueue::hasBufferTime()
{
    SectionScope hold(m_lock);
    return m_bufferTimeMs != 0;
}

uint32_t StreamPublishQueue::bufferTime()
{
    SectionScope hold(m_lock);
    return m_bufferTimeMs;
}

void StreamPublishQueue::setStreamId(uint32_t id)
{
    SectionScope hold(m_lock);
    m_streamId = id;
    // Cleared before the search, so an id that no stream of the connection has leaves null and not
    // the previous stream.
    m_stream = nullptr;
    if (!m_connection || id == 0)
        return;
    // Taken while m_lock is held. Code that takes both locks in the opposite order could deadlock
    // with this.
    SectionScope streams(m_connection->streamsLock);
    for (RtmpStreamServices* entry = m_connection->streams; entry; entry = entry->nextStream) {
        if (entry->streamId() == id) {
            m_stream = static_cast<NetStream*>(entry);
            break;
        }
    }
}

uint32_t StreamPublishQueue::streamId()
{
    SectionScope hold(m_lock);
    return m_streamId;
}

NetStream* StreamPublishQueue::stream()
{
    SectionScope hold(m_lock);
    return m_stream;
}

void StreamPublishQueue::setConnection(NetConnection* connection)
{
    SectionScope hold(m_lock);
    m_connection = connection;
    // The new connection gives the stream a new id.
    m_streamId = 0;
    m_stream = nullptr;
}

void StreamPublishQueue::dropKind(int kind)
{
    lists[kind].clear();
}

void StreamPublishQueue::enqueue(WKMessage* message)
{
    if (!message)
        return;
    SectionScope hold(m_lock);
    if (m_bufferTimeMs == 0 || m_streamId == 0) {
        deleteMessage(message);
        return;
    }
    // The limits in 64 bits: a buffer time near 2^32 ms doubled must not
    // wrap to a small limit that drops everything.
    const uint64_t limit = m_bufferTimeMs;
    // Measured before the new message is added. With a limit of 1000 ms, a span of 1001 to 1500
    // refuses only disposable frames, 1501 to 2000 empties the video list, and above 2000 both
    // lists are emptied. The arriving message still goes through the checks below, so audio is
    // queued even then.
    const uint64_t queued = duration();
    bool late = false;
    if (queued > 2 * limit) {
        dropKind(kAudio);
        dropKind(kVideo);
        m_awaitKeyFrame = 1;
        m_bufferFullAt = now();
    } else if (queued > limit + limit / 2) {
        dropKind(kVideo);
        m_awaitKeyFrame = 1;
        m_bufferFullAt = now();
    } else if (queued > limit) {
        m_bufferFullAt = now();
        late = true;
    }
    const int kind = message->mediaKind();
    if (kind == kVideo) {
        const int type = publishqueue::frameType(message);
        // No other frame is decoded from a disposable one, so leaving it out does not break the
        // picture and needs no wait for a key frame.
        if (late && type == publishqueue::kFrameTypeDisposable) {
            deleteMessage(message);
            return;
        }
        if (m_awaitKeyFrame) {
            // Frames between key frames build on earlier ones that were dropped, so they are
            // useless until a key frame restarts the sequence.
            if (type != publishqueue::kFrameTypeKey) {
                deleteMessage(message);
                return;
            }
            m_awaitKeyFrame = 0;
        }
    } else if (kind != kAudio) {
        deleteMessage(message);
        return;
    }
    lists[kind].pushBack(message);
    wakeNetworkThread();
}

void StreamPublishQueue::wakeNetworkThread()
{
    NetConnectionIO* io = m_connection ? m_connection->io : nullptr;
    // Without I/O the message simply stays in its list until something pulls it.
    if (!io)
        return;
    io->signalSend();
    if (RTMFPInterface* session = io->peerSession())
        session->wakeNetworkThread();
}

WKMessage* StreamPublishQueue::dequeue(int kind)
{
    SectionScope hold(m_lock);
    if (m_bufferTimeMs == 0 || (kind != kAudio && kind != kVideo))
        return nullptr;
    StreamMessageList& list = lists[kind];
    WKMessage* message = list.head;
    if (!message)
        return nullptr;
    list.head = message->next;
    // A stale tail would make the next append link to a message that has already been handed out.
    if (!list.head)
        list.tail = nullptr;
    message->next = nullptr;
    // Noted only when this removal emptied the second list too; a pull from an already empty list
    // returned earlier and leaves the time alone.
    if (!lists[kAudio].head && !lists[kVideo].head)
        m_bufferEmptyAt = now();
    return message;
}

uint32_t StreamPublishQueue::durationOfKind(int kind)
{
    SectionScope hold(m_lock);
    if (kind != kAudio && kind != kVideo)
        return 0;
    const StreamMessageList& list = lists[kind];
    if (!list.head)
        return 0;
    const uint32_t head = list.head->timestamp();
    const uint32_t tail = list.tail->timestamp();
    // Returning 1 keeps a list with a single message distinguishable from an empty one.
    if (head == tail || head == kNone)
        return 1;
    return tail - head;
}

uint32_t StreamPublishQueue::duration()
{
    SectionScope hold(m_lock);
    bool any = false;
    uint32_t first = 0;
    uint32_t last = 0;
    for (const StreamMessageList& list : lists) {
        if (!list.head)
            continue;
        const uint32_t head = list.head->timestamp();
        const uint32_t tail = list.tail->timestamp();
        // Audio from 1000 to 1400 and video from 900 to 1300 span 900 to 1400, so the result is
        // 500.
        first = any ? std::min(first, head) : head;
        last = any ? std::max(last, tail) : tail;
        any = true;
    }
    if (!any)
        return 0;
    if (first >= last)
        return first == last ? 1 : 0;
    return last - first;
}

uint64_t StreamPublishQueue::bytesOfKind(int kind)
{
    SectionScope hold(m_lock);
    if (kind != kAudio && kind != kVideo)
        return 0;
    uint64_t total = 0;
    for (const WKMessage* message = lists[kind].head; message; message = message->next)
        total += message->dataSize();
    return total;
}

bool StreamPublishQueue::awaitingKeyFrame()
{
    SectionScope hold(m_lock);
    return m_awaitKeyFrame != 0;
}

void StreamPublishQueue::clear()
{
    SectionScope hold(m_lock);
    // Pending notes are discarded with the messages, so events from before the clear are not
    // reported.
    m_bufferEmptyAt = kNone;
    m_bufferFullAt = kNone;
    m_awaitKeyFrame = 1;
    lists[kAudio].clear();
    lists[kVideo].clear();
}

void StreamPublishQueue::reportStatus(NetStream* stream)
{
    const uint32_t current = now();
    SectionScope hold(m_lock);
    // Elapsed time, wrap-safe: one report run a second at most.
    if (current - lastReport < kReportIntervalMs)
        return;
    lastReport = current;
    const uint32_t emptyAt = m_bufferEmptyAt;
    const uint32_t fullAt = m_bufferFullAt;
    // Reset before the null check, so notes are consumed even when there is no stream to tell.
    // Several events of one kind within a second collapse into the latest.
    m_bufferEmptyAt = kNone;
    m_bufferFullAt = kNone;
    if (!stream)
        return;
    auto post = [stream](uint32_t at, const char* code) {
        if (at != kNone)
            stream->postStatusEvent(code, "status", nullptr, nullptr);
    };
    // kNone is the largest 32-bit value, so a missing event sorts last and post skips it: empty at
    // 400 with no full time posts Empty alone. Equal times post Full first.
    if (emptyAt < fullAt) {
        post(emptyAt, "NetStream.Buffer.Empty");
        post(fullAt, "NetStream.Buffer.Full");
    } else {
        post(fullAt, "NetStream.Buffer.Full");
        post(emptyAt, "NetStream.Buffer.Empty");
    }
}
