// The time-compression engine: window lengths by rate, the block limits
// the stream refuses to cross, block processing before and after splices,
// the stream's staging, capacity and flush, and the pitch it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "media/sound/mixer/TimeCompressor.h"
#include "tests/support/sound/AudioFixtures.h"

namespace {

std::vector<int16_t> ramp(int32_t count, int32_t start = 0)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>((start + i) % 30000 - 15000);
    return out;
}

TEST(TimeCompressorTest, WindowLengthsAndTheBlocksTheStreamAccepts)
{
    struct Case {
        int32_t rate;
        int32_t window;
    };
    const Case windows[] = {
        {8000, 270},   {10000, 270},  {11000, 360},  {11025, 360},  {12000, 370}, {16000, 510},
        {22000, 730},  {22050, 730},  {44000, 1200}, {44100, 1480}, {48000, 1567}, {5512, 179},
        {32000, 1044},
    };
    for (const Case& c : windows) {
        TimeCompressor engine;
        int32_t window = 0;
        engine.setRate(c.rate, &window);
        EXPECT_EQ(window, c.window) << c.rate;
        EXPECT_EQ(engine.rate(), c.rate);
    }

    struct Limit {
        double ratio;
        int32_t rate;
        bool accepted;
    };
    const Limit limits[] = {
        {2.0, 44100, true},   {2.0, 45937, true},   {2.0, 46000, false}, {2.0, 48000, false},
        {1.5, 48000, true},   {1.0, 96000, false},  {1.0, 8000, true},   {0.9, 8000, false},
        {2.01, 8000, false},  {NAN, 8000, false},   {1.1, 0, false},     {1.1, -8000, false},
    };
    for (const Limit& c : limits) {
        SCOPED_TRACE(testing::Message() << c.ratio << " at " << c.rate);
        EXPECT_EQ(TimeCompressionStream::acceptable(c.ratio, c.rate), c.accepted);
        // A refused configuration keeps the settings the stream had.
        TimeCompressionStream stream(1.25, 16000);
        EXPECT_EQ(stream.configure(c.ratio, c.rate), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(stream.rate(), c.rate);
            EXPECT_LE(stream.blockLength(), TimeCompressor::kMaxInput);
        } else {
            EXPECT_EQ(stream.rate(), 16000);
            EXPECT_EQ(stream.speedRatio(), 1.25);
            EXPECT_EQ(stream.windowLength(), 510);
            EXPECT_EQ(stream.blockLength(), 637);
        }
    }
    // setRatio refuses 2 at 48000 Hz (N 3134) and keeps 1.5.
    TimeCompressionStream stream(1.5, 48000);
    EXPECT_EQ(stream.blockLength(), 2350);
    EXPECT_FALSE(stream.setRatio(2.0));
    EXPECT_EQ(stream.speedRatio(), 1.5);
    EXPECT_EQ(stream.blockLength(), 2350);
    // A stream made with a refused pair runs at ratio 1 and 8000 Hz.
    TimeCompressionStream refused(2.0, 48000);
    EXPECT_EQ(refused.rate(), 8000);
    EXPECT_EQ(refused.speedRatio(), 1.0);
}

TEST(TimeCompressorTest, BlocksCarryUntilASpliceAndThenSplice)
{
    // 44100 Hz at r = 1.1: W 1480, N 1628.
    TimeCompressionStream stream(1.1, 44100);
    ASSERT_EQ(stream.windowLength(), 1480);
    ASSERT_EQ(stream.blockLength(), 1628);
    const std::vector<int16_t> input = ramp(1628 * 12);
    std::vector<int16_t> output(1480);
    // Without a splice the output is the input delayed by the carry: the
    // first block gives its first 1480 samples and carries 148.
    int32_t delivered = 0;
    int32_t block = 0;
    for (; block < 12; ++block) {
        const int32_t before = stream.carried();
        if (1628 + before > 2 * 1480)
            break;
        EXPECT_EQ(stream.processBlock(input.data() + block * 1628, output.data(), -1), 0);
        EXPECT_EQ(stream.carried(), before + 148);
        EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin() + delivered)) << "block " << block;
        delivered += 1480;
    }
    EXPECT_EQ(block, 10) << "splices begin once the carry exceeds 2W - N = 1332";
    // The splice: the carry falls to N - W - k, and the output starts where
    // the carried signal left off.
    const int32_t carried = stream.carried();
    const int32_t offset = stream.processBlock(input.data() + block * 1628, output.data(), -1);
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, 148);
    EXPECT_EQ(stream.carried(), 148 - offset);
    EXPECT_LT(stream.carried(), carried);
    EXPECT_EQ(output[0], input[static_cast<size_t>(delivered)]) << "the fade starts on the carried signal";

    // r = 1: W = N and the input passes unchanged while nothing is carried.
    TimeCompressionStream unchanged(1.0, 16000);
    const std::vector<int16_t> tone = soundtest::sineTone(16000, 1, 510, 440.0, 20000.0);
    std::vector<int16_t> copy(510);
    unchanged.processBlock(tone.data(), copy.data(), -1);
    EXPECT_EQ(copy, tone);
    EXPECT_EQ(unchanged.carried(), 0);
}

TEST(TimeCompressorTest, OutputSamplesAreTruncatedAndClamped)
{
    struct Case {
        double value;
        int16_t sample;
    };
    const Case cases[] = {
        {-40000.0, -32767}, {-32768.0, -32767}, {40000.0, 32767}, {32767.9, 32767},
        {-1.7, -1},         {1.7, 1},           {NAN, -32767},    {0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeCompressor::toOutputSample(c.value), c.sample) << c.value;
    // Through a block: −32768 comes out as −32767.
    TimeCompressionStream stream(1.1, 44100);
    std::vector<int16_t> low(1628, -32768);
    std::vector<int16_t> out(1480);
    stream.processBlock(low.data(), out.data(), -1);
    EXPECT_EQ(out[0], -32767);
}

TEST(TimeCompressorTest, StreamStagesChecksCapacityAndFlushes)
{
    TimeCompressionStream stream(1.1, 44100);  // W 1480, N 1628
    const std::vector<int16_t> input = ramp(5000);
    std::vector<int16_t> output(8000, 0x1234);
    // 1000 samples are staged: nothing out.
    int32_t capacity = 8000;
    int32_t offset = -1;
    ASSERT_TRUE(stream.process(input.data(), 1000, output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(stream.stagedSamples(), 1000);
    EXPECT_EQ(offset, -1);
    // 3000 more: two blocks (2960 out) and 744 staged; too small a
    // capacity answers the need and consumes nothing.
    capacity = 2959;
    EXPECT_FALSE(stream.process(input.data() + 1000, 3000, output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 2960);
    EXPECT_EQ(stream.stagedSamples(), 1000);
    EXPECT_EQ(output[0], 0x1234);
    capacity = 2960;
    offset = -1;
    ASSERT_TRUE(stream.process(input.data() + 1000, 3000, output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 2960);
    EXPECT_EQ(offset, 0) << "the staged block was processed (no splice yet)";
    EXPECT_EQ(stream.stagedSamples(), 744);
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + 2960, input.begin()));
    // The held-back samples are the staged input.
    std::vector<int16_t> pending(800);
    EXPECT_EQ(stream.copyStaged(pending.data(), 800), 744);
    EXPECT_TRUE(std::equal(pending.begin(), pending.begin() + 744, input.begin() + 3256));
    // A flush gives remainder / r more: 744 / 1.1 = 676.
    capacity = 8000;
    ASSERT_TRUE(stream.process(nullptr, 0, output.data(), &capacity, true, &offset));
    EXPECT_EQ(capacity, 676);
    EXPECT_EQ(stream.stagedSamples(), 0);
    EXPECT_EQ(offset, -1);

    // After the ratio is lowered more than a block can be staged; it is all
    // processed in order.
    TimeCompressionStream lowered(2.0, 16000);  // W 510, N 1020
    capacity = 8000;
    ASSERT_TRUE(lowered.process(input.data(), 1019, output.data(), &capacity, false, &offset));
    ASSERT_TRUE(lowered.setRatio(1.0));  // N 510: 1019 staged is one block and 509
    capacity = 8000;
    ASSERT_TRUE(lowered.process(input.data() + 1019, 1, output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 1020);
    EXPECT_EQ(lowered.stagedSamples(), 0);

    // A higher ratio needs a larger staging buffer; what is staged moves
    // into it.
    TimeCompressionStream raised(1.0, 16000);  // N 510, room for 1022
    capacity = 8000;
    ASSERT_TRUE(raised.process(input.data(), 400, output.data(), &capacity, false, &offset));
    ASSERT_TRUE(raised.setRatio(2.0));  // N 1020, room for 1532
    EXPECT_EQ(raised.stagedSamples(), 400);
    std::vector<int16_t> kept(400);
    EXPECT_EQ(raised.copyStaged(kept.data(), 400), 400);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), input.begin()));
}

TEST(TimeCompressorTest, ShortensATone1By16AndKeepsItsPitch)
{
    struct Case {
        int32_t rate;
        double frequency;
        int32_t chunk;
    };
    const Case cases[] = {{16000, 1000.0, 320}, {44100, 1000.0, 2048}, {8000, 440.0, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const int32_t frames = c.rate * 2;
        const auto tone = soundtest::sineTone(c.rate, 1, frames, c.frequency, 12000.0);
        TimeCompressionStream stream(16.0 / 15.0, c.rate);
        std::vector<int16_t> out(static_cast<size_t>(frames));
        int32_t written = 0;
        for (int32_t done = 0; done < frames; done += c.chunk) {
            const int32_t count = std::min(c.chunk, frames - done);
            int32_t capacity = frames - written;
            int32_t offset = -1;
            ASSERT_TRUE(stream.process(tone.data() + done, count, out.data() + written, &capacity,
                                       done + count == frames, &offset));
            written += capacity;
        }
        EXPECT_NEAR(written, frames * 15.0 / 16.0, c.rate * 0.002);
        out.resize(static_cast<size_t>(written));
        const double pitch = soundtest::zeroCrossingFrequency(out, 1, 0, c.rate);
        EXPECT_NEAR(pitch, c.frequency, c.frequency * 0.01);
    }
}

}  // namespace
