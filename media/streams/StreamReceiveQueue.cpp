/*
 * Sorts incoming messages into lists by type and releases them in arrival order once their
 * timestamps are due. Messages enter through deliver or append and leave through take, which
 * passes ownership to the caller, or through clear. The measuring methods keep no running totals:
 * they read the lists afresh under the lock.
 */
#include "media/streams/StreamReceiveQueue.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"

using rtmpwire::SectionScope;

namespace {

constexpr int8_t kTypeDataAmf0 = 18;
constexpr int8_t kTypeDataAmf3 = 15;
constexpr int32_t kDisposableInterFrame = 3;

// The caller must hold the queue's lock. Emptying the list also resets tail, so the next append
// can't link behind a message that has left.
WKMessage* detachHead(StreamMessageList& list)
{
    WKMessage* head = list.head;
    if (!head)
        return nullptr;
    list.head = head->next;
    if (!list.head)
        list.tail = nullptr;
    head->next = nullptr;
    head->previous = nullptr;
    return head;
}

}  // namespace

void StreamReceiveQueue::append(WKMessage* message)
{
    if (!message)
        return;
    SectionScope hold(m_lock);
    const int8_t type = message->type();
    const int kind = type == kTypeDataAmf0 || type == kTypeDataAmf3 ? WKMessage::kKindData : WKMessage::kKindVideo;
    message->previous = nullptr;
    lists[kind].pushBack(message);
}

void StreamReceiveQueue::deliver(WKMessage* message)
{
    if (!message)
        return;
    // Held across both steps, so a thread holding the lock never sees the flag without its
    // message; append enters the same lock again.
    SectionScope hold(m_lock);
    dataArrived = true;
    append(message);
}

WKMessage* StreamReceiveQueue::take(int kind, uint32_t time)
{
    if (kind < 0 || kind >= kKinds)
        return nullptr;
    SectionScope hold(m_lock);
    StreamMessageList& list = lists[kind];
    if (kind != WKMessage::kKindVideo) {
        // Only the head is tested, so a head that is not yet due holds back everything behind it.
        if (!list.head || list.head->timestamp() > time)
            return nullptr;
        return detachHead(list);
    }
    WKMessage* taken = nullptr;
    while (list.head && list.head->timestamp() <= time) {
        WKMessage* head = detachHead(list);
        // With disposable frames at 10, 20 and 30 and a key frame at 40, time 35 deletes 10 and 20
        // and returns 30; time 45 returns 40.
        deleteMessage(taken);
        taken = head;
        if (streammedia::videoFrameType(taken) != kDisposableInterFrame)
            break;
    }
    return taken;
}

uint32_t StreamReceiveQueue::durationOfKind(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return 0;
    SectionScope hold(m_lock);
    const StreamMessageList& list = lists[kind];
    if (!list.head)
        return 0;
    return spanOfStamps(true, list.head->timestamp(), list.tail->timestamp());
}

uint32_t StreamReceiveQueue::duration()
{
    SectionScope hold(m_lock);
    return spanOfLists(lists, kKinds);
}

uint32_t StreamReceiveQueue::bytesOfKind(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return 0;
    SectionScope hold(m_lock);
    uint64_t bytes = 0;
    for (const WKMessage* message = lists[kind].head; message; message = message->next)
        bytes += message->dataSize();
    // The sum is 64-bit so that it saturates here instead of wrapping.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

uint32_t StreamReceiveQueue::videoFrameChanges()
{
    SectionScope hold(m_lock);
    uint32_t changes = 0;
    const WKMessage* before = lists[WKMessage::kKindVideo].head;
    // Stamps 0, 0, 40, 40, 80 give 2; an empty list or a single message gives 0.
    for (const WKMessage* message = before ? before->next : nullptr; message; before = message, message = message->next) {
        if (message->timestamp() != before->timestamp())
            ++changes;
    }
    return changes;
}

void StreamReceiveQueue::clear()
{
    SectionScope hold(m_lock);
    for (StreamMessageList& list : lists)
        list.clear();
}
