// The decoding side of the playback queue: the playback clock, led by the
// audio the mixer has consumed when the stream has audio and by the queue's
// wall clock otherwise, and the choice of the next due message of each kind
// (late video frames dropped, data held behind earlier media, audio paced
// by the mixer's demand).
#include "media/streams/StreamPlaybackQueue.h"

#include "media/streams/NetStream.h"
#include "render/software/VideoDecompressor.h"
#include "net/rtmp/ChunkWire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using rtmpwire::SectionScope;

namespace {

int64_t stampOf(const WKMessage* message)
{
    return static_cast<int64_t>(message->timestamp());
}

// Whether two messages carry the same time stamp, length and bytes.
bool sameMessage(const WKMessage* a, const WKMessage* b)
{
    if (a->timestamp() != b->timestamp() || a->dataSize() != b->dataSize())
        return false;
    if (a->dataSize() == 0)
        return true;
    return a->data() && b->data() && std::memcmp(a->data(), b->data(), a->dataSize()) == 0;
}

}  // namespace

int64_t StreamPlaybackQueue::playbackClock()
{
    catchUp();
    SectionScope hold(m_lock);
    if (clockFrozen || !audioStillPlaying() || !audioClock)
        return clockTime();
    double clock = static_cast<double>(playedAudioMark) +
                   static_cast<double>(audioClock->samplesConsumed()) * kMsPerSample - latencyMs;
    const bool pausedFile = owner && owner->paused && owner->fileSource;
    if (!pausedFile) {
        const double since = audioClock->msSinceLastMix();
        if (since >= 0)
            clock += since;
    }
    const double time = static_cast<double>(now());
    if (dataComplete && soundChannel && !lists[WKMessage::kKindAudio].head) {
        // The stream has ended and its audio is played out: the clock goes
        // on in wall time so the remaining video is still shown.
        return std::llround(std::max(clock, lastClockMs + (time - lastClockAt)));
    }
    lastClockMs = clock;
    lastClockAt = time;
    return std::llround(clock);
}

WKMessage* StreamPlaybackQueue::takeMessage(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return nullptr;
    SectionScope hold(m_lock);
    WKMessage* head = detachHeadLocked(kind);
    if (!head)
        return nullptr;
    if (videoUnderrun())
        enterBuffering();
    return head;
}

bool StreamPlaybackQueue::hasFrameOfPacketType4()
{
    SectionScope hold(m_lock);
    int seen = 0;
    for (WKMessage* message = lists[WKMessage::kKindVideo].head; message && seen < 4;
         message = message->next, ++seen) {
        if (streammedia::isVideoCommandFrame(message) && streammedia::isCommand4(message))
            return true;
    }
    return false;
}

WKMessage* StreamPlaybackQueue::takeForPlay(int kind)
{
    SectionScope hold(m_lock);
    // The client-seek command frames at the video head are the seek
    // machinery's; they travel as ordinary video messages here.
    const bool inBuffer = owner && owner->inBufferSeekPossible();
    const bool flushAhead = inBuffer && hasFrameOfPacketType4();
    if (owner && owner->paused && pausedInBuffer && kind != WKMessage::kKindOwnRule && !owner->fileSource &&
        owner->clientSeekActive != 1 && !flushAhead) {
        WKMessage* head = kind >= 0 && kind < kKinds ? lists[kind].head : nullptr;
        if (head && !streammedia::isCommandFrameAtTimeOne(head) && !inBuffer)
            pendingStepValue = static_cast<int32_t>(head->timestamp());
        return nullptr;
    }
    return takeMessage(kind);
}

void StreamPlaybackQueue::afterDueTake(int kind, WKMessage* taken)
{
    if (!taken)
        return;
    StreamMessageList& audio = lists[WKMessage::kKindAudio];
    if (kind == WKMessage::kKindAudio && owner && !owner->fileSource && !owner->dataGenerationMode &&
        recordedContent && audio.head && audio.head->dataSize() == 0 && audio.head->next &&
        sameMessage(audio.head->next, taken)) {
        // A recorded stream's resent block behind an empty marker: both go,
        // the repeat stays when it is the last audio.
        WKMessage* repeat = popHead(WKMessage::kKindAudio);
        if (repeat && repeat->next)
            popHead(WKMessage::kKindAudio);
    }
    if (videoUnderrun()) {
        enterBuffering();
        if (!soundChannel)
            resetClock();
    }
    if (!streammedia::isCommandFrameAtTimeOne(taken))
        pendingStepValue = static_cast<int32_t>(taken->timestamp());
}

WKMessage* StreamPlaybackQueue::nextDueMessage(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return nullptr;
    SectionScope hold(m_lock);
    StreamMessageList& video = lists[WKMessage::kKindVideo];
    StreamMessageList& audio = lists[WKMessage::kKindAudio];
    if (kind == WKMessage::kKindOwnRule) {
        WKMessage* head = lists[kind].head;
        if (!head)
            return nullptr;
        if (clockFrozen)
            startClock(static_cast<int32_t>(head->timestamp()));
        if (stampOf(head) > playbackClock())
            return nullptr;
        WKMessage* taken = takeForPlay(kind);
        afterDueTake(kind, taken);
        return taken;
    }
    if (bufferTimeMs == 0)
        return nullptr;
    if (buffering && waitForVideo && !dataComplete) {
        if (kind == WKMessage::kKindVideo) {
            if (!video.head)
                return nullptr;
            const bool command = streammedia::isVideoCommandFrame(video.head);
            // One picture is shown while the buffer fills.
            WKMessage* taken = takeForPlay(kind);
            if (taken && !command)
                waitForVideo = 0;
            return taken;
        }
        const WKMessage* head = lists[kind].head ? lists[kind].head : audio.head;
        if (head)
            pendingStepValue = static_cast<int32_t>(head->timestamp());
    } else {
        waitForVideo = 0;
    }
    if (buffering && !dataComplete) {
        const bool dataAllowed = kind == WKMessage::kKindData && !video.head && (!audio.head || !audio.head->next);
        if (!dataAllowed)
            return nullptr;
    }
    WKMessage* taken = dueOfKind(kind);
    afterDueTake(kind, taken);
    return taken;
}

WKMessage* StreamPlaybackQueue::dueOfKind(int kind)
{
    StreamMessageList& video = lists[WKMessage::kKindVideo];
    StreamMessageList& audio = lists[WKMessage::kKindAudio];
    StreamMessageList& list = lists[kind];
    if (!list.head)
        return nullptr;
    if (kind == WKMessage::kKindVideo) {
        if (clockFrozen) {
            const WKMessage* start = video.head;
            if (streammedia::isCommandFrameAtTimeOne(start) && start->next)
                start = start->next;
            startClock(static_cast<int32_t>(start->timestamp()));
        }
        const int64_t clock = playbackClock();
        WKMessage* taken = nullptr;
        // Late disposable inter frames go (no frame refers to one); the
        // first due key or inter frame ends the search. Those are the
        // pictures later frames are decoded against: one dropped here would
        // leave every frame up to the next key frame drawn over the wrong
        // picture. The tick decodes late ones ahead within its budget and
        // skips to a due key frame.
        while (video.head && stampOf(video.head) <= clock) {
            if (taken)
                deleteMessage(taken);
            taken = takeMessage(kind);
            if (streammedia::videoFrameType(taken) != 3)
                break;
        }
        return taken;
    }
    if (kind == WKMessage::kKindData) {
        WKMessage* head = list.head;
        if (clockFrozen) {
            for (int other : {WKMessage::kKindVideo, WKMessage::kKindAudio, WKMessage::kKindOwnRule}) {
                if (lists[other].head && lists[other].head->timestamp() < head->timestamp())
                    return nullptr;
            }
            startClock(static_cast<int32_t>(head->timestamp()));
        }
        if (stampOf(head) > playbackClock())
            return nullptr;
        return takeMessage(kind);
    }
    // Audio.
    WKMessage* head = audio.head;
    if (audioPlayedOut && playedAudioMark != -1) {
        const int64_t clock = playbackClock();
        if (clock != 0 || (owner && owner->fileSource) || recordedContent) {
            int64_t held = 0;
            if (audioClock) {
                const int64_t consumed = static_cast<int64_t>(audioClock->samplesConsumed());
                held = (static_cast<int64_t>(playedAudioSamples) - consumed) / 441 * 10;
            }
            if (stampOf(head) > clock + held)
                return nullptr;
            return takeForPlay(kind);
        }
    }
    if (owner && owner->clientSeekActive == 1)
        return nullptr;
    if (playedAudioMark != -1)
        return takeForPlay(kind);
    bool timed = !soundChannel;
    if (soundChannel && !(owner && owner->fileSource) && !(owner && owner->isGroupStream()) && !clockFrozen)
        timed = true;
    if (timed && stampOf(head) > playbackClock())
        return nullptr;
    return takeForPlay(kind);
}

bool StreamPlaybackQueue::isKeyFrameDue(const WKMessage* message, bool exact)
{
    SectionScope hold(m_lock);
    if (buffering)
        return false;
    if (!audioStillPlaying() && (soundChannel || lists[WKMessage::kKindAudio].head))
        return false;
    const WKMessage* head = lists[WKMessage::kKindVideo].head;
    if (exact || !head)
        return false;
    const int64_t clock = playbackClock();
    if (stampOf(head) >= clock)
        return false;
    const bool givenKey = VideoDecompressor::isKeyFrameMessage(message);
    for (const WKMessage* frame = head; frame && stampOf(frame) < clock; frame = frame->next) {
        if (streammedia::isVideoCommandFrame(frame))
            return false;
        if (VideoDecompressor::isKeyFrameMessage(frame)) {
            if (givenKey && frame->timestamp() == message->timestamp())
                continue;
            return true;
        }
    }
    return false;
}

bool StreamPlaybackQueue::isVideoDue(bool exact)
{
    SectionScope hold(m_lock);
    const WKMessage* head = lists[WKMessage::kKindVideo].head;
    if (buffering || exact || !head)
        return false;
    const int64_t clock = playbackClock();
    return clock > 0 && stampOf(head) <= clock;
}
