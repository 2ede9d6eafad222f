// The stream's sound channel: made by the player thread's tick once audio
// is queued and the buffer is full, fed on the mixer's thread from the
// playback queue's due audio (or with blocks of silence while no audio
// plays), retired once the data is played out. The counts of samples
// handed to the mixer and consumed by it keep the playback clock.
#include "media/streams/NetStream.h"
#include "media/streams/StreamSoundLink.h"

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "media/sound/decoders/SoundDecoderCache.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/CoreSoundMix.h"
#include "media/sound/mixer/SoundGlobals.h"
#include "media/sound/live/ConsumerList.h"
#include "media/streams/FileStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using rtmpwire::SectionScope;

namespace {

// The sound lock of the mixer's globals for a scope (none without a mixer).
class SoundLockScope {
public:
    explicit SoundLockScope(CoreSoundMix* mixer)
        : m_lock(mixer && mixer->globals ? &mixer->globals->soundLock() : nullptr)
    {
        if (m_lock)
            m_lock->enter();
    }
    ~SoundLockScope()
    {
        if (m_lock)
            m_lock->leave();
    }
    SoundLockScope(const SoundLockScope&) = delete;
    SoundLockScope& operator=(const SoundLockScope&) = delete;

private:
    PlatformCriticalSection* m_lock;
};

// Samples per channel of the MPEG audio frames in bytes, at rate (the
// record's rate; a frame of another rate is counted as the decoder's
// conversion gives it). 0 when no frame header is found.
int32_t mp3Samples(const uint8_t* bytes, int32_t length, int32_t rate)
{
    int64_t samples = 0;
    int32_t at = 0;
    while (at + 4 <= length) {
        Mp3FrameInfo info{};
        if (!parseMp3FrameHeader(bytes + at, &info) || info.frameBits < 32) {
            ++at;
            continue;
        }
        samples += info.sampleRate > 0 ? int64_t{info.frameSamples} * rate / info.sampleRate : info.frameSamples;
        at += info.frameBits / 8;
    }
    return static_cast<int32_t>(samples);
}

bool isPcmFormat(int32_t formatCode)
{
    return formatCode == SoundDataRecord::kFormatPcmNative || formatCode == SoundDataRecord::kFormatPcmLittleEndian;
}

bool isNellyFormat(int32_t formatCode)
{
    return formatCode == SoundDataRecord::kFormatNelly16k || formatCode == SoundDataRecord::kFormatNelly8k ||
           formatCode == SoundDataRecord::kFormatNelly;
}

}  // namespace

// ---- The link

StreamSoundLink::StreamSoundLink(NetStream* stream, CSoundChannel* channel)
    : stream(stream), channel(channel), record(SoundDataRecord::initial())
{
}

StreamSoundLink::~StreamSoundLink()
{
    deleteMessage(playing);
    deleteMessage(previous);
}

bool StreamSoundLink::isPlaying()
{
    return channel->mixer != nullptr && channel->isActive() && !channel->idleStream.load(std::memory_order_relaxed);
}

namespace {

// Milliseconds from the start of the channel's last buffer to now: negative
// while the device still plays the buffers before it.
int32_t sinceLastBufferStart(const CSoundChannel* channel)
{
    const uint32_t since = (static_cast<uint32_t>(getElapsedMilliseconds()) -
                            static_cast<uint32_t>(channel->lastBufferTime.load(std::memory_order_relaxed))) &
                           (kElapsedClockPeriod - 1);
    return since >= kElapsedClockPeriod / 2 ? -static_cast<int32_t>(kElapsedClockPeriod - since)
                                            : static_cast<int32_t>(since);
}

}  // namespace

// The mixer counts a buffer's frames as committed when it queues the buffer
// for the device, and notes when the buffer will start to sound. What the
// listener has heard is the frames before the last buffer, less what the
// device still holds ahead of it; the clock adds the time the last buffer
// has been playing.
uint64_t StreamSoundLink::samplesConsumed()
{
    const int64_t committed = channel->committedFrames.load(std::memory_order_relaxed);
    const int64_t last = channel->lastBufferFrames.load(std::memory_order_relaxed);
    const int32_t since = sinceLastBufferStart(channel);
    const int64_t ahead = since < 0 ? int64_t{-since} * 441 / 10 : 0;
    return static_cast<uint64_t>(std::max<int64_t>(committed - last - ahead, 0));
}

double StreamSoundLink::msSinceLastMix()
{
    const int32_t frames = channel->lastBufferFrames.load(std::memory_order_relaxed);
    if (frames <= 0 && channel->committedFrames.load(std::memory_order_relaxed) <= 0)
        return -1;
    // The clock runs through the last buffer and stops at its end, so a
    // mixer that stops mixing does not move it past the audio it played.
    const int32_t since = sinceLastBufferStart(channel);
    if (since <= 0)
        return 0;
    return std::min(static_cast<double>(since), frames * StreamPlaybackQueue::kMsPerSample);
}

int32_t StreamSoundLink::soundCatchUp()
{
    return static_cast<int32_t>(stream->playback.catchUpInterval());
}

bool StreamSoundLink::feed(CSoundChannel* channel)
{
    auto* link = static_cast<StreamSoundLink*>(channel->netStream);
    return link && link->stream->fillSoundChannel(channel) != 0;
}

int32_t StreamSoundLink::rateShift() const
{
    return SoundDataRecord::kRateShifts[(record.flags >> SoundDataRecord::kRateShift) & 3];
}

int32_t StreamSoundLink::ensureBlockLength()
{
    if (record.sampleCount <= 0)
        record.sampleCount = kDefaultBlockSamples >> rateShift();
    return record.sampleCount;
}

// ---- The mixer's side

namespace {

// The counts of what was handed to the mixer against what it consumed
// start again from the smaller (the audio base time changes).
void rebaseCounts(StreamPlaybackQueue& queue, CSoundChannel* channel)
{
    const int64_t handed = queue.playedAudioSamples;
    const int64_t consumed = channel->committedFrames.load(std::memory_order_relaxed);
    if (handed < consumed) {
        channel->committedFrames.store(static_cast<int32_t>(consumed - handed), std::memory_order_relaxed);
        queue.playedAudioMsA -= queue.playedAudioMsB;
        queue.playedAudioSamples = 0;
        queue.playedAudioMsB = 0;
    } else {
        queue.playedAudioSamples = static_cast<uint32_t>(handed - consumed);
        queue.playedAudioMsB -= queue.playedAudioMsA;
        channel->committedFrames.store(0, std::memory_order_relaxed);
        queue.playedAudioMsA = 0;
    }
}

// Adds one block of the channel to the counts handed to the mixer.
void countHanded(StreamPlaybackQueue& queue, int32_t samples, int32_t shift)
{
    const int64_t samples44 = int64_t{samples} << shift;
    queue.playedAudioSamples += static_cast<uint32_t>(samples44);
    const double milliseconds = static_cast<double>(samples44) * StreamPlaybackQueue::kMsPerSample;
    queue.playedAudioMsA += milliseconds;
    queue.playedAudioMsB += milliseconds;
}

// One block of silence: the record's block length goes on the counts and
// the channel plays it as silence (its own block length cleared).
int32_t handSilence(StreamPlaybackQueue& queue, StreamSoundLink& link, CSoundChannel* channel)
{
    const int32_t samples = link.ensureBlockLength();
    channel->queuedFrames = 0;
    countHanded(queue, samples, link.rateShift());
    return 1;
}

}  // namespace

int32_t NetStream::fillSoundChannel(CSoundChannel* channel)
{
    auto* link = channel ? static_cast<StreamSoundLink*>(channel->netStream) : nullptr;
    if (!link)
        return 0;
    StreamPlaybackQueue& queue = playback;
    if (paused) {
        channel->queuedFrames = 0;
        return 0;
    }
    // A file source would be asked for more data here once its audio list
    // runs empty; the file worker keeps the list filled on its own.
    WKMessage* message = queue.nextDueMessage(WKMessage::kKindAudio);
    {
        SectionScope hold(queue.lock());
        // The first timeline that plays the stream's sound lends its
        // transform; without one the player's transform applies.
        ScriptThread* lender = nullptr;
        if (auto* entry = audioConsumers.head())
            lender = ThreadConsumerList::timelineOf(entry);
        channel->transformTimeline = lender;
    }
    SectionScope source(sourceLock);
    SectionScope hold(queue.lock());
    if (!message) {
        if (queue.audioPlayedOut)
            return handSilence(queue, *link, channel);
        link->ensureBlockLength();
        if (fileSource || (contentVersion < 10 && !queue.recordedContent) || clientSeekActive != 1)
            queue.enterBuffering();
        channel->queuedFrames = 0;
        return 0;
    }
    {
        SectionScope counting(statisticsLock);
        statistics[kStatPlayedAudioBytes].addTimedSample(message->dataSize(), message->timestamp(),
                                                         WKMessage::kTypeAudio);
    }
    const int32_t stamp = static_cast<int32_t>(message->timestamp());
    if (message->dataSize() == 0) {
        const bool ending = (message->flags & WKMessage::kFlagEndOfAudio) != 0;
        deleteMessage(message);
        queue.audioPlayedOut = 1;
        queue.startClock(stamp);
        if (ending) {
            // The end of the audio: no more blocks until audio with data.
            link->record.sampleCount = 0;
            channel->queuedFrames = 0;
            return 1;
        }
        return handSilence(queue, *link, channel);
    }
    if (queue.audioPlayedOut) {
        queue.audioPlayedOut = 0;
        queue.playedAudioMark = stamp;
        queue.latencyMs = 0;
        rebaseCounts(queue, channel);
    }
    const uint8_t* body = message->data();
    const int32_t length = static_cast<int32_t>(message->dataSize()) - 1;
    const int32_t formatWord = body[0];
    const int32_t formatCode = formatWord & SoundDataRecord::kFormatMask;
    const bool aacConfig = formatCode == SoundDataRecord::kFormatAac && length > 0 && body[1] == 0;
    SoundDataRecord& record = link->record;
    bool fresh = false;
    if (formatWord != queue.audioFormatWord || aacConfig) {
        rebaseCounts(queue, channel);
        queue.audioFormatWord = formatWord;
        record.setFormat(formatWord, length, false, 2, 16);
        CSoundDecomp* decoder = queue.decoders ? queue.decoders->get(formatCode, true) : nullptr;
        CSoundDecomp* old = channel->decoder;
        // The mixer made the channel's first decoder; the cache keeps the
        // stream's own, which serve later changes back.
        if (old && old != decoder && !(queue.decoders && queue.decoders->contains(old)))
            delete old;
        channel->decoder = decoder;
        fresh = true;
    } else if (isPcmFormat(formatCode) || isNellyFormat(formatCode)) {
        // Uncompressed and Nellymoser blocks hold as many samples as their
        // length gives.
        record.setFormat(formatWord, length, false, 2, 16);
    }
    if (formatCode == SoundDataRecord::kFormatMp3)
        record.sampleCount = mp3Samples(body + 1, length, record.rate());
    record.data = const_cast<uint8_t*>(body + 1);
    record.byteLength = length;
    // The stream's sound is complete only with the last audio of data that
    // has all arrived (at most the end marker after it): a decoder closes
    // its input at a complete sound's end, and an MP3 decoder that did so
    // at every message would take each message's last frame without the
    // next one's header and lose the bit reservoir the frames after it
    // draw on.
    const WKMessage* after = queue.lists[WKMessage::kKindAudio].head;
    const bool last = !after || (after->dataSize() == 0 && !after->next);
    record.complete = queue.dataComplete && last ? 1 : 0;
    if (channel->decoder)
        channel->decoder->setup(&record, fresh, false);
    audioCodecId = formatCode >> 4;
    if (queue.playedAudioMark == -1) {
        queue.playedAudioMark = stamp;
        queue.latencyMs = 0;
    }
    const int32_t samples = link->ensureBlockLength();
    channel->queuedFrames = samples;
    // The time stamps and the audio handed drift apart by more than a
    // millisecond: the latency follows.
    const double drift = std::floor(queue.playedAudioMsA - stamp + queue.playedAudioMark);
    if (std::fabs(drift - queue.latencyMs) > 1)
        queue.latencyMs = drift;
    countHanded(queue, samples, link->rateShift());
    // The decoder reads the message's bytes while the mixer renders the
    // block, and a decoder that carries data over (MP3's bit reservoir)
    // reads the block before it as it takes this one: the link keeps the
    // last two (played audio is not kept for seeking within the buffer).
    deleteMessage(link->previous);
    link->previous = link->playing;
    link->playing = message;
    return 1;
}

// ---- The player thread's side

namespace {

// Lets go of the queue's channel and its link (the queue's lock held; the
// mixer no longer lists the channel or has cut its link): a decoder of the
// queue's set is taken off the channel first, which would delete it.
void dropSoundLink(StreamPlaybackQueue& queue)
{
    StreamSoundLink* link = queue.soundLink;
    if (!link)
        return;
    CSoundChannel* channel = link->channel;
    if (queue.decoders && queue.decoders->contains(channel->decoder))
        channel->decoder = nullptr;
    channel->sound = nullptr;
    channel->netStream = nullptr;
    channel->release();
    queue.soundChannel = nullptr;
    queue.soundLink = nullptr;
    queue.audioClock = nullptr;
    delete link;
}

}  // namespace

void StreamPlaybackQueue::maintainSoundChannel(NetStream* stream)
{
    CoreSoundMix* mixer = stream && stream->player ? stream->player->streamSoundMix() : nullptr;
    SoundPlayerServices* sound = stream && stream->player ? stream->player->streamSoundServices() : nullptr;
    {
        SoundLockScope soundLock(mixer);
        StreamSoundLink* retired = nullptr;
        {
            SectionScope hold(m_lock);
            if (soundChannel && buffering && dataComplete && bufferedDuration() == 0)
                retired = soundLink;
        }
        if (retired) {
            if (mixer)
                mixer->stopLinkedChannels(retired);
            SectionScope hold(m_lock);
            dropSoundLink(*this);
        }
    }
    // The context a new channel would play in is found before the queue's
    // lock is taken (it may make a context on the collector).
    bool wanted = false;
    {
        SectionScope hold(m_lock);
        wanted = !soundChannel && mixer && sound && (lists[WKMessage::kKindAudio].head || audioSeen) &&
                 (!buffering || dataComplete);
    }
    SecurityContext* context = wanted ? stream->soundChannelContext() : nullptr;
    CSoundChannel* made = nullptr;
    {
        SectionScope hold(m_lock);
        if (lists[WKMessage::kKindAudio].head)
            audioSeen = 1;
        else if (!audioSeen)
            return;
        if (buffering && !dataComplete)
            return;
        if (!soundChannel && mixer && sound) {
            made = new CSoundChannel(sound, context ? context : stream->soundChannelContext());
            made->retain();
            auto* link = new StreamSoundLink(stream, made);
            soundLink = link;
            soundChannel = made;
            audioClock = link;
            audioPlayedOut = 1;
            if (stream->getScriptObject())
                mixer->soundScriptStreamFlag.store(1, std::memory_order_relaxed);
            made->netStream = link;
            made->ownerKey = link;
            made->sound = &link->record;
            made->feed = &StreamSoundLink::feed;
            made->committedFrames.store(0, std::memory_order_relaxed);
            made->queuedFrames = 0;
            playedAudioSamples = 0;
            playedAudioMsA = playedAudioMsB = 0;
            audioFormatWord = kAudioFormatNone;
            stream->contentVersion = stream->player->streamContentVersion();
            made->retain();
        }
        audioSeen = 0;
    }
    if (!made)
        return;
    if (stream->soundTransform)
        made->setTransform(*stream->soundTransform);
    // The mixer's lock comes before the queue's: the channel is added
    // outside it, held by the extra reference taken above.
    const bool added = mixer->addChannel(made, stream->contentVersion);
    SectionScope hold(m_lock);
    made->release();
    if (added)
        return;
    // A refused channel goes with all queued audio; video goes on.
    dropSoundLink(*this);
    lists[WKMessage::kKindAudio].clear();
}

SecurityContext* NetStream::soundChannelContext()
{
    // A file's sound plays in the context of the file's URL.
    if (fileSource)
        return fileSource->securityContext ? fileSource->securityContext : securityContext;
    // A server's sound plays in the context of the connection's URL, whose
    // sound-access mode says whether the server allowed sample access. No
    // content comes from a streaming server's URL, so the mode decides no
    // other access; any other stream keeps its own context.
    const char* url = serverUrl();
    SecurityContext* context = url && player ? player->streamSoundContext(url) : nullptr;
    if (!context || context->isPlayerInterface())
        return securityContext;
    context->setSoundAccessMode(audioSampleAccess != 0);
    return context;
}

const char* NetStream::serverUrl() const
{
    const char* url = connection && !fileSource ? connection->url.buffer() : nullptr;
    const bool server = url && (strncasecmp(url, "rtmp", 4) == 0 || strncasecmp(url, "rtmfp", 5) == 0);
    return server ? url : nullptr;
}

void NetStream::noteSampleAccess()
{
    SecurityContext* context = nullptr;
    {
        SectionScope hold(playback.lock());
        if (playback.bufferTimeMs != 0 && playback.soundLink)
            context = playback.soundLink->channel->securityContext;
    }
    // Only the context that stands for the server's sound takes the mode.
    const char* url = serverUrl();
    if (context && context != securityContext && url && context->urlText() && std::strcmp(context->urlText(), url) == 0)
        context->setSoundAccessMode(audioSampleAccess != 0);
}

void NetStream::retireSoundChannel()
{
    CoreSoundMix* mixer = player ? player->streamSoundMix() : nullptr;
    StreamPlaybackQueue& queue = playback;
    StreamSoundLink* link = nullptr;
    {
        SectionScope hold(queue.lock());
        link = queue.soundLink;
    }
    if (!link)
        return;
    if (mixer)
        mixer->stopLinkedChannels(link);
    SectionScope hold(queue.lock());
    dropSoundLink(queue);
}

void NetStream::ensureSoundShifter()
{
    CoreSoundMix* mixer = player ? player->streamSoundMix() : nullptr;
    SoundLockScope soundLock(mixer);
    SectionScope hold(playback.lock());
    if (playback.soundLink)
        playback.soundLink->channel->ensureSoundShifter();
}
