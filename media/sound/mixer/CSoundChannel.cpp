/*
 * Turns one playing sound into 16-bit stereo at 44.1 kHz, a buffer at a time. render picks a path
 * by the channel's sources: a feed goes to renderStream, a script channel to renderScriptChannel,
 * the rest to renderEvent. Each path leaves decoded frames at the sound's own rate at the start of
 * the buffer, and postProcess then widens them in place and applies envelope and transform. Loops
 * and endings pass through endOfSound and complete, which marks the channel for the mixer's purge.
 * The counters behind streamFramePosition are atomics shared with the mixer, held in 44.1 kHz
 * frames.
 */
#include "media/sound/mixer/CSoundChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/CoreSoundMix.h"
#include "media/sound/mixer/SoundLoopClones.h"
#include "media/sound/mixer/SoundNetStream.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "media/sound/mixer/SoundScriptChannel.h"
#include "media/sound/mixer/SoundShifter.h"
#include "media/sound/mixer/SoundTimelineTransform.h"
#include "media/sound/mixer/SoundTransforms.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The low four flag bits of the output layout. postProcess skips rate and format conversion for a
// sound whose decoded flags match them.
constexpr int32_t kOutputFlags = 0xF;
// Milliseconds of a buffer that has started to play that the stream
// position may run ahead of the last buffer handed over.
constexpr int32_t kMaxPlayedMilliseconds = 63;
// The whole part of 44.1, so the 63 ms limit allows at most 63 * 44 = 2772 samples of estimated
// progress.
constexpr int32_t kSamplesPerMillisecond = 44;

// Milliseconds from earlier to later on the wrapping elapsed clock, negative
// when `earlier` is in fact later (a buffer that has not started to play).
int32_t signedMillisecondsBetween(int earlier, int later)
{
    // A forward distance of half the period or more is read as a step back. If later is 10 ms
    // before earlier, forward is period - 10 and the answer is -10.
    const int64_t forward = elapsedMillisecondsBetween(earlier, later);
    const int64_t period = kElapsedClockPeriod;
    return static_cast<int32_t>(forward >= period / 2 ? forward - period : forward);
}

}  // namespace

// The reference count starts at zero, so whoever keeps the channel must retain it first; the mixer
// does so when it lists the channel.
CSoundChannel::CSoundChannel(SoundPlayerServices* owner, SecurityContext* context)
    : Krgc::GCRoot(owner->soundCollector()), player(owner), securityContext(context)
{
    // The spill buffer is empty at first: shiftFrames, not this pointer, tells whether it holds
    // frames.
    shiftRead = shiftBuffer;
}

CSoundChannel::~CSoundChannel() noexcept(false)
{
    // A listed channel carries the mixer's reference, so release does not normally get here with a
    // mixer set. This branch serves a channel destroyed directly, whose removal would otherwise
    // delete it a second time.
    if (mixer) {
        // Held across the removal, which drops the mixer's reference.
        ++refCount;
        removeFromMixer();
        --refCount;
    }
    delete decoder;
    decoder = nullptr;
    // The transform was built in memory from systemAlloc, so it goes back the same way and not
    // through delete.
    Krgc::systemFreeIfSet(transform);
    transform = nullptr;
    delete shifter;
    shifter = nullptr;
    // purge clears this pointer when it gives up the script channel itself, so the reference is
    // not dropped twice.
    if (scriptChannel) {
        scriptChannel->releaseScriptChannel();
        scriptChannel = nullptr;
    }
}

void CSoundChannel::retain()
{
    ++refCount;
}

void CSoundChannel::release()
{
    // The channel may be gone once this returns, so a caller must not touch it after giving up its
    // own reference.
    if (--refCount == 0)
        delete this;
}

void CSoundChannel::removeFromMixer()
{
    // purge sets mixer to null, so a second call does nothing.
    if (mixer)
        mixer->removeChannel(this);
}

void CSoundChannel::setTransform(const SoundXform& value)
{
    // Allocated on first use and overwritten in place later. Once it exists, chooseTransform
    // prefers it to the timeline's transform.
    if (!transform) {
        void* memory = Krgc::systemAlloc(sizeof(SoundXform), 0);
        transform = new (memory) SoundXform();
    }
    *transform = value;
}

int32_t CSoundChannel::pointFromSoundInfo(uint32_t value)
{
    // An out point of 0xFFFFFFFF becomes kNoOutPoint, which the mixer later cuts down to the
    // record's sample count.
    return static_cast<int32_t>(std::min<uint32_t>(value, kNoOutPoint));
}

int32_t CSoundChannel::rateShift() const
{
    if (!sound)
        return 0;
    // The shift is the number of rate doublings up to 44.1 kHz. With a shift of 2, one frame of
    // the sound becomes four output frames.
    return SoundDataRecord::kRateShifts[(sound->flags >> SoundDataRecord::kRateShift) & 3];
}

int32_t CSoundChannel::decodedFlags() const
{
    if (!sound)
        return kOutputFlags;
    const int32_t flags = sound->flags;
    const int32_t format = flags & SoundDataRecord::kFormatMask;
    // PCM is handed on at its own width, so its flags stand; other formats are decoded to 16 bits
    // whatever the record says.
    if (format == SoundDataRecord::kFormatPcmNative || format == SoundDataRecord::kFormatPcmLittleEndian)
        return flags;
    return flags | SoundDataRecord::kFlag16Bit;
}

int32_t CSoundChannel::frameBytes() const
{
    // Uses the decoded flags, since the buffers hold decoded samples: 1 byte for 8-bit mono up to
    // 4 for 16-bit stereo.
    const int32_t flags = decodedFlags();
    return ((flags & SoundDataRecord::kFlag16Bit) ? 2 : 1) * ((flags & SoundDataRecord::kFlagStereo) ? 2 : 1);
}

void CSoundChannel::writeSilence(uint8_t* out, int32_t frames) const
{
    if (frames <= 0)
        return;
    // 8-bit samples are unsigned with 128 as their midpoint, which postProcess subtracts, so their
    // silence is 0x80. Zero bytes would be full negative swing.
    const uint8_t fill = (decodedFlags() & SoundDataRecord::kFlag16Bit) ? 0 : 0x80;
    std::memset(out, fill, static_cast<size_t>(frames) * frameBytes());
}

int32_t CSoundChannel::streamFramePosition(double* fraction)
{
    if (!mixer || !sound)
        return 0;
    const int64_t perFrame = sound->samplesPerFrame;
    // A stream head that gives no samples per frame has no frame position.
    if (perFrame <= 0)
        return 0;
    const int32_t shift = rateShift();
    int64_t extra = 0;
    // The committed count moves once per buffer, so the time since the last one began to play is
    // added to smooth the steps. It is negative before that start. A starved stream stands still
    // and gets no addition.
    if (!starved.load(std::memory_order_relaxed)) {
        const int32_t played =
            std::min(signedMillisecondsBetween(lastBufferTime.load(std::memory_order_relaxed), getElapsedMilliseconds()),
                     kMaxPlayedMilliseconds);
        // Brings 44.1 kHz samples to the record's rate: 20 ms is 880 samples, or 440 with a shift
        // of 1.
        extra = (int64_t{played} * kSamplesPerMillisecond) >> shift;
    }
    // Half a frame is added so that the division rounds to the nearest frame. With 1000 samples
    // per frame, 4800 committed frames and a shift of 1, the value is 500 + 2400 = 2900, which is
    // frame 2.
    const int64_t value =
        perFrame / 2 + (int64_t{committedFrames.load(std::memory_order_relaxed)} >> shift) + extra;
    const int64_t frame = value / perFrame;
    if (fraction)
        *fraction = 1.0 + static_cast<double>(value - perFrame * frame) * (1.0 / 44.1);
    return static_cast<int32_t>(frame);
}

void CSoundChannel::render(void* buffer, int32_t index, int32_t frames44)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Frames at the sound's rate that fill the buffer after conversion: 2048 output frames need
    // 1024 with a shift of 1.
    const int32_t frames = frames44 >> rateShift();
    if (!sound) {
        std::memset(out, 0, static_cast<size_t>(frames44) * kOutputFrameBytes);
        return;
    }
    // The feed is tested first, so a channel with both a feed and a script channel is rendered as
    // a stream.
    if (feed) {
        const int32_t layout = decodedFlags() & 0xF;
        renderStream(out, frames, index, frames44);
        // A network stream's feed may take a message of another rate or
        // channel layout within the buffer: its samples no longer share
        // one layout (nor the frame count above), so the buffer plays as
        // silence and the next one is rendered in the new layout.
        if ((decodedFlags() & 0xF) != layout) {
            std::memset(out, 0, static_cast<size_t>(frames44) * kOutputFrameBytes);
            // The saved frame belongs to the old layout. Clearing the flag makes the next buffer
            // start from its own first frame.
            havePrevFrame = 0;
            return;
        }
    } else if (scriptChannel)
        renderScriptChannel(out, frames, index);
    else
        renderEvent(out, frames);
    // Works in place, so it needs the decoded frames packed at the start of the buffer.
    postProcess(out, frames, frames44);
}

void CSoundChannel::ensureShifter()
{
    if (!shifter)
        shifter = new DSPSoundShifter();
}

int32_t CSoundChannel::takeShiftedFrames(uint8_t* out, int32_t decoded, int32_t capacityFrames)
{
    // The spill buffer must be empty on entry, since the code below may overwrite it. renderStream
    // drains shiftFrames before it decodes again.
    if (!shifter || decoded <= 0)
        return decoded;
    const int32_t bytes = frameBytes();
    const int32_t catchUp = netStream ? netStream->soundCatchUp() : 0;
    const int32_t format = sound->flags;
    // An answer above capacityFrames means the result did not fit. The copy that follows relies on
    // the decoded frames still being in out in that case.
    const int32_t produced = shifter->process(out, decoded, catchUp, capacityFrames * bytes, format);
    if (produced <= capacityFrames)
        return std::max(produced, 0);
    // It did not fit: shift in the spill buffer and keep what the caller
    // cannot take for the next rendering.
    std::memcpy(shiftBuffer, out, static_cast<size_t>(decoded) * bytes);
    int32_t spilled = shifter->process(shiftBuffer, decoded, catchUp, kShiftBufferBytes, format);
    // A shifter whose output does not fit the spill buffer either consumed
    // nothing: the decoded frames, still in the spill buffer, play unshifted.
    if (spilled < 0 || spilled > kShiftBufferBytes / bytes)
        spilled = decoded;
    // With 1500 frames spilled and room for 1000, 1000 are answered now, shiftRead moves to frame
    // 1000 and shiftFrames becomes 500.
    const int32_t taken = std::min(spilled, capacityFrames);
    std::memcpy(out, shiftBuffer, static_cast<size_t>(taken) * bytes);
    shiftRead = shiftBuffer + static_cast<size_t>(taken) * bytes;
    shiftFrames = spilled - taken;
    return taken;
}

void CSoundChannel::renderStream(uint8_t* out, int32_t frames, int32_t index, int32_t frames44)
{
    const int32_t shift = rateShift();
    const int32_t bytes = frameBytes();
    uint8_t* const begin = out;
    // Starts the count for this buffer afresh, because the loop below adds to it piece by piece.
    framesInBuffer[index & 1].store(0, std::memory_order_relaxed);
    const int32_t perFrame = sound->samplesPerFrame;
    // Limits how many feeds in a row may yield no decoded frames, as happens while the samples to
    // skip at the start are consumed. A skip of 2000 with 1000 per frame allows 10. Any decoded
    // frame resets the limit to 32.
    int32_t budget = perFrame != 0 ? sound->startSkip / perFrame + 8 : sound->startSkip + 1;
    int32_t needed = frames;
    while (needed > 0) {
        // Left-over shifted frames go out before newer ones to keep the order. They were counted
        // when they were decoded, so they are not counted again here.
        if (shiftFrames > 0) {
            const int32_t copied = std::min(shiftFrames, needed);
            std::memcpy(out, shiftRead, static_cast<size_t>(copied) * bytes);
            shiftRead += static_cast<size_t>(copied) * bytes;
            shiftFrames -= copied;
            out += static_cast<size_t>(copied) * bytes;
            needed -= copied;
            continue;
        }
        const int32_t asked = std::min(needed, queuedFrames);
        if (asked > 0) {
            int32_t decoded;
            int32_t produced;
            // Silence counts as decoded frames, so the queue drains and the stream position
            // advances through a missing block.
            if (playingSilence || !decoder) {
                writeSilence(out, asked);
                decoded = asked;
                produced = asked;
            } else {
                // A failed decode may answer a negative count, which is treated as no frames.
                decoded = std::max(decoder->decompress(out, asked), 0);
                produced = takeShiftedFrames(out, decoded, needed);
                if (decoded < asked && decoded > 0 && perFrame == 0 && !starved.load(std::memory_order_relaxed))
                    decoder->restart(sound);
            }
            // Counts decoded and not produced frames, so the position follows the source even when
            // the shifter changes the length. The shift turns them into 44.1 kHz frames. Silence
            // played while starved is left out, which holds the position.
            if (!starved.load(std::memory_order_relaxed))
                framesInBuffer[index & 1].fetch_add(decoded << shift, std::memory_order_relaxed);
            needed -= produced;
            out += static_cast<size_t>(produced) * bytes;
            // The queue is measured in source frames, while out and needed move by what the
            // shifter produced.
            queuedFrames -= decoded;
            if (decoded > 0) {
                budget = 32;
                continue;
            }
            // Nothing was decoded. Ending here leaves the rest silent; otherwise the feed is asked
            // for more data although frames are still queued.
            if (starved.load(std::memory_order_relaxed) || budget <= 0)
                break;
        }
        // The feed may replace the record's data and set queuedFrames or a pending seek, so these
        // are read again after the call.
        const bool fed = feed(this);
        starved.store(fed ? 0 : 1, std::memory_order_relaxed);
        if (fed) {
            idleStream.store(0, std::memory_order_relaxed);
            --budget;
        }
        if (queuedFrames > 0) {
            playingSilence = 0;
            // The script's sound object moves on by a whole block when the block arrives, in 44.1
            // kHz samples.
            if (classicSound && player->classicSoundExists(classicSound))
                player->advanceClassicSoundPosition(classicSound, sound->sampleCount << shift);
            continue;
        }
        // A negative seek is a gap before the audio: -500 queues 500 frames of silence. Otherwise
        // nothing is queued and the loop asks the feed again. Clearing the flag first makes each
        // seek count once.
        if (seekPending) {
            seekPending = 0;
            if (seekSamples < 0) {
                queuedFrames = -seekSamples;
                seekSamples = 0;
            }
            playingSilence = 1;
            continue;
        }
        // A block that is missing plays as a block of silence, which keeps
        // the stream in step with its timeline.
        queuedFrames = sound->sampleCount;
        // A record without samples gives no block length, and the loop could go on without filling
        // anything.
        if (queuedFrames == 0)
            break;
        playingSilence = 1;
    }
    writeSilence(out, needed);
    // The ramp runs before conversion, on the sound's own layout. It ends within this buffer: for
    // 2048 output frames its end point is 2048, not 11025, so later buffers need no fade state.
    if (fadeIn) {
        fadeIn = 0;
        SoundEnvelope ramp;
        ramp.count = 2;
        ramp.points[0] = {0, 0, 0};
        ramp.points[1] = {static_cast<uint32_t>(std::min(frames44, kFadeInSamples)), 32768, 32768};
        applyEnvelope(decodedFlags(), begin, frames44, 0, ramp);
    }
    // Ending only marks the channel, so the frames just rendered are still mixed into this buffer.
    if (streamTimeline) {
        SoundStreamState* state = streamTimeline->m_soundStream;
        if (state && state->m_ended)
            complete();
    }
}

void CSoundChannel::renderScriptChannel(uint8_t* out, int32_t frames, int32_t index)
{
    const int32_t shift = rateShift();
    const int32_t bytes = frameBytes();
    framesInBuffer[index & 1].store(0, std::memory_order_relaxed);
    int32_t needed = frames;
    while (needed > 0) {
        // Zero means the known end is reached, and a negative count means the position is already
        // past it, which leaves the rest silent.
        const int32_t n = std::min(needed, endFrame - position);
        if (n < 0)
            break;
        if (n == 0) {
            // The same position means the end of a complete sound but a pause in one that is still
            // loading.
            if (sound->complete) {
                if (endOfSound())
                    continue;
                break;
            }
            // Still loading: silence until more data arrives.
            sound->buffering = 1;
            break;
        }
        // position stays where it is during this silence, so no audio is lost when buffering ends.
        if (sound->buffering && !sound->complete) {
            writeSilence(out, n);
            out += static_cast<size_t>(n) * bytes;
            needed -= n;
            continue;
        }
        const int32_t decoded = decoder ? std::max(decoder->decompress(out, n), 0) : 0;
        if (decoded == 0) {
            // Leaves without endOfSound, so no loop is used up and the channel is not completed
            // here.
            if (decoder && decoder->status() == 3)
                break;
            if (!sound->complete) {
                writeSilence(out, n);
                sound->buffering = 1;
                out += static_cast<size_t>(n) * bytes;
                needed -= n;
                continue;
            }
            if (endOfSound())
                continue;
            break;
        }
        framesInBuffer[index & 1].fetch_add(decoded << shift, std::memory_order_relaxed);
        // A short decode of a loading sound pads the request but advances by what was decoded: 600
        // of 1000 gives 400 silent frames and moves position by 600.
        if (decoded < n) {
            if (!sound->complete) {
                writeSilence(out + static_cast<size_t>(decoded) * bytes, n - decoded);
                sound->buffering = 1;
                position += decoded;
                out += static_cast<size_t>(n) * bytes;
                needed -= n;
                continue;
            }
            // For a complete sound a short decode is its end. The next loop starts right after the
            // last decoded frame, without a gap.
            out += static_cast<size_t>(decoded) * bytes;
            needed -= decoded;
            if (endOfSound())
                continue;
            break;
        }
        position += n;
        out += static_cast<size_t>(n) * bytes;
        needed -= n;
    }
    writeSilence(out, needed);
}

void CSoundChannel::renderEvent(uint8_t* out, int32_t frames)
{
    const int32_t shift = rateShift();
    const int32_t bytes = frameBytes();
    int32_t needed = frames;
    while (needed > 0) {
        // The difference is taken in 64 bits so that extreme points cannot overflow it.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(needed, int64_t{endFrame} - position));
        if (n < 0)
            break;
        if (n == 0) {
            if (endOfSound())
                continue;
            break;
        }
        // The clamp guards the silence length below against a negative count or one beyond the
        // request.
        const int32_t decoded = decoder ? std::clamp(decoder->decompress(out, n), 0, n) : 0;
        // Frames the decoder did not fill would keep what the scratch buffer
        // held before: another channel's sound.
        writeSilence(out + static_cast<size_t>(decoded) * bytes, n - decoded);
        out += static_cast<size_t>(n) * bytes;
        needed -= n;
        // Moves by the full request even after a short decode, so the play keeps its set length
        // and the loop ends.
        position += n;
        if (classicSound && player->classicSoundExists(classicSound))
            player->setClassicSoundPosition(classicSound, position << shift);
    }
    writeSilence(out, needed);
}

bool CSoundChannel::endOfSound()
{
    // Counted down before the test: a value of 3 plays three times, and both 0 and 1 play once.
    --loopsLeft;
    if (loopsLeft > 0) {
        // From version 10 on, the reported position of a script's channel starts again at zero
        // with each loop.
        if (scriptChannel && swfVersion >= 10) {
            committedFrames.store(0, std::memory_order_relaxed);
            framesInBuffer[0].store(0, std::memory_order_relaxed);
            framesInBuffer[1].store(0, std::memory_order_relaxed);
            lastBufferFrames.store(0, std::memory_order_relaxed);
        }
        position = inPoint44 >> rateShift();
        if (decoder) {
            // The decoder returns to the start of the record, then decodes to nowhere up to the in
            // point. Decoding with null output discards the frames.
            decoder->setup(sound, true, false);
            decoder->decompress(nullptr, position);
        }
        return true;
    }
    // A sound whose samples come from a script ends when its script channel says so. Until then
    // the channel stays listed and the rest of the buffer is silent.
    if (sound->formatCode() == SoundDataRecord::kFormatScript && !(scriptChannel && scriptChannel->scriptSoundEnded()))
        return false;
    complete();
    return false;
}

void CSoundChannel::complete()
{
    // Rendering must not unlink or release the channel, so it just sets the mark; purge does the
    // rest later.
    removeMark.store(1, std::memory_order_relaxed);
    const bool ofMovie = character && character->m_player;
    // purge reads this to decide whether the channel goes to the completion list or is released.
    notifyComplete = (feed || scriptChannel || ofMovie) ? 1 : 0;
    player->noteSoundEvent();
    player->signalMediaThread();
}

bool CSoundChannel::chooseTransform(SoundXform* result)
{
    if (!player)
        return false;
    const SoundXform& playerTransform = player->playerSoundXform();
    // The channel's own transform replaces the timeline's; the player's is combined in either way.
    if (transform) {
        combineSoundXform(result, playerTransform, *transform);
        return true;
    }
    if (transformTimeline) {
        *result = SoundXform();
        combineTimelineTransforms(transformTimeline, result);
        // result is both an input and the output here, so combineSoundXform has to cope with that.
        combineSoundXform(result, *result, playerTransform);
        return true;
    }
    *result = playerTransform;
    return true;
}

namespace {

// Doubles the frame count in place, backwards: output 2i+1 is input i and
// output 2i the average of inputs i-1 and i (previous for input -1).
template <class Sample>
void doubleRate(Sample* samples, int32_t frames, int32_t channels, const Sample* previous)
{
    if (channels == 1) {
        // Runs from the end because output 2i lies at or beyond input i, so inputs not yet read
        // stay intact. Inputs 10, 20 after a previous 0 become 5, 10, 15, 20.
        for (int32_t i = frames - 1; i > 0; --i) {
            const int32_t current = samples[i];
            const int32_t before = samples[i - 1];
            samples[2 * i + 1] = static_cast<Sample>(current);
            samples[2 * i] = static_cast<Sample>((current + before) / 2);
        }
        if (frames > 0) {
            const int32_t current = samples[0];
            samples[1] = static_cast<Sample>(current);
            samples[0] = static_cast<Sample>((current + int32_t{previous[0]}) / 2);
        }
        return;
    }
    // The same order per channel, so left and right are averaged with their own predecessors. Both
    // inputs are read before either output is written.
    for (int32_t i = frames - 1; i >= 0; --i) {
        for (int32_t c = channels - 1; c >= 0; --c) {
            const int32_t current = samples[i * channels + c];
            const int32_t before = i > 0 ? samples[(i - 1) * channels + c] : previous[c];
            const Sample average = static_cast<Sample>((current + before) / 2);
            samples[(2 * i + 1) * channels + c] = static_cast<Sample>(current);
            samples[2 * i * channels + c] = average;
        }
    }
}

// The last doubling of 16-bit mono and the copy to both sides in one pass:
// output frames 2i and 2i+1 of each side are the average of inputs i-1 and
// i and input i, as doubleRate then the copy give them. The output grows
// over the input, so the input is taken a chunk at a time from the end,
// copied out before its place is written; each chunk then runs forwards
// from the copy, which the compiler can vectorise.
ZINTH_SOUND_LOOP_CLONES
void doubleRateToStereo(int16_t* samples, int32_t frames, int16_t previous)
{
    constexpr int32_t kChunk = 256;
    int16_t input[kChunk + 1];
    // With 600 frames the chunks are 344 to 600, 88 to 344 and 0 to 88.
    for (int32_t end = frames; end > 0; end -= kChunk) {
        const int32_t start = std::max(end - kChunk, 0);
        const int32_t count = end - start;
        // Chunks before this one are not written yet: the frame before the
        // chunk still holds its input.
        input[0] = start > 0 ? samples[start - 1] : previous;
        std::memcpy(input + 1, samples + start, static_cast<size_t>(count) * sizeof(int16_t));
        // Each mono input becomes four samples, so a chunk's output starts at four times its
        // start, past the inputs still to be read.
        int16_t* __restrict out = samples + 4 * static_cast<size_t>(start);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t current = input[i + 1];
            const auto average = static_cast<int16_t>((current + int32_t{input[i]}) / 2);
            out[4 * i] = average;
            out[4 * i + 1] = average;
            out[4 * i + 2] = static_cast<int16_t>(current);
            out[4 * i + 3] = static_cast<int16_t>(current);
        }
    }
}

}  // namespace

void CSoundChannel::postProcess(uint8_t* buffer, int32_t frames, int32_t frames44)
{
    const int32_t flags = decodedFlags();
    const int32_t bytes = frameBytes();
    const bool wide = (flags & SoundDataRecord::kFlag16Bit) != 0;
    const int32_t channels = (flags & SoundDataRecord::kFlagStereo) ? 2 : 1;
    // The last frame is saved before the widening overwrites it; it is the predecessor of the next
    // buffer's first frame.
    uint8_t last[4] = {};
    if (frames > 0) {
        std::memcpy(last, buffer + static_cast<size_t>(frames - 1) * bytes, bytes);
        // A channel's first buffer has no predecessor, so its first frame stands in for one and
        // the sound does not ramp up from zero.
        if (!havePrevFrame) {
            std::memcpy(prevFrame, buffer, bytes);
            havePrevFrame = 1;
        }
    }
    if ((flags & 0xF) != kOutputFlags && frames > 0) {
        int32_t count = frames;
        int32_t steps = rateShift();
        // 16-bit mono: the last doubling makes the stereo frames at once.
        const bool toStereo = wide && channels == 1 && steps > 0;
        if (toStereo)
            --steps;
        // The same predecessor serves each doubling, since the frame before the first stays the
        // last one of the previous buffer at any rate.
        for (int32_t step = steps; step > 0; --step) {
            if (wide) {
                int16_t previous[2];
                std::memcpy(previous, prevFrame, sizeof previous);
                doubleRate(reinterpret_cast<int16_t*>(buffer), count, channels, previous);
            } else {
                doubleRate(buffer, count, channels, prevFrame);
            }
            count *= 2;
        }
        int16_t* samples = reinterpret_cast<int16_t*>(buffer);
        if (toStereo) {
            int16_t previous;
            std::memcpy(&previous, prevFrame, sizeof previous);
            doubleRateToStereo(samples, count, previous);
        }
        // Backwards, because each byte grows to two. 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        if (!wide) {
            for (int32_t i = count * channels - 1; i >= 0; --i)
                samples[i] = static_cast<int16_t>((int32_t{buffer[i]} - 128) * 256);
        }
        // Mono that needed no doubling is copied to both sides, again from the end so that no
        // unread input is overwritten.
        if (channels == 1 && !toStereo) {
            for (int32_t i = count - 1; i >= 0; --i) {
                samples[2 * i + 1] = samples[i];
                samples[2 * i] = samples[i];
            }
        }
    }
    std::memcpy(prevFrame, last, sizeof prevFrame);
    SoundXform chosen;
    const bool transformed = chooseTransform(&chosen);
    // Envelope positions are in 44.1 kHz samples, so this runs after conversion and advances by
    // the whole output buffer.
    if (envelope.count > 0) {
        if (transformed)
            applyEnvelopeAndSoundXform(reinterpret_cast<int16_t*>(buffer), frames44, envelopePosition44, envelope, chosen);
        else
            applyEnvelope(kOutputFlags, buffer, frames44, envelopePosition44, envelope);
        envelopePosition44 += frames44;
    } else if (transformed) {
        applySoundXform(buffer, frames44, kOutputFlags, chosen);
    }
    // Measured after envelope and transform. Samples alternate left and right, and a peak is the
    // span from lowest to highest: -1000 to 3000 gives 4000.
    if (trackPeaks) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(buffer);
        int32_t low[2] = {32767, 32767};
        int32_t high[2] = {-32768, -32768};
        for (int32_t i = 0; i < frames44 * 2; ++i) {
            low[i & 1] = std::min<int32_t>(low[i & 1], samples[i]);
            high[i & 1] = std::max<int32_t>(high[i & 1], samples[i]);
        }
        leftPeak = frames44 > 0 ? high[0] - low[0] : 0;
        rightPeak = frames44 > 0 ? high[1] - low[1] : 0;
    }
}
