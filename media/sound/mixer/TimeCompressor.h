// The time-compression engine behind the pitch-keeping catch-up shifter: one
// channel of signed 16-bit samples at one rate, shortened by a ratio r
// between 1 and 2 with synchronous overlap-add. TimeCompressor turns blocks
// of N input samples into W output samples, splicing where the signal best
// matches the samples it carries over and cross-fading over the splice with
// a raised-cosine window; TimeCompressionStream stages any amount of input
// into whole blocks.
#pragma once

#include <cstdint>

class TimeCompressor {
public:
    // Block limits in samples: the input block, and the output block with
    // the carry behind it.
    static constexpr int32_t kMaxInput = 3000;
    static constexpr int32_t kMaxOutput = 6000;
    static constexpr double kMaxRatio = 2.0;

    // The window W of a rate: the table's rows, else rate / 30.625
    // truncated toward zero.
    static int32_t windowForRate(int32_t rate);

    // An output value as a sample: truncated toward zero, clamped to
    // −32767 … 32767.
    static int16_t toOutputSample(double value);

    TimeCompressor();
    virtual ~TimeCompressor();
    TimeCompressor(const TimeCompressor&) = delete;
    TimeCompressor& operator=(const TimeCompressor&) = delete;

    void setRate(int32_t rate, int32_t* window);
    // Stores W and N (W ≤ N ≤ kMaxInput, checked by the callers); a new W
    // drops the carry.
    void setLengths(int32_t window, int32_t input);
    void reset() { carry = 0; }
    // N samples of input become W samples of output; offset −1 searches the
    // splice, any other offset is used (clamped to the search range).
    // Answers the splice offset used.
    int32_t processBlock(const int16_t* input, int16_t* output, int32_t offset);

    int32_t rate() const { return sampleRate; }
    int32_t windowLength() const { return outputLength; }
    int32_t blockLength() const { return inputLength; }
    int32_t carried() const { return carry; }

protected:
    int32_t sampleRate = 8000;
    int32_t outputLength = 0;
    int32_t inputLength = 0;
    int32_t carry = 0;
    double* inputSamples = nullptr;
    double* outputSamples = nullptr;
};

class TimeCompressionStream : public TimeCompressor {
public:
    // Staging room beyond one input block.
    static constexpr int32_t kStagingSlack = 512;

    // Whether a ratio and rate give blocks the engine can hold: r in
    // [1, 2], 0 < W and W × r ≤ kMaxInput.
    static bool acceptable(double ratio, int32_t rate);

    TimeCompressionStream(double ratio, int32_t rate);
    ~TimeCompressionStream() override;

    // Both refuse (false) a ratio or rate that acceptable() refuses and keep
    // the settings they had.
    bool configure(double ratio, int32_t rate);
    bool setRatio(double ratio);

    // Shortens count input samples into output. capacity holds the room of
    // output in samples and gets the count written; when the output would
    // not fit, it gets the count needed, nothing is consumed and the answer
    // is false. lastOffset gives the splice offset for a staged block
    // (−1 searches) and gets the offset used (−1 when none was processed).
    // flush also gives out what is staged, padded with silence.
    bool process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity, bool flush,
                 int32_t* lastOffset);

    // The samples process gives for count more input without a flush.
    int64_t outputFor(int32_t count) const;
    double speedRatio() const { return ratio; }
    int32_t stagedSamples() const { return staged; }
    // Copies up to maxSamples of the staged input (the samples held back
    // for the next block) to destination; answers the count.
    int32_t copyStaged(int16_t* destination, int32_t maxSamples) const;

private:
    bool ensureStaging(int32_t samples);

    int16_t* staging = nullptr;
    int32_t stagingCapacity = 0;
    double ratio = 1.0;
    int32_t staged = 0;
    int32_t window = 0;
    int32_t blockInput = 0;
};
