/*
 * Turns the sound messages pushed to a speaker into decoded buffers, queues them on its output
 * device and keeps the playback clock. Most codecs are decoded as soon as pushMessage gets them,
 * while Speex packets go through a jitter buffer and are drawn out span by span, both by pushes
 * and by buffers coming back through bufferDone. Both paths share the buffer list, the buffered
 * milliseconds and the latency target under stateLock. jitterLock guards the jitter buffer and the
 * Speex state. Where both locks are needed, jitterLock is taken first; the reverse order could
 * deadlock. A change of format resets the device, the buffers and the decoder before new data is
 * decoded.
 */
#include "media/sound/live/CoreSpeaker.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstring>

#include "media/sound/decoders/CAdpcmDecomp.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/HostSpeaker.h"
#include "media/sound/live/SpeakerBuffer.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "media/sound/mixer/SoundShifter.h"
#include "media/sound/mixer/SoundTimelineTransform.h"
#include "media/sound/mixer/SoundTransforms.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int32_t kFirstFormat = 0x52;  // Nellymoser 8 kHz, 16-bit, mono
constexpr int32_t kDefaultFramesPerPacket = 2;
constexpr int32_t kDefaultRateKHz = 16;
// A message of exactly kIgnoredFormatSize bytes led by one of these two format bytes is dropped
// without touching the current format, so it does not cut off the sound being played.
constexpr uint8_t kIgnoredFormatA = 0x0B;
constexpr uint8_t kIgnoredFormatB = 0x0F;
constexpr uint32_t kIgnoredFormatSize = 5;
// Samples of one Speex packet span (16 kHz mono).
constexpr int32_t kSpeexSpanSamples = CoreSpeaker::kPacketSpan * 16;
// Largest Speex packet the jitter buffer hands back.
constexpr int32_t kSpeexPacketBytes = 4096;

int32_t codecOf(int32_t formatWord)
{
    return formatWord & SoundDataRecord::kFormatMask;
}

bool isVoiceCodec(int32_t codec)
{
    return codec == SoundDataRecord::kFormatNelly16k || codec == SoundDataRecord::kFormatNelly8k ||
           codec == SoundDataRecord::kFormatNelly || codec == SoundDataRecord::kFormatSpeex;
}

// The clock is cut to 32 bits and wraps; differences stay right because they are taken in unsigned
// arithmetic.
uint32_t clockNow()
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}

// The bytes of a message that may be read: its data size, but never more
// than its payload holds.
uint32_t readableBytes(const WKMessage* message)
{
    return std::min(message->dataSize(), message->capacity());
}

// Picks the level for the shifter from how far the queue runs past the target; a longer excess
// gives a smaller number. With 1000 ms buffered and a target of 200 the excess is 800, which gives
// 32. The subtraction is done in 64 bits because one side is signed and the other is not.
int32_t catchUpLevel(int32_t buffered, uint32_t target)
{
    const int64_t over = int64_t{buffered} - target;
    if (over > 1200)
        return 16;
    if (over > 600)
        return 32;
    if (over > 300)
        return 64;
    return 128;
}

}  // namespace

bool readMicrophoneTransform(WKMessage* message, SoundXform* transform)
{
    // The microphone leaves its gains behind the data, at the end of the
    // payload; a payload without room for them beyond the data carries none.
    const uint32_t capacity = message->capacity();
    // The sum is made in 64 bits, so a data size near the 32-bit limit cannot wrap and pass the
    // test. On false the caller's transform is left as it was.
    if (capacity < uint64_t{message->dataSize()} + sizeof(SoundXform))
        return false;
    std::memcpy(transform, message->data() + capacity - sizeof(SoundXform), sizeof(SoundXform));
    // The data now ends where the gains begin, so a second call for a later chunk of the same
    // message passes the test again and reads the same gains.
    message->setDataSize(capacity - static_cast<uint32_t>(sizeof(SoundXform)));
    return true;
}

// The speaker starts with a valid format so that rate and duration questions have an answer before
// the first message. It joins the process's manager last, once the device and the jitter buffer
// exist.
CoreSpeaker::CoreSpeaker(SoundPlayerServices* player, const void* source)
    : source(source), player(player), transcoder(player)
{
    device = new HostSpeaker(this, player->createSpeakerOutput());
    format.setFormat(kFirstFormat, 0, true, kDefaultFramesPerPacket, kDefaultRateKHz);
    jitterBuffer = jitter_buffer_init(kJitterStep);
    playsNatively = player->convert8kAnd16kAudio() ? 0 : 1;
    CoreSpeakerManager::process().addSpeaker(this);
}

CoreSpeaker::~CoreSpeaker()
{
    // reset frees the buffers and tells the device about each one, so it has to run while the
    // device still exists; the device is deleted last.
    reset();
    CoreSpeakerManager::process().removeSpeaker(this);
    if (jitterBuffer)
        jitter_buffer_destroy(jitterBuffer);
    delete device;
}

int32_t CoreSpeaker::defaultResult()
{
    Lock lock(stateLock);
    // The two rate bits of the format word choose the shift, and the mask keeps the index within 0
    // to 3.
    return format.sampleCount << SoundDataRecord::kRateShifts[(format.flags >> SoundDataRecord::kRateShift) & 3];
}

int32_t CoreSpeaker::playbackSampleRate()
{
    Lock lock(stateLock);
    return format.sampleRate();
}

int32_t CoreSpeaker::playbackFormat()
{
    Lock lock(stateLock);
    // Both layout bits are cleared and then set again from what the decoder delivers, since
    // decodeChunk and applyGains work out frame sizes from this word. A Nellymoser word of 0x53,
    // which claims stereo, comes out as 0x52.
    int32_t word = format.flags & ~(SoundDataRecord::kFlag16Bit | SoundDataRecord::kFlagStereo);
    const int32_t codec = codecOf(format.flags);
    const bool uncompressed = codec == SoundDataRecord::kFormatPcmNative ||
                              codec == SoundDataRecord::kFormatPcmLittleEndian;
    // Every decoder but the uncompressed one delivers 16-bit samples, and
    // the voice decoders deliver one channel, whatever the word claims.
    if (!uncompressed || (format.flags & SoundDataRecord::kFlag16Bit))
        word |= SoundDataRecord::kFlag16Bit;
    if (!isVoiceCodec(codec) && (format.flags & SoundDataRecord::kFlagStereo))
        word |= SoundDataRecord::kFlagStereo;
    return word;
}

CSoundDecomp* CoreSpeaker::decoderFor(int32_t codec)
{
    Lock lock(stateLock);
    // The pointer stays good only until releaseDecoder runs, which each reset does.
    return codecOf(format.flags) == codec ? decoder : nullptr;
}

bool CoreSpeaker::isPlaying()
{
    Lock lock(stateLock);
    // A speaker that is still filling up to its target also counts as playing here; isBuffering
    // tells the two apart.
    return idle == 0 && bufferedMs > 0;
}

bool CoreSpeaker::isIdle()
{
    Lock lock(stateLock);
    return idle != 0;
}

bool CoreSpeaker::isBuffering()
{
    Lock lock(stateLock);
    return buffering != 0;
}

int32_t CoreSpeaker::queuedMs()
{
    Lock lock(stateLock);
    return bufferedMs;
}

bool CoreSpeaker::holdsMost()
{
    Lock lock(stateLock);
    // pushMessage asks this between decoding runs to bound how much one message can queue.
    return bufferedMs >= latency.maxLatency();
}

int32_t CoreSpeaker::droppingMs()
{
    Lock lock(stateLock);
    return dropMs;
}

uint32_t CoreSpeaker::targetLatency()
{
    Lock lock(stateLock);
    return latency.target();
}

bool CoreSpeaker::transcodes()
{
    Lock lock(stateLock);
    return playsNatively == 0;
}

int32_t CoreSpeaker::formatWord()
{
    Lock lock(stateLock);
    return format.flags;
}

int32_t CoreSpeaker::bufferCount()
{
    Lock lock(stateLock);
    int32_t count = 0;
    // Free buffers kept for reuse are counted along with the queued ones.
    for (SpeakerBuffer* buffer = buffers; buffer; buffer = buffer->next)
        ++count;
    return count;
}

// Takes ownership of the message: it is deleted on each way out. The result is the milliseconds
// queued, or defaultResult when nothing was queued, except that a Speex packet gives 0. The
// message is filtered first, then transcoded if needed, then matched against the current format,
// and only then decoded.
int32_t CoreSpeaker::pushMessage(WKMessage* message, ScriptThread* timeline, const SoundXform* transform)
{
    if (!message)
        return defaultResult();
    bool wasBuffering = false;
    int32_t buffered = 0;
    const bool empty = message->dataSize() == 0;
    {
        Lock lock(stateLock);
        idle = empty ? 1 : 0;
        // These are snapshots from before this message; the latency cap and the decision to pause
        // below use them rather than the live values.
        buffered = bufferedMs;
        wasBuffering = buffering != 0;
    }
    if (empty) {
        // The end of a talk spurt: what is queued plays at once.
        bool resume = false;
        {
            Lock lock(stateLock);
            // A drop still under way ends with the spurt, so the start of the next one is heard.
            dropMs = 0;
            latency.rebase();
            if (wasBuffering && buffered > 0) {
                buffering = 0;
                resume = true;
            }
            delete shifter;
            shifter = nullptr;
        }
        if (resume)
            device->resume();
        // The spurt's packets play out now; the next spurt starts the
        // jitter buffer afresh, without concealing the pause between.
        while (playSpeexSpan(true)) {
        }
        restartJitterBuffer();
        deleteMessage(message);
        return defaultResult();
    }
    // A size that the payload cannot back has no format byte to read.
    if (readableBytes(message) < 1) {
        deleteMessage(message);
        return defaultResult();
    }
    {
        Lock lock(stateLock);
        // Each dropped message pays off its own duration until the debt is zero or less.
        // defaultResult takes stateLock again while it is held here, so the lock has to be
        // re-entrant.
        if (dropMs > 0) {
            dropMs -= messageDuration(message);
            deleteMessage(message);
            return defaultResult();
        }
    }
    int32_t currentCodec = 0;
    {
        Lock lock(stateLock);
        currentCodec = codecOf(format.flags);
        if (buffered >= latency.maxLatency() && currentCodec != SoundDataRecord::kFormatSpeex) {
            // With the queue full, enough is dropped to bring it back near the target rather than
            // just under the cap. With a cap of 1000, a target of 200 and a message of 50 ms, 750
            // ms more are dropped. Speex is left out because its surplus waits in the jitter
            // buffer.
            dropMs = latency.maxLatency() - static_cast<int32_t>(latency.target()) - messageDuration(message);
            deleteMessage(message);
            return defaultResult();
        }
    }
    // While the queue fills, the device is held so that chunks do not sound one by one;
    // decodeChunk resumes it once the target is reached.
    if (wasBuffering && currentCodec != SoundDataRecord::kFormatSpeex && !device->isPaused())
        device->pause();
    if (!playsNatively)
        message = transcoder.transcode(message);

    // Length and format byte are read after transcoding, because the message may by now be a
    // different one in another format.
    const uint32_t length = readableBytes(message);
    const uint8_t formatByte = message->data()[0];
    bool sameFormat = false;
    {
        Lock lock(stateLock);
        sameFormat = formatByte == format.flags;
        if (sameFormat)
            format.setFormat(formatByte, static_cast<int32_t>(length) - 1, false, kDefaultFramesPerPacket,
                             kDefaultRateKHz);
    }
    if (!sameFormat) {
        if (message->dataSize() == kIgnoredFormatSize &&
            (formatByte == kIgnoredFormatA || formatByte == kIgnoredFormatB)) {
            deleteMessage(message);
            return defaultResult();
        }
        // Called before stateLock is taken: reset takes jitterLock on its way, and holding
        // stateLock here would reverse the lock order used in playSpeexSpan. It also deletes the
        // decoder, so one for the new codec is made below.
        reset();
        Lock lock(stateLock);
        format.setFormat(formatByte, static_cast<int32_t>(length) - 1, true, kDefaultFramesPerPacket,
                         kDefaultRateKHz);
        latency.resetSlot();
        delete shifter;
        shifter = nullptr;
    }
    const int32_t codec = codecOf(formatByte);
    {
        Lock lock(stateLock);
        const int32_t rate = format.sampleRate();
        // The latency estimate gets the arrival of the message together with its length in
        // milliseconds; 320 samples at 16000 Hz count as 20.
        latency.addSample(message->timestamp(), static_cast<int32_t>(int64_t{format.sampleCount} * 1000 / rate));
    }
    // When the device cannot be made ready for this format, the message is lost and native
    // playback is turned off, so later messages go through the transcoder first.
    if (!device->prepare()) {
        Lock lock(stateLock);
        dropMs = 0;
        if (playsNatively)
            playsNatively = 0;
        idle = 1;
        latency.rebase();
        deleteMessage(message);
        return defaultResult();
    }
    {
        Lock jitter(jitterLock);
        Lock lock(stateLock);
        // The record points into the message itself, without the format byte. Both ways out below
        // clear the pointer before the message is deleted.
        format.data = message->data() + 1;
        format.byteLength = static_cast<int32_t>(length) - 1;
        // A decoder is kept across messages of one format. If none can be made, the message is
        // dropped and the default result returned.
        if (!decoder) {
            decoder = createSoundDecompressor(player, codec);
            if (decoder)
                decoder->setup(&format, true, true);
        }
    }
    int32_t result = 0;
    if (codec == SoundDataRecord::kFormatSpeex) {
        {
            Lock jitter(jitterLock);
            // The span may be played later from bufferDone, when this call's arguments are gone,
            // so the timeline and a copy of the gains are kept for it.
            speexTimeline = timeline;
            speexHasTransform = transform != nullptr;
            if (transform)
                speexTransform = *transform;
        }
        putSpeexPacket(message);
        {
            Lock lock(stateLock);
            format.data = nullptr;
            format.byteLength = 0;
        }
        deleteMessage(message);
        return 0;
    }
    if (decoder) {
        decoder->setup(&format, false, true);
        int32_t queued = 0;
        int32_t frames = decodeChunk(timeline, message, transform, &queued);
        result += queued;
        // An MP3 message may hold more frames than one run asks for. The
        // runs stop once the most the speaker holds is queued: a message
        // that holds more (hours of sound in 16 MB) would be dropped in
        // part anyway, and must not fill memory first.
        while (codec == SoundDataRecord::kFormatMp3 && frames > 0 && !holdsMost()) {
            frames = decodeChunk(timeline, message, transform, &queued);
            result += queued;
        }
        // So may an ADPCM message: a run asks for the record's count (at
        // most 2048 frames), a stream's message carries whole packets of
        // 4096. The decoder pads with silence past the data, so the runs are
        // counted from the frames the data holds.
        if (codec == SoundDataRecord::kFormatAdpcm && frames > 0) {
            int64_t runs = 0;
            {
                Lock lock(stateLock);
                const int channels = (format.flags & SoundDataRecord::kFlagStereo) ? 2 : 1;
                // This gives the runs still to do after the first one, rounded up. With 4096
                // frames held and a count of 2048 it is (4096 + 2047) / 2048 - 1 = 1; with 4097
                // frames it is 2.
                const int64_t held =
                    CAdpcmDecomp::framesIn(message->data() + 1, static_cast<int32_t>(length) - 1, channels);
                if (format.sampleCount > 0)
                    runs = (held + format.sampleCount - 1) / format.sampleCount - 1;
            }
            for (; runs > 0 && frames > 0 && !holdsMost(); --runs) {
                frames = decodeChunk(timeline, message, transform, &queued);
                result += queued;
            }
        }
    }
    {
        Lock lock(stateLock);
        format.data = nullptr;
        format.byteLength = 0;
    }
    deleteMessage(message);
    return result != 0 ? result : defaultResult();
}

// Decodes one run into a buffer, applies the gains, shortens it if the queue is running long, and
// hands it to the device. It returns the frames the decoder made, not those left after shifting,
// so that the caller's loop ends when the data does; the milliseconds queued go out through
// queuedOut.
int32_t CoreSpeaker::decodeChunk(ScriptThread* timeline, WKMessage* message, const SoundXform* transform,
                                 int32_t* queuedOut)
{
    *queuedOut = 0;
    const int32_t layout = playbackFormat();
    const int32_t frameBytes = ((layout & SoundDataRecord::kFlag16Bit) ? 2 : 1) * ((layout & 1) ? 2 : 1);
    int32_t wanted = 0;
    int32_t rate = 0;
    {
        Lock lock(stateLock);
        wanted = format.sampleCount;
        rate = format.sampleRate();
    }
    // The size is worked out in 64 bits and checked before narrowing, so a huge sample count is
    // refused instead of wrapping to a small buffer.
    const int64_t bytes = int64_t{wanted} * frameBytes + kBufferSlack;
    if (wanted < 1 || bytes > INT32_MAX)
        return 0;
    SpeakerBuffer* buffer = getBuffer(static_cast<int32_t>(bytes));
    if (!buffer)
        return 0;
    const int32_t decoded = decoder->decompress(buffer->samples(), wanted);
    // Nothing was decoded, so the buffer goes back for reuse without ever reaching the device.
    if (decoded < 1) {
        Lock lock(stateLock);
        buffer->isFree = 1;
        return decoded;
    }
    applyTransform(timeline, message, buffer, transform, decoded);
    int32_t frames = decoded;
    int32_t buffered = 0;
    uint32_t target = 0;
    {
        Lock lock(stateLock);
        buffered = bufferedMs;
        target = latency.target();
    }
    // The shifters work on 16-bit samples only.
    if (layout & SoundDataRecord::kFlag16Bit) {
        ShiftSamples shift{buffer->samples(), buffer->capacity};
        int32_t shifted = frames;
        // Catching up starts only past 1.2 times the target: with a target of 500 ms, a queue of
        // 600 is left alone and 601 is shifted.
        if (buffered > 1.2 * target) {
            // The kind of shifter depends on the channel count and is chosen once. That holds
            // because a change of format deletes the shifter.
            if (!shifter) {
                if (layout & SoundDataRecord::kFlagStereo)
                    shifter = new SimpleSoundShifter();
                else
                    shifter = new DSPSoundShifter();
            }
            shifted = shifter->processBuffer(shift, frames, catchUpLevel(buffered, target), layout);
        } else if (shifter) {
            // Once a shifter exists, later chunks still go through it at level 0 rather than
            // around it, until the spurt ends or the format changes.
            shifted = shifter->processBuffer(shift, frames, 0, layout);
        }
        // A count that would not fit the buffer means nothing was taken.
        if (shifted >= 0 && int64_t{shifted} * frameBytes <= buffer->capacity)
            frames = shifted;
    }
    // 1024 frames at 22050 Hz give 46 ms, the fraction being cut off. A chunk shorter than one
    // millisecond comes to 0 and is freed below instead of queued.
    const int32_t duration = static_cast<int32_t>(int64_t{frames} * 1000 / rate);
    bool resume = false;
    {
        Lock lock(stateLock);
        buffer->duration = duration;
        buffer->size = frames * frameBytes;
        buffer->endTime = static_cast<int32_t>(static_cast<uint32_t>(duration) + message->timestamp());
        // The time is added before the buffer is queued, because bufferDone takes it off again and
        // may run as soon as the device has the buffer.
        bufferedMs += duration;
        if (duration <= 0)
            buffer->isFree = 1;
    }
    if (duration > 0)
        device->enqueue(buffer);
    {
        Lock lock(stateLock);
        // Filling ends here once the target is reached; bufferDone starts it again when the queue
        // runs dry. The device is resumed after the lock is released.
        if (buffering && bufferedMs >= static_cast<int64_t>(latency.target())) {
            buffering = 0;
            resume = true;
        }
    }
    if (resume)
        device->resume();
    *queuedOut = duration;
    return decoded;
}

// Gains given by the caller win, then those a microphone message carries, then those of the
// timeline. Without a timeline or its root node the samples are left untouched, even by the
// player's own volume.
void CoreSpeaker::applyTransform(ScriptThread* timeline, WKMessage* message, SpeakerBuffer* buffer,
                                 const SoundXform* transform, int32_t frames)
{
    if (!timeline || !timeline->rootNode())
        return;
    SoundXform given;
    if (transform) {
        given = *transform;
    } else if (message->streamId() == kMicrophoneStreamId) {
        readMicrophoneTransform(message, &given);
    } else {
        combineTimelineTransforms(timeline, &given);
    }
    applyGains(timeline, given, buffer, frames);
}

void CoreSpeaker::applyGains(ScriptThread*, const SoundXform& given, SpeakerBuffer* buffer, int32_t frames)
{
    SoundXform total;
    combineSoundXform(&total, total, given);
    combineSoundXform(&total, total, player->playerSoundXform());
    applySoundXform(buffer->samples(), frames, playbackFormat(), total);
}

// Looks only at the first free buffer. If its size matches exactly it is reused, otherwise it is
// freed and a new one allocated, so buffers of an old size do not pile up. Returns null when
// memory runs out, and both callers then give up on the chunk.
SpeakerBuffer* CoreSpeaker::getBuffer(int32_t bytes)
{
    Lock lock(stateLock);
    SpeakerBuffer* found = buffers;
    while (found && !found->isFree)
        found = found->next;
    if (found && found->capacity == bytes) {
        found->isFree = 0;
        found->size = 0;
        return found;
    }
    if (found)
        freeBufferLocked(found);
    void* memory = Krgc::systemAlloc(SpeakerBuffer::kSamplesOffset + static_cast<size_t>(bytes),
                                     Krgc::kSystemAllocCanFail);
    if (!memory)
        return nullptr;
    auto* buffer = static_cast<SpeakerBuffer*>(memory);
    // The memory is raw and no constructor runs, so each header field has to be set by hand,
    // including any added later.
    buffer->queueLink = nullptr;
    buffer->owner = this;
    buffer->next = buffers;
    buffer->isFree = 0;
    buffer->capacity = bytes;
    buffer->size = 0;
    buffer->endTime = 0;
    buffer->duration = 0;
    buffers = buffer;
    device->bufferCreated(buffer);
    return buffer;
}

// The caller holds stateLock. The device is told first, while the buffer is still whole, and then
// the buffer is unlinked and its memory released.
void CoreSpeaker::freeBufferLocked(SpeakerBuffer* buffer)
{
    device->bufferDestroyed(buffer);
    for (SpeakerBuffer** link = &buffers; *link; link = &(*link)->next) {
        if (*link == buffer) {
            *link = buffer->next;
            break;
        }
    }
    Krgc::systemFree(buffer);
}

// Takes back a buffer the device has finished with: its time leaves the queue and its end time
// becomes the new base for currentTime.
void CoreSpeaker::bufferDone(SpeakerBuffer* buffer)
{
    bool wantSpeex = false;
    {
        Lock lock(stateLock);
        buffer->isFree = 1;
        buffer->queueLink = nullptr;
        bufferedMs -= buffer->duration;
        playedTime = buffer->endTime;
        reportedTime = buffer->endTime;
        playedClock = clockNow();
        const bool speex = codecOf(format.flags) == SoundDataRecord::kFormatSpeex;
        // An empty queue sends other codecs back to filling. Speex does not wait again, as it is
        // topped up from the jitter buffer just below.
        if (bufferedMs < 1 && !speex) {
            buffering = 1;
            playedTime = 0;
        }
        // Buffers handed back while the speaker resets are not refilled:
        // the reset frees every buffer once the device is closed.
        wantSpeex = speex && !resetting && bufferedMs < static_cast<int64_t>(latency.target());
    }
    // Called with stateLock released, since playSpeexSpan takes jitterLock first.
    if (wantSpeex)
        playSpeexSpan();
}

int32_t CoreSpeaker::currentTime()
{
    const bool paused = device->isPaused();
    Lock lock(stateLock);
    // While sound is running, the time moves on from the end of the last finished buffer by the
    // clock: an end time of 5000 reached 30 ms ago gives 5030. When paused, idle or empty, the
    // last reported time is returned again, so the time stands still.
    if (idle == 0 && bufferedMs > 0 && !paused && playedClock != 0)
        reportedTime = static_cast<int32_t>(static_cast<uint32_t>(playedTime) + (clockNow() - playedClock));
    return reportedTime;
}

int32_t CoreSpeaker::messageDuration(WKMessage* message)
{
    const uint32_t length = readableBytes(message);
    if (length < 1)
        return 0;
    // A scratch record is used so that measuring a message, often one about to be dropped, does
    // not disturb the format in use.
    SoundDataRecord scratch = SoundDataRecord::initial();
    scratch.setFormat(message->data()[0], static_cast<int32_t>(length) - 1, true, kDefaultFramesPerPacket,
                      kDefaultRateKHz);
    int32_t duration = static_cast<int32_t>(int64_t{scratch.sampleCount} * 1000 / scratch.sampleRate());
    // Where the format byte and length alone give no sample count, the decoder is set up on the
    // data to find it.
    if (duration == 0 && decoder) {
        scratch.data = message->data() + 1;
        scratch.byteLength = static_cast<int32_t>(length) - 1;
        decoder->setup(&scratch, false, true);
        duration = static_cast<int32_t>(int64_t{scratch.sampleCount} * 1000 / scratch.sampleRate());
        // The decoder goes back to the speaker's record.
        decoder->setup(&format, false, false);
    }
    return duration;
}

void CoreSpeaker::putSpeexPacket(WKMessage* message)
{
    const uint32_t length = readableBytes(message);
    JitterBufferPacket packet{};
    packet.data = reinterpret_cast<char*>(message->data() + 1);
    packet.len = length - 1;
    packet.timestamp = message->timestamp();
    packet.span = static_cast<uint32_t>(packetSpan);
    {
        Lock jitter(jitterLock);
        // The upper limit matches the array playSpeexSpan reads packets into. jitter_buffer_put
        // copies the bytes when no destroy callback is set, and none is set here, so the message
        // can be deleted afterwards.
        if (packet.len > 0 && packet.len <= kSpeexPacketBytes) {
            jitter_buffer_put(jitterBuffer, &packet);
            // This total only grows until restartJitterBuffer clears it; it serves to open reading
            // at the start, not to tell what is stored now.
            speexStoredMs += packetSpan;
            speexPending.insert(packet.timestamp);
        }
    }
    if (device->isPaused())
        device->resume();
    {
        Lock lock(stateLock);
        buffering = 0;
    }
    // The device is kept the target latency ahead; the jitter buffer holds
    // the rest until the device returns buffers.
    while (speexBelowTarget() && playSpeexSpan()) {
    }
}

bool CoreSpeaker::speexBelowTarget()
{
    Lock lock(stateLock);
    return bufferedMs < static_cast<int64_t>(latency.target());
}

// Takes one span from the jitter buffer, decodes or conceals it and queues it. True means a span
// was queued; false ends the caller's loop. Flushing skips both the wait for the first target's
// worth and the wait for a late packet.
bool CoreSpeaker::playSpeexSpan(bool flushing)
{
    SpeakerBuffer* filled = nullptr;
    {
        // Held from reading the packet to filling the buffer, so a push and a returning buffer
        // cannot interleave their reads or use the decoder at the same time.
        Lock jitter(jitterLock);
        if (!jitterBuffer || !decoder)
            return false;
        // Reading starts once the target latency's worth of packets is in:
        // late and reordered packets of the start still find their place.
        if (!speexStarted && !flushing) {
            uint32_t target = 0;
            {
                Lock lock(stateLock);
                target = latency.target();
            }
            if (speexStoredMs < static_cast<int64_t>(target))
                return false;
            speexStarted = true;
        }
        // With nothing waiting the stream is only late (or has ended):
        // asking would move the buffer past the packet still on its way.
        int32_t available = 0;
        jitter_buffer_ctl(jitterBuffer, JITTER_BUFFER_GET_AVAILABLE_COUNT, &available);
        if (available < 1)
            return false;
        // The packet due next may be late rather than lost: it is waited
        // for while the device still has a span to play.
        const uint32_t due = static_cast<uint32_t>(jitter_buffer_get_pointer_timestamp(jitterBuffer));
        // Before the first read the buffer's pointer is not yet aligned with the stream, so the
        // test waits for speexReading.
        if (speexReading && !flushing && !speexPending.count(due)) {
            Lock lock(stateLock);
            if (bufferedMs >= packetSpan)
                return false;
        }
        char packetBytes[kSpeexPacketBytes];
        JitterBufferPacket packet{};
        spx_int32_t offset = 0;
        int status = JITTER_BUFFER_INSERTION;
        // An insertion asks for extra audio to grow the buffer's delay: the
        // speaker keeps its own latency, so it asks again for the packet.
        for (int attempt = 0; attempt < 2 && status == JITTER_BUFFER_INSERTION; ++attempt) {
            packet = JitterBufferPacket{};
            packet.data = packetBytes;
            packet.len = sizeof packetBytes;
            status = jitter_buffer_get(jitterBuffer, &packet, packetSpan, &offset);
        }
        speexReading = true;
        // Packets the buffer passed are gone from it (played or too late).
        const uint32_t next = static_cast<uint32_t>(jitter_buffer_get_pointer_timestamp(jitterBuffer));
        // With 100, 120 and 160 pending and the pointer at 140, only 160 is kept.
        speexPending.erase(speexPending.begin(), speexPending.lower_bound(next));
        if (status == JITTER_BUFFER_INSERTION)
            return false;
        jitter_buffer_tick(jitterBuffer);
        filled = getBuffer(kSpeexSpanSamples * 2);
        if (!filled)
            return false;
        auto* out = reinterpret_cast<int16_t*>(filled->samples());
        int32_t frames = 0;
        if (status == JITTER_BUFFER_OK) {
            // A record of its own is used because format may be pointing into a message that
            // pushMessage is handling at that moment.
            speexRecord.flags = format.flags;
            speexRecord.data = reinterpret_cast<uint8_t*>(packet.data);
            speexRecord.byteLength = static_cast<int32_t>(packet.len);
            decoder->setup(&speexRecord, false, false);
            frames = std::max(decoder->decompress(out, kSpeexSpanSamples), 0);
            // The data lies in an array on this stack, so the pointer must not outlast the call.
            speexRecord.data = nullptr;
            speexRecord.byteLength = 0;
            speexNextTime = packet.timestamp + packet.span;
        } else {
            // Any other status means the packet is missing: the decoder fills the gap until the
            // span is full or it can make no more.
            while (frames < kSpeexSpanSamples) {
                const int32_t made = decoder->concealFrame(out + frames, kSpeexSpanSamples - frames);
                if (made < 1)
                    break;
                frames += made;
            }
            // A missing packet brings no timestamp, so the stream time moves on by one span.
            speexNextTime += static_cast<uint32_t>(packetSpan);
        }
        if (frames < 1) {
            Lock lock(stateLock);
            filled->isFree = 1;
            return false;
        }
        SoundXform given;
        if (speexHasTransform)
            given = speexTransform;
        if (speexTimeline && speexTimeline->rootNode()) {
            if (!speexHasTransform)
                combineTimelineTransforms(speexTimeline, &given);
            applyGains(speexTimeline, given, filled, frames);
        }
        Lock lock(stateLock);
        filled->size = frames * 2;
        // At 16 kHz there are 16 samples to a millisecond: 320 frames make 20.
        filled->duration = frames / 16;
        filled->endTime = static_cast<int32_t>(speexNextTime);
        bufferedMs += filled->duration;
    }
    device->enqueue(filled);
    return true;
}

void CoreSpeaker::releaseDecoder()
{
    Lock jitter(jitterLock);
    Lock lock(stateLock);
    delete decoder;
    decoder = nullptr;
}

// Returns the speaker to its empty, idle state while keeping the format record and the device
// object. The order matters: the device is closed before the buffers it may still hold are freed,
// and the decoder is deleted after that.
void CoreSpeaker::reset()
{
    {
        Lock lock(stateLock);
        // Set before closing, so that buffers coming back during the close do not make bufferDone
        // queue new Speex spans.
        resetting = true;
    }
    player->setTickBlocking(true);
    device->close();
    player->setTickBlocking(false);
    {
        Lock lock(stateLock);
        // freeBufferLocked moves the head of the list on, which is what ends this loop.
        while (buffers)
            freeBufferLocked(buffers);
    }
    device->reset();
    releaseDecoder();
    {
        Lock lock(stateLock);
        delete shifter;
        shifter = nullptr;
        buffers = nullptr;
        bufferedMs = 0;
        buffering = 1;
        idle = 1;
        playedTime = 0;
        playedClock = 0;
        resetting = false;
    }
    // Run after stateLock is released, because it takes jitterLock.
    restartJitterBuffer();
}

void CoreSpeaker::restartJitterBuffer()
{
    Lock jitter(jitterLock);
    if (jitterBuffer)
        jitter_buffer_reset(jitterBuffer);
    // With both flags down, the next packets must again add up to the target before reading
    // starts, and the first read finds its own place in the stream.
    speexStarted = false;
    speexReading = false;
    speexStoredMs = 0;
    speexPending.clear();
}
