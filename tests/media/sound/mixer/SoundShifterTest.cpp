// The catch-up shifters: frames dropped by the simple shifter, the
// pitch-keeping shifter's engines (made, remade, rates by format), its
// stereo sum and difference with the clamp, capacity, held-back samples,
// and blocks longer than one engine call.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/SoundShifter.h"
#include "media/sound/mixer/TimeCompressor.h"
#include "tests/support/sound/AudioFixtures.h"

namespace {

constexpr int32_t kMono44 = (3 << 2) | 2;
constexpr int32_t kStereo44 = kMono44 | 1;

TEST(SimpleSoundShifterTest, DropsFrameZeroAndEveryNthOfTheCall)
{
    struct Case {
        const char* name;
        int32_t divisor;
        int32_t format;
        std::vector<int16_t> in;
        std::vector<int16_t> kept;
    };
    const Case cases[] = {
        {"divisor 4, mono", 4, kMono44, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 5, 6, 7}},
        {"divisor 0 keeps all", 0, kMono44, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"divisor 1 drops all", 1, kMono44, {0, 1, 2, 3}, {}},
        {"divisor 2, stereo frames", 2, kStereo44, {0, 10, 1, 11, 2, 12, 3, 13, 4, 14}, {1, 11, 3, 13}},
        {"divisor larger than the block", 100, kMono44, {7, 8, 9}, {8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> samples = c.in;
        SimpleSoundShifter shifter;
        const int32_t channels = (c.format & 1) ? 2 : 1;
        const int32_t frames = static_cast<int32_t>(samples.size()) / channels;
        const int32_t kept = shifter.process(samples.data(), frames, c.divisor, 0, c.format);
        ASSERT_EQ(kept * channels, static_cast<int32_t>(c.kept.size()));
        EXPECT_TRUE(std::equal(c.kept.begin(), c.kept.end(), samples.begin()));
        EXPECT_EQ(shifter.takePending(nullptr, 10), 0);
    }
    // The count runs on across calls: one frame at a time, divisor 4, keeps
    // three in four; a new divisor starts the count again.
    SimpleSoundShifter shifter;
    int32_t kept = 0;
    for (int16_t i = 0; i < 12; ++i) {
        int16_t sample = i;
        kept += shifter.process(&sample, 1, 4, 2, kMono44);
    }
    EXPECT_EQ(kept, 9);
    std::vector<int16_t> samples = {0, 1, 2, 3, 4, 5};
    shifter.process(samples.data(), 1, 4, 2, kMono44);  // phase 1 of 4
    EXPECT_EQ(shifter.process(samples.data(), 6, 3, 12, kMono44), 4);
    EXPECT_EQ(samples[0], 1) << "divisor 3 drops frame 0 of its first call again";
}

TEST(DSPSoundShifterTest, EnginesByFormatFactorAndDivisor)
{
    struct Case {
        int32_t format;
        int32_t rate;
    };
    // The rate bits, but 0x50 plays at 8000 Hz and 0x40 and 0xb0 at 16000.
    const Case rates[] = {
        {0x0 | 2, 5512},      {(1 << 2) | 2, 11025}, {(2 << 2) | 2, 22050}, {kMono44, 44100},
        {0x50 | (1 << 2), 8000}, {0x40 | (3 << 2), 16000}, {0xb0 | (3 << 2), 16000}, {0x60 | (1 << 2), 11025},
    };
    for (const Case& c : rates) {
        DSPSoundShifter shifter;
        std::vector<int16_t> block(320, 1000);
        shifter.process(block.data(), 320, 16, 640, c.format);
        EXPECT_EQ(shifter.engineRate(), c.rate) << std::hex << c.format;
        EXPECT_DOUBLE_EQ(shifter.engineFactor(), 16.0 / 15.0);
    }

    DSPSoundShifter shifter;
    std::vector<int16_t> block(2048, 500);
    // Divisor 0 before any engine passes the block and makes none.
    EXPECT_EQ(shifter.process(block.data(), 2048, 0, 4096, kMono44), 2048);
    EXPECT_FALSE(shifter.hasEngines());
    // Divisor 1 makes the engine at factor 1.0, which passes whole blocks.
    EXPECT_EQ(shifter.process(block.data(), 1480, 1, 4096, kMono44), 1480);
    EXPECT_TRUE(shifter.hasEngines());
    EXPECT_EQ(shifter.engineFactor(), 1.0);
    // Once the engine exists, divisor 0 runs through it at 1.0: samples it
    // holds stay in order.
    EXPECT_EQ(shifter.process(block.data(), 1000, 0, 4096, kMono44), 0);
    EXPECT_EQ(shifter.takePending(nullptr, 0), 1000);
    EXPECT_EQ(shifter.process(block.data(), 480, 0, 4096, kMono44), 1480);
    // 22050 Hz mono, then 44100 Hz stereo: both engines are remade; the same
    // format again keeps them.
    const int32_t made = shifter.enginesMade();
    shifter.process(block.data(), 100, 16, 4096, (2 << 2) | 2);
    EXPECT_EQ(shifter.enginesMade(), made + 1);
    EXPECT_EQ(shifter.engineRate(), 22050);
    EXPECT_FALSE(shifter.isStereo());
    shifter.process(block.data(), 100, 16, 8192, kStereo44);
    EXPECT_EQ(shifter.enginesMade(), made + 3);
    EXPECT_TRUE(shifter.isStereo());
    EXPECT_EQ(shifter.engineRate(), 44100);
    shifter.process(block.data(), 100, 32, 8192, kStereo44);
    EXPECT_EQ(shifter.enginesMade(), made + 3);
    EXPECT_DOUBLE_EQ(shifter.engineFactor(), 32.0 / 31.0);
}

TEST(DSPSoundShifterTest, CapacityAndHeldBackSamples)
{
    DSPSoundShifter shifter;
    const auto tone = soundtest::sineTone(44100, 1, 4000, 1000.0, 10000.0);
    std::vector<int16_t> samples = tone;
    // Divisor 16 at 44100 Hz: W 1480, N 1578. 4000 frames give two blocks.
    const int32_t needed = shifter.process(samples.data(), 4000, 16, 2959 * 2, kMono44);
    EXPECT_EQ(needed, 2960);
    EXPECT_EQ(samples, tone) << "nothing consumed or written";
    EXPECT_EQ(shifter.takePending(nullptr, 0), 0);
    EXPECT_EQ(shifter.process(samples.data(), 4000, 16, 2960 * 2, kMono44), 2960);
    // What the engine holds back is the end of the input.
    std::vector<int16_t> pending(1000);
    EXPECT_EQ(shifter.takePending(pending.data(), 1000), 844);
    EXPECT_TRUE(std::equal(pending.begin(), pending.begin() + 844, tone.begin() + 3156));
    EXPECT_EQ(shifter.takePending(pending.data(), 10), 10);
}

TEST(DSPSoundShifterTest, StereoIsShiftedAsSumAndDifferenceWithinTheClamp)
{
    // Constant stereo passes the first block as sum and difference exactly.
    {
        DSPSoundShifter shifter;
        std::vector<int16_t> frames;
        for (int i = 0; i < 1578; ++i) {
            frames.push_back(9000);
            frames.push_back(-3001);
        }
        ASSERT_EQ(shifter.process(frames.data(), 1578, 16, 1578 * 4, kStereo44), 1480);
        // Sum 2999 and difference 6000 (truncated halves): L 8999, R −3001.
        EXPECT_EQ(frames[0], 8999);
        EXPECT_EQ(frames[1], -3001);
        EXPECT_EQ(frames[2 * 1479], 8999);
    }
    // Full-scale independent channels: the two engines splice at their own
    // offsets, so sums and differences recombine beyond full scale, and are
    // clamped to ±32767.
    DSPSoundShifter shifter;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    int clampedHigh = 0;
    int clampedLow = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<int16_t> frames(2 * 2048);
        for (auto& s : frames)
            s = static_cast<int16_t>(sample(random) < 0 ? -32768 : 32767);
        const int32_t produced = shifter.process(frames.data(), 2048, 2, 2048 * 4, kStereo44);
        ASSERT_GE(produced, 0);
        for (int32_t i = 0; i < 2 * produced; ++i) {
            ASSERT_GE(frames[static_cast<size_t>(i)], -32767);
            clampedHigh += frames[static_cast<size_t>(i)] == 32767;
            clampedLow += frames[static_cast<size_t>(i)] == -32767;
        }
    }
    EXPECT_GT(clampedHigh, 0);
    EXPECT_GT(clampedLow, 0);
}

TEST(DSPSoundShifterTest, BlocksLongerThanOneCallAreShiftedInPieces)
{
    struct Case {
        const char* name;
        int32_t format;
        int32_t frames;
        int32_t divisor;
    };
    const Case cases[] = {
        {"10000 mono frames at 16", kMono44, 10000, 16},
        {"10000 stereo frames at 16", kStereo44, 10000, 16},
        {"70000 mono Speex frames at 128", 0xb0 | 2, 70000, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t channels = (c.format & 1) ? 2 : 1;
        const int32_t rate = SoundShifter::rateOfFormat(c.format);
        const auto tone = soundtest::sineTone(rate, channels, c.frames, 500.0, 10000.0);
        std::vector<int16_t> samples = tone;
        DSPSoundShifter shifter;
        const int32_t produced = shifter.process(samples.data(), c.frames, c.divisor,
                                                 c.frames * 2 * channels, c.format);
        const int32_t held = shifter.takePending(nullptr, 0);
        const double factor = (c.divisor - 1.0) / c.divisor;
        EXPECT_GT(produced, 0);
        EXPECT_GT(held, 0);
        EXPECT_NEAR(produced, (c.frames - held) * factor, TimeCompressor::windowForRate(rate) * 0.01 + 1);
        samples.resize(static_cast<size_t>(produced) * channels);
        EXPECT_NEAR(soundtest::zeroCrossingFrequency(samples, channels, 0, rate), 500.0, 5.0);
    }
}

TEST(DSPSoundShifterTest, StagedInputAndAStereoCallGiveMoreThanOneCallsFrames)
{
    // At divisor 128 (N 1491) 1000 stereo frames are staged; 4096 more give
    // three blocks, 4440 frames: the shifter's own output room holds them.
    DSPSoundShifter shifter;
    const auto first = soundtest::sineTone(44100, 2, 1000, 700.0, 8000.0);
    std::vector<int16_t> samples = first;
    EXPECT_EQ(shifter.process(samples.data(), 1000, 128, 1000 * 4, kStereo44), 0);
    std::vector<int16_t> more = soundtest::sineTone(44100, 2, 4440, 700.0, 8000.0);
    EXPECT_EQ(shifter.process(more.data(), 4096, 128, 4440 * 4, kStereo44), 4440);
    EXPECT_EQ(more[0], first[0]);
    EXPECT_EQ(more[1], first[1]);
}

}  // namespace
