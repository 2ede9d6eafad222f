// The playing stream's player-thread work: each tick the due video frame
// is chosen (late frames skipped or decoded ahead within a budget) and
// handed to the decompressor of every Video display object, the sound
// channel is made or retired, the buffer limits and the frame-rate meter
// are kept; the data messages are delivered one per call; the next
// service time is told to the player.
#include "media/streams/NetStream.h"

#include "media/sound/live/CoreSpeaker.h"
#include "media/streams/FileStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ScriptObject.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "render/software/VideoDecompressor.h"

#include <algorithm>

using rtmpwire::SectionScope;

namespace {

// The type of an AMF3 data message: its body starts with a 0 byte.
constexpr int8_t kTickAmf3DataType = 15;
// The most Video display objects one stream feeds in a pass.
constexpr int32_t kMaxVideoNodes = 64;
// As the largest 32-bit value it loses against a real time in std::min, so it can serve as the
// starting value of a search for the earliest one.
constexpr uint32_t kNoWish = 0xFFFFFFFFu;

// In the FLV layout, H.264 packet type 0 carries the decoder configuration and type 2 ends the
// sequence; neither holds a picture.
bool isSequenceMarker(const WKMessage* message)
{
    return streammedia::isH264PacketType(message, 0) || streammedia::isH264PacketType(message, 2);
}

// An H.264 message cut down to its first four bytes: a marker, not a frame.
bool isH264Marker(const WKMessage* message)
{
    return streammedia::isH264(message) && message->dataSize() == 4;
}

}  // namespace

// ---- Video delivery

int32_t NetStream::videoDisplayNodes(SObject** nodes, int32_t max)
{
    // Only entries whose timeline root is a video character are taken. The count stops at max,
    // which keeps the writes inside the caller's array; nodes beyond it get no frame in this pass.
    int32_t count = 0;
    for (auto* entry = videoConsumers.head(); entry && count < max; entry = entry->next) {
        ScriptThread* timeline = ThreadConsumerList::timelineOf(entry);
        SObject* node = timeline ? timeline->rootNode() : nullptr;
        if (node && node->character && node->character->m_type == SCharacter::kVideo)
            nodes[count++] = node;
    }
    return count;
}

// Returns 1 when at least one display object got a picture from the message, otherwise 0. The
// message stays the caller's to delete. A null message decodes nothing and only attaches the
// present decompressor to nodes that lack it. With keepDirty the picture is decoded but the node
// is not marked changed, which is how late frames are run through the decoder.
int32_t NetStream::deliverVideo(WKMessage* message, bool clearFlag, bool keepDirty, void* info)
{
    (void)info;
    if (message) {
        if (message->type() != WKMessage::kTypeOwnRule) {
            SectionScope hold(playback.lock());
            playback.infoFramesDropped = 0;
        }
        if (!streammedia::isH264(message)) {
            SectionScope hold(statisticsLock);
            statistics[kStatDecodedVideoBytes].addTimedSample(message->dataSize(), message->timestamp(),
                                                              WKMessage::kTypeVideo);
            if (statisticsTracing())
                statistics[kStatRenderedVideo].addTimedSample(message->dataSize(), now(), WKMessage::kTypeVideo);
        }
        const int32_t frameType = streammedia::videoFrameType(message);
        // Frame types 1 to 4 go on to the decoder; a message with another type ends here with 0,
        // after its bytes were counted. An empty message is let through whatever its type.
        if (message->dataSize() > 0 && (frameType < 1 || frameType > 4))
            return 0;
    }
    // Cleared before the nodes are collected, so that a value found set in the loop tells of a
    // change since then. The array holds plain pointers, and the loop stops rather than go on with
    // a list that may be out of date.
    videoConsumersChanged = 0;
    SObject* nodes[kMaxVideoNodes];
    const int32_t count = videoDisplayNodes(nodes, kMaxVideoNodes);
    int32_t shown = 0;
    for (int32_t k = 0; k < count; ++k) {
        SObject* node = nodes[k];
        bool produced = false;
        {
            // Choosing, attaching and decoding happen under one hold of the lock, so the
            // decompressor tested is the one used. The hold ends before the node is marked and the
            // event is posted.
            SectionScope hold(sourceLock);
            if (message)
                selectDecompressor(message, node);
            bool attached = false;
            if (decompressor && node->ext().videoDecompressor != decompressor) {
                node->setVideoDecompressor(decompressor);
                decompressor->gate.setActive(true);
                attached = true;
            }
            if (message && decompressor && decompressor->gate.canDecodeMessage(message)) {
                // A node that has just been given its decompressor is decoded with keepDirty off,
                // even when the caller asked for it.
                produced = decompressor->decompressMessage(node, message, true, attached ? false : keepDirty);
                decompressor->gate.noteDecoded(produced ? 1 : 0);
            }
            if (attached)
                playback.markFullIfReady(message);
        }
        if (produced) {
            shown = 1;
            // A new frame ends a request to clear the picture.
            node->setVideoClearRequest(0);
            if (clearFlag)
                node->flags &= ~1u;
            if (!keepDirty)
                node->setDirty(SObject::Changed);
            // A picture decoded but not marked for drawing leaves the byte at 1, and this keeps
            // tickPass() working on a paused stream until a later frame is delivered with
            // keepDirty off.
            setSeekFrameByte(keepDirty ? 1 : 0);
            if (player && player->streamContentVersion() >= 10)
                postFrameShownEvent();
        }
        if (videoConsumersChanged)
            break;
    }
    return shown;
}

// Reports through decodedGrowth how many frames the decompressor presented during the call: from
// 100 to 102 gives 2. The old count is read beforehand because the call may choose another
// decompressor; afterwards the old pointer is only compared, not followed.
int32_t NetStream::deliverVideoCounted(WKMessage* message, bool clearFlag, bool keepDirty, int32_t* decodedGrowth)
{
    const VideoDecompressor* before = decompressor;
    const int32_t presentedBefore = before ? before->presentedFrames : 0;
    const int32_t result = deliverVideo(message, clearFlag, keepDirty, nullptr);
    if (decodedGrowth) {
        // A decompressor chosen during the call counts from nothing.
        const int32_t presentedAfter = decompressor ? decompressor->presentedFrames : 0;
        *decodedGrowth = decompressor == before ? presentedAfter - presentedBefore : presentedAfter;
    }
    return result;
}

// ---- The periodic work

void NetStream::updateRemoteVideoActive()
{
    // Video counts as active while there is no connection object to ask or it is open. Once it is
    // closed, video stays active only if the connection keeps its streams and frames are still
    // queued.
    NetConnectionIO* io = connection ? connection->io : nullptr;
    if (!io || io->isOpen()) {
        setVideoActive(true);
        return;
    }
    bool videoQueued = false;
    {
        SectionScope hold(playback.lock());
        videoQueued = playback.lists[WKMessage::kKindVideo].head != nullptr;
    }
    setVideoActive(connection->keepsStreamsOnClose() && videoQueued);
}

// Content above version 7 gets the new buffer time at once, under the lock periodicWork() holds
// for its passes, so it cannot change in the middle of one. For older content, or without a
// player, it waits for the tail of the next full tick.
void NetStream::setBufferTimeFromNetwork(uint32_t milliseconds)
{
    if (player && player->streamContentVersion() > 7) {
        SectionScope hold(videoConsumerLock);
        setBufferTimeMs(milliseconds);
        return;
    }
    pendingBufferTimeMs = milliseconds;
}

// The result is false only when the pass returned 0. A pass that delivered no frame returns -1 and
// so still reports true.
bool NetStream::periodicWork(int32_t)
{
    SectionScope hold(videoConsumerLock);
    for (;;) {
        const int32_t result = tickPass();
        // A decoder that asks for it has the whole pass run again at once.
        if (result != 3)
            return result != 0;
    }
}

// Hands the caller the frame to show, which the caller must delete, or null when there is nothing
// to show. Frames overtaken on the way are decoded and deleted here.
WKMessage* NetStream::takeFromReceiveQueue()
{
    CoreSpeaker* output = soundOutput();
    if (!output)
        return receiveQueue.take(WKMessage::kKindVideo, kAnyDueTime);
    if (output->isPlaying()) {
        // The playback clock catches up with the sound heard.
        const int64_t heard = output->currentTime();
        const int64_t clock = playback.playbackClock();
        if (heard > 0 && clock > 0 && clock < heard) {
            SectionScope hold(playback.lock());
            // The difference is negative, so the start moves back: with the clock at 5000 and the
            // sound at 5200, clockStart becomes 200 smaller. The clock is only ever moved forward
            // here, not held back for late sound.
            playback.clockStart = static_cast<uint32_t>(int64_t{playback.clockStart} + (clock - heard));
            playback.clockFrozen = 0;
        }
    }
    // Up to three frames are decoded ahead of the one shown: each one that
    // a later due frame overtakes.
    const bool tracing = statisticsTracing();
    WKMessage* earlier = nullptr;
    // triesLeft runs 3, 2, 1. The first and second frames can each be held in earlier and decoded
    // once another due frame turns up; the third is returned whatever follows it.
    for (int triesLeft = 3;; --triesLeft) {
        const uint32_t due = output->isPlaying() ? static_cast<uint32_t>(output->currentTime()) : kAnyDueTime;
        WKMessage* message = receiveQueue.take(WKMessage::kKindVideo, due);
        // No later frame is due, so the one held back is not late after all and becomes the frame
        // to show.
        if (!message)
            return earlier;
        if (earlier) {
            int32_t decoded = 0;
            deliverVideoCounted(earlier, false, true, &decoded);
            if (tracing)
                droppedFrames += decoded;
            deleteMessage(earlier);
            earlier = nullptr;
        }
        // A command frame carries no picture: once handled it is deleted and the search ends for
        // this tick. Any frame held before it has already been decoded above.
        if (playback.handleVideoCommandFrame(message, false)) {
            deleteMessage(message);
            return nullptr;
        }
        if (triesLeft <= 1 || message->timestamp() == lastFileVideoTime)
            return message;
        // With so little video queued, looking for a later frame would drain the queue, so this
        // one is shown. Its time is remembered, and a further message with the same time stamp is
        // returned without this test.
        if (static_cast<double>(receiveQueue.durationOfKind(WKMessage::kKindVideo)) < 10 ||
            receiveQueue.videoFrameChanges() <= 2) {
            lastFileVideoTime = message->timestamp();
            return message;
        }
        earlier = message;
    }
}

// The two seek bytes live with the source of the stream: in the file source if there is one, else
// in the byte input when data generation mode is on. For other streams the getters read 0 and the
// setters do nothing.
uint8_t NetStream::seekClockByte() const
{
    if (fileSource)
        return fileSource->seekClockPending.load();
    return dataGenerationMode ? byteInput.seekClockPending : 0;
}

uint8_t NetStream::seekFrameByte() const
{
    if (fileSource)
        return fileSource->seekFramePending.load();
    return dataGenerationMode ? byteInput.seekFramePending : 0;
}

void NetStream::setSeekClockByte(uint8_t value)
{
    if (fileSource)
        fileSource->seekClockPending = value;
    else if (dataGenerationMode)
        byteInput.seekClockPending = value;
}

void NetStream::setSeekFrameByte(uint8_t value)
{
    if (fileSource)
        fileSource->seekFramePending = value;
    else if (dataGenerationMode)
        byteInput.seekFramePending = value;
}

// Returns 0 for an idle tick, -1 when no message was delivered, otherwise the result of the last
// delivery. A message in inHand belongs to this pass and is the one to be shown; the tail delivers
// and deletes it. The caller holds videoConsumerLock.
int32_t NetStream::tickPass()
{
    WKMessage* inHand = nullptr;
    int32_t result = -1;
    bool frameShown = false;
    const bool tracing = statisticsTracing();
    // A paused stream of appended bytes or of a file idles unless a seek
    // left a frame to show.
    if (dataGenerationMode || fileSource) {
        if (!paused) {
            setSeekClockByte(0);
            setSeekFrameByte(0);
        } else if (!seekClockByte() && !seekFrameByte()) {
            return 0;
        }
    }
    const uint32_t gateHold = player ? player->streamVideoGateHold() : 0;
    bool receiveMode = false;
    {
        // Each queue setting is copied under its own short lock. The work below calls methods that
        // take these locks themselves.
        SectionScope hold(receiveQueue.lock());
        receiveMode = receiveQueue.dataArrived;
    }
    uint32_t queueBufferMs = 0;
    {
        SectionScope hold(playback.lock());
        queueBufferMs = playback.bufferTimeMs;
    }
    if (receiveMode) {
        // The receive queue serves a stream without a buffer time: frames
        // are shown as they become due against the sound heard.
        if (gateHold == 0 && !paused)
            updateRemoteVideoActive();
        inHand = takeFromReceiveQueue();
    } else if (queueBufferMs != 0) {
        if (gateHold == 0 && !paused) {
            if (connection && connection->isLocal)
                updateVideoActive();
            else
                updateRemoteVideoActive();
        }
        playback.reportStatus(this);
        playback.maintainSoundChannel(this);
        if (playback.catchUpInterval() > 0)
            ensureSoundShifter();
        const int32_t version = player ? player->streamContentVersion() : 10;
        // The budget bounds how many late frames one tick may decode. At 0, for paused content of
        // version 8 or later, the first message taken goes straight to inHand, so a paused stream
        // advances by at most one frame per tick.
        int32_t budget = paused && version >= 8 ? 0 : kFrameBudget;
        if (!clientSeekReady()) {
            // A client-side seek that cannot finish yet: a hardware surface
            // would be handed the queued frames here (none is ever made),
            // and the tick ends without its common tail.
            unlockActiveQueue(lockActiveQueue());
            return 0;
        }
        for (;;) {
            WKMessage* message = clientSeekActive == 1 || paused ? playback.takeForPlay(WKMessage::kKindVideo)
                                                                 : playback.nextDueMessage(WKMessage::kKindVideo);
            if (!message)
                break;
            // The budget is spent, so this frame is shown even if later ones are due. An active
            // client-side seek is exempt and runs until the queue yields no more messages.
            if (budget < 1 && clientSeekActive != 1) {
                inHand = message;
                break;
            }
            if (!streammedia::isCommandFrameAtTimeOne(message))
                updateTimeFromMessage(message);
            const bool exact = isSequenceMarker(message);
            // The message has already left the queue, so this asks about the frames behind it. If
            // none of them is due, this is the newest due frame and the one to show; if one is,
            // this frame is late and is skipped or only decoded.
            const bool laterDue = playback.isVideoDue(exact);
            if (!laterDue && clientSeekActive != 1) {
                inHand = message;
                break;
            }
            // Skipping is allowed only when no later frame needs this one, because a due key frame
            // replaces it, or when the decompressor agrees to drop it. A pending step rules it
            // out, and the frame is decoded instead.
            if (laterDue && clientSeekActive != 1 && !playback.stepPending() &&
                (playback.isKeyFrameDue(message, exact) || (decompressor && decompressor->shouldDropFrame(message)))) {
                // A later key frame is due already: this late frame is
                // skipped without decoding.
                if (!isH264Marker(message)) {
                    // A skipped message does not reach deliverVideo(), so its bytes are counted
                    // here. A four-byte marker is left out of both the bytes and the dropped
                    // frames.
                    SectionScope counting(statisticsLock);
                    statistics[kStatDecodedVideoBytes].addTimedSample(message->dataSize(), message->timestamp(),
                                                                      WKMessage::kTypeVideo);
                    if (tracing)
                        droppedFrames += 1;
                }
                deleteMessage(message);
                continue;
            }
            // Late frames update the decoder without marking the node changed. An H.264 frame
            // during a pending step is the exception and is marked for drawing.
            const bool keepDirty = !streammedia::isH264(message) || !playback.stepPending();
            int32_t decoded = 0;
            result = deliverVideoCounted(message, false, keepDirty, &decoded);
            if (clientSeekActive != 1 && decompressor && tracing)
                droppedFrames += decoded;
            if (result == 1)
                frameShown = true;
            --budget;
            deleteMessage(message);
        }
        updateTime(playback.takePendingStepValue(), false);
        playback.reportStatus(this);
    }
    // The common tail.
    if (pendingBufferTimeMs != 0) {
        // Taken and cleared before the call, so that each value is applied once.
        const uint32_t pending = pendingBufferTimeMs;
        pendingBufferTimeMs = 0;
        setBufferTimeMs(pending);
    }
    uint32_t queued = 0;
    uint32_t twiceBuffer = 0;
    {
        SectionScope hold(playback.lock());
        queued = playback.bufferedDuration();
        twiceBuffer = 2 * playback.bufferTimeMs;
    }
    // With a 3000 ms buffer the bound is 6000 ms, unless kPausedBufferFloorMs is higher. A paused
    // stream compares its queue with this bound capped by maxPauseBufferTimeMs; a playing one
    // whose transmission was stopped asks for more once the queue falls below the uncapped bound.
    const uint32_t flowBound = std::max(kPausedBufferFloorMs, twiceBuffer);
    const uint32_t pausedLimit = std::min(flowBound, maxPauseBufferTimeMs);
    if (paused && playback.bufferInUse && queued >= pausedLimit)
        sendPauseRequest(false);
    if (inBufferSeekPossible() && transmitStopped && queued < flowBound && !paused && playRequested)
        sendTransmit(true);
    // The publish queue's buffer reports (once a second at most).
    publishQueue.reportStatus(this);
    if (!inHand) {
        // Called even when nothing was shown, since the meter needs the idle ticks to let its rate
        // sink.
        countFrame(frameShown);
        // Outside a client-side seek the loop counted each frame it decoded as dropped, but one of
        // them stands as shown: three decoded frames leave two dropped.
        if (frameShown && tracing)
            droppedFrames -= 1;
    } else {
        if (!streammedia::isCommandFrameAtTimeOne(inHand))
            updateTimeFromMessage(inHand);
        int32_t decoded = 0;
        result = deliverVideoCounted(inHand, false, clientSeekActive != 0, &decoded);
        // The meter follows the frames the decompressor presented, so a message that yielded none
        // adds none. Without a decompressor the message itself counts as one frame. H.264 messages
        // are not metered here.
        if (!streammedia::isH264(inHand)) {
            if (!decompressor)
                countFrame(true);
            else
                for (int32_t k = 0; k < decoded; ++k)
                    countFrame(true);
        }
        if (result >= 0 && seekClockByte()) {
            // A sought, paused stream's clock stands at the frame shown.
            const uint32_t time = now();
            // A frame stamped 12000 shown at time 80000 sets clockStart to 80000 and clockOffset
            // to 12000, so the clock goes on from the frame's position. Clearing the byte makes
            // this happen once per seek.
            seekTimeMs = time;
            SectionScope hold(playback.lock());
            playback.clockStart = time;
            playback.clockOffset = static_cast<int32_t>(inHand->timestamp());
            playback.clockFrozen = 0;
            setSeekClockByte(0);
        }
        deleteMessage(inHand);
    }
    return result;
}

// Returns true when a message was taken and used up, false when none was due or its body was
// rejected. In both cases a message taken from a queue is deleted here.
bool NetStream::deliverNextDataMessage()
{
    WKMessage* message = nullptr;
    bool receiveMode = false;
    {
        SectionScope hold(receiveQueue.lock());
        receiveMode = receiveQueue.dataArrived;
    }
    uint32_t queueBufferMs = 0;
    uint8_t whilePaused = 0;
    {
        SectionScope hold(playback.lock());
        queueBufferMs = playback.bufferTimeMs;
        whilePaused = playback.dataWhilePaused;
    }
    if (receiveMode) {
        CoreSpeaker* output = soundOutput();
        const uint32_t due =
                output && output->isPlaying() ? static_cast<uint32_t>(output->currentTime()) : kAnyDueTime;
        message = receiveQueue.take(WKMessage::kKindData, due);
    } else if (queueBufferMs != 0 && (!paused || whilePaused)) {
        message = playback.nextDueMessage(WKMessage::kKindData);
    }
    if (!message)
        return false;
    if (queueBufferMs != 0) {
        // A paused stream delivers data only up to the newest time stamp
        // queued.
        SectionScope hold(playback.lock());
        const WKMessage* tail = playback.lists[WKMessage::kKindData].tail;
        if (tail && tail->timestamp() != message->timestamp())
            playback.dataWhilePaused = 0;
    }
    updateTimeFromMessage(message);
    const uint8_t* body = message->data();
    uint32_t length = message->dataSize();
    if (message->type() == kTickAmf3DataType && length > 0) {
        // The leading 0 byte is stepped over before the body is dispatched. A body starting with
        // another value is discarded without calling a handler.
        if (body[0] != 0) {
            deleteMessage(message);
            return false;
        }
        ++body;
        --length;
    }
    // The handlers run as code of the stream's content.
    if (connection && classicObject)
        connection->player->inContentScope(classicObject->getPlayerSecurityContext(),
                                           [&] { dispatchDataMessage(body, length, blockedDataHandlerNames()); });
    deleteMessage(message);
    return true;
}

// The answer is an absolute time on the scale of now(), or kNoWish when nothing queued calls for
// service.
uint32_t NetStream::nextServiceTime()
{
    bool receiveMode = false;
    {
        SectionScope hold(receiveQueue.lock());
        receiveMode = receiveQueue.dataArrived;
    }
    uint32_t wish = kNoWish;
    if (receiveMode) {
        CoreSpeaker* output = soundOutput();
        const uint32_t heard = output ? static_cast<uint32_t>(output->currentTime()) : 0;
        // Without a sound position there is nothing to measure the queued time stamps against, so
        // no time is asked for.
        if (heard == 0 || heard == kNoWish)
            return kNoWish;
        auto consider = [&](const WKMessage* head) {
            if (!head || head->timestamp() == 0 || head->timestamp() == kNoWish)
                return;
            const int64_t gap = int64_t{head->timestamp()} - heard;
            // The smallest gap wins: with the sound at 5000 and heads at 5040 and 5025, the wish
            // is 25. A message already due asks for 1 ms from now.
            wish = gap <= 0 ? 1 : std::min<uint32_t>(wish, static_cast<uint32_t>(gap));
        };
        {
            SectionScope hold(receiveQueue.lock());
            consider(receiveQueue.lists[WKMessage::kKindVideo].head);
            consider(receiveQueue.lists[WKMessage::kKindData].head);
        }
        {
            // Taken only after the receive queue's lock is released, so the two are not held
            // together here.
            SectionScope hold(playback.lock());
            consider(playback.lists[WKMessage::kKindOwnRule].head);
        }
        return wish == kNoWish ? kNoWish : wish + now();
    }
    const int64_t clock = playback.playbackClock();
    if (clock == kNoWish)
        return kNoWish;
    bool buffering = false;
    {
        SectionScope hold(playback.lock());
        buffering = playback.buffering;
        // While paused or still buffering, queued messages ask for no service. Otherwise wish
        // holds the earliest head time stamp itself, not a gap as in the branch above.
        if (!paused && !buffering) {
            for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
                const WKMessage* head = playback.lists[kind].head;
                if (head && head->timestamp() != 0 && head->timestamp() != kNoWish)
                    wish = std::min(wish, head->timestamp());
            }
        }
    }
    if (wish == kNoWish)
        return kNoWish;
    // Heads at 9000 and 9040 with the clock at 8980 give 20 ms from now. An overdue head would
    // make the gap negative, so it is raised to 0 and service is due at once.
    return static_cast<uint32_t>(std::max<int64_t>(int64_t{wish} - clock, 0) + now());
}
