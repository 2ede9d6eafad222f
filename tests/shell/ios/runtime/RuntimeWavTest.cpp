// The run's sound in a file: with a WAV file set (as "--wav FILE" sets it),
// the shell's globals give the mixer a recording device that the player
// timers play to the host clock, and the file is written when the runtime
// goes. A movie that starts a one-second tone in its first frame, run for
// two seconds of virtual time, leaves two seconds of sound in the file with
// the tone in it; without a WAV file nothing is recorded or written.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "host/base/Clock.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTSoundOutput.h"
#include "tests/host/HostClockScope.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTags.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace shellruntime {

namespace {

constexpr int kToneRate = 22050;
constexpr double kToneFrequency = 441.0;
constexpr double kToneAmplitude = 12000.0;
constexpr int kMovieFrames = 48;

// Frames of 24 fps; a 16-bit mono tone of one second starts in the first.
std::vector<uint8_t> toneMovie()
{
    std::vector<uint8_t> tone(static_cast<size_t>(kToneRate) * 2);
    for (int i = 0; i < kToneRate; ++i) {
        const auto sample =
            static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneFrequency * i / kToneRate)));
        std::memcpy(&tone[static_cast<size_t>(i) * 2], &sample, 2);
    }
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(0x1800);
    b.add(swftest::fileAttributes());
    b.add(swftest::defineSound({.id = 1, .format = swftest::kSoundPcmLittleEndian, .rate = swftest::kRate22k,
                                .is16Bit = true, .stereo = false, .sampleCount = kToneRate, .data = tone}));
    b.add(swftest::startSound(1));
    for (int i = 0; i < kMovieFrames + 12; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

struct Wav {
    bool valid = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

Wav readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Wav wav;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0
        || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    auto little = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint32_t{bytes[at + static_cast<size_t>(i)]} << (8 * i);
        return value;
    };
    wav.channels = static_cast<uint16_t>(little(22, 2));
    wav.rate = little(24, 4);
    wav.bits = static_cast<uint16_t>(little(34, 2));
    const uint32_t dataBytes = little(40, 4);
    if (dataBytes != bytes.size() - 44 || little(4, 4) != 36 + dataBytes)
        return wav;
    wav.samples.resize(dataBytes / 2);
    std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
    wav.valid = true;
    return wav;
}

class RuntimeWavTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        movie = toneMovie();
        CTPlayer::setEmbeddedRootMovie(movie);
    }
    void TearDown() override
    {
        runtime::OXURuntime::destroyInstance();
        CTSoundOutput::setWavFile("");
        RuntimeBundleTest::TearDown();
    }
    // Frames with the host clock moving with the player's clock.
    void runFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            host::Clock::advance(static_cast<host::Nanoseconds>(std::ceil(player()->framePeriodMs())) * 1'000'000);
            frame();
        }
    }
    std::vector<std::string> wavFilesIn(const std::string& where)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(where))
            if (entry.path().extension() == ".wav")
                found.push_back(entry.path().string());
        return found;
    }

    HostVirtualClockScope hostClock{5'000'000'000};
};

TEST_F(RuntimeWavTest, TheRecordingHoldsTheRunsSoundAtItsLength)
{
    const std::string path = folder + "/sound.wav";
    host::FrontendOptions options;
    options.wavFile = path;
    CTCommandLine::applyProcessSettings(options);
    EXPECT_EQ(CTSoundOutput::wavFile(), path);
    launch();
    ASSERT_NO_FATAL_FAILURE(runFrames(kMovieFrames));
    EXPECT_FALSE(std::filesystem::exists(path)) << "written at the end";
    const double periodMs = std::ceil(player()->framePeriodMs());
    runtime::OXURuntime::destroyInstance();

    const Wav wav = readWav(path);
    ASSERT_TRUE(wav.valid) << path;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bits, 16);
    // The output opens with the tone in the first frames and plays to the
    // clock from then on: the run's length, less at most the first two
    // frames, plus less than a buffer.
    const double runFrames = kMovieFrames * periodMs * 44.1;
    const double frames = static_cast<double>(wav.samples.size() / 2);
    EXPECT_GE(frames, runFrames - 2 * periodMs * 44.1);
    EXPECT_LE(frames, runFrames + 2048);

    // The tone: one second of it (both sides, the mono sound on each), then
    // silence.
    size_t first = wav.samples.size();
    size_t last = 0;
    int16_t peak = 0;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        if (wav.samples[i] != 0) {
            first = std::min(first, i);
            last = i;
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(wav.samples[i])));
        }
    }
    ASSERT_LT(first, last) << "the recording is silent";
    EXPECT_NEAR(static_cast<double>(last - first) / 2, 44100.0, 2048.0);
    EXPECT_NEAR(peak, kToneAmplitude, kToneAmplitude * 0.02);
    // Zero crossings of the left side over the tone give its frequency.
    int crossings = 0;
    for (size_t i = first + 2; i + 1 < last; i += 2)
        crossings += (wav.samples[i - 2] < 0) != (wav.samples[i] < 0);
    EXPECT_NEAR(crossings / 2.0, kToneFrequency, kToneFrequency * 0.02);
}

TEST_F(RuntimeWavTest, WithoutAWavFileNothingIsRecordedOrWritten)
{
    CTCommandLine::applyProcessSettings(host::FrontendOptions{});
    EXPECT_TRUE(CTSoundOutput::wavFile().empty());
    launch();
    ASSERT_NO_FATAL_FAILURE(runFrames(24));
    EXPECT_EQ(CTWavRecordingOutput::current(), nullptr);
    runtime::OXURuntime::destroyInstance();
    EXPECT_TRUE(wavFilesIn(folder).empty());
}

}  // namespace

}  // namespace shellruntime
