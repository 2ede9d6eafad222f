/*
 * Shortens decoded 16-bit sound in place, either by dropping frames or by running it through
 * time-compression engines. Both shifters carry state from call to call (a drop phase, or engines
 * with staged input), so successive calls must bring consecutive blocks of one sound. The engine
 * path settles its engines for the rate, channels and factor first, then checks that the result
 * fits, and only then feeds the samples on in pieces. Stereo passes through as half sum and half
 * difference, which are recombined into left and right after both engines have run.
 */
#include "media/sound/mixer/SoundShifter.h"

#include <algorithm>
#include <cstring>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/TimeCompressor.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Engine output of one piece: its input (at most kBlockFrames) shortened,
// plus at most one block made of input staged by earlier calls.
constexpr int32_t kPieceOutput = DSPSoundShifter::kBlockFrames + TimeCompressor::kMaxInput;

// Needed because the two engines shorten sum and difference separately, so their recombined peaks
// can leave the 16-bit range. The range is symmetric: -32768 comes out as -32767.
int16_t clampSample(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32767, 32767));
}

}  // namespace

int32_t SoundShifter::processBuffer(ShiftSamples& buffer, int32_t frameCount, int32_t divisor, int32_t format)
{
    return process(buffer.samples, frameCount, divisor, buffer.capacityBytes, format);
}

int32_t SoundShifter::takePending(int16_t*, int32_t)
{
    return 0;
}

int32_t SoundShifter::rateOfFormat(int32_t format)
{
    switch (format & SoundDataRecord::kFormatMask) {
    case SoundDataRecord::kFormatNelly8k:
        return 8000;
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatSpeex:
        return 16000;
    default:
        return SoundDataRecord::kRates[(format >> SoundDataRecord::kRateShift) & 3];
    }
}

// The capacity goes unused, since the output is never longer than the input. A divisor of 1 or -1
// drops every frame and answers 0.
int32_t SimpleSoundShifter::process(void* samples, int32_t frameCount, int32_t divisor, int32_t, int32_t format)
{
    if (divisor == 0 || frameCount <= 0 || !samples)
        return std::max(frameCount, 0);
    if (divisor != lastDivisor) {
        lastDivisor = divisor;
        phase = 0;
    }
    // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32 bits.
    const int64_t period = divisor < 0 ? -int64_t{divisor} : int64_t{divisor};
    const int32_t channels = (format & SoundDataRecord::kFlagStereo) ? 2 : 1;
    auto* frames = static_cast<int16_t*>(samples);
    int32_t kept = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        // With divisor 4 and phase 0, six frames lose frames 0 and 4 and four are kept. The phase
        // becomes 2, so the next call first drops its frame 2, the eighth counting from 0.
        const bool drop = (phase + i) % period == 0;
        if (drop)
            continue;
        if (kept != i)
            std::memcpy(frames + int64_t{kept} * channels, frames + int64_t{i} * channels,
                        static_cast<size_t>(channels) * sizeof(int16_t));
        ++kept;
    }
    phase = (phase + frameCount) % period;
    return kept;
}

DSPSoundShifter::DSPSoundShifter()
{
    inputBuffer = static_cast<int16_t*>(Krgc::systemAlloc(kBlockFrames * sizeof(int16_t), 0));
    sumOutput = static_cast<int16_t*>(Krgc::systemAlloc(kPieceOutput * sizeof(int16_t), 0));
    differenceOutput = static_cast<int16_t*>(Krgc::systemAlloc(kPieceOutput * sizeof(int16_t), 0));
}

DSPSoundShifter::~DSPSoundShifter()
{
    dropEngines();
    Krgc::systemFreeIfSet(inputBuffer);
    Krgc::systemFreeIfSet(sumOutput);
    Krgc::systemFreeIfSet(differenceOutput);
}

// The pointers must return to null: a null sum engine makes process build new ones, and a null
// difference engine means mono.
void DSPSoundShifter::dropEngines()
{
    delete sumEngine;
    delete differenceEngine;
    sumEngine = nullptr;
    differenceEngine = nullptr;
}

// Stereo input is answered from the sum engine alone, so the samples are the mono half sum, one
// per frame.
int32_t DSPSoundShifter::takePending(int16_t* destination, int32_t maxSamples)
{
    if (!sumEngine)
        return 0;
    if (!destination)
        return sumEngine->stagedSamples();
    return sumEngine->copyStaged(destination, maxSamples);
}

int32_t DSPSoundShifter::shiftPiece(const int16_t* source, int32_t frames, int16_t* out, int32_t capacityFrames,
                                    bool stereo)
{
    int32_t offset = -1;
    if (!stereo) {
        std::memcpy(inputBuffer, source, static_cast<size_t>(frames) * sizeof(int16_t));
        int32_t produced = capacityFrames;
        return sumEngine->process(inputBuffer, frames, out, &produced, false, &offset) ? produced : 0;
    }
    // Halving keeps the sum within 16 bits. Left 1000 and right 600 give sum 800 and difference
    // 200, which recombine to 1000 and 600. The source is read for both halves before out is
    // written, so the two may be the same memory.
    for (int32_t i = 0; i < frames; ++i)
        inputBuffer[i] = static_cast<int16_t>((int32_t{source[2 * i]} + source[2 * i + 1]) / 2);
    int32_t sumCount = std::min(capacityFrames, kPieceOutput);
    if (!sumEngine->process(inputBuffer, frames, sumOutput, &sumCount, false, &offset))
        return 0;
    for (int32_t i = 0; i < frames; ++i)
        inputBuffer[i] = static_cast<int16_t>((int32_t{source[2 * i]} - source[2 * i + 1]) / 2);
    int32_t differenceCount = kPieceOutput;
    offset = -1;
    if (!differenceEngine->process(inputBuffer, frames, differenceOutput, &differenceCount, false, &offset))
        differenceCount = 0;
    for (int32_t i = 0; i < sumCount; ++i) {
        const int32_t sum = sumOutput[i];
        // Where the difference runs short, both sides get the sum alone.
        const int32_t difference = i < differenceCount ? differenceOutput[i] : 0;
        out[2 * i] = clampSample(sum + difference);
        out[2 * i + 1] = clampSample(sum - difference);
    }
    return sumCount;
}

int32_t DSPSoundShifter::process(void* samples, int32_t frameCount, int32_t divisor, int32_t capacityBytes,
                                 int32_t format)
{
    const int32_t rate = rateOfFormat(format);
    // Divisor 4 gives 4/3; 0, 1 and negative divisors give 1.0. Once engines exist, divisor 0
    // still runs through them, so that input they have staged keeps its place ahead of the new
    // block.
    const double newFactor = divisor >= 2 ? static_cast<double>(divisor) / (divisor - 1) : 1.0;
    if (divisor == 0 && !sumEngine)
        return frameCount;
    if (frameCount <= 0 || !samples || !inputBuffer || !sumOutput || !differenceOutput)
        return std::max(frameCount, 0);
    const bool stereo = (format & SoundDataRecord::kFlagStereo) != 0;

    // Input staged in the old engines is discarded with them.
    if (sumEngine && (sampleRate != rate || stereo != (differenceEngine != nullptr)))
        dropEngines();
    if (!sumEngine) {
        sumEngine = new TimeCompressionStream(newFactor, rate);
        if (stereo)
            differenceEngine = new TimeCompressionStream(newFactor, rate);
        made += stereo ? 2 : 1;
        sampleRate = rate;
        factor = newFactor;
    }
    // A new factor alone keeps the engines.
    if (factor != newFactor) {
        sumEngine->setRatio(newFactor);
        if (differenceEngine)
            differenceEngine->setRatio(newFactor);
        factor = newFactor;
    }

    const int32_t channels = stereo ? 2 : 1;
    const int32_t capacityFrames = std::max(capacityBytes, 0) / (2 * channels);
    // The whole block must fit before any of it is consumed.
    const int64_t needed = sumEngine->outputFor(frameCount);
    // The caller recognises this case by an answer above its own capacity in frames.
    if (needed > capacityFrames)
        return static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX));

    auto* frames = static_cast<int16_t*>(samples);
    // A block of one piece is staged through inputBuffer before any output
    // is written. A longer one is copied whole first, as the output of a
    // piece can overwrite the caller's samples ahead of the next piece.
    if (frameCount <= kBlockFrames)
        return shiftPiece(frames, frameCount, frames, capacityFrames, stereo);
    const size_t samplesInBlock = static_cast<size_t>(frameCount) * channels;
    largeWork.assign(frames, frames + samplesInBlock);
    int32_t written = 0;
    // A block of 10000 frames goes in as 4096, 4096 and 1808, each piece's output following
    // directly on the last.
    for (int32_t done = 0; done < frameCount; done += kBlockFrames) {
        const int32_t piece = std::min(kBlockFrames, frameCount - done);
        written += shiftPiece(largeWork.data() + int64_t{done} * channels, piece, frames + int64_t{written} * channels,
                              capacityFrames - written, stereo);
    }
    return written;
}
