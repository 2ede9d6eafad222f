// The stream's side of playback buffering: the byte input of data
// generation mode, the filter of repeated AVC configurations, the buffered
// length and the lock of the queue that holds the stream's data.
#include "media/streams/NetStream.h"

#include "media/sound/live/ConsumerList.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/mixer/SoundFormats.h"
#include "net/rtmp/ChunkWire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using rtmpwire::SectionScope;

namespace {

// Bytes before an AVC sequence header's decoder configuration record.
constexpr uint32_t kAvcConfigOffset = 5;

}  // namespace

void NetStream::appendBytes(const uint8_t* bytes, uint32_t length)
{
    byteInput.append(bytes, length);
}

// Matching is exact and case-sensitive. Null or an unknown word returns false and leaves the byte
// input untouched; true means the action was applied.
bool NetStream::appendBytesAction(const char* action)
{
    if (!action)
        return false;
    if (std::strcmp(action, "resetBegin") == 0)
        byteInput.reset(true);
    else if (std::strcmp(action, "resetSeek") == 0)
        byteInput.reset(false);
    else if (std::strcmp(action, "endSequence") == 0)
        byteInput.endSequence();
    else
        return false;
    return true;
}

// Returns true only when the message repeats the cached configuration byte for byte. The message
// is neither changed nor freed here, so it stays the caller's in both cases.
bool NetStream::filterRepeatedAVCConfig(const WKMessage* message)
{
    if (!dataGenerationMode || !message || message->type() != WKMessage::kTypeVideo || message->dataSize() == 0 ||
        streammedia::videoFrameType(message) != 1)
        return false;
    if (streammedia::isH264PacketType(message, 0)) {
        // With the offset of 5, a message needs at least 7 bytes to reach the comparison. A
        // shorter one passes unfiltered and leaves the cache as it was, and the subtraction below
        // cannot wrap.
        if (message->dataSize() <= kAvcConfigOffset + 1)
            return false;
        const uint32_t length = message->dataSize() - kAvcConfigOffset;
        const uint8_t* record = message->data() + kAvcConfigOffset;
        if (avcConfigCache && length == avcConfigLength && std::memcmp(record, avcConfigCache, length) == 0)
            return true;
        // Clearing first means that a failed allocation leaves an empty cache, not the previous
        // record, so the next configuration passes instead of being compared with stale bytes.
        clearAVCConfigCache();
        avcConfigCache = new (std::nothrow) uint8_t[length];
        if (avcConfigCache) {
            std::memcpy(avcConfigCache, record, length);
            avcConfigLength = length;
        }
        return false;
    }
    // Packet type 2 forgets the record, so the next configuration passes even if it equals the
    // last one.
    if (streammedia::isH264PacketType(message, 2))
        clearAVCConfigCache();
    return false;
}

void NetStream::clearAVCConfigCache()
{
    if (!avcConfigCache)
        return;
    avcConfigLength = 0;
    delete[] avcConfigCache;
    avcConfigCache = nullptr;
}

void NetStream::seekPointReached(uint32_t, uint64_t)
{
}

namespace {

// Whether the stream time holds while the stream is paused in its buffer.
bool timeHeldInBuffer(NetStream* stream)
{
    if (!stream->inBufferSeekPossible() || !stream->paused)
        return false;
    SectionScope hold(stream->playback.lock());
    return stream->playback.pausedInBuffer && streammedia::isH264(stream->playback.lists[WKMessage::kKindVideo].head);
}

}  // namespace

// A time of -1 is ignored even when forced; force skips only the test for a held time. The
// argument is in milliseconds and streamTime in seconds, so 1500 is stored as 1.5.
void NetStream::updateTime(int64_t milliseconds, bool force, bool restartSound)
{
    bool resumed = false;
    {
        SectionScope hold(timeLock);
        if ((!force && timeHeldInBuffer(this)) || milliseconds == -1)
            return;
        const double t = static_cast<double>(milliseconds) / 1000.0;
        bool recorded = false;
        bool pauseWasSent = false;
        {
            SectionScope queue(playback.lock());
            recorded = playback.bufferTimeMs != 0 && playback.recordedContent;
            pauseWasSent = playback.pauseSent;
        }
        if (!timeMayJump && recorded) {
            // Buffered recorded content moves only forward here: at 2.0, an update to 1.5 leaves
            // 2.0. A streamTime that is not finite is replaced outright, since infinity would win
            // every later comparison.
            streamTime = std::isfinite(streamTime) ? std::max(t, streamTime) : t;
        } else {
            streamTime = t;
            // While a sent pause is outstanding the permission to jump stays, so later updates may
            // still move the time back.
            if (!pauseWasSent)
                timeMayJump = 0;
            resumed = true;
        }
    }
    // The mixer's output restarts for this player outside the stream's locks
    // (the mixer's lock comes first).
    if (resumed && restartSound && player)
        player->streamBufferFull();
}

void NetStream::updateTimeFromMessage(const WKMessage* message)
{
    if (!message)
        return;
    if (message->type() != WKMessage::kTypeOwnRule && timeHeldInBuffer(this))
        return;
    // The update is forced because the hold was already tested above, where messages of
    // kTypeOwnRule are exempt from it.
    updateTime(message->timestamp(), true);
    bool arrived = false;
    {
        SectionScope hold(receiveQueue.lock());
        arrived = receiveQueue.dataArrived;
    }
    CoreSpeaker* output = soundOutput();
    if (!arrived || !output)
        return;
    const int32_t position = output->currentTime();
    SectionScope hold(timeLock);
    const double heard = position / 1000.0;
    // While sound plays, the time does not fall back to the output's position: 3.5 stays when 3.2
    // is heard. Once the output is not playing, its position is taken as it is, even if earlier.
    streamTime = output->isPlaying() ? std::max(streamTime, heard) : heard;
}

// A playback queue with a buffer time takes precedence over the receive queue. The two locks are
// taken one after the other, never nested.
uint32_t NetStream::bufferLengthMs()
{
    if (mode == kModePlaying) {
        {
            SectionScope hold(playback.lock());
            if (playback.bufferTimeMs != 0)
                return playback.bufferedDuration();
        }
        SectionScope hold(receiveQueue.lock());
        if (receiveQueue.dataArrived)
            return receiveQueue.duration();
        return 0;
    }
    if (mode == kModePublishingStream) {
        SectionScope hold(publishQueue.lock());
        return spanOfLists(publishQueue.lists, 2);
    }
    return 0;
}

// Returns with the chosen queue's lock still held, and the caller must hand it to
// unlockActiveQueue. Each condition is tested after entering the lock, so it cannot change before
// the caller uses the queue. Null means that no lock is held.
CriticalSection* NetStream::lockActiveQueue()
{
    receiveQueue.lock().enter();
    if (receiveQueue.dataArrived)
        return &receiveQueue.lock();
    receiveQueue.lock().leave();
    playback.lock().enter();
    if (playback.bufferTimeMs != 0)
        return &playback.lock();
    playback.lock().leave();
    return nullptr;
}

void NetStream::unlockActiveQueue(CriticalSection* held)
{
    if (held)
        held->leave();
}

// Takes over the message: each path deletes it or pushes it to the output. The result is that of
// the last push, or 0 if nothing was pushed.
int32_t NetStream::playAudioMessage(WKMessage* message)
{
    if (!message)
        return 0;
    // An empty message skips the format check and leaves audioCodecId as it was, but still goes to
    // the output.
    const bool hasData = message->dataSize() > 0;
    const int32_t codec = streammedia::audioFormat(message);
    if (hasData && !isPlayableSoundFormat(codec)) {
        deleteMessage(message);
        return 0;
    }
    // The time lock comes before the source lock.
    updateTimeFromMessage(message);
    SectionScope hold(sourceLock);
    if (hasData)
        audioCodecId = codec;
    CoreSpeaker* output = soundOutput();
    if (!output) {
        deleteMessage(message);
        return 0;
    }
    // The timelines are gathered first so that the last one is known: three timelines need two
    // copies and the message itself.
    std::vector<ScriptThread*> timelines;
    for (auto* entry = audioConsumers.head(); entry; entry = entry->next) {
        if (ScriptThread* timeline = ThreadConsumerList::timelineOf(entry))
            timelines.push_back(timeline);
    }
    if (timelines.empty()) {
        lastAudioFeed = output->pushMessage(message, nullptr, soundTransform);
        return lastAudioFeed;
    }
    for (size_t k = 0; k < timelines.size(); ++k) {
        // Every timeline but the last gets a copy; the last the message.
        WKMessage* copy = k + 1 < timelines.size() ? message->copyTo(nullptr) : message;
        if (!copy)
            continue;
        lastAudioFeed = output->pushMessage(copy, timelines[k], soundTransform);
    }
    return lastAudioFeed;
}
