// Random rates, ratios, block sizes, capacities and flushes through
// TimeCompressionStream::process, and random formats, divisors, block sizes
// and capacities through both shifters. Nothing is written beyond the
// stated capacity (guard samples), answers stay within their bounds, and
// the work of each case stays within a thread-CPU time bound. The count is
// bounded with a fixed seed; ZINTH_SOUND_VOICE_FUZZ_ITERATIONS runs longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "media/sound/mixer/SoundShifter.h"
#include "media/sound/mixer/TimeCompressor.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace {

// Two tests drive long-lived objects with random calls, so samples held back by one call carry
// into the next. Each builds its input with noise(), lays guard samples after the usable room,
// makes the call, then checks the returned count, the held samples and the guards. Every case
// draws from one generator per test, so adding or reordering a draw changes all the cases that
// follow. The time limit covers a whole iteration, including the making of its buffers, and grows
// with the sanitizer slowdown.
const double kSecondsPerCase = 2.0 * testsupport::kSanitizerSlowdown;
constexpr int16_t kGuardSample = 0x3C3C;
// An overrun shows only within these 64 samples, and only where it writes something other than the
// guard value.
constexpr size_t kGuard = 64;

uint64_t iterations()
{
    // Text that does not start with a number parses as 0, and then both tests run no cases.
    if (const char* text = std::getenv("ZINTH_SOUND_VOICE_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 120;
}

std::vector<int16_t> noise(std::mt19937& random, size_t count)
{
    std::vector<int16_t> out(count);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (auto& s : out)
        s = static_cast<int16_t>(sample(random));
    return out;
}

bool guardsIntact(const std::vector<int16_t>& buffer, size_t from)
{
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                       [](int16_t s) { return s == kGuardSample; });
}

TEST(SoundShifterFuzzTest, TimeCompressionStreamKeepsToItsCapacity)
{
    const int32_t rates[] = {5512, 8000, 11025, 16000, 22050, 44100, 12345, 45937, 1, 30};
    std::mt19937 random(106);
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        // Three in four rates come from the table; the rest are anywhere in 0 to 59999, so a rate
        // of 0 occurs.
        const int32_t rate = random() % 4 ? rates[random() % std::size(rates)] : static_cast<int32_t>(random() % 60000);
        // Thousandths from 1.000 to 2.000, both ends included.
        const double ratio = 1.0 + static_cast<double>(random() % 1001) / 1000.0;
        TimeCompressionStream stream(ratio, rate);
        const double start = testsupport::threadCpuSeconds();
        for (int call = 0; call < 40; ++call) {
            if (random() % 10 == 0)
                stream.setRatio(1.0 + static_cast<double>(random() % 1001) / 1000.0);
            if (random() % 20 == 0)
                stream.configure(1.0 + static_cast<double>(random() % 1001) / 1000.0, rates[random() % std::size(rates)]);
            const int32_t inputCount = static_cast<int32_t>(random() % 6000);
            const std::vector<int16_t> input = noise(random, static_cast<size_t>(inputCount));
            // Drawn independently of the input count, so both outcomes occur; 0 leaves only the
            // guard.
            const int32_t room = static_cast<int32_t>(random() % 7000);
            std::vector<int16_t> output(static_cast<size_t>(room) + kGuard, kGuardSample);
            // Passed in as the room; comes back as the count produced, or as the count needed when
            // the call refuses.
            int32_t capacity = room;
            // Usually -1, otherwise -100 to 3899, which includes negative offsets and ones past
            // the end of short inputs.
            int32_t offset = random() % 4 ? -1 : static_cast<int32_t>(random() % 4000) - 100;
            // Read after setRatio and configure, so that a change they make to the staged count is
            // not blamed on process.
            const int32_t stagedBefore = stream.stagedSamples();
            const bool flush = random() % 5 == 0;
            const bool done = stream.process(input.data(), inputCount, output.data(), &capacity, flush, &offset);
            if (done) {
                ASSERT_GE(capacity, 0);
                ASSERT_LE(capacity, room);
                ASSERT_LE(stream.stagedSamples(), stream.blockLength());
            } else {
                ASSERT_GT(capacity, room);
                ASSERT_EQ(stream.stagedSamples(), stagedBefore) << "nothing consumed";
            }
            ASSERT_TRUE(guardsIntact(output, static_cast<size_t>(room))) << "iteration " << i << " call " << call;
        }
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kSecondsPerCase) << "iteration " << i;
    }
}

TEST(SoundShifterFuzzTest, ShiftersKeepToTheCallersBuffer)
{
    std::mt19937 random(134);
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<SoundShifter> shifter;
        if (random() % 3 == 0)
            shifter = std::make_unique<SimpleSoundShifter>();
        else
            shifter = std::make_unique<DSPSoundShifter>();
        const double start = testsupport::threadCpuSeconds();
        for (int call = 0; call < 30; ++call) {
            const int32_t format = static_cast<int32_t>(random() & 0xFFF);
            const int32_t channels = (format & 1) ? 2 : 1;
            // One in five is -5 to 5, to dwell on negative divisors, 0 and 1.
            const int32_t divisor = random() % 5 == 0 ? static_cast<int32_t>(random() % 11) - 5
                                                       : static_cast<int32_t>(random() % 200);
            const int32_t frames = random() % 8 == 0 ? static_cast<int32_t>(random() % 20000)
                                                      : static_cast<int32_t>(random() % 3000);
            // Up to 1000 frames below the input or 999 above; with 200 frames it can reach -800.
            const int32_t capacityFrames = frames + static_cast<int32_t>(random() % 2000) - 1000;
            // The shifter works in place, so the buffer must hold the whole input even when the
            // stated capacity is smaller: 3000 frames with capacity 2200 still need room for 3000.
            const int32_t room = std::max(capacityFrames, frames);
            std::vector<int16_t> samples = noise(random, static_cast<size_t>(room) * channels);
            samples.resize(samples.size() + kGuard, kGuardSample);
            // Two bytes per sample: 500 stereo frames are 2000 bytes. A negative capacity is
            // passed as 0.
            const int32_t capacityBytes = std::max(capacityFrames, 0) * 2 * channels;
            // With no buffer and a count of 0 this only asks how many samples are held; nothing is
            // taken.
            const int32_t before = shifter->takePending(nullptr, 0);
            auto* dsp = dynamic_cast<DSPSoundShifter*>(shifter.get());
            const int32_t madeBefore = dsp ? dsp->enginesMade() : 0;
            const int32_t answer = shifter->process(samples.data(), frames, divisor, capacityBytes, format);
            ASSERT_GE(answer, 0);
            // Without new engines (a new rate or channel count), an answer
            // beyond the capacity consumed nothing.
            if (answer > std::max(capacityFrames, 0) && (!dsp || dsp->enginesMade() == madeBefore)) {
                // The simple shifter holds nothing back, so for it this compares 0 with 0.
                ASSERT_EQ(shifter->takePending(nullptr, 0), before) << "nothing consumed";
            }
            ASSERT_TRUE(guardsIntact(samples, static_cast<size_t>(room) * channels)) << "iteration " << i;
            std::vector<int16_t> pending(100 + kGuard, kGuardSample);
            // Really removes up to 100 held samples, so the next call starts from a partly drained
            // engine.
            const int32_t taken = shifter->takePending(pending.data(), 100);
            ASSERT_GE(taken, 0);
            ASSERT_LE(taken, 100);
            ASSERT_TRUE(guardsIntact(pending, 100));
        }
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kSecondsPerCase) << "iteration " << i;
    }
}

}  // namespace
