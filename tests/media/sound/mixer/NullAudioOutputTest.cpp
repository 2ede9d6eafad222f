// The null audio device: a queue of at most bufferCount buffers with the
// delay until each starts, buffers played on the caller's thread with the
// virtual clock advancing by their length, late steps when nothing is
// queued, and the recording written as a WAV file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio/AudioOutput.h"
#include "host/audio/NullAudioOutput.h"

namespace {

// Collects completions for the queue test: the device gets `call` as a plain function pointer and
// hands back the `Done` address given to `open` as the context, so tags land in the order buffers
// finish.
struct Done {
    static void call(void* context, int32_t tag) { static_cast<Done*>(context)->tags.push_back(tag); }
    std::vector<int32_t> tags;
};

TEST(NullAudioOutputTest, QueuePlaysInOrderOnTheVirtualClock)
{
    NullAudioOutput device;
    Done done;
    AudioFormat format;
    ASSERT_TRUE(device.open(format, &Done::call, &done));
    EXPECT_FALSE(device.open(format, &Done::call, &done)) << "already open";
    // 4096 interleaved stereo samples are 2048 frames, or 8192 bytes. The distinct fills 1 and 2
    // show in the recording which buffer played when.
    std::vector<int16_t> a(4096, 1);
    std::vector<int16_t> b(4096, 2);
    EXPECT_EQ(device.enqueue(a.data(), 8192, 0), 0);
    // 2048 frames at 44100 Hz last 46.4 ms, reported as 46 whole milliseconds.
    EXPECT_EQ(device.enqueue(b.data(), 8192, 1), 46) << "after one buffer of 2048 frames";
    EXPECT_EQ(device.enqueue(b.data(), 8192, 1), -1) << "no free device buffer";
    device.playBuffers(1);
    EXPECT_TRUE(done.tags.empty()) << "nothing plays before the start";
    ASSERT_TRUE(device.start());
    // The clock is read through a static call, not from this device, so the test compares a
    // difference and not an absolute time.
    const uint64_t before = NullAudioOutput::virtualNanoseconds();
    device.playBuffers(3);
    EXPECT_EQ(NullAudioOutput::virtualNanoseconds() - before, 3 * (uint64_t{2048} * 1000000000 / 44100));
    // Three steps give two tags: the late step completes no buffer, and the refused third enqueue
    // never reports its tag.
    EXPECT_EQ(done.tags, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(device.lateBuffers(), 1);
    const std::vector<int16_t> recorded = device.recording();
    ASSERT_EQ(recorded.size(), 3u * 4096);
    EXPECT_EQ(recorded[0], 1);
    EXPECT_EQ(recorded[4096], 2);
    EXPECT_EQ(recorded[8192], 0) << "a late step plays silence";
    device.close();
    EXPECT_FALSE(device.isOpen());
}

TEST(NullAudioOutputTest, WritesTheRecordingAsWav)
{
    NullAudioOutput device;
    AudioFormat format;
    ASSERT_TRUE(device.open(format, nullptr, nullptr));
    ASSERT_TRUE(device.start());
    std::vector<int16_t> samples(4096);
    // The ramp runs from -9000 to 4095 * 7 - 9000 = 19665, so it covers both signs without
    // overflowing 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7 - 9000);
    device.enqueue(samples.data(), 8192, 0);
    device.playBuffers(1);
    const std::string path = ::testing::TempDir() + "null_audio_output.wav";
    ASSERT_TRUE(device.writeWav(path));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(bytes.size(), 44u + 8192);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // Assembles a little-endian field byte by byte, whatever the host's byte order: 0x44, 0xAC, 0,
    // 0 gives 68 + 172 * 256 = 44100.
    auto word = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t{bytes[at + static_cast<size_t>(i)]} << (8 * i);
        return value;
    };
    // The RIFF size leaves out its own 8-byte chunk start, hence 36 and not 44.
    EXPECT_EQ(word(4, 4), 36u + 8192);
    EXPECT_EQ(word(20, 2), 1u);
    EXPECT_EQ(word(22, 2), 2u);
    EXPECT_EQ(word(24, 4), 44100u);
    // Bytes per second: two channels of two bytes make 4 bytes a frame.
    EXPECT_EQ(word(28, 4), 44100u * 4);
    EXPECT_EQ(word(34, 2), 16u);
    EXPECT_EQ(word(40, 4), 8192u);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, samples.data(), 8192), 0);
}

TEST(NullAudioOutputTest, OutputsByName)
{
    EXPECT_STREQ(createAudioOutput("null")->name(), "null");
    EXPECT_STREQ(createAudioOutput("sdl")->name(), "sdl");
    EXPECT_EQ(createAudioOutput("pulse"), nullptr);
    // With no name given, the factory takes the output from this variable. It is process-wide, so
    // it is unset afterwards to keep it from later tests.
    setenv("ZINTH_AUDIO", "null", 1);
    EXPECT_STREQ(createAudioOutput()->name(), "null");
    unsetenv("ZINTH_AUDIO");
}

}  // namespace
