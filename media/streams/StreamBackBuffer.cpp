// The back buffer of a playing stream: copies of the messages it played,
// one list per media kind, trimmed by the back-buffer time and by a byte
// cap; the rewind of the video list to a key frame when a paused stream
// resumes; the target of a frame step; and the command frames that mark
// the frames a client-side seek decodes without showing.
#include "media/streams/StreamBackBuffer.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "render/software/VideoDecompressor.h"

#include <cstring>

using rtmpwire::SectionScope;

namespace backbuffer {

// Returns -1 for a null message or an index past the end, so callers can compare the result with a
// command code without a length test of their own. Both sizes are tested because the declared data
// size may be larger than the buffer that holds it.
int32_t payloadByte(const WKMessage* message, uint32_t index)
{
    if (!message || index >= message->dataSize() || index >= message->capacity())
        return -1;
    return message->data()[index];
}

// Matches when byte 1 equals either code; pass the same code twice to test for one. A command
// frame of one byte yields -1 from payloadByte and so matches none of the codes 0 to 3 used here.
bool isCommandFrameWith(const WKMessage* message, int32_t first, int32_t second)
{
    if (!streammedia::isVideoCommandFrame(message))
        return false;
    const int32_t command = payloadByte(message, 1);
    return command == first || command == second;
}

// Bytes 2 to 4 hold a signed 24-bit big-endian number, and bit 23 is spread over the top byte to
// keep the sign: FF FF D8 reads as 0xFFFFD8, becomes 0xFFFFFFD8 and gives -40. The length isn't
// tested here, so call hasCompositionOffset first.
int32_t compositionOffset(const WKMessage* message)
{
    const uint32_t raw = streammedia::readBigEndian(message->data() + 2, 3);
    return (raw & 0x800000u) ? static_cast<int32_t>(raw | 0xFF000000u) : static_cast<int32_t>(raw);
}

// The inverse of compositionOffset: -40 is cut to its low 24 bits and written as FF FF D8. An
// offset outside the signed 24-bit range loses its upper bits. The same length precondition holds.
void setCompositionOffset(WKMessage* message, int32_t offset)
{
    streammedia::writeBigEndian(message->data() + 2, static_cast<uint32_t>(offset) & 0xFFFFFFu, 3);
}

void pushBackLinked(StreamMessageList& list, WKMessage* message)
{
    list.pushBack(message);
}

// Hands the head over to the caller, who must then link it elsewhere or delete it. The byte count
// of the back buffer is not touched here; dropHead lowers it.
WKMessage* takeHeadLinked(StreamMessageList& list)
{
    WKMessage* head = list.head;
    if (!head)
        return nullptr;
    if (StreamMessageIndex* index = list.keptIndex())
        index->entries.pop_front();
    list.head = head->next;
    if (list.head)
        list.head->previous = nullptr;
    else
        list.tail = nullptr;
    // Both links are cleared so that the message carries no pointer into the list it left when it
    // is linked into another.
    head->next = nullptr;
    head->previous = nullptr;
    return head;
}

// Links the message and its index entry, but not the video counts; callers that push onto the
// forward video list run recountVideo afterwards.
void pushFront(StreamMessageList& list, WKMessage* message)
{
    if (list.index) {
        // An empty list is mirrored by an empty index, so even an index marked invalid can start
        // afresh here before it takes the new entry.
        if (!list.head)
            list.index->reset();
        if (StreamMessageIndex* index = list.keptIndex())
            index->entries.push_front(StreamMessageIndex::entryOf(message));
    }
    message->previous = nullptr;
    message->next = list.head;
    if (list.head)
        list.head->previous = message;
    else
        list.tail = message;
    list.head = message;
}

void insertAfter(StreamMessageList& list, WKMessage* after, WKMessage* message)
{
    if (StreamMessageIndex* index = list.keptIndex()) {
        const size_t at = index->positionOf(after);
        const StreamIndexEntry entry = StreamMessageIndex::entryOf(message);
        // When the neighbour isn't found the index no longer mirrors the list. It is marked
        // invalid, to be built again, while the links below are still set correctly.
        if (at == StreamMessageIndex::npos)
            index->valid = false;
        else
            index->entries.insert(at + 1, &entry, 1);
    }
    message->previous = after;
    message->next = after->next;
    if (after->next)
        after->next->previous = message;
    else
        list.tail = message;
    after->next = message;
}

// Unlinks and deletes the message that follows the given one, and does nothing at the end of the
// list. Pointers to the deleted message are dead afterwards, and the video counts are left for the
// caller to recount.
void deleteAfter(StreamMessageList& list, WKMessage* message)
{
    WKMessage* gone = message->next;
    if (!gone)
        return;
    if (StreamMessageIndex* index = list.keptIndex()) {
        const size_t at = index->positionOf(message);
        // The entry is erased only if it really stands for the message being deleted; on a
        // mismatch the index is given up, since erasing a wrong entry would leave one that points
        // to freed memory.
        if (at == StreamMessageIndex::npos || at + 1 >= index->entries.size() || index->entries[at + 1].message != gone)
            index->valid = false;
        else
            index->entries.erase(at + 1, 1);
    }
    message->next = gone->next;
    if (gone->next)
        gone->next->previous = message;
    else
        list.tail = message;
    deleteMessage(gone);
}

// Moves everything from the given message to the tail of the back list and takes its bytes off the
// back-buffer count, because forward messages aren't part of that count.
void moveRunToFront(StreamMessageList& back, WKMessage* from, StreamMessageList& forward, uint64_t* backBytes)
{
    uint64_t moved = 0;
    // The sum must be taken before the splice: afterwards the run's last message links on to the
    // old forward list, and the loop would count that too.
    for (const WKMessage* m = from; m; m = m->next)
        moved += residentBytes(m);
    *backBytes = *backBytes > moved ? *backBytes - moved : 0;
    spliceRunToFront(back, from, forward);
}

// With back A B C D, forward E F and a run starting at C, the result is back A B and forward C D E
// F. The run must belong to the back list, since its end is taken from that list's tail.
void spliceRunToFront(StreamMessageList& back, WKMessage* from, StreamMessageList& forward)
{
    // The run's entries go with it when both indexes mirror their lists;
    // otherwise both are built again before they are read.
    StreamMessageIndex* backIndex = back.keptIndex();
    if (forward.index && !forward.head)
        forward.index->reset();
    StreamMessageIndex* forwardIndex = forward.keptIndex();
    if (backIndex && forwardIndex) {
        const size_t at = backIndex->positionFromBack(from);
        if (at == StreamMessageIndex::npos) {
            backIndex->valid = false;
            forwardIndex->valid = false;
        } else {
            const size_t count = backIndex->entries.size() - at;
            // The entries are copied into the forward index before they are erased from the back
            // index, which is their source.
            forwardIndex->entries.insert(0, backIndex->entries.begin() + at, count);
            backIndex->entries.erase(at, count);
        }
    } else {
        if (back.index)
            back.index->valid = false;
        if (forward.index)
            forward.index->valid = false;
    }
    WKMessage* last = back.tail;
    unlinkRun(back, from, last);
    linkRun(forward, from, last, true);
}

// Cuts first to last out of the list while the links inside the run stay as they are, so the cost
// doesn't depend on its length. Both ends must be in this list, in order. Indexes and counts are
// the caller's task.
void unlinkRun(StreamMessageList& list, WKMessage* first, WKMessage* last)
{
    WKMessage* before = first->previous;
    WKMessage* after = last->next;
    (before ? before->next : list.head) = after;
    (after ? after->previous : list.tail) = before;
    first->previous = nullptr;
    last->next = nullptr;
}

// Expects a run as unlinkRun leaves it, with null outer links: at the front, first->previous is
// not written, and at the back, last->next is not.
void linkRun(StreamMessageList& list, WKMessage* first, WKMessage* last, bool atFront)
{
    if (atFront) {
        last->next = list.head;
        (list.head ? list.head->previous : list.tail) = last;
        list.head = first;
    } else {
        first->previous = list.tail;
        (list.tail ? list.tail->next : list.head) = first;
        list.tail = last;
    }
}

// Builds a two-byte command frame that the caller owns, or returns null when creation fails. The
// first byte has frame type 5 in its upper half and the reference's codec id in the lower, so
// codec 7 gives 0x57; a codec id that isn't positive is written as 0.
WKMessage* newMarker(uint32_t time, const WKMessage* reference, uint8_t command)
{
    WKMessage* marker = WKMessage::create(2);
    if (!marker)
        return nullptr;
    marker->setType(WKMessage::kTypeVideo);
    marker->setDataSize(2);
    marker->setTimestamp(time);
    marker->setStreamId(reference ? reference->streamId() : 0);
    const int32_t codec = streammedia::videoCodecId(reference);
    marker->data()[0] = static_cast<uint8_t>(0x50 | (codec > 0 ? codec : 0));
    marker->data()[1] = command;
    return marker;
}

// The caller owns the result, which is null when creation fails. Without a reference the stream id
// is 0.
WKMessage* newEndOfSequence(uint32_t time, const WKMessage* reference)
{
    WKMessage* message = WKMessage::create(6);
    if (!message)
        return nullptr;
    message->setType(WKMessage::kTypeVideo);
    message->setDataSize(6);
    message->setTimestamp(time);
    message->setStreamId(reference ? reference->streamId() : 0);
    const uint8_t bytes[6] = {0x17, 0x02, 0, 0, 0, 0};
    std::memcpy(message->data(), bytes, sizeof bytes);
    return message;
}

// Passes a null message through as null, so callers may hand in a config message that might not
// exist and test just the result. The caller owns the copy.
WKMessage* copyAt(const WKMessage* message, uint32_t time)
{
    if (!message)
        return nullptr;
    WKMessage* copy = message->copyTo(nullptr);
    if (!copy)
        return nullptr;
    copy->flags = message->flags;
    copy->setTimestamp(time);
    return copy;
}

// Moves a message to a seek's target time without changing when its picture is due. The original
// time is saved in overrideTimestamp and the original offset in streamWord, and the offset takes
// up the difference. Time 1000 with offset 40 moved to 1200 gets offset 40 + 1000 - 1200 = -160,
// and both pairs add up to 1040.
void stampAt(WKMessage* message, uint32_t time)
{
    // A message a seek stamped before keeps its own time and offset as they
    // were: stamping them again would make the first target its own time.
    const bool stamped = message->overrideTimestamp != -1;
    const uint32_t stamp = stamped ? static_cast<uint32_t>(message->overrideTimestamp) : message->timestamp();
    message->overrideTimestamp = static_cast<int32_t>(stamp);
    // A message too short to hold an offset is stamped in time only.
    if (hasCompositionOffset(message)) {
        const int32_t offset = stamped && message->streamWord != -1 ? message->streamWord : compositionOffset(message);
        message->streamWord = offset;
        // Worked out in 64 signed bits, because a target later than the stamp would wrap in
        // unsigned 32-bit arithmetic.
        const int64_t shifted = static_cast<int64_t>(offset) + static_cast<int64_t>(stamp) - time;
        setCompositionOffset(message, static_cast<int32_t>(shifted));
    }
    message->setTimestamp(time);
}

// Gives a time just before a frame, held at 0 so that the unsigned subtraction can't wrap: 1000
// becomes 995, and 3 becomes 0.
int32_t stampLessFive(uint32_t stamp)
{
    return stamp >= 5 ? static_cast<int32_t>(stamp - 5) : 0;
}

}  // namespace backbuffer

using namespace backbuffer;

namespace {

// The stamp is passed separately because a message moved by a seek has two times to try. A
// declared size beyond either buffer counts as different, which keeps memcmp inside both; two
// empty messages with equal stamps count as the same.
bool sameStampAndBytes(const WKMessage* message, uint32_t stamp, const WKMessage* other)
{
    if (stamp != timeOf(other) || sizeOf(message) != sizeOf(other))
        return false;
    const uint32_t size = sizeOf(message);
    if (size > message->capacity() || size > other->capacity())
        return false;
    return size == 0 || std::memcmp(message->data(), other->data(), size) == 0;
}

// The rules that keep a played message out of the back buffer.
bool refusedByBackBuffer(const StreamPlaybackQueue& queue, const WKMessage* message, uint32_t header, uint32_t stamp)
{
    // Set when a seek has stamped this message: its header then holds the seek's target, while the
    // override holds its own time.
    const bool pending = message->overrideTimestamp != -1;
    const int kind = message->mediaKind();
    // The start and end markers belong to one particular seek. Kept here, they would come back
    // into the forward list with a later rewind.
    if (isVideoType(message) && sizeOf(message) >= 2 && frameTypeOf(message) == 5) {
        const int32_t command = payloadByte(message, 1);
        if (command == kStartMarker || command == kEndMarker)
            return true;
    }
    if (isEndOfSequence(message))
        return true;
    // A sequence header or data message that a seek moved away from its own time is refused; one
    // whose two times agree goes on to the tests below.
    if ((isSequenceHeader(message) || kind == WKMessage::kKindData) && pending && stamp != header)
        return true;
    if (message->type() == WKMessage::kTypeAudio && sizeOf(message) == 0 && pending)
        return true;
    if (const WKMessage* tail = queue.backLists[kind].tail) {
        const uint32_t tailStamp = timeOf(tail);
        // Keeps a back list in time order. Both times must pass: with a tail at 500, a message
        // with header 600 and own time 480 is refused. An equal time is accepted as long as the
        // bytes differ from the tail's.
        for (uint32_t time : {header, stamp}) {
            if (time < tailStamp || sameStampAndBytes(message, time, tail))
                return true;
        }
    }
    const NetStream* owner = queue.owner;
    // At the end time of a running client-side seek, a message is kept only if it or the one after
    // it is the command frame with code 1. This reads message->next, so the link matters to the
    // result.
    if (owner && owner->clientSeekActive == 1 && queue.clientSeekEndTime != 0 && header == queue.clientSeekEndTime) {
        if (!isCommandFrameWith(message, 1, 1) && !isCommandFrameWith(message->next, 1, 1))
            return true;
    }
    return false;
}

enum class Aside { kSequenceHeader, kAacHeader, kMetaData };

}  // namespace

// Back-buffer trimming: the head of a back list goes; a message of the kind
// kept aside replaces the one kept before.
namespace {

// Works on the back lists of one queue and keeps backBufferBytes in step with what it drops. It
// takes no lock, so its users must hold the queue's lock.
struct BackTrimmer {
    StreamPlaybackQueue& queue;

    // Chooses where a dropped message survives, or null if it is to be deleted. An H.264
    // configuration, an AAC one (audio format 10 with packet byte 0) and the stream's metadata are
    // still needed to play later messages once their place in the list has been trimmed.
    WKMessage** asideSlot(int kind, WKMessage* message)
    {
        if (kind == WKMessage::kKindVideo && isSequenceHeader(message))
            return &queue.avcConfigMessage;
        if (kind == WKMessage::kKindAudio && streammedia::audioFormat(message) == 10 && message->dataSize() >= 2 &&
            payloadByte(message, 1) == 0)
            return &queue.aacConfigMessage;
        if (kind == WKMessage::kKindData && queue.isOnMetaData(message))
            return &queue.metadataMessage;
        return nullptr;
    }

    void dropHead(int kind)
    {
        WKMessage* head = takeHeadLinked(queue.backLists[kind]);
        if (!head)
            return;
        // Read before the message can be deleted. A message set aside leaves the count as well,
        // since backBufferBytes covers just the lists.
        const uint64_t bytes = residentBytes(head);
        queue.backBufferBytes = queue.backBufferBytes > bytes ? queue.backBufferBytes - bytes : 0;
        if (WKMessage** slot = asideSlot(kind, head)) {
            deleteMessage(*slot);
            *slot = head;
            return;
        }
        deleteMessage(head);
    }

    // Every back message of the kind older than the time goes.
    void dropOlderThan(int kind, uint32_t time)
    {
        while (queue.backLists[kind].head && queue.backLists[kind].head->timestamp() < time)
            dropHead(kind);
    }

    // While the list holds a second message more than limit older than
    // time, its oldest goes.
    void dropBeyondAge(int kind, uint32_t time, uint32_t limit)
    {
        // The second message is tested so that the one kept at the head still reaches back past
        // the limit. With time 10000, limit 3000 and stamps 5000, 6500 and 7500, the second is
        // 3500 old and 5000 goes; then 7500 is only 2500 old and 6500 stays.
        StreamMessageList& list = queue.backLists[kind];
        while (list.head && list.head->next &&
               static_cast<int64_t>(time) - static_cast<int64_t>(list.head->next->timestamp()) > limit)
            dropHead(kind);
    }

    // Cuts the back buffer at a key frame, so that what remains can be decoded from its first
    // frame. With key frames at 0, 2000, 4000 and 6000, time 8000 and limit 3000, the newest one
    // older than the limit is 4000: video ahead of it goes, as do audio and data stamped before
    // 4000.
    void trimOnKeyFrame(uint32_t time, uint32_t limit)
    {
        StreamMessageList& video = queue.backLists[WKMessage::kKindVideo];
        // The difference is signed, so a message later than the given time has a negative age and
        // is not taken for a very old one.
        auto age = [time](const WKMessage* m) {
            return static_cast<int64_t>(time) - static_cast<int64_t>(m->timestamp());
        };
        WKMessage* oldestKey = video.head;
        while (oldestKey && !isVideoKeyType(oldestKey))
            oldestKey = oldestKey->next;
        if (!oldestKey || age(oldestKey) < limit)
            return;
        WKMessage* restart = video.tail;
        while (restart && !(isVideoKeyType(restart) && age(restart) > limit))
            restart = restart->previous;
        // Reached when the oldest key frame is exactly as old as the limit: it passed the first
        // test, but the search asks for strictly older.
        if (!restart)
            restart = oldestKey;
        // Nothing stands before the restart frame, or the head already has its time, so there is
        // nothing older to drop.
        if (restart == video.head || video.head->timestamp() >= restart->timestamp())
            return;
        while (video.head != restart)
            dropHead(WKMessage::kKindVideo);
        dropOlderThan(WKMessage::kKindAudio, restart->timestamp());
        dropOlderThan(WKMessage::kKindData, restart->timestamp());
    }

    // The cap beside the time rule: a stream whose key frames are rare, a
    // data-only stream or an hours-long back-buffer time would otherwise
    // grow without end. The oldest message of all kinds goes first.
    void trimToCap()
    {
        while (queue.backBufferBytes > StreamPlaybackQueue::kBackBufferByteCap) {
            int oldest = -1;
            for (int kind = 0; kind < StreamPlaybackQueue::kKinds; ++kind) {
                const WKMessage* head = queue.backLists[kind].head;
                // The comparison is strict, so among heads with equal times the lowest kind goes
                // first.
                if (head && (oldest < 0 || head->timestamp() < queue.backLists[oldest].head->timestamp()))
                    oldest = kind;
            }
            // With the lists empty, a count still above the cap can't be lowered by dropping;
            // setting it to 0 matches the lists and ends the loop.
            if (oldest < 0) {
                queue.backBufferBytes = 0;
                return;
            }
            dropHead(oldest);
        }
    }
};

}  // namespace

// Stores a copy and leaves the message with the caller. The copy gets the message's own time, not
// the one a seek gave it. A refused message or a failed copy leaves the back buffer unchanged.
void StreamPlaybackQueue::addToBackBuffer(WKMessage* message, bool noTrim)
{
    if (!message)
        return;
    // drainPlayedAudio calls this with the same lock already held, so m_lock must allow a thread
    // to enter it again.
    SectionScope hold(m_lock);
    const uint32_t header = message->timestamp();
    const uint32_t stamp =
        message->overrideTimestamp != -1 ? static_cast<uint32_t>(message->overrideTimestamp) : header;
    if (refusedByBackBuffer(*this, message, header, stamp))
        return;
    WKMessage* copy = copyAt(message, stamp);
    if (!copy)
        return;
    // The copied bytes hold the offset that stampAt shifted; with the time put back, the saved
    // offset must be put back too, or the picture would be due at the wrong moment.
    if (message->streamWord != -1 && hasCompositionOffset(copy))
        setCompositionOffset(copy, message->streamWord);
    keepInBackBuffer(copy, noTrim);
}

void StreamPlaybackQueue::passHeadToBackBuffer(int kind)
{
    SectionScope hold(m_lock);
    passHeadToBackBufferHeld(kind);
}

// Does the work of addToBackBuffer without a copy, by moving the forward head itself. The caller
// holds the lock. The head leaves the forward list either way: a refused one is deleted. A kind
// out of range or an empty list does nothing.
void StreamPlaybackQueue::passHeadToBackBufferHeld(int kind)
{
    WKMessage* head = kind >= 0 && kind < kKinds ? lists[kind].head : nullptr;
    if (!head)
        return;
    const uint32_t header = head->timestamp();
    const uint32_t stamp = head->overrideTimestamp != -1 ? static_cast<uint32_t>(head->overrideTimestamp) : header;
    // Decided while the head is still linked, because one of the rules looks at the message after
    // it.
    const bool refused = refusedByBackBuffer(*this, head, header, stamp);
    head = detachHeadLocked(kind);
    if (refused) {
        deleteMessage(head);
        return;
    }
    // The message becomes what its copy would be: its own time and offset.
    head->setTimestamp(stamp);
    if (head->streamWord != -1 && hasCompositionOffset(head))
        setCompositionOffset(head, head->streamWord);
    // Cleared so that a later stampAt saves the time and offset afresh and doesn't take the
    // message for one already stamped.
    head->overrideTimestamp = -1;
    head->streamWord = -1;
    keepInBackBuffer(head, false);
}

// Moves a run of messages from the forward to the back list by relinking its two ends. Returns
// kNoRun when this way can't be used at all, 0 when the first message doesn't qualify, and
// otherwise the number moved. With a back tail at 100 and forward stamps 120, 140, 140, the second
// 140 stops the run and 2 is returned.
uint32_t StreamPlaybackQueue::passPlainRunHeld(int kind, uint32_t limit)
{
    using namespace indexmarks;
    if (!spliceRuns || (kind != WKMessage::kKindAudio && kind != WKMessage::kKindVideo))
        return kNoRun;
    // A client-side seek's end may refuse a message by its time; audio with
    // no back video is trimmed by age as it goes.
    if (owner && owner->clientSeekActive == 1 && clientSeekEndTime != 0)
        return kNoRun;
    if (kind == WKMessage::kKindAudio && !backLists[WKMessage::kKindVideo].head)
        return kNoRun;
    StreamMessageList& forward = lists[kind];
    StreamMessageList& back = backLists[kind];
    StreamMessageIndex* forwardIndex = forward.keptIndex();
    StreamMessageIndex* backIndex = back.keptIndex();
    if (!forwardIndex || !backIndex)
        return kNoRun;
    // These are references to the live index entries, not copies, so the run has to be read in
    // full before the erase below.
    const StreamIndexEntries& run = forwardIndex->entries;
    const StreamIndexEntries& kept = backIndex->entries;
    // Each message must come after the one before it, or the back buffer's
    // order rule would refuse it (an equal stamp is compared by its bytes).
    bool hasLast = !kept.empty();
    uint32_t last = hasLast ? kept.back().time : 0;
    uint32_t count = 0;
    uint64_t bytes = 0;
    bool anyKey = false;
    uint32_t newestKeyTime = 0;
    while (count < limit && count < run.size()) {
        const StreamIndexEntry& entry = run[count];
        if (!(entry.marks & kPlain) || (hasLast && entry.time <= last))
            break;
        // The run ends before the byte cap would be passed, which is why there is no trimToCap at
        // the end of this method.
        if (backBufferBytes + bytes + entry.bytes > kBackBufferByteCap)
            break;
        if (entry.marks & kKeyType) {
            anyKey = true;
            newestKeyTime = entry.time;
        }
        hasLast = true;
        last = entry.time;
        bytes += entry.bytes;
        ++count;
    }
    if (count == 0)
        return 0;
    // The messages leave the forward list, so they must leave its video counts as well. The
    // entries carry what is needed, and the messages themselves aren't read.
    if (kind == WKMessage::kKindVideo) {
        for (uint32_t k = 0; k < count; ++k)
            countVideoOut(run[k]);
    }
    WKMessage* first = run.front().message;
    WKMessage* end = run[count - 1].message;
    unlinkRun(forward, first, end);
    linkRun(back, first, end, false);
    // The entries are copied to the back index first; the erase after it removes their source.
    backIndex->entries.insert(backIndex->entries.size(), run.begin(), count);
    forwardIndex->entries.erase(0, count);
    backBufferBytes += bytes;
    // Every key frame of the run asks the time rule to trim. What it drops
    // at a key frame is older than what it drops at a later one (the
    // newest key frame older than the limit only moves on), so one trim at
    // the run's newest key frame drops what all of them would have.
    if (anyKey) {
        BackTrimmer trimmer{*this};
        trimmer.trimOnKeyFrame(newestKeyTime, owner ? owner->backBufferTimeMs : NetStream::kBackBufferTimeMs);
    }
    return count;
}

// Takes ownership of the message and expects the lock to be held. The trimming at the end may drop
// this very message if it is large enough, so callers must not use the pointer after the call.
void StreamPlaybackQueue::keepInBackBuffer(WKMessage* kept, bool noTrim)
{
    const int kind = kept->mediaKind();
    const uint32_t stamp = kept->timestamp();
    pushBackLinked(backLists[kind], kept);
    backBufferBytes += residentBytes(kept);

    BackTrimmer trimmer{*this};
    const uint32_t limit = owner ? owner->backBufferTimeMs : NetStream::kBackBufferTimeMs;
    // A stream with video is trimmed by time when a key frame arrives, as a cut elsewhere would
    // leave frames that can't be decoded. With no back video, audio sets the pace for itself and
    // for data.
    if (isVideoKeyType(kept) && kept->dataSize() > 0) {
        trimmer.trimOnKeyFrame(stamp, limit);
    } else if (kind == WKMessage::kKindAudio && !backLists[WKMessage::kKindVideo].head && !noTrim) {
        trimmer.dropBeyondAge(WKMessage::kKindAudio, stamp, limit);
        trimmer.dropBeyondAge(WKMessage::kKindData, stamp, limit);
    }
    // Runs on each call, whatever noTrim says: the flag holds back the trimming by age, not the
    // byte cap.
    trimmer.trimToCap();
}

// The message stays with the caller whether or not a copy was kept.
void NetStream::addToBackBufferIfPossible(WKMessage* message, bool noTrim)
{
    if (inBufferSeekPossible())
        playback.addToBackBuffer(message, noTrim);
}

// Builds the count again from the lists. Messages set aside by the trimmer are not included, which
// agrees with dropHead.
void StreamPlaybackQueue::recountBackBytes()
{
    SectionScope hold(m_lock);
    uint64_t bytes = 0;
    for (const StreamMessageList& list : backLists) {
        for (const WKMessage* message = list.head; message; message = message->next)
            bytes += residentBytes(message);
    }
    backBufferBytes = bytes;
}

// Counts the forward video list from nothing, for use after changes that link or delete messages
// without counting them. Either output pointer may be null.
void StreamPlaybackQueue::recountVideo(uint32_t* seekStarts, uint32_t* seekEnds)
{
    SectionScope hold(m_lock);
    clearVideoCounts();
    for (const WKMessage* message = lists[WKMessage::kKindVideo].head; message; message = message->next)
        countVideoIn(message);
    if (seekStarts)
        *seekStarts = seekStartFrameCount;
    if (seekEnds)
        *seekEnds = seekEndFrameCount;
}

namespace {

// The class is packed into the marks of the entry, so a message can be counted from its index
// entry alone. It has to agree with videoCountOf, since a message may be counted in by one way and
// out by the other.
VideoCount countOfEntry(const StreamIndexEntry& entry)
{
    return static_cast<VideoCount>((entry.marks & indexmarks::kCountMask) >> indexmarks::kCountShift);
}

// The count a forward video message adds to, if any.
uint32_t* videoCounterOf(StreamPlaybackQueue& queue, VideoCount count)
{
    switch (count) {
    case VideoCount::kEnding:
        return &queue.endOfSequenceCount;
    case VideoCount::kCodedFrame:
        return &queue.nalUnitCount;
    case VideoCount::kSeekStart:
        return &queue.seekStartFrameCount;
    case VideoCount::kSeekEnd:
        return &queue.seekEndFrameCount;
    case VideoCount::kNone:
        break;
    }
    return nullptr;
}

uint32_t* videoCounterOf(StreamPlaybackQueue& queue, const WKMessage* message)
{
    return videoCounterOf(queue, videoCountOf(message));
}

}  // namespace

void StreamPlaybackQueue::countVideoIn(const WKMessage* message)
{
    if (uint32_t* counter = videoCounterOf(*this, message))
        ++*counter;
}

void StreamPlaybackQueue::countVideoIn(const StreamIndexEntry& entry)
{
    if (uint32_t* counter = videoCounterOf(*this, countOfEntry(entry)))
        ++*counter;
}

void StreamPlaybackQueue::countVideoOut(const StreamIndexEntry& entry)
{
    lowerVideoCount(videoCounterOf(*this, countOfEntry(entry)));
}

void StreamPlaybackQueue::countVideoOut(const WKMessage* message)
{
    lowerVideoCount(videoCounterOf(*this, message));
}

void StreamPlaybackQueue::lowerVideoCount(uint32_t* counter)
{
    // Messages that belong to no count give a null counter and change nothing.
    if (!counter)
        return;
    // A command frame linked without being counted (a recount puts the
    // counts right) lowers its count to 0 at most; the H.264 counts assert.
    if (counter == &seekStartFrameCount || counter == &seekEndFrameCount)
        *counter -= *counter > 0;
    else
        lowerCount(counter);
}

void StreamPlaybackQueue::clearVideoCounts()
{
    endOfSequenceCount = 0;
    nalUnitCount = 0;
    seekStartFrameCount = 0;
    seekEndFrameCount = 0;
}

// ---- Played audio

void StreamPlaybackQueue::queuePlayedAudio(WKMessage* message)
{
    if (!message)
        return;
    // The newest message stays apart in playedAudioLast and joins the list when the next arrives.
    // A drain without the all flag therefore leaves it alone.
    if (playedAudioLast)
        playedAudio.pushBack(playedAudioLast);
    playedAudioLast = message;
}

// Passes played audio on to the back buffer, oldest first, once the sound output no longer uses
// its bytes. The originals are deleted here; the back buffer has its own copies.
void StreamPlaybackQueue::drainPlayedAudio(bool all, bool noTrim)
{
    SectionScope hold(m_lock);
    auto held = [this](const WKMessage* message) {
        return soundChannel && playedAudioHolder && message->capacity() > 0 &&
               playedAudioHolder->holdsAudio(message->data() + 1, message->capacity());
    };
    const bool keep = owner && owner->inBufferSeekPossible();
    while (WKMessage* message = playedAudio.head) {
        // Stops at the first message still in use and does not skip past it: a later one added
        // first would make the back buffer refuse this one as out of order.
        if (held(message))
            return;
        playedAudio.head = message->next;
        if (!playedAudio.head)
            playedAudio.tail = nullptr;
        message->next = nullptr;
        if (keep)
            addToBackBuffer(message, noTrim);
        deleteMessage(message);
    }
    if (all && playedAudioLast && !held(playedAudioLast)) {
        addToBackBuffer(playedAudioLast, false);
        deleteMessage(playedAudioLast);
        playedAudioLast = nullptr;
    }
}

// Prefers video and falls back to audio. The message still belongs to its list, so the pointer is
// good only until the back buffer is next trimmed or moved.
WKMessage* StreamPlaybackQueue::firstBackBufferMessage()
{
    SectionScope hold(m_lock);
    if (!owner || !owner->inBufferSeekPossible())
        return nullptr;
    if (backLists[WKMessage::kKindVideo].head)
        return backLists[WKMessage::kKindVideo].head;
    return backLists[WKMessage::kKindAudio].head;
}

// ---- Rewind

bool StreamPlaybackQueue::rewindToKeyFrame()
{
    // Puts decoded-but-hidden frames ahead of the resume point. With back frames 800 (key), 840
    // and 880 and forward frames 920 and 960, the forward list becomes start marker, config, 800,
    // 840, 880, end marker, 920, 960. What stands between the markers is stamped 920.
    SectionScope hold(m_lock);
    StreamMessageList& forward = lists[WKMessage::kKindVideo];
    StreamMessageList& back = backLists[WKMessage::kKindVideo];
    WKMessage* head = forward.head;
    WKMessage* newest = back.tail;
    if (!owner || !owner->inBufferSeekPossible() || !head || !streammedia::isH264(newest))
        return false;
    // Taken now, because the head may be among the frames popped below and must not be read after
    // that.
    const uint32_t target = head->timestamp();
    WKMessage* restart = isKeyFrame(head) ? head : nullptr;
    // Finds the nearest key frame going back, which keeps the number of frames to decode again
    // small. If there is none, the method returns false with both lists unchanged.
    for (WKMessage* m = newest; !restart && m; m = m->previous) {
        if (isKeyFrame(m))
            restart = m;
    }
    if (!restart)
        return false;
    // The walk below stamps the frames it passes in place: the forward
    // video index is built again before a seek reads it.
    forwardIndexes[WKMessage::kKindVideo].valid = false;
    // A restart at the head itself keeps the back list as it is.
    if (restart != head) {
        // Example: with a back tail at 880 and forward frames 880 and 920, the forward 880 is
        // popped; otherwise that frame would be decoded twice after the splice.
        const uint32_t newestStamp = newest->timestamp();
        // The forward frames the back list already holds go (through the
        // head pop, which keeps the H.264 counts).
        while (forward.head && forward.head->timestamp() <= newestStamp)
            popHead(WKMessage::kKindVideo);
        moveRunToFront(back, restart, forward, &backBufferBytes);
        // Looks at the new back tail, or at the one before it if the tail is H.264. If that is a
        // command frame with code 0, it moves to the front too, along with whatever follows it.
        WKMessage* carried = back.tail;
        if (carried && streammedia::isH264(carried))
            carried = carried->previous;
        if (carried && isCommandFrameWith(carried, 0, 0))
            moveRunToFront(back, carried, forward, &backBufferBytes);
    }
    // Searches from the restart point towards older messages, so the configuration found is the
    // one in force there. The one set aside by the trimmer serves when the list no longer holds
    // any.
    const WKMessage* config = nullptr;
    for (const WKMessage* m = back.tail; m && !config; m = m->previous) {
        if (isSequenceHeader(m))
            config = m;
    }
    if (!config)
        config = avcConfigMessage;
    WKMessage* configCopy = copyAt(config, target);
    if (configCopy)
        pushFront(forward, configCopy);
    // Pushed after the config, so that it ends up in front of it. The forward head is read first,
    // for the marker's stream and codec id.
    WKMessage* start = newMarker(target, forward.head, kStartMarker);
    if (!start) {
        // The lists have changed by now, so the counts must be put right even though the rewind
        // fails.
        recountVideo();
        return false;
    }
    pushFront(forward, start);

    WKMessage* last = nullptr;
    if (start->next && start->next->timestamp() <= target) {
        for (WKMessage* x = start;;) {
            // Command frames with code 0 or 1 left from an earlier seek are removed as the walk
            // meets them, so that they don't start or end the hidden stretch at the wrong place.
            if (isCommandFrameWith(x->next, 0, 1))
                deleteAfter(forward, x);
            if (x->timestamp() <= target) {
                stampAt(x, target);
                // Sequence headers that came with the frames get their own time back, while
                // overrideTimestamp stays set; the copy made above keeps the target time.
                if (isSequenceHeader(x) && x != configCopy)
                    x->setTimestamp(static_cast<uint32_t>(x->overrideTimestamp));
            }
            last = x;
            WKMessage* next = x->next;
            // Looks two messages ahead and so stops one short: the last frame at or before the
            // target is left after the end marker with its own time, and is the first one shown.
            if (!next || !next->next || next->next->timestamp() > target)
                break;
            x = next;
        }
    }
    // The end marker follows the last frame processed, with the stream and
    // codec id of the frame after it; when the walk reached the end of the
    // list, it goes after the last remaining frame with that frame's ids.
    WKMessage* after = last ? last : start;
    const WKMessage* reference = last ? (last->next ? last->next : last) : start;
    if (WKMessage* end = newMarker(target, reference, kEndMarker))
        insertAfter(forward, after, end);
    resendAvcConfig = 0;
    // The pushes, deletions and insertion above don't count, so the video counts are made afresh.
    recountVideo();
    return true;
}

// ---- Frame steps

namespace {

VideoHardwareSurface* surfaceOf(const NetStream* owner)
{
    return owner && owner->decompressor ? owner->decompressor->hardwareSurface : nullptr;
}

}  // namespace

// Finds the time to seek to for a step of so many frames: zero or more goes forward, less than
// zero goes back. Returns kNone when the lists don't reach far enough. As a side effect it may set
// stepTargetTime, the time at which the step should stop, usually five below the wanted frame's
// stamp.
uint32_t StreamPlaybackQueue::stepTarget(int64_t frames)
{
    SectionScope hold(m_lock);
    VideoHardwareSurface* surface = surfaceOf(owner);
    // The current video time, compared unsigned like every stamp (-1, no
    // frame shown yet, is after all of them).
    const uint32_t current = static_cast<uint32_t>(currentVideoTime);
    const StreamMessageList& forward = lists[WKMessage::kKindVideo];
    const StreamMessageList& back = backLists[WKMessage::kKindVideo];
    WKMessage* head = forward.head;
    if (frames >= 0) {
        // With no forward video, audio messages are counted instead: a step of 1 gives the head's
        // time, a step of 3 the time two messages further on.
        if (!head) {
            WKMessage* audio = lists[WKMessage::kKindAudio].head;
            for (int64_t moves = frames - 1; audio && moves > 0; --moves)
                audio = audio->next;
            return audio ? audio->timestamp() : kNone;
        }
        if (frames == 1) {
            // A hardware surface is asked for the time of its next frame. Without an answer, the
            // target is set 3 past the current time, or to 0 if there is no surface and nothing
            // has been shown yet.
            const int32_t next = surface ? surface->nextFrameTime(-1) : -1;
            if (surface && next != -1)
                stepTargetTime = stampLessFive(static_cast<uint32_t>(next));
            else if (!surface && currentVideoTime == -1)
                stepTargetTime = 0;
            else
                stepTargetTime = static_cast<int32_t>(current + 3);
            return head->timestamp();
        }
        WKMessage* shown = head;
        int64_t count = frames;
        if (streammedia::isH264(head)) {
            if (head->timestamp() <= current) {
                shown = head;
                while (shown && shown->timestamp() < current)
                    shown = shown->next;
            } else {
                // The head is later than the picture on screen, so frames that have left the
                // forward list may still be waiting to be shown. They are counted here and taken
                // off the step.
                WKMessage* before = back.tail;
                while (before && before->timestamp() > head->timestamp())
                    before = before->previous;
                if (before && before->timestamp() > current) {
                    int64_t behind = 0;
                    for (const WKMessage* m = before; m && m->timestamp() > current; m = m->previous)
                        ++behind;
                    count = frames - behind;
                    // The wanted frame is already in the back list. At time 1000 with back frames
                    // 1040, 1080, 1120 and 1160, a step of 2 gives count 2 - 4 = -2; two moves
                    // back from 1160 reach 1080, and the target becomes 1075.
                    if (count < 0) {
                        const WKMessage* earlier = before;
                        for (int64_t moves = behind - frames; earlier && moves > 0; --moves)
                            earlier = earlier->previous;
                        if (earlier)
                            stepTargetTime = stampLessFive(earlier->timestamp());
                    }
                }
            }
        }
        WKMessage* reached = head;
        // Reaching the head is the first frame of the step, hence one move less than the count. A
        // count below 2 leaves the result at the head.
        for (int64_t moves = count - 1; count >= 2 && moves > 0; --moves) {
            reached = reached->next;
            if (!reached)
                return kNone;
            if (shown && streammedia::isH264(shown))
                shown = shown->next;
        }
        if (shown && streammedia::isH264(shown) && count >= 0) {
            stepTargetTime = stampLessFive((shown->next ? shown->next : shown)->timestamp());
            if (surface)
                return static_cast<uint32_t>(stepTargetTime);
        }
        return reached->timestamp();
    }
    // Backward: the count negated in 64 bits (a step of -2^31 frames).
    int64_t count = -frames;
    WKMessage* newest = back.tail;
    // Without back video the newest back audio gives the time, whatever the size of the step.
    if (!newest) {
        const WKMessage* audio = backLists[WKMessage::kKindAudio].tail;
        return audio ? audio->timestamp() : kNone;
    }
    WKMessage* shown = newest;
    WKMessage* result = newest;
    // Added in 64 bits: with no frame shown yet, current is 0xFFFFFFFF and would wrap to 1 in 32.
    const uint64_t justAfter = static_cast<uint64_t>(current) + 2;
    if (streammedia::isH264(newest)) {
        if (newest->timestamp() >= justAfter) {
            while (shown && shown->timestamp() > justAfter)
                shown = shown->previous;
        } else if (head) {
            // The back list ends before the current picture, so frames already shown may still be
            // in the forward list. Those older than the current time count towards the step.
            WKMessage* first = head;
            while (first && first->timestamp() < newest->timestamp())
                first = first->next;
            if (first && first->timestamp() < current) {
                int64_t before = 0;
                for (const WKMessage* m = first; m && m->timestamp() < current; m = m->next)
                    ++before;
                count -= before;
                // The wanted frame is still in the forward list. At time 1000 with a back tail at
                // 880 and forward frames 920, 960 and 1000, a step of -1 gives count 1 - 2 = -1;
                // one move on from 920 reaches 960, and the target becomes 955.
                if (count < 0) {
                    const WKMessage* later = first;
                    for (int64_t moves = -count; later && moves > 0; --moves)
                        later = later->next;
                    if (later)
                        stepTargetTime = stampLessFive(later->timestamp());
                }
            }
        }
    }
    // Skips back frames that the forward list also covers, so that they aren't counted twice.
    if (head) {
        while (result && result->timestamp() >= head->timestamp())
            result = result->previous;
    }
    for (int64_t moves = count; moves > 0; --moves) {
        // The step would go past the oldest frame held; there is no partial step to the start of
        // the list.
        if (!result || !result->previous)
            return kNone;
        result = result->previous;
        if (shown && streammedia::isH264(shown)) {
            if (!shown->previous)
                return kNone;
            shown = shown->previous;
        }
    }
    if (shown && streammedia::isH264(shown) && count >= 0) {
        stepTargetTime = stampLessFive(shown->timestamp());
        if (surface) {
            surface->noteStep(1);
            return static_cast<uint32_t>(stepTargetTime);
        }
    }
    return result ? result->timestamp() : kNone;
}

// ---- Client-side seeks

void NetStream::setClientSeekActive(uint32_t active)
{
    // An unchanged value returns early, so the surface hears of real changes only.
    if (active == clientSeekActive)
        return;
    const uint32_t previous = clientSeekActive;
    clientSeekActive = active;
    if (VideoHardwareSurface* surface = surfaceOf(this)) {
        // While a step target is set, the surface is told 0 even though the seek is active.
        const int32_t state = active == 1 && playback.stepTargetTime == -1 ? 1 : 0;
        surface->setSeekState(state, static_cast<int32_t>(previous));
    }
}

// Tells whether the message is a command frame, which callers take as the sign to remove it, and
// applies it to the seek state where that is allowed. True therefore doesn't mean that the state
// changed.
bool StreamPlaybackQueue::handleVideoCommandFrame(WKMessage* message, bool keep)
{
    if (!message || message->type() != WKMessage::kTypeVideo || message->dataSize() == 0 ||
        streammedia::videoFrameType(message) != 5)
        return false;
    if (message->dataSize() == 1 || bufferTimeMs == 0 || !owner)
        return true;
    {
        // The receive queue's lock is held just for this look at its flag and is released before
        // the seek state changes. If data has arrived, the command is consumed without effect.
        SectionScope hold(owner->receiveQueue.lock());
        if (owner->receiveQueue.dataArrived)
            return true;
    }
    const int32_t command = payloadByte(message, 1);
    // Codes 0 and 2 begin a seek, 1 and 3 end it. With keep set, an ending command is recognised
    // but the seek stays active.
    if (command == 0 || command == 2) {
        owner->setClientSeekActive(1);
    } else if ((command == 1 || command == 3) && !keep) {
        owner->setClientSeekActive(0);
        clientSeekEndTime = 0;
        dataWhilePaused = 0;
    }
    return true;
}

// Abandons a client-side seek: removes its command frames from the forward video list and gives
// the frames between them back the times and offsets that stampAt saved.
void StreamPlaybackQueue::dropVideoCommandFrames()
{
    SectionScope hold(m_lock);
    stepTargetTime = -1;
    infoFramesDropped = 1;
    if (!owner)
        return;
    auto active = [this] { return owner->clientSeekActive == 1; };
    StreamMessageList& video = lists[WKMessage::kKindVideo];
    if (!active()) {
        // The head need not be a command frame; one shorter than 2 bytes
        // has no command byte to read.
        const int32_t command = payloadByte(video.head, 1);
        // No seek is running and the list doesn't open with a command that begins one, so there is
        // nothing to undo.
        if (command != 0 && command != 2)
            return;
    }
    // The frames below get their own time stamps back in place: the forward
    // video index is built again before a seek reads it.
    forwardIndexes[WKMessage::kKindVideo].valid = false;
    // Command frames at the very front are popped first, since deleteAfter in the next loop can
    // remove only a message that has another before it.
    while (video.head && handleVideoCommandFrame(video.head, false)) {
        popHead(WKMessage::kKindVideo);
        if (!active()) {
            recountVideo();
            return;
        }
    }
    bool ended = false;
    for (WKMessage* x = video.head; x && x->next && !ended;) {
        if (x->overrideTimestamp != -1) {
            x->setTimestamp(static_cast<uint32_t>(x->overrideTimestamp));
            x->overrideTimestamp = -1;
        }
        if (x->streamWord != -1) {
            if (hasCompositionOffset(x))
                setCompositionOffset(x, x->streamWord);
            x->streamWord = -1;
        }
        // After a deletion x stays where it is, so that its new neighbour is examined as well. The
        // walk stops once an ending command has switched the seek off; frames beyond it are left
        // as they are.
        if (handleVideoCommandFrame(x->next, false)) {
            deleteAfter(video, x);
            ended = !active();
        } else {
            x = x->next;
        }
    }
    if (!ended)
        owner->clientSeekActive = 0;
    recountVideo();
}

// Gives the position of the first ending command (code 1 or 3) counted from the head at 0, or -1
// if there is none. The position holds only until the list changes.
int32_t StreamPlaybackQueue::seekEndFrameIndex()
{
    SectionScope hold(m_lock);
    int32_t index = 0;
    for (const WKMessage* m = lists[WKMessage::kKindVideo].head; m; m = m->next, ++index) {
        if (isCommandFrameWith(m, 1, 3))
            return index;
    }
    return -1;
}

// An index of 0 or less gives the head, one past the end gives null. The message remains the
// list's own.
WKMessage* StreamPlaybackQueue::videoMessageAt(int32_t index)
{
    SectionScope hold(m_lock);
    WKMessage* message = lists[WKMessage::kKindVideo].head;
    for (int32_t k = 0; message && k < index; ++k)
        message = message->next;
    return message;
}

WKMessage* NetStream::videoMessageAt(int32_t index)
{
    SectionScope hold(playback.lock());
    if (playback.bufferTimeMs == 0)
        return nullptr;
    return playback.videoMessageAt(index);
}

// Says whether playing may go on: at once without an active seek, otherwise when enough of the
// seek is queued. An empty video list or a buffer time of 0 means not yet.
bool NetStream::clientSeekReady()
{
    if (clientSeekActive != 1)
        return true;
    SectionScope hold(playback.lock());
    const WKMessage* head = playback.lists[WKMessage::kKindVideo].head;
    if (playback.bufferTimeMs == 0 || !head)
        return false;
    // For H.264 the end marker must be queued before the hidden frames are decoded. A paused
    // stream needs no more than that; a playing one also needs as many coded frames queued as the
    // decompressor asks for.
    if (!streammedia::isH264(head))
        return true;
    if (!playback.hasSeekEndFrame())
        return false;
    if (paused)
        return true;
    return static_cast<int64_t>(playback.nalUnitCount) >= decompressorFramesNeeded();
}
