// Seeks inside what a playing stream holds and frame steps: the playback
// queue moves messages between its back buffer and its forward lists so
// that playback resumes at the key frame at or before the target; the
// frames between that key frame and the target become due at the target
// and lie between a start and an end marker, so the decoding path decodes
// them without showing them. The server then hears the new position
// ("seekRaw") and is asked to start or stop sending.
#include "media/streams/StreamBackBuffer.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"

#include <algorithm>

using rtmpwire::SectionScope;
using namespace backbuffer;

namespace {

// Below this, a queue's buffer time does not lower the flow-control limit.
constexpr uint64_t kTransmitLimitFloorMs = 90000;

struct SeekWork {
    StreamPlaybackQueue& queue;
    uint32_t target;
    bool restartDecoder = false;
    bool unmatchedSeekStart = false;
    // The sequence-header copy this seek put in front.
    WKMessage* configCopy = nullptr;
    // The newest sequence header the walks met; the restart key frame.
    const WKMessage* metHeader = nullptr;
    WKMessage* keyFrame = nullptr;

    StreamMessageList& forward(int kind) { return queue.lists[kind]; }
    StreamMessageList& back(int kind) { return queue.backLists[kind]; }
    // The entries of the audio and video lists (the seek builds the indexes
    // that went stale before it starts, and every list operation it uses
    // keeps them).
    StreamIndexEntries& forwardEntries(int kind) { return queue.forwardIndexes[kind].entries; }
    StreamIndexEntries& backEntries(int kind) { return queue.backIndexes[kind].entries; }
    bool paused() const { return queue.owner && queue.owner->paused; }

    // The frames the decoder still needs before it shows one (the
    // decompressors of this system need none).
    int64_t decoderDelay(WKMessage* message)
    {
        if (!queue.owner || !isH264Message(message))
            return 0;
        return std::max<int64_t>(0, reinterpret_cast<intptr_t>(queue.owner->passH264ToDecompressor(message)));
    }

    void noteHeader(const StreamIndexEntry& entry)
    {
        if (!metHeader && (entry.marks & indexmarks::kSequenceHeader))
            metHeader = entry.message;
    }

    // The back video key frame at or before position from (npos: none),
    // searching backwards; the oldest key frame of the back list when there
    // is none.
    WKMessage* keyFrameFrom(size_t from, bool oldestWhenNone)
    {
        const StreamIndexEntries& entries = backEntries(WKMessage::kKindVideo);
        for (size_t k = from == StreamMessageIndex::npos ? 0 : from + 1; k > 0; --k) {
            noteHeader(entries[k - 1]);
            if (entries[k - 1].marks & indexmarks::kKeyFrame)
                return entries[k - 1].message;
        }
        if (!oldestWhenNone)
            return nullptr;
        for (const StreamIndexEntry& entry : entries) {
            if (entry.marks & indexmarks::kKeyFrame)
                return entry.message;
        }
        return nullptr;
    }
    // The same from the newest back video message.
    WKMessage* keyFrameFromNewest()
    {
        const size_t size = backEntries(WKMessage::kKindVideo).size();
        return size ? keyFrameFrom(size - 1, false) : nullptr;
    }

    // Moves from and every back message after it to the front of the
    // forward list of the kind; their entries settle the back bytes and,
    // for video, the forward counts.
    void moveRun(int kind, WKMessage* from)
    {
        const StreamIndexEntries& entries = backEntries(kind);
        const size_t at = queue.backIndexes[kind].positionFromBack(from);
        uint64_t moved = 0;
        const bool video = kind == WKMessage::kKindVideo;
        if (at == StreamMessageIndex::npos) {
            // Not in the index (it went stale): the messages themselves.
            for (const WKMessage* m = from; m; m = m->next) {
                moved += residentBytes(m);
                if (video)
                    queue.countVideoIn(m);
            }
        }
        for (size_t k = at; k < entries.size(); ++k) {
            moved += entries[k].bytes;
            if (video)
                queue.countVideoIn(entries[k]);
        }
        settleBackBytes(moved);
        spliceRunToFront(back(kind), from, forward(kind));
    }

    // Passes the first limit forward messages of the kind to the back
    // buffer: runs of plain messages as one splice each, the others one at
    // a time through each, which wraps the caller's rules for a single
    // message and answers false to stop there.
    template <typename Each>
    void passHeads(int kind, uint32_t limit, Each each)
    {
        bool runs = true;
        while (limit > 0 && forward(kind).head) {
            if (runs) {
                const uint32_t passed = queue.passPlainRunHeld(kind, limit);
                if (passed == StreamPlaybackQueue::kNoRun) {
                    runs = false;
                } else if (passed > 0) {
                    limit -= passed;
                    continue;
                }
            }
            if (!each())
                return;
            --limit;
        }
    }

    void settleBackBytes(uint64_t moved)
    {
        queue.backBufferBytes = queue.backBufferBytes > moved ? queue.backBufferBytes - moved : 0;
    }

    // Links a message the seek made into the forward video list (after
    // after, or in front without one), counted like any other.
    void linkVideo(WKMessage* after, WKMessage* message)
    {
        if (after)
            insertAfter(forward(WKMessage::kKindVideo), after, message);
        else
            pushFront(forward(WKMessage::kKindVideo), message);
        queue.countVideoIn(message);
    }

    // The restart key frame and what follows it go back to the forward
    // list; forward frames the back list already holds go first (through
    // the head pop, which keeps the counts).
    void restoreFrom(WKMessage* restart)
    {
        StreamMessageList& backVideo = back(WKMessage::kKindVideo);
        const uint32_t newest = timeOf(backVideo.tail);
        while (forward(WKMessage::kKindVideo).head && timeOf(forward(WKMessage::kKindVideo).head) <= newest)
            queue.popHead(WKMessage::kKindVideo);
        moveRun(WKMessage::kKindVideo, restart);
    }

    uint32_t framesUpToTarget(const WKMessage* from) const
    {
        uint32_t count = 0;
        for (const WKMessage* m = from; m && timeOf(m) <= target; m = m->next)
            ++count;
        return count;
    }
    // The same from a position of the forward video entries.
    uint32_t framesUpToTarget(size_t from)
    {
        const StreamIndexEntries& entries = forwardEntries(WKMessage::kKindVideo);
        uint32_t count = 0;
        for (size_t k = from; k < entries.size() && entries[k].time <= target; ++k)
            ++count;
        return count;
    }

    // An open seek command frame at the end of the back list goes in front
    // with what follows it.
    void carryCommand()
    {
        StreamMessageList& backVideo = back(WKMessage::kKindVideo);
        WKMessage* last = backVideo.tail;
        if (last && isH264Message(last))
            last = last->previous;
        if (last && isCommandFrameWith(last, 0, 0))
            moveRun(WKMessage::kKindVideo, last);
    }

    void putConfiguration()
    {
        if (!keyFrame || !isH264Message(forward(WKMessage::kKindVideo).head))
            return;
        const bool needed = queue.resendAvcConfig || metHeader || (paused() && !queue.stepPending());
        if (!needed)
            return;
        const WKMessage* config = newestBackWith(WKMessage::kKindVideo, indexmarks::kSequenceHeader);
        if (!config)
            config = queue.avcConfigMessage;
        configCopy = copyAt(config, target);
        if (!configCopy)
            return;
        linkVideo(nullptr, configCopy);
        queue.resendAvcConfig = 0;
        restartDecoder = true;
    }

    // The newest back message of the kind with the mark, if any.
    const WKMessage* newestBackWith(int kind, uint16_t mark)
    {
        const StreamIndexEntries& entries = backEntries(kind);
        for (size_t k = entries.size(); k > 0; --k) {
            if (entries[k - 1].marks & mark)
                return entries[k - 1].message;
        }
        return nullptr;
    }

    void markersAndWalk();
    // The walk itself; answers the last message it linked or stamped.
    WKMessage* walkMarkers();
    bool backward();
    bool forwardSeek();
    bool restoreAudio();
    void restoreData();
    void passAudio();
    void passData();
    void recount();
};

// The walk stamps frames and links markers near the front of the forward
// video list: their entries are taken again from the messages up to where
// it stopped.
void SeekWork::markersAndWalk()
{
    if (WKMessage* last = walkMarkers())
        queue.forwardIndexes[WKMessage::kKindVideo].refreshThrough(last);
}

WKMessage* SeekWork::walkMarkers()
{
    StreamMessageList& video = forward(WKMessage::kKindVideo);
    WKMessage* start = newMarker(target, video.head, kStartMarker);
    if (!start)
        return nullptr;
    linkVideo(nullptr, start);
    const bool stepping = queue.stepPending();
    const int64_t extra = configCopy ? 2 : 1;
    int64_t walked = 0;
    WKMessage* x = start;
    bool overTarget = false;
    while (WKMessage* y = x->next) {
        if (timeOf(y) > target) {
            if (!isH264Message(x)) {
                stampAt(x, target);
                overTarget = true;
                break;
            }
            if (!stepping || decoderDelay(x) + extra < walked) {
                overTarget = true;
                break;
            }
        }
        if (timeOf(x) > target) {
            x = y;
        } else {
            if (isCommandFrameWith(y, 0, 1)) {
                queue.countVideoOut(y);
                deleteAfter(video, x);
            }
            stampAt(x, target);
            if (isSequenceHeader(x) && x != configCopy)
                x->setTimestamp(static_cast<uint32_t>(x->overrideTimestamp));
            if (!x->next) {
                // The last message went with the command frame after it:
                // the walk ends on a message already stamped.
                overTarget = true;
                break;
            }
            x = x->next;
        }
        ++walked;
    }
    if (!overTarget && (!isH264Message(x) || (stepping && walked <= decoderDelay(x) + extra)))
        stampAt(x, target);
    int64_t beyond = 0;
    while (isH264Message(x) && stepping && x->next && decoderDelay(x) + 1 > beyond) {
        x = x->next;
        ++beyond;
    }
    WKMessage* end = newMarker(target, x, kEndMarker);
    if (!end)
        return x;
    linkVideo(x, end);
    if (!paused() || streammedia::videoCodecId(end) != 7 || stepping)
        return end;
    WKMessage* ending = newEndOfSequence(target, end);
    if (!ending)
        return end;
    linkVideo(end->next ? end->next : end, ending);
    queue.resendAvcConfig = 1;
    WKMessage* last = ending;
    if (WKMessage* flush = newMarker(target, ending, kFlushMarker)) {
        linkVideo(ending, flush);
        last = flush;
    }
    queue.pendingStepValue = static_cast<int32_t>(target);
    if (NetStream* owner = queue.owner) {
        SectionScope hold(owner->timeLock);
        owner->streamTime = target / 1000.0;
    }
    return last;
}

void SeekWork::restoreData()
{
    StreamMessageList& backData = back(WKMessage::kKindData);
    WKMessage* first = nullptr;
    for (WKMessage* m = backData.tail; m && m->timestamp() > target; m = m->previous)
        first = m;
    if (first)
        moveRunToFront(backData, first, forward(WKMessage::kKindData), &queue.backBufferBytes);
    const WKMessage* meta = nullptr;
    for (const WKMessage* m = backData.tail; m && !meta; m = m->previous) {
        if (queue.isOnMetaData(m))
            meta = m;
    }
    if (!meta)
        meta = queue.metadataMessage;
    if (WKMessage* copy = copyAt(meta, target)) {
        copy->overrideTimestamp = static_cast<int32_t>(meta->timestamp());
        pushFront(forward(WKMessage::kKindData), copy);
    }
}

// Backward audio (and the audio-only tail of the seek): false when the
// seek is done without reaching the recount.
bool SeekWork::restoreAudio()
{
    StreamMessageList& backAudio = back(WKMessage::kKindAudio);
    StreamMessageList& audio = forward(WKMessage::kKindAudio);
    const StreamIndexEntries& entries = backEntries(WKMessage::kKindAudio);
    if (entries.empty() || entries.back().time < target)
        return false;
    // The entries give the run, its bytes and whether it holds an AAC
    // sequence header.
    size_t at = entries.size();
    uint64_t moved = 0;
    bool movedHeader = false;
    while (at > 0 && entries[at - 1].time >= target) {
        --at;
        moved += entries[at].bytes;
        movedHeader = movedHeader || (entries[at].marks & indexmarks::kAacHeader);
    }
    if (at == 0 && entries.front().time != target)
        return false;
    settleBackBytes(moved);
    spliceRunToFront(backAudio, entries[at].message, audio);
    if (!forward(WKMessage::kKindVideo).head && audio.head) {
        queue.pendingStepValue = static_cast<int32_t>(audio.head->timestamp());
        // Under the queue lock: the time follows without restarting the mixer.
        if (queue.owner)
            queue.owner->updateTime(audio.head->timestamp(), true, false);
    }
    if (movedHeader) {
        const WKMessage* config = newestBackWith(WKMessage::kKindAudio, indexmarks::kAacHeader);
        if (!config)
            config = queue.aacConfigMessage;
        if (WKMessage* copy = copyAt(config, target))
            pushFront(audio, copy);
    }
    return true;
}

// Whether one of a queue's four lists holds at least count messages.
bool someListHolds(const StreamMessageList (&lists)[StreamPlaybackQueue::kKinds], uint64_t count)
{
    for (const StreamMessageList& list : lists) {
        uint64_t held = 0;
        for (const WKMessage* m = list.head; m && held < count; m = m->next)
            ++held;
        if (held >= count)
            return true;
    }
    return false;
}

WKMessage* emptyAudioAt(uint32_t target, const WKMessage* reference)
{
    WKMessage* message = WKMessage::create(0);
    if (!message)
        return nullptr;
    message->setType(WKMessage::kTypeAudio);
    message->setDataSize(0);
    message->setTimestamp(target);
    message->setStreamId(reference ? reference->streamId() : 0);
    message->overrideTimestamp = 0;
    return message;
}

// Every link and unlink of the forward video list kept its counts, the
// seek's own included: what a walk over the list would count is at hand.
void SeekWork::recount()
{
    unmatchedSeekStart = queue.seekStartFrameCount > queue.seekEndFrameCount;
}

bool SeekWork::backward()
{
    StreamMessageList& backVideo = back(WKMessage::kKindVideo);
    StreamMessageList& video = forward(WKMessage::kKindVideo);
    if (backVideo.head) {
        const StreamIndexEntries& entries = backEntries(WKMessage::kKindVideo);
        if (entries.front().time > target)
            return false;
        if (!video.head)
            queue.resendAvcConfig = 1;
        const bool newestIsH264 = entries.back().marks & indexmarks::kH264;
        // The newest back message at or before the target.
        size_t at = entries.size();
        for (; at > 0 && entries[at - 1].time > target; --at) {
            noteHeader(entries[at - 1]);
            if (!newestIsH264 && (entries[at - 1].marks & indexmarks::kH264))
                queue.resendAvcConfig = 1;
        }
        keyFrame = keyFrameFrom(at > 0 ? at - 1 : StreamMessageIndex::npos, true);
        if (keyFrame) {
            restoreFrom(keyFrame);
            while (backVideo.tail && isH264Message(backVideo.tail) &&
                   static_cast<int64_t>(framesUpToTarget(video.head)) < decoderDelay(backVideo.tail)) {
                WKMessage* earlier = keyFrameFromNewest();
                if (!earlier)
                    break;
                keyFrame = earlier;
                restoreFrom(earlier);
            }
        }
        carryCommand();
        putConfiguration();
        restartDecoder = true;
        if (!video.head)
            return false;
        markersAndWalk();
    }
    restoreData();
    if (!restoreAudio())
        return true;
    StreamMessageList& audio = forward(WKMessage::kKindAudio);
    if (!audio.head) {
        recount();
        return true;
    }
    if (!video.head) {
        if (paused())
            return true;
        if (WKMessage* empty = emptyAudioAt(target, audio.head))
            pushFront(audio, empty);
    }
    recount();
    return true;
}

void SeekWork::passAudio()
{
    StreamMessageList& audio = forward(WKMessage::kKindAudio);
    if (!audio.head)
        return;
    if (timeOf(audio.head) < target) {
        WKMessage* header = nullptr;
        const bool noVideo = !forward(WKMessage::kKindVideo).head;
        const StreamIndexEntries& entries = forwardEntries(WKMessage::kKindAudio);
        uint32_t before = 0;
        while (before < entries.size() && entries[before].time < target)
            ++before;
        auto passOne = [&] {
            if (isAacHeader(audio.head)) {
                deleteMessage(header);
                header = copyAt(audio.head, target);
            }
            queue.passHeadToBackBufferHeld(WKMessage::kKindAudio);
            if (noVideo && audio.head) {
                queue.pendingStepValue = static_cast<int32_t>(timeOf(audio.head));
                if (queue.owner)
                    queue.owner->updateTime(timeOf(audio.head), true, false);
            }
            return true;
        };
        // Without forward video every message moves the stream's time: they
        // go one by one.
        if (noVideo) {
            for (; before > 0 && audio.head; --before)
                passOne();
        } else {
            passHeads(WKMessage::kKindAudio, before, passOne);
        }
        if (header)
            pushFront(audio, header);
        if (!audio.head)
            return;
    }
    if (!forward(WKMessage::kKindVideo).head && !paused()) {
        if (WKMessage* empty = emptyAudioAt(target, audio.head))
            pushFront(audio, empty);
    }
}

void SeekWork::passData()
{
    StreamMessageList& data = forward(WKMessage::kKindData);
    WKMessage* meta = nullptr;
    while (data.head && timeOf(data.head) < target) {
        if (queue.isOnMetaData(data.head)) {
            deleteMessage(meta);
            meta = copyAt(data.head, target);
        }
        queue.passHeadToBackBufferHeld(WKMessage::kKindData);
    }
    if (!meta) {
        const WKMessage* source = nullptr;
        for (const WKMessage* m = back(WKMessage::kKindData).tail; m && !source; m = m->previous) {
            if (queue.isOnMetaData(m))
                source = m;
        }
        meta = copyAt(source ? source : queue.metadataMessage, target);
    }
    if (meta) {
        meta->overrideTimestamp = static_cast<int32_t>(target);
        pushFront(data, meta);
    }
}

bool SeekWork::forwardSeek()
{
    StreamMessageList& video = forward(WKMessage::kKindVideo);
    const StreamIndexEntries& entries = forwardEntries(WKMessage::kKindVideo);
    // The first forward video message at or after the target, with the
    // newest sequence header and key frame before it.
    size_t reached = 0;
    size_t keyAt = StreamMessageIndex::npos;
    const WKMessage* newestHeader = nullptr;
    for (; reached < entries.size() && entries[reached].time < target; ++reached) {
        if (entries[reached].marks & indexmarks::kSequenceHeader)
            newestHeader = entries[reached].message;
        if (entries[reached].marks & indexmarks::kKeyFrame)
            keyAt = reached;
    }
    if (reached == entries.size())
        return false;
    keyFrame = keyAt == StreamMessageIndex::npos ? nullptr : entries[keyAt].message;
    metHeader = newestHeader;
    int64_t upToTarget = (entries[reached].marks & indexmarks::kH264) && keyFrame ? framesUpToTarget(keyAt) : 0;
    if (keyFrame && keyFrame != video.head) {
        const bool stepping = queue.stepPending();
        auto passOne = [&] {
            if (stepping && isH264Message(video.head))
                return false;
            // The header met may be the one leaving.
            if (metHeader == video.head)
                metHeader = nullptr;
            queue.passHeadToBackBufferHeld(WKMessage::kKindVideo);
            return true;
        };
        // A step keeps H.264 frames before its key frame: one by one.
        if (stepping) {
            while (video.head && video.head != keyFrame && passOne()) {
            }
        } else {
            passHeads(WKMessage::kKindVideo, static_cast<uint32_t>(keyAt), passOne);
        }
        if (!video.head)
            return false;
    }
    while (isH264Message(video.head)) {
        const bool resendWithoutKey = queue.resendAvcConfig && !keyFrame;
        if (!resendWithoutKey && (queue.stepPending() || decoderDelay(video.head) <= upToTarget))
            break;
        restartDecoder = true;
        WKMessage* earlier = keyFrameFromNewest();
        if (!earlier)
            break;
        restoreFrom(earlier);
        upToTarget = framesUpToTarget(video.head);
        keyFrame = earlier;
    }
    carryCommand();
    putConfiguration();
    markersAndWalk();
    passAudio();
    passData();
    recount();
    return true;
}

}  // namespace

bool StreamPlaybackQueue::seekWithin(uint32_t target, bool forward, bool* restartDecoder, bool* unmatchedSeekStart)
{
    if (restartDecoder)
        *restartDecoder = false;
    if (unmatchedSeekStart)
        *unmatchedSeekStart = false;
    // The played-out audio joins the back buffer first, not under this
    // queue's lock (the holder of the channel's samples takes the mixer's).
    drainPlayedAudio(true, false);
    SectionScope hold(m_lock);
    ensureIndexes();
    SeekWork work{*this, target};
    const WKMessage* head = lists[WKMessage::kKindVideo].head;
    const bool backward = (head && target < head->timestamp()) || !forward;
    const bool done = backward ? work.backward() : work.forwardSeek();
    if (restartDecoder)
        *restartDecoder = work.restartDecoder;
    if (unmatchedSeekStart)
        *unmatchedSeekStart = work.unmatchedSeekStart;
    return done;
}

bool NetStream::seekInBuffer(uint32_t target, ScriptAtom* args, uint32_t argc, bool forward, bool forStep)
{
    if (!inBufferSeekPossible())
        return false;
    timeMayJump = 1;
    bool restartDecoder = false;
    bool unmatchedSeekStart = false;
    if (!playback.seekWithin(target, forward, &restartDecoder, &unmatchedSeekStart))
        return false;
    playback.reset(false, true);
    playback.resumeClockIfAudioOnly();
    playback.clearType23(restartDecoder);
    {
        SectionScope hold(playback.lock());
        playback.dataWhilePaused = 1;
        playback.waitForVideo = 1;
    }
    timeMayJump = 1;
    setClientSeekActive(0);
    if (!forStep)
        playback.notifySeek(target);
    bool buffering;
    const WKMessage* newest;
    {
        SectionScope hold(playback.lock());
        buffering = playback.buffering != 0;
        newest = playback.lists[WKMessage::kKindVideo].tail;
        if (!newest)
            newest = playback.lists[WKMessage::kKindAudio].tail;
    }
    if (buffering && newest)
        playback.markFullIfReady(newest);
    if (args && argc > 0)
        sendSeekCommand(args, argc, true);
    uint64_t queueBufferTime;
    bool recorded, switching;
    {
        SectionScope hold(playback.lock());
        queueBufferTime = playback.bufferTimeMs;
        recorded = playback.recordedContent != 0;
        switching = playback.switchPending != 0;
    }
    const uint64_t limit = std::max<uint64_t>(3 * queueBufferTime, kTransmitLimitFloorMs);
    const uint64_t buffered = playback.bufferedDuration();
    if (forward && buffered < bufferTimeMs && recorded && !unmatchedSeekStart && !switching)
        sendTransmit(true);
    else if (!paused && buffered > limit)
        sendTransmit(false);
    return true;
}

void NetStream::step(int64_t frames, ScriptAtom* args, uint32_t argc)
{
    if (!backBufferUsable() || clientSeekActive == 1)
        return;
    // The first held message, copied: the receive thread may release the
    // held ones once the lock is left.
    WKMessage* firstHeld = nullptr;
    int64_t held = 0;
    int32_t shownTime = -1;
    {
        SectionScope hold(playback.lock());
        playback.infoFramesDropped = 0;
        for (const WKMessage* m = playback.pendingCommands.head; m; m = m->next) {
            ++held;
            if (held <= frames)
                shownTime = stampLessFive(m->timestamp());
        }
        if (frames > 0 && held >= frames)
            firstHeld = copyAt(playback.pendingCommands.head, playback.pendingCommands.head->timestamp());
    }
    if (firstHeld) {
        // Not under the queue's lock: the time may restart the mixer.
        updateTimeFromMessage(firstHeld);
        deleteMessage(firstHeld);
        StreamMessageList moving;
        {
            SectionScope hold(playback.lock());
            // Released meanwhile: the step has nothing left to move.
            int64_t still = 0;
            for (const WKMessage* m = playback.pendingCommands.head; m && still < frames; m = m->next)
                ++still;
            if (still < frames)
                return;
            if (shownTime != -1)
                playback.stepTargetTime = shownTime;
            for (int64_t k = 0; k < frames; ++k) {
                WKMessage* message = playback.pendingCommands.head;
                playback.pendingCommands.head = message->next;
                if (!playback.pendingCommands.head)
                    playback.pendingCommands.tail = nullptr;
                moving.pushBack(message);
            }
        }
        // The intake announces a full buffer outside the queue's lock.
        while (WKMessage* message = moving.head) {
            moving.head = message->next;
            message->next = nullptr;
            playback.append(message, true);
        }
        moving.tail = nullptr;
        playback.dropVideoCommandFrames();
        return;
    }
    playback.releasePendingCommands();
    if (frames == 0)
        return;
    {
        // The longest forward (or back) list must hold the frames: no list
        // is walked further than that.
        SectionScope hold(playback.lock());
        const bool enough = frames > 0 ? someListHolds(playback.lists, static_cast<uint64_t>(frames))
                                       : someListHolds(playback.backLists, static_cast<uint64_t>(-frames));
        if (!enough)
            return;
    }
    const uint32_t target = playback.stepTarget(frames);
    seekTimeMs = target;
    if (target == StreamPlaybackQueue::kNone)
        return;
    RCScriptAtom value;
    if (args && argc > 3 && connection) {
        value.setDouble(target, &connection->player->rtmpClassicPlayer());
        args[3] = value.atom();
    }
    if (seekInBuffer(target, args, argc, frames > 0, true))
        playback.notifyStep();
}
