/*
 * Shortens one channel of 16-bit sound by overlap-add. The stream class gathers input in staging
 * until blockInput samples are there, and processBlock turns each such block into window output
 * samples plus a carry. The carry sits in outputSamples just behind the emitted window and the
 * next block is joined to it, so blocks must go through in playing order. configure sets rate,
 * window and staging together and starts afresh, while setRatio changes only the block length, so
 * staged input and carry live on.
 */
#include "media/sound/mixer/TimeCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "vm/gc/SystemAlloc.h"

namespace {

struct WindowRow {
    int32_t rate;
    int32_t window;
};

constexpr WindowRow kWindows[] = {
    {8000, 270},  {10000, 270}, {11000, 360}, {11025, 360}, {12000, 370},
    {16000, 510}, {22000, 730}, {22050, 730}, {44000, 1200}, {44100, 1480},
};

constexpr int32_t otherWindow(int32_t rate)
{
    return static_cast<int32_t>(rate / 30.625);
}

constexpr bool tableFits()
{
    for (const WindowRow& row : kWindows) {
        if (row.window * TimeCompressor::kMaxRatio > TimeCompressor::kMaxInput)
            return false;
    }
    return true;
}

// Every row of the table, and the other rates the shifters use (5512 Hz),
// give input blocks within the limit at the largest ratio; the carry never
// exceeds W, so W + carry stays within the output limit.
static_assert(tableFits(), "a table row's input block exceeds the engine's input buffer");
static_assert(otherWindow(5512) * TimeCompressor::kMaxRatio <= TimeCompressor::kMaxInput);
static_assert(2 * TimeCompressor::kMaxInput <= TimeCompressor::kMaxOutput);

}  // namespace

int16_t TimeCompressor::toOutputSample(double value)
{
    // Written as a negated comparison so that NaN also lands here instead of reaching the integer
    // cast, where it would be undefined.
    if (!(value > -32767.0))
        return -32767;
    if (value > 32767.0)
        return 32767;
    return static_cast<int16_t>(value);
}

int32_t TimeCompressor::windowForRate(int32_t rate)
{
    // Only an exact rate takes a row: 44100 gives 1480, where the formula would give 1440. 48000
    // has no row and gets 1567.
    for (const WindowRow& row : kWindows) {
        if (row.rate == rate)
            return row.window;
    }
    return otherWindow(rate);
}

TimeCompressor::TimeCompressor()
{
    inputSamples = static_cast<double*>(Krgc::systemAlloc(kMaxInput * sizeof(double), Krgc::kSystemAllocZero));
    outputSamples = static_cast<double*>(Krgc::systemAlloc(kMaxOutput * sizeof(double), Krgc::kSystemAllocZero));
}

TimeCompressor::~TimeCompressor()
{
    Krgc::systemFreeIfSet(inputSamples);
    Krgc::systemFreeIfSet(outputSamples);
}

void TimeCompressor::setRate(int32_t rate, int32_t* window)
{
    sampleRate = rate;
    if (window)
        *window = windowForRate(rate);
}

void TimeCompressor::setLengths(int32_t window, int32_t input)
{
    // The carried samples are found at outputSamples + W, so with another W the old carry would be
    // read from the wrong place. A new N alone leaves them valid.
    if (window != outputLength)
        carry = 0;
    outputLength = window;
    inputLength = input;
}

int32_t TimeCompressor::processBlock(const int16_t* input, int16_t* output, int32_t offset)
{
    const int32_t n = inputLength;
    const int32_t w = outputLength;
    // Unusable lengths or a failed buffer allocation give a window of silence, so the caller's
    // output is still filled.
    if (!inputSamples || !outputSamples || w <= 0 || n < w || n > kMaxInput) {
        if (output && w > 0)
            std::memset(output, 0, static_cast<size_t>(std::min(w, kMaxInput)) * sizeof(int16_t));
        return 0;
    }
    // carry stays at or below W as long as N is at most 2W. The copies and the search below rely
    // on that to stay inside both buffers.
    const int32_t m = carry;
    for (int32_t i = 0; i < n; ++i)
        inputSamples[i] = input[i];
    int32_t used = 0;
    if (n == w) {
        if (m == 0) {
            std::memcpy(output, input, static_cast<size_t>(n) * sizeof(int16_t));
            return 0;
        }
        // A delay of carry samples: the carried samples, then the input.
        std::memmove(outputSamples, outputSamples + w, static_cast<size_t>(m) * sizeof(double));
        std::memcpy(outputSamples + m, inputSamples, static_cast<size_t>(n) * sizeof(double));
    } else if (n + m > 2 * w) {
        // With W 1480 and N 2220, the first two blocks are appended and leave carries of 740 and
        // 1480. The third has 2220 + 1480 = 3700 samples, more than 2W, and is spliced with k
        // between 0 and 739.
        const int32_t range = n - w;
        int32_t k = 0;
        if (offset < 0) {
            // The start value lies below any reachable sum, so the first candidate is always
            // taken. The strict comparison keeps the earliest of equal matches, which makes k 0 on
            // silence.
            double best = -1e37;
            for (int32_t candidate = 0; candidate < range; ++candidate) {
                double correlation = 0.0;
                for (int32_t j = 0; j < m; ++j)
                    correlation += outputSamples[w + j] * inputSamples[candidate + j];
                if (correlation > best) {
                    best = correlation;
                    k = candidate;
                }
            }
        } else {
            k = std::min(offset, range - 1);
        }
        // The fade starts at 1 (all carried signal), is one half at i = m / 2 and nears 0 at the
        // end, where the plain input copied below takes over without a step.
        for (int32_t i = 0; i < m; ++i) {
            const double fade = (std::cos(i * std::numbers::pi / m) + 1.0) / 2.0;
            outputSamples[i] = (1.0 - fade) * inputSamples[k + i] + fade * outputSamples[w + i];
        }
        std::memcpy(outputSamples + m, inputSamples + k + m, static_cast<size_t>(n - k - m) * sizeof(double));
        // The splice left n - k samples in outputSamples and w of them go out now. As k is below n
        // - w, at least one sample is carried on.
        carry = n - w - k;
        used = k;
    } else {
        // Not enough material for a splice: the input is appended to what
        // is carried.
        std::memmove(outputSamples, outputSamples + w, static_cast<size_t>(m) * sizeof(double));
        std::memcpy(outputSamples + m, inputSamples, static_cast<size_t>(n) * sizeof(double));
        // This branch has n + m at most 2W, so the new carry is again no larger than W.
        carry = m + n - w;
    }
    for (int32_t i = 0; i < w; ++i)
        output[i] = toOutputSample(outputSamples[i]);
    return used;
}

bool TimeCompressionStream::acceptable(double ratio, int32_t rate)
{
    // The negated range test refuses a NaN ratio too.
    if (!(ratio >= 1.0 && ratio <= kMaxRatio) || rate <= 0)
        return false;
    // At 48000 Hz W is 1567: ratio 2 would need 3134 input samples and is refused, while 1.9 needs
    // 2977 and passes. Rates up to 30 Hz truncate to a W of 0 and are refused.
    const int32_t w = windowForRate(rate);
    return w > 0 && static_cast<int64_t>(w * ratio) <= kMaxInput;
}

TimeCompressionStream::TimeCompressionStream(double r, int32_t rate)
{
    // A refused ratio or rate leaves the engine at ratio 1 and 8000 Hz.
    if (!configure(r, rate))
        configure(1.0, 8000);
}

TimeCompressionStream::~TimeCompressionStream()
{
    Krgc::systemFreeIfSet(staging);
}

bool TimeCompressionStream::ensureStaging(int32_t samples)
{
    // The buffer never shrinks, so after a lowered ratio the staged samples still fit even when
    // they exceed the new block length.
    if (staging && stagingCapacity >= samples)
        return true;
    // The staged input moves to the larger buffer: a higher ratio must not
    // drop the samples waiting for the next block.
    auto* larger = static_cast<int16_t*>(
        Krgc::systemAlloc(static_cast<size_t>(samples) * sizeof(int16_t), Krgc::kSystemAllocZero));
    if (!larger)
        return false;
    if (staging && staged > 0)
        std::memcpy(larger, staging, static_cast<size_t>(staged) * sizeof(int16_t));
    Krgc::systemFreeIfSet(staging);
    staging = larger;
    stagingCapacity = samples;
    return true;
}

bool TimeCompressionStream::configure(double r, int32_t rate)
{
    if (!acceptable(r, rate))
        return false;
    const int32_t input = static_cast<int32_t>(windowForRate(rate) * r);
    // Input staged at the old rate is dropped before the buffer can grow, so ensureStaging has
    // nothing to copy.
    staged = 0;
    if (!ensureStaging(input + kStagingSlack))
        return false;
    ratio = r;
    reset();
    setRate(rate, &window);
    blockInput = input;
    setLengths(window, blockInput);
    return true;
}

bool TimeCompressionStream::setRatio(double r)
{
    if (!acceptable(r, sampleRate))
        return false;
    // W depends on the rate alone, so setLengths sees the same window and keeps the carry: the
    // ratio can change in mid-stream without a break.
    const int32_t input = static_cast<int32_t>(window * r);
    if (!ensureStaging(input + kStagingSlack))
        return false;
    ratio = r;
    blockInput = input;
    setLengths(window, blockInput);
    return true;
}

int64_t TimeCompressionStream::outputFor(int32_t count) const
{
    if (blockInput <= 0)
        return 0;
    // The division comes first because only whole blocks give output: with N 2220, W 1480, 1000
    // staged and 3500 new samples, 4500 / 2220 is 2 blocks, or 2960 samples.
    return (int64_t{staged} + std::max(count, 0)) / blockInput * window;
}

int32_t TimeCompressionStream::copyStaged(int16_t* destination, int32_t maxSamples) const
{
    // A null destination copies nothing but still gets the count.
    const int32_t count = std::clamp(maxSamples, 0, staged);
    if (destination && count > 0)
        std::memcpy(destination, staging, static_cast<size_t>(count) * sizeof(int16_t));
    return count;
}

bool TimeCompressionStream::process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity,
                                    bool flush, int32_t* lastOffset)
{
    if (!capacity)
        return false;
    count = std::max(count, 0);
    const int32_t n = blockInput;
    const int32_t w = window;
    if (!staging || n <= 0 || w <= 0 || (count > 0 && !input)) {
        *capacity = 0;
        return false;
    }
    const int64_t total = int64_t{staged} + count;
    const int64_t blocks = total / n;
    const int64_t remainder = total - blocks * n;
    int64_t produced = blocks * w;
    int32_t tail = 0;
    if (flush) {
        // The padded last block yields a full window, but only the share that stands for real
        // input is given out. With ratio 1.5, N 2220 and 5000 samples in total, 560 remain and the
        // tail is 373. It stays below W because the remainder is below N.
        tail = static_cast<int32_t>(static_cast<double>(remainder) / ratio);
        produced += tail;
    }
    // Checked before staging or carry is touched, so the caller can repeat the call with a larger
    // buffer and the same input.
    if (produced > *capacity || (produced > 0 && !output)) {
        *capacity = static_cast<int32_t>(std::min<int64_t>(produced, INT32_MAX));
        return false;
    }
    int32_t offsetUsed = -1;
    const int32_t offsetIn = lastOffset ? *lastOffset : -1;
    // Staged input first: filled up to a block and processed, the first
    // staged block with the caller's splice offset. (After a ratio lowered
    // the block, more than one block can be staged.)
    bool firstStaged = true;
    while (staged > 0) {
        if (staged < n) {
            const int32_t take = std::min(n - staged, count);
            if (take > 0)
                std::memcpy(staging + staged, input, static_cast<size_t>(take) * sizeof(int16_t));
            staged += take;
            input += take;
            count -= take;
        }
        if (staged < n)
            break;
        const int32_t used = processBlock(staging, output, firstStaged ? offsetIn : -1);
        if (firstStaged)
            offsetUsed = used;
        firstStaged = false;
        staged -= n;
        std::memmove(staging, staging + n, static_cast<size_t>(staged) * sizeof(int16_t));
        output += w;
    }
    // Runs only once staging is empty, since otherwise the loop above has used up the input. Whole
    // blocks are read straight from the caller's buffer and always search their own splice.
    while (count >= n) {
        processBlock(input, output, -1);
        input += n;
        count -= n;
        output += w;
    }
    if (count > 0) {
        std::memcpy(staging + staged, input, static_cast<size_t>(count) * sizeof(int16_t));
        staged += count;
    }
    if (flush && staged > 0) {
        std::memset(staging + staged, 0, static_cast<size_t>(n - staged) * sizeof(int16_t));
        // processBlock writes a full window, which may be more than the room the caller has left,
        // so it goes through a local block and only the tail is copied.
        int16_t block[kMaxInput];
        processBlock(staging, block, -1);
        std::memcpy(output, block, static_cast<size_t>(tail) * sizeof(int16_t));
        staged = 0;
    }
    *capacity = static_cast<int32_t>(produced);
    if (lastOffset)
        *lastOffset = offsetUsed;
    return true;
}
