/*
 * Implements the path of a stream's media from intake to playback, with one recursive lock around
 * the shared lists, counts, flags and clock. append filters a message, converts its audio if
 * needed, links and counts it, then tests whether buffering may end. The transitions between
 * buffering and full are only recorded as times and flags, which reportStatus later collects and
 * posts as stream events in a fixed order. Removal goes through detachHeadLocked so that the H.264
 * counts keep matching the forward video list. The clock functions turn network time plus an
 * offset into playback time, and catchUp nudges that offset.
 */
#include "media/streams/StreamPlaybackQueue.h"

#include "media/sound/decoders/SoundDecoderCache.h"
#include "media/sound/live/SoundTranscoder.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "media/streams/StreamBackBuffer.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetworkTimer.h"
#include "render/software/VideoDecompressor.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

using rtmpwire::SectionScope;

void deleteMessageList(WKMessage** head, WKMessage** tail)
{
    // The head moves on before its message is deleted, so *head is null at the end and no deleted
    // message is read. An empty list is fine.
    while (WKMessage* message = *head) {
        *head = message->next;
        message->next = nullptr;
        deleteMessage(message);
    }
    if (tail)
        *tail = nullptr;
}

void StreamMessageList::pushBack(WKMessage* message)
{
    // The index is compared and extended before the message is linked: keptIndex answers only for
    // an index that mirrors the list as it stands, and one link later the list would be a message
    // ahead. An empty list starts its index afresh, which also revives one that had gone stale.
    if (index) {
        if (!tail)
            index->reset();
        if (StreamMessageIndex* kept = keptIndex())
            kept->entries.push_back(StreamMessageIndex::entryOf(message));
    }
    message->next = nullptr;
    message->previous = tail;
    if (tail)
        tail->next = message;
    else
        head = message;
    tail = message;
}

void StreamPlayerServices::streamBufferFull()
{
    if (SoundPlayerServices* sound = streamSoundServices())
        sound->signalMediaThread();
}

bool isEndOfDataMarker(const WKMessage* message)
{
    return message && message->type() == WKMessage::kTypeAudio && message->dataSize() == 0;
}

uint32_t spanOfStamps(bool any, uint32_t smallestHead, uint32_t largestTail)
{
    if (!any)
        return 0;
    // A tail at or before the head (stamps that went back in a list, or
    // none at all) measures like equal stamps rather than wrapping round.
    if (smallestHead == StreamPlaybackQueue::kNone || largestTail <= smallestHead)
        return 1;
    return largestTail - smallestHead;
}

uint32_t spanOfLists(const StreamMessageList* lists, int count)
{
    bool any = false;
    uint32_t smallestHead = StreamPlaybackQueue::kNone;
    uint32_t largestTail = 0;
    for (int k = 0; k < count; ++k) {
        if (!lists[k].head)
            continue;
        any = true;
        // Head and tail may come from different lists. Audio from 1000 to 1500 and video from 1040
        // to 1600 give 1600 - 1000 = 600.
        smallestHead = std::min(smallestHead, lists[k].head->timestamp());
        largestTail = std::max(largestTail, lists[k].tail->timestamp());
    }
    return spanOfStamps(any, smallestHead, largestTail);
}

namespace {

// The H.264 counts follow the back buffer's classes (a seek's command
// frames are neither ends of sequence nor coded frames).
bool isH264EndOfSequence(const WKMessage* message)
{
    return backbuffer::isEndOfSequence(message);
}

bool acceptedAudioCodec(int32_t codec)
{
    return (codec >= 0 && codec <= 6) || codec == 10 || codec == 11;
}

bool samePayload(const WKMessage* a, const WKMessage* b)
{
    // Compares the sizes first, then only as many bytes as both messages have room for, since a
    // stated size may exceed a capacity and memcmp must stay inside both.
    const uint32_t size = a->dataSize();
    if (size != b->dataSize())
        return false;
    const uint32_t shown = std::min({size, a->capacity(), b->capacity()});
    return std::memcmp(a->data(), b->data(), shown) == 0;
}

}  // namespace

StreamPlaybackQueue::StreamPlaybackQueue(uint32_t startTime)
    : lastStatusReport(startTime)
    , clockStart(startTime)
{
    // Only audio and video lists get an index. The pointers lead into this object's own arrays, so
    // they stay valid for as long as the lists do.
    for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
        lists[kind].index = &forwardIndexes[kind];
        backLists[kind].index = &backIndexes[kind];
    }
}

void StreamPlaybackQueue::ensureIndexes()
{
    for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
        forwardIndexes[kind].ensure(lists[kind]);
        backIndexes[kind].ensure(backLists[kind]);
    }
}

StreamPlaybackQueue::~StreamPlaybackQueue()
{
    // The full reset still uses owner and its decompressor, so a non-null owner must outlive this
    // call.
    reset(false, false);
    releasePendingCommands();
    delete converter;
    // The cache keeps the decoders it made until it is told to let go.
    if (decoders)
        decoders->destroyDecoders();
    delete decoders;
}

void StreamPlaybackQueue::attachSound()
{
    // Without an owner, player or sound services both objects stay null, and append then queues
    // audio unconverted. An existing converter makes a second call do nothing.
    SoundPlayerServices* sound = owner && owner->player ? owner->player->streamSoundServices() : nullptr;
    if (!sound || converter)
        return;
    decoders = new SoundDecoderSet(sound);
    converter = new StreamAudioConverter(sound);
}

uint32_t StreamPlaybackQueue::now() const
{
    return owner ? owner->now() : getNetworkTimer(nullptr);
}

// ---- Intake

void StreamPlaybackQueue::append(WKMessage* message, bool fromReceiveQueue)
{
    // From here on the queue decides the message's fate: each path links it, deletes it or hands
    // it to the converter. The caller must not touch it after the call.
    if (!message)
        return;
    bool becameFull = false;
    {
        SectionScope hold(m_lock);
        message->next = nullptr;
        message->previous = nullptr;
        const uint32_t stamp = message->timestamp();
        if (!fromReceiveQueue) {
            // These tests apply only to messages straight from the network. A zero buffer time
            // refuses them all. Once pauseSent is set, only the rest of the last received instant
            // still gets in: with lastReceivedTime 4000, a message at 4000 is kept and one at 4040
            // is deleted, and a file source gets nothing in.
            const bool accepted = pauseSent ? bufferTimeMs != 0 && !(owner && owner->fileSource) &&
                                                  stamp == static_cast<uint32_t>(lastReceivedTime)
                                            : bufferTimeMs != 0;
            if (!accepted) {
                deleteMessage(message);
                return;
            }
        }
        // When seeks inside the buffer are possible, data that arrives again must not be queued
        // twice. With the newest message of the kind at 2000, one at 1990 is deleted, and one at
        // 2000 only if its payload is the same, as different messages may share a stamp. If the
        // forward list has run empty, the newest back-buffer message serves for the comparison.
        if (owner && owner->inBufferSeekPossible()) {
            const WKMessage* last = lists[message->mediaKind()].tail;
            if (!last)
                last = backLists[message->mediaKind()].tail;
            if (last && (stamp < last->timestamp() || (stamp == last->timestamp() && samePayload(message, last)))) {
                deleteMessage(message);
                return;
            }
        }
        // Until the first real video message, stamps of other messages move lastReceivedTime too.
        // After it only video does, so audio running ahead no longer shifts the time that the
        // pause test above compares with.
        if (!fromReceiveQueue) {
            if (message->type() == WKMessage::kTypeVideo && !streammedia::isCommandFrameAtTimeOne(message)) {
                lastReceivedTime = static_cast<int32_t>(stamp);
                if (firstVideoTime == -1)
                    firstVideoTime = static_cast<int32_t>(stamp);
            } else if (firstVideoTime == -1) {
                lastReceivedTime = static_cast<int32_t>(stamp);
            }
        }
        if (message->type() == WKMessage::kTypeOwnRule && appendType23(message))
            return;
        // While a key frame is awaited, frame type 1 ends the wait, type 5 passes without ending
        // it, and other types are deleted. Empty video messages skip the test.
        if (message->type() == WKMessage::kTypeVideo && message->dataSize() > 0 && awaitKeyFrame) {
            const int32_t frameType = streammedia::videoFrameType(message);
            if (frameType == 1) {
                awaitKeyFrame = 0;
            } else if (frameType != 5) {
                deleteMessage(message);
                return;
            }
        }
        // The converter may answer with a different message, or with null when there is nothing to
        // queue. Everything below must therefore use the new pointer.
        if (message->type() == WKMessage::kTypeAudio && message->dataSize() > 0 &&
            acceptedAudioCodec(streammedia::audioFormat(message)) && converter) {
            message = converter->transcode(message);
            if (!message)
                return;
        }
        // New media means the data is not complete after all. This has to come before the full
        // test, which answers true at once while dataComplete is set.
        if (message->type() != WKMessage::kTypeOwnRule)
            dataComplete = 0;
        // Link and count first, test afterwards: the full test measures the lists and
        // nalUnitCount, and this message has to be part of both.
        lists[message->mediaKind()].pushBack(message);
        countVideoIn(message);
        becameFull = recordFullIfReady(message);
        if (message->type() == WKMessage::kTypeAudio)
            audioSeen = 1;
    }
    if (becameFull)
        announceFull();
}

bool StreamPlaybackQueue::appendType23(WKMessage* message)
{
    SectionScope hold(m_lock);
    // Without in-buffer seeks the message is simply left for append to queue.
    if (!owner || !owner->inBufferSeekPossible())
        return false;
    // While infoFramesDropped is set, messages wait in pendingCommands instead of the forward
    // list.
    if (infoFramesDropped) {
        pendingCommands.pushBack(message);
        return true;
    }
    if (stepPending()) {
        const uint32_t target = static_cast<uint32_t>(stepTargetTime);
        // Messages up to 2 ms before the step target still count as reaching it: for target 500,
        // 497 is deleted and 498 ends the step. Targets 0 and 1 use floor 0, because the unsigned
        // subtraction would wrap round.
        const uint32_t floor = target >= 2 ? target - 2 : 0;
        if (message->timestamp() < floor) {
            deleteMessage(message);
            return true;
        }
        dropVideoCommandFrames();
    } else {
        releasePendingCommands();
    }
    if (owner->paused && pausedInBuffer) {
        pendingStepValue = static_cast<int32_t>(message->timestamp());
        // Under this lock: the time follows without restarting the mixer.
        owner->updateTime(message->timestamp(), true, false);
    }
    return false;
}

// ---- Buffer state

bool StreamPlaybackQueue::testFull(const WKMessage* message)
{
    // True is possible only while buffering, so one buffering phase ends once. The call may also
    // change bufferFull when it answers false.
    SectionScope hold(m_lock);
    if (!buffering)
        return false;
    if (dataComplete)
        return true;
    const uint32_t duration = bufferedDuration();
    if (duration < bufferTimeMs) {
        // Live data that ends early need not fill the whole buffer time. With a buffer time of
        // 100, the marker makes 60 ms count as full, but not 30 ms.
        const bool endOfLiveData = isEndOfDataMarker(message) && duration >= kEndOfDataMinimumMs && !recordedContent;
        if (!endOfLiveData)
            return false;
    }
    const WKMessage* newestVideo = lists[WKMessage::kKindVideo].tail;
    const int32_t framesNeeded = owner ? owner->decompressorFramesNeeded() : 0;
    if (!streammedia::isH264(newestVideo)) {
        // The walk stops at 128 messages, enough to know that the count exceeds 127. The result
        // goes into bufferFull only; it does not hold back the answer.
        if (!bufferFull)
            bufferFull = countUpTo(WKMessage::kKindVideo, kVideoMessagesEnough + 1) > kVideoMessagesEnough;
    } else {
        if (isH264EndOfSequence(message))
            return true;
        // Both sides are compared as 64-bit signed values, so neither a large unsigned count nor a
        // negative need is misread.
        if (static_cast<int64_t>(nalUnitCount) < framesNeeded)
            return false;
        bufferFull = nalUnitCount > kVideoMessagesEnough;
    }
    VideoDecompressor* decompressor = owner ? owner->decompressor : nullptr;
    if (!decompressor) {
        if (!newestVideo || !waitForVideo)
            return true;
        // A Video object waits for the decompressor the first frame makes.
        return !owner || owner->videoConsumerCount() == 0;
    }
    if (!decompressor->hardwareSurface || !recordedContent)
        return true;
    // A hardware surface of this platform takes frames whenever it decodes
    // them itself.
    return decompressor->hardwareDecoding != 0;
}

bool StreamPlaybackQueue::recordFullIfReady(const WKMessage* message)
{
    SectionScope hold(m_lock);
    if (!testFull(message))
        return false;
    // Clearing buffering makes later tests answer false until enterBuffering or a full reset sets
    // it again. The time is kept for reportStatus, which turns it into the Buffer.Full event.
    buffering = 0;
    bufferFull = 1;
    bufferFullAt = now();
    return true;
}

void StreamPlaybackQueue::announceFull()
{
    if (owner && owner->player)
        owner->player->streamBufferFull();
}

void StreamPlaybackQueue::markFullIfReady(const WKMessage* message)
{
    if (recordFullIfReady(message))
        announceFull();
}

void StreamPlaybackQueue::enterBuffering()
{
    uint32_t imposed = 0;
    {
        SectionScope hold(m_lock);
        if (buffering)
            return;
        if (owner) {
            // The first underrun imposes 5000 ms, later ones 10000 ms. The stream's buffer time is
            // only ever raised below: at 8000 the first underrun leaves it alone and the second
            // lifts it to 10000.
            imposed = owner->underrunCount == 0 ? kFirstUnderrunBufferMs : kLaterUnderrunBufferMs;
            owner->localMinBufferTimeMs = imposed;
            ++owner->underrunCount;
        }
        buffering = 1;
        bufferFull = 0;
        bufferEmptyAt = now();
    }
    // The new buffer time also goes to the server: not under the lock.
    if (owner && imposed > owner->bufferTimeMs)
        owner->setBufferTimeMs(imposed);
}

void StreamPlaybackQueue::markDataComplete()
{
    SectionScope hold(m_lock);
    // Only the change to complete asks for a flush event, so repeated calls do not post it again
    // until append has cleared dataComplete.
    if (!dataComplete)
        flushPending = 1;
    dataComplete = 1;
}

void StreamPlaybackQueue::setBufferTime(uint32_t milliseconds)
{
    SectionScope hold(m_lock);
    bufferTimeMs = milliseconds;
}

void StreamPlaybackQueue::lowerCount(uint32_t* counter)
{
    // A message that reached a list without being counted must not wrap
    // the count round.
    assert(*counter > 0);
    if (*counter > 0)
        --*counter;
}

WKMessage* StreamPlaybackQueue::detachHeadLocked(int kind)
{
    StreamMessageList& list = lists[kind];
    WKMessage* head = list.head;
    if (!head)
        return nullptr;
    // The H.264 counts follow the messages that leave, by the rule that
    // counted them in.
    if (kind == WKMessage::kKindVideo)
        countVideoOut(head);
    return backbuffer::takeHeadLinked(list);
}

WKMessage* StreamPlaybackQueue::popHead(int kind)
{
    SectionScope hold(m_lock);
    WKMessage* head = detachHeadLocked(kind);
    if (!head)
        return nullptr;
    deleteMessage(head);
    return lists[kind].head;
}

void StreamPlaybackQueue::clearBackBuffer()
{
    for (StreamMessageList& list : backLists) {
        // The three kept messages may be the very ones in a back list. Their pointers are cleared
        // before the list deletes its messages; otherwise reset would delete the same message a
        // second time.
        for (WKMessage* message = list.head; message; message = message->next) {
            for (WKMessage** copy : {&avcConfigMessage, &aacConfigMessage, &metadataMessage}) {
                if (*copy == message)
                    *copy = nullptr;
            }
        }
        list.clear();
    }
    backBufferBytes = 0;
}

void StreamPlaybackQueue::reset(bool mark, bool keep)
{
    if (owner && owner->dataGenerationMode)
        owner->clearAVCConfigCache();
    SectionScope hold(m_lock);
    // The audio path starts again; what it played is dropped (no seeks in
    // the back buffer reach played audio).
    audioFormatWord = kAudioFormatNone;
    audioCounters[0] = audioCounters[1] = 0;
    audioFlags = 0;
    audioSeen = 0;
    playedAudioMark = -1;
    playedAudio.clear();
    deleteMessage(playedAudioLast);
    playedAudioLast = nullptr;
    audioPlayedOut = 0;
    // Freezes the clock at 0; it stands still until startClock runs.
    resetClock();
    if (!keep) {
        awaitKeyFrame = 1;
        firstVideoTime = -1;
        buffering = 1;
        // Dropping both times means that no Empty or Full event from before the reset is reported.
        bufferEmptyAt = kNone;
        bufferFullAt = kNone;
        dataWhilePaused = 1;
        pauseSent = mark ? 1 : 0;
        waitForVideo = 1;
        bufferFull = 0;
        dataComplete = 0;
        flushPending = 0;
        pendingStepValue = -1;
        if (owner) {
            owner->setClientSeekActive(0);
            owner->timeMayJump = 1;
            if (owner->decompressor) {
                if (owner->fileSource)
                    owner->decompressor->flushFrames();
                else
                    owner->decompressor->discardFrames();
            }
        }
        // popHead lowers the video counts message by message; clearing them afterwards settles
        // whatever is left.
        for (int kind = 0; kind < kKinds; ++kind) {
            while (lists[kind].head)
                popHead(kind);
        }
        clearVideoCounts();
        clearBackBuffer();
        // What is still set here belongs to no back list, as clearBackBuffer has just cleared the
        // pointers that did. The order of the two steps matters.
        for (WKMessage** copy : {&avcConfigMessage, &aacConfigMessage, &metadataMessage}) {
            deleteMessage(*copy);
            *copy = nullptr;
        }
        resendAvcConfig = 0;
        switchPending = 0;
        infoFramesDropped = 0;
        releasePendingCommands();
        return;
    }
    // A partial reset keeps the queued messages. With the clock frozen above, this flag is what
    // lets resumeClockIfAudioOnly start it again for a stream with only audio queued.
    audioPlayedOut = 1;
    if (!mark) {
        const int32_t framesNeeded = owner ? owner->decompressorFramesNeeded() : 0;
        // If the kept data already suffices, the buffer never empties, so Buffer.Full is announced
        // again, except while paused.
        if (!buffering && static_cast<int64_t>(nalUnitCount) >= framesNeeded) {
            bufferEmptyAt = kNone;
            if (!(owner && owner->paused))
                bufferFullAt = now();
        }
        if (owner && owner->inBufferSeekPossible() && owner->paused)
            flushPending = 1;
    } else {
        flushPending = 1;
    }
    if (owner && owner->contentVersion < 10)
        owner->timeMayJump = 0;
}

// ---- Reporting

void StreamPlaybackQueue::reportStatus(NetStream* stream)
{
    const uint32_t time = now();
    // After a report at 1000, a call at 1050 returns (950 < 1000) and one at 1100 goes on. The
    // second condition covers times below 100, where the subtraction wraps round; those calls are
    // not held back.
    if (time - kReportWindowMs < lastStatusReport && time >= kReportWindowMs)
        return;
    bool pause, unpause, seek, step, start = false, stop = false, flush;
    bool emptyFirst;
    bool empty = false, full = false;
    uint32_t seekTime;
    {
        // Takes and clears the pending state in one step under the lock, then posts the events
        // after leaving it. A notification set meanwhile waits for the next report.
        SectionScope hold(m_lock);
        lastStatusReport = time;
        pause = pauseNotifyPending;
        unpause = unpauseNotifyPending;
        seek = seekNotifyPending;
        step = stepNotifyPending;
        pauseNotifyPending = unpauseNotifyPending = seekNotifyPending = stepNotifyPending = 0;
        seekTime = seekNotifyTime;
        if (playStartPending) {
            playStartPending = 0;
            start = true;
            // Play.Stop is reported only together with a Play.Start taken in the same call.
            stop = playStopPending != 0;
        }
        // Decided before the times are cleared. kNone is the largest value, so a missing event
        // sorts last: empty at 3000 with no full time gives Empty first and nothing second. Equal
        // times put Full first.
        emptyFirst = bufferEmptyAt < bufferFullAt;
        if (bufferEmptyAt != kNone) {
            empty = true;
            bufferEmptyAt = kNone;
        }
        if (bufferFullAt != kNone) {
            full = true;
            bufferFullAt = kNone;
        }
        flush = stop || flushPending;
        flushPending = 0;
    }
    // By now the flags are cleared, so a call with a null stream discards the notifications it
    // took.
    if (!stream)
        return;
    if (pause)
        stream->postStatusEvent("NetStream.Pause.Notify", "status", nullptr, nullptr);
    if (unpause)
        stream->postStatusEvent("NetStream.Unpause.Notify", "status", nullptr, nullptr);
    if (seek) {
        const std::string description = "Seeking " + std::to_string(seekTime) + ";client-inBufferSeek";
        stream->postStatusEvent("NetStream.Seek.Notify", "status", description.c_str(), nullptr);
    }
    if (step)
        stream->postStatusEvent("NetStream.Step.Notify", "status", nullptr, nullptr);
    if (start)
        stream->postStatusEvent("NetStream.Play.Start", "status", nullptr, nullptr);
    if (stop)
        stream->postStatusEvent("NetStream.Play.Stop", "status", nullptr, nullptr);
    const char* first = emptyFirst ? "NetStream.Buffer.Empty" : "NetStream.Buffer.Full";
    const char* second = emptyFirst ? "NetStream.Buffer.Full" : "NetStream.Buffer.Empty";
    const bool firstTaken = emptyFirst ? empty : full;
    const bool secondTaken = emptyFirst ? full : empty;
    if (firstTaken)
        stream->postStatusEvent(first, "status", nullptr, nullptr);
    if (secondTaken)
        stream->postStatusEvent(second, "status", nullptr, nullptr);
    if (flush)
        stream->postStatusEvent("NetStream.Buffer.Flush", "status", nullptr, nullptr);
}

void StreamPlaybackQueue::notifySeek(uint32_t time)
{
    SectionScope hold(m_lock);
    seekNotifyPending = 1;
    // A seek also counts as a new start: Seek.Notify is followed by Play.Start in the same report.
    playStartPending = 1;
    seekNotifyTime = time;
}

void StreamPlaybackQueue::notifyStep()
{
    SectionScope hold(m_lock);
    stepNotifyPending = 1;
    playStartPending = 1;
}

// ---- Measures

uint32_t StreamPlaybackQueue::bufferedDuration()
{
    SectionScope hold(m_lock);
    return spanOfLists(lists, kKinds);
}

uint32_t StreamPlaybackQueue::bufferedDurationOfKind(int kind)
{
    SectionScope hold(m_lock);
    const StreamMessageList& list = lists[kind];
    if (!list.head)
        return 0;
    // A leading command frame stamped at time one would stretch the span back to the beginning of
    // the stream, so measuring starts at the message after it. A single message gives 1; only an
    // empty list gives 0.
    const WKMessage* head = list.head;
    if (streammedia::isCommandFrameAtTimeOne(head) && head->next)
        head = head->next;
    return spanOfStamps(true, head->timestamp(), list.tail->timestamp());
}

uint32_t StreamPlaybackQueue::bufferedBytesOfKind(int kind)
{
    SectionScope hold(m_lock);
    uint32_t bytes = 0;
    for (const WKMessage* message = lists[kind].head; message; message = message->next)
        bytes += message->dataSize();
    return bytes;
}

uint32_t StreamPlaybackQueue::countUpTo(int kind, uint32_t limit) const
{
    // Takes no lock itself, so the caller must hold it.
    uint32_t count = 0;
    for (const WKMessage* message = lists[kind].head; message && count < limit; message = message->next)
        ++count;
    return count;
}

uint32_t StreamPlaybackQueue::countOfKind(int kind)
{
    SectionScope hold(m_lock);
    return countUpTo(kind, kNone);
}

uint32_t StreamPlaybackQueue::longestForwardList()
{
    SectionScope hold(m_lock);
    uint32_t longest = 0;
    for (int kind = 0; kind < kKinds; ++kind)
        longest = std::max(longest, countUpTo(kind, kNone));
    return longest;
}

uint32_t StreamPlaybackQueue::longestBackList()
{
    SectionScope hold(m_lock);
    uint32_t longest = 0;
    for (const StreamMessageList& list : backLists) {
        uint32_t count = 0;
        for (const WKMessage* message = list.head; message; message = message->next)
            ++count;
        longest = std::max(longest, count);
    }
    return longest;
}

uint32_t StreamPlaybackQueue::backBufferDuration()
{
    SectionScope hold(m_lock);
    // Audio and video, the first two kinds.
    return spanOfLists(backLists, 2);
}

bool StreamPlaybackQueue::videoUnderrun()
{
    SectionScope hold(m_lock);
    // Zero means that all forward lists are empty, not just video, since any queued message
    // measures at least 1.
    if (bufferedDuration() == 0)
        return true;
    // With an end of sequence queued, a short supply of frames is the expected end and not an
    // underrun.
    if (endOfSequenceQueued())
        return false;
    VideoDecompressor* decompressor = owner ? owner->decompressor : nullptr;
    if (!decompressor)
        return false;
    return decompressor->needsMoreFrames(static_cast<int32_t>(nalUnitCount));
}

// ---- Catch-up and clock

uint32_t StreamPlaybackQueue::catchUpInterval()
{
    SectionScope hold(m_lock);
    if (!owner)
        return 0;
    const bool live = owner->dataGenerationMode || (!recordedContent && !owner->fileSource);
    const uint32_t maximum = owner->bufferTimeMaxMs;
    if (!live || maximum == 0)
        return 0;
    const uint32_t duration = bufferedDuration();
    if (duration < maximum)
        return 0;
    // The further the buffer is over its maximum, the shorter the interval. With a buffer time of
    // 500 and a maximum of 2000, excess is 1500: a duration of 2400 is 400 over and gives 64, 4000
    // is 2000 over and gives 32, 5500 is 3500 over and gives 16.
    const uint32_t excess = maximum > owner->bufferTimeMs ? maximum - owner->bufferTimeMs : 0;
    const uint64_t over = duration - maximum;
    if (over > 2ull * excess)
        return 16;
    if (over > excess)
        return 32;
    return 64;
}

void StreamPlaybackQueue::catchUp()
{
    SectionScope hold(m_lock);
    // Only a running clock that no sound drives is sped up: any played audio mark or sound channel
    // rules it out.
    if (!owner || playedAudioMark != -1 || soundChannel || clockFrozen || owner->bufferTimeMaxMs == 0)
        return;
    if (bufferedDuration() <= owner->bufferTimeMaxMs)
        return;
    const uint32_t interval = catchUpInterval();
    const uint32_t time = now();
    if (interval != 0 && lastCatchUpTime + interval <= time) {
        // Each step moves playback 1 ms ahead, at most once per interval. An interval of 16 thus
        // speeds playback up by about 6 percent, one of 64 by under 2 percent.
        ++clockOffset;
        lastCatchUpTime = time;
    }
}

uint32_t StreamPlaybackQueue::clockTime()
{
    SectionScope hold(m_lock);
    if (clockFrozen)
        return clockStart + static_cast<uint32_t>(clockOffset);
    // After startClock(5000) at network time 20000, this gives 5300 at 20300. The unsigned
    // arithmetic also comes out right for a negative offset.
    return now() + static_cast<uint32_t>(clockOffset) - clockStart;
}

void StreamPlaybackQueue::startClock(int32_t value)
{
    SectionScope hold(m_lock);
    clockFrozen = 0;
    clockStart = now();
    clockOffset = value;
    lastCatchUpTime = clockStart;
}

void StreamPlaybackQueue::resumeClockIfAudioOnly()
{
    SectionScope hold(m_lock);
    // With video queued the clock is left frozen here. Audio alone starts it at the stream's seek
    // time, or at 0 without an owner.
    if (clockFrozen && audioPlayedOut && lists[WKMessage::kKindAudio].head && !lists[WKMessage::kKindVideo].head)
        startClock(owner ? static_cast<int32_t>(owner->seekTimeMs) : 0);
}

void StreamPlaybackQueue::resetClock()
{
    SectionScope hold(m_lock);
    clockFrozen = 1;
    clockStart = 0;
    clockOffset = 0;
}

// ---- Small operations

int32_t StreamPlaybackQueue::takePendingStepValue()
{
    SectionScope hold(m_lock);
    // Read and cleared under one lock, so a value is handed out once; -1 means that none is
    // pending.
    const int32_t value = pendingStepValue;
    pendingStepValue = -1;
    return value;
}

void StreamPlaybackQueue::setPendingStepValue(int32_t value)
{
    SectionScope hold(m_lock);
    pendingStepValue = value;
}

bool StreamPlaybackQueue::audioStillPlaying() const
{
    if (playedAudioMark == -1 || !soundChannel)
        return false;
    // Without a reader of the channel, a channel that exists is playing.
    return !audioClock || audioClock->isPlaying();
}

void StreamPlaybackQueue::clearType23(bool flushDecoder)
{
    SectionScope hold(m_lock);
    // No counts need lowering here, as they follow the forward video list alone.
    lists[WKMessage::kKindOwnRule].clear();
    if (flushDecoder && owner && owner->decompressor)
        owner->decompressor->discardFrames();
}

void StreamPlaybackQueue::releasePendingCommands()
{
    SectionScope hold(m_lock);
    // The held messages are deleted, not moved into the forward lists.
    pendingCommands.clear();
}
