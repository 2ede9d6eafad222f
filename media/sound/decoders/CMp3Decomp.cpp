/*
 * Turns MP3 data into 16-bit or float samples at the record's own rate and channel count. setup
 * binds a record, finds the source format and queues the start skip; decompress and
 * decompressFloats wrap the output in a sink and share decompressInto, which works off pendingSkip
 * before it delivers. decodeSamples alternates between draining pcm and asking the engine for
 * more, feeding it from dataPos, while drainPcm converts rate and channels. Skips take the same
 * path with a discarding sink and jump whole frames by their headers where they can.
 */
#include "media/sound/decoders/CMp3Decomp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "media/sound/decoders/Mp3Decoder.h"
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int32_t kHeaderBytes = 4;

int32_t saturatedInt32(double value)
{
    // The negated test also catches NaN, which gives 0. Casting a double outside the int32_t range
    // would be undefined, so both ends are cut off first.
    if (!(value > INT32_MIN))
        return value != value ? 0 : INT32_MIN;
    if (value >= INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

int16_t roundedSample(float value)
{
    // Clamped before the cast, since a filtered sample can overshoot 16 bits and would wrap to the
    // opposite sign.
    return static_cast<int16_t>(std::clamp<long>(std::lrint(value), -32768, 32767));
}

// Where decoded samples go. Each sink takes runs of samples (copy), single
// samples (put) and runs of silence (zero); a skip's sink discards them.
struct SkipSink {
    static constexpr bool kDiscards = true;
    void copy(const int16_t*, int32_t) {}
    void put(int16_t) {}
    void zero(int64_t) {}
};

struct PcmSink {
    static constexpr bool kDiscards = false;
    uint8_t* at;
    void copy(const int16_t* samples, int32_t count)
    {
        std::memcpy(at, samples, static_cast<size_t>(count) * 2);
        at += static_cast<size_t>(count) * 2;
    }
    void put(int16_t sample)
    {
        std::memcpy(at, &sample, 2);
        at += 2;
    }
    // The pointer does not advance here: silence is the last thing a call writes.
    void zero(int64_t count) { std::memset(at, 0, static_cast<size_t>(count) * 2); }
};

// Writes 4 bytes per sample, while decodeSamples goes on counting in bytes of 16-bit PCM; the sink
// alone knows its output width.
struct FloatSink {
    static constexpr bool kDiscards = false;
    uint8_t* at;
    bool bigEndian;
    void copy(const int16_t* samples, int32_t count)
    {
        CSoundDecomp::writeSampleFloats(samples, count, at, bigEndian);
        at += static_cast<size_t>(count) * 4;
    }
    void put(int16_t sample) { copy(&sample, 1); }
    // A float zero has no bit set in either byte order.
    void zero(int64_t count) { std::memset(at, 0, static_cast<size_t>(count) * 4); }
};

}  // namespace

CMp3Decomp::CMp3Decomp()
{
    // The engine is built in memory from systemAlloc, so destroyEngine has to run the destructor
    // by hand and give the memory back with systemFree instead of using delete.
    void* memory = Krgc::systemAlloc(sizeof(Mp3Decoder), Krgc::kSystemAllocZero);
    engine = new (memory) Mp3Decoder();
}

CMp3Decomp::~CMp3Decomp()
{
    destroyEngine();
}

void CMp3Decomp::destroyEngine()
{
    if (!engine)
        return;
    engine->finish();
    engine->~Mp3Decoder();
    Krgc::systemFree(engine);
    engine = nullptr;
}

int32_t CMp3Decomp::outputRate() const
{
    return SoundDataRecord::kRates[(soundRecord->flags >> SoundDataRecord::kRateShift) & 3];
}

int32_t CMp3Decomp::outputChannels() const
{
    return (soundRecord->flags & SoundDataRecord::kFlagStereo) ? 2 : 1;
}

void CMp3Decomp::clearRing()
{
    std::memset(ring, 0, sizeof ring);
    ringIndex = 0;
}

void CMp3Decomp::setup(SoundDataRecord* bound, bool resetDecoder, bool computeLength)
{
    soundRecord = bound;
    pendingSkip = bound->startSkip;
    if (engine) {
        // The new block is read from its start. Without resetDecoder the engine and its unread PCM
        // carry on, as successive blocks of one stream need.
        dataPos = 0;
        dataBase = bound->data;
        if (resetDecoder) {
            engine->reset();
            pcmBytes = 0;
            pcmOffset = 0;
        }
    }
    const double rate = outputRate();
    // Too short for a frame: at most the resampler is restarted, with the earlier source rate, and
    // sampleCount stays as it is.
    if (bound->byteLength <= kHeaderBytes) {
        if (engine && resetDecoder) {
            resamplerSetup(rate, sourceRate, kFilterPhases);
            clearRing();
        }
        return;
    }
    sourceRate = -1.0;
    double total = 0.0;
    if (bound->samplesPerFrame != 0) {
        // A timeline's streaming sound: its format is the record's.
        sourceRate = rate;
        sourceChannels = outputChannels();
        total = bound->sampleCount;
    } else if (bound->data) {
        int64_t position = 0;
        while (bound->byteLength - position >= kHeaderBytes) {
            Mp3FrameInfo info;
            if (!parseMp3FrameHeader(bound->data + position, &info)) {
                ++position;
                continue;
            }
            if (sourceRate == -1.0) {
                sourceChannels = info.channels;
                sourceRate = info.sampleRate;
            }
            // Samples are summed only while the rate stays the same, because the total is
            // converted with a single ratio.
            if (info.sampleRate != sourceRate)
                break;
            total += info.frameSamples;
            if (!computeLength)
                break;
            position += info.frameBits / 8;
        }
    }
    if (engine && resetDecoder) {
        resamplerSetup(rate, sourceRate, kFilterPhases);
        clearRing();
    }
    // Ten frames of 1152 samples at 44100 Hz in a 22050 Hz record give 11520 * 22050 / 44100 =
    // 5760. With no frame found the total is 0, and so is the count.
    if (computeLength)
        bound->sampleCount = saturatedInt32(std::nearbyint(total * rate / sourceRate));
    lastStatus = 0;
}

void CMp3Decomp::restart(SoundDataRecord* bound)
{
    setup(bound, true, false);
}

int32_t CMp3Decomp::status()
{
    return lastStatus;
}

bool CMp3Decomp::containsInput(const uint8_t* block, int32_t length)
{
    return engine ? engine->containsInput(block, length) : false;
}

int32_t CMp3Decomp::decompress(void* out, int32_t frames)
{
    if (!out) {
        if (frames <= 0)
            return 0;
        // The skip is only noted and answered as done; the next call with an output buffer carries
        // it out. The sum is capped instead of overflowing.
        pendingSkip = static_cast<int32_t>(std::min<int64_t>(int64_t{pendingSkip} + frames, INT32_MAX));
        return frames;
    }
    PcmSink sink{static_cast<uint8_t*>(out)};
    return decompressInto(sink, frames);
}

int32_t CMp3Decomp::decompressFloats(uint8_t* out, int32_t frames, bool bigEndian)
{
    if (!out)
        return decompress(nullptr, frames);
    FloatSink sink{out, bigEndian};
    return decompressInto(sink, frames);
}

template <class Sink>
int32_t CMp3Decomp::decompressInto(Sink& sink, int32_t frames)
{
    if (!soundRecord) {
        lastStatus = kStatusFailed;
        return 0;
    }
    // Two bytes per sample for every MP3 record: the decoder writes 16-bit
    // samples whatever the record's sample-size bit declares.
    const int32_t frameBytes = 2 * outputChannels();
    const int32_t byteLength = soundRecord->byteLength;
    const int32_t startSkip = soundRecord->startSkip;
    if (pendingSkip > 0) {
        SkipSink skip;
        pendingSkip -= decodeSamples(skip, pendingSkip, frameBytes, byteLength, startSkip);
        // A skip cut short by the end of the data delivers nothing and keeps its remainder for the
        // next call.
        if (pendingSkip > 0)
            return 0;
    }
    const int32_t delivered = decodeSamples(sink, frames, frameBytes, byteLength, startSkip);
    pendingSkip = 0;
    return delivered;
}

template <class Sink>
int32_t CMp3Decomp::decodeSamples(Sink& sink, int32_t count, int32_t frameBytes, int32_t byteLength,
                                  int32_t startSkip)
{
    if (!engine || count <= 0) {
        lastStatus = kStatusFailed;
        return 0;
    }
    // The engine may still point into the old block, so it is moved over before dataBase forgets
    // where that block was.
    if (soundRecord->relocatable && soundRecord->data != dataBase)
        engine->rebaseInput(dataBase, dataLength, soundRecord->data);
    dataBase = soundRecord->data;
    if (!dataBase)
        return 0;
    int64_t want = int64_t{count} * frameBytes;
    int64_t done = 0;
    dataLength = byteLength;
    if (Sink::kDiscards && !seekByHeaders(count, frameBytes, byteLength, startSkip, want, done))
        return 0;

    int64_t n = drainPcm(sink, want);
    want -= n;
    done += n;
    if (Sink::kDiscards)
        trace.discardedFrames += n / frameBytes;
    while (want > 0 && engine) {
        int32_t written = 0;
        int32_t rate = 0;
        int32_t channels = 0;
        lastStatus = engine->decode(pcm, kPcmBytes, &written, &rate, &channels);
        if (rate > 0) {
            resamplerSetup(outputRate(), rate, kFilterPhases);
            sourceRate = rate;
        }
        if (channels > 0)
            sourceChannels = channels;
        pcmBytes = written;
        pcmOffset = 0;
        if (lastStatus == Mp3Decoder::kOk) {
            // Success without samples ends the call, since asking again could loop without
            // progress.
            if (written == 0)
                break;
            n = drainPcm(sink, want);
            want -= n;
            done += n;
            if (Sink::kDiscards)
                trace.discardedFrames += n / frameBytes;
            continue;
        }
        if (lastStatus == Mp3Decoder::kNeedsData) {
            if (Sink::kDiscards && want >= frameBytes)
                skipWhileFeeding(frameBytes, byteLength, startSkip, want, done);
            if (byteLength - dataPos > 0) {
                const int32_t accepted = engine->feed(byteLength - dataPos, dataBase + dataPos);
                dataPos += accepted;
                if (accepted == 0)
                    break;
                continue;
            }
            // All bytes of a complete sound are in: its last frame still
            // waits for the library's guard bytes. A block of a timeline's
            // stream is not the end of its sound, whatever the record says:
            // its last frame waits for the next block, which carries the
            // frame's successor header and the bit reservoir of the frames
            // after it. Closing it with zero bytes would lose that reservoir
            // and damage the next block's first frames.
            if (soundRecord->complete && soundRecord->samplesPerFrame == 0 && engine->finishInput())
                continue;
            break;
        }
        if (lastStatus == 2)
            break;
        if (lastStatus == Mp3Decoder::kNoOutput) {
            // The silence is not added to done, so the returned count leaves it out.
            sink.zero(want / 2);
            break;
        }
        // Any other status gives up the engine: the loop ends, and later calls fail at the engine
        // test above, since setup does not build a new one.
        destroyEngine();
    }
    return static_cast<int32_t>(done / frameBytes);
}

bool CMp3Decomp::seekByHeaders(int32_t count, int32_t frameBytes, int32_t byteLength, int32_t startSkip,
                               int64_t& want, int64_t& done)
{
    const double rate = outputRate();
    if (byteLength - dataPos > 3) {
        // The jump is measured in source samples and aims kSeekMargin short of the goal: a layer
        // III frame may use bits stored in the frames before it, so the last stretch is decoded
        // and thrown away.
        int64_t target = std::llrint(count * sourceRate / rate) - kSeekMargin;
        // Each frame counts as frameSamples at the record's rate, summed in
        // double and rounded once, so that no rate ratio is lost to rounding.
        double passed = 0.0;
        for (;;) {
            Mp3FrameInfo info;
            if (!parseMp3FrameHeader(dataBase + dataPos, &info)) {
                int64_t at = dataPos + 1;
                while (byteLength - at >= kHeaderBytes &&
                       !(dataBase[at] == 0xFF && parseMp3FrameHeader(dataBase + at, &info)))
                    ++at;
                if (byteLength - at < kHeaderBytes)
                    return false;
                dataPos = static_cast<int32_t>(at);
            }
            if (int64_t{startSkip} + info.frameSamples >= target)
                break;
            const int32_t frameLength = info.frameBits / 8;
            if (int64_t{dataPos} + frameLength > byteLength)
                break;
            // 1152 samples at 48000 Hz are 529.2 frames at 22050 Hz: ten such frames make 5292,
            // where rounding each one would give 5290.
            const double frameOut = sourceRate > 0 ? info.frameSamples * rate / sourceRate : 0.0;
            if (passed + frameOut >= count)
                break;
            dataPos += frameLength;
            passed += frameOut;
            ++trace.seekFrames;
            if (byteLength - dataPos <= 3)
                break;
            target -= info.frameSamples;
        }
        const int64_t frames = std::llrint(passed);
        want -= frames * frameBytes;
        done += frames * frameBytes;
    }
    // Decoded PCM and the engine's state belong to the place before the jump, so both are dropped
    // and decoding starts afresh at dataPos.
    pcmBytes = 0;
    pcmOffset = 0;
    engine->reset();
    ++trace.seekResets;
    return true;
}

void CMp3Decomp::skipWhileFeeding(int32_t frameBytes, int32_t byteLength, int32_t startSkip, int64_t& want,
                                  int64_t& done)
{
    if (sourceRate <= 0)
        return;
    const double rate = outputRate();
    const int64_t frames = want / frameBytes;
    double passed = 0.0;
    // Unlike seekByHeaders, this neither searches for a header nor resets the engine. At equal
    // rates, with startSkip 0 and 3000 frames to skip, two frames of 1152 are jumped; the third
    // would reach 3456 and is kept, so 696 frames remain to be decoded.
    while (byteLength - dataPos > 3) {
        Mp3FrameInfo info;
        if (!parseMp3FrameHeader(dataBase + dataPos, &info))
            break;
        const double frameOut = info.frameSamples * rate / sourceRate;
        if (!(startSkip + passed + frameOut < frames) || passed + frameOut >= frames)
            break;
        const int32_t frameLength = info.frameBits / 8;
        if (int64_t{dataPos} + frameLength > byteLength)
            break;
        dataPos += frameLength;
        passed += frameOut;
        ++trace.feedSkipFrames;
    }
    const int64_t skipped = std::llrint(passed);
    want -= skipped * frameBytes;
    done += skipped * frameBytes;
}

template <class Sink>
int64_t CMp3Decomp::drainPcm(Sink& sink, int64_t count)
{
    if (count <= 0)
        return count;
    const int32_t rate = outputRate();
    const int32_t channels = outputChannels();
    const int16_t* source = pcm + pcmOffset / 2;
    if (rate == sourceRate && channels == sourceChannels) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, pcmBytes));
        sink.copy(source, n / 2);
        pcmOffset += n;
        pcmBytes -= n;
        return n;
    }
    int64_t outFrames = count / (2 * channels);
    int32_t inFrames = pcmBytes / (2 * sourceChannels);
    while (outFrames > 0 && inFrames > 0) {
        // phase falls by the output rate per input frame and rises by the source rate per output
        // frame; an output is due once it is negative. From phase 0, 44100 Hz to 22050 Hz takes
        // one input frame for the first output and two for each later one; 22050 Hz to 44100 Hz
        // gives two outputs per input.
        while (phase >= 0 && inFrames > 0) {
            phase -= rate;
            float* entry = ring[ringIndex % kRingEntries];
            entry[0] = source[0];
            entry[1] = sourceChannels == 2 ? source[1] : source[0];
            ++ringIndex;
            source += sourceChannels;
            --inFrames;
        }
        // The input ran out before an output was due; phase and ring hold the position for the
        // next buffer.
        if (phase >= 0)
            break;
        float left;
        float right;
        if (rate != sourceRate) {
            // Here phase lies between -rate and just below 0, so position runs from 0 to
            // kFilterPhases, the upper end reached by rounding. Rows lie 32 floats apart; phase
            // -22050 at rate 44100 picks the middle one.
            const long position = std::lrint((rate + phase) * kFilterPhases / rate);
            const float* row = ownedBuffer ? static_cast<const float*>(ownedBuffer) + 32 * position : nullptr;
            historyEntry(row, &left, &right);
        } else {
            const float* entry = ring[(ringIndex - 1) % kRingEntries];
            left = entry[0];
            right = entry[1];
        }
        // A skip leaves out just the writing: ring and phase advance all the same, so the first
        // sample after it has its true history.
        if constexpr (!Sink::kDiscards) {
            sink.put(roundedSample(left));
            if (channels == 2)
                sink.put(roundedSample(right));
        }
        phase += sourceRate;
        --outFrames;
    }
    // Unread input stays in pcm for the next call; pcmOffset is in bytes, hence the factor 2.
    pcmBytes = inFrames * 2 * sourceChannels;
    pcmOffset = static_cast<int32_t>(source - pcm) * 2;
    return count - outFrames * 2 * channels;
}
