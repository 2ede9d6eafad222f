// A built movie plays, steers and stops its sounds: two sound characters
// linked to the classes Beep and Short, a timeline sound started by its third
// frame, and a MovieClip document class (soundapp/) that plays Beep through a
// transform, reads the spectrum, the channel's position and peaks, moves the
// channel to the right, stops it, plays Short to its end, scales the player's
// sound and stops everything, one step per frame. The mixer plays on the null
// device; the buffers are played by hand between frames and checked one by
// one: each tone's level on each side is measured at its own frequency.
// Beside a second player whose movie of another site plays a tone, stopAll
// leaves that tone playing and areSoundsInaccessible answers true.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "soundapp.ids.h"

#include "host/audio/NullAudioOutput.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "tests/api/media/soundapp/SoundScene.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace tolvane::aot::soundapp {
extern sound_scene::Readings soundReadings;
}  // namespace tolvane::aot::soundapp

namespace sound_movie_test {

namespace scene = sound_scene;
namespace block = tolvane::aot::soundapp;

constexpr size_t kBufferFrames = 2048;
constexpr double kBufferMs = kBufferFrames * 1000.0 / scene::kRate;

std::vector<uint8_t> toneBytes(const scene::Tone& tone)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(tone.frames) * 2);
    for (int32_t i = 0; i < tone.frames; ++i) {
        const auto sample = static_cast<int16_t>(
            std::lrint(tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * i / scene::kRate)));
        std::memcpy(&bytes[2 * static_cast<size_t>(i)], &sample, 2);
    }
    return bytes;
}

swftest::SwfTag defineTone(const scene::Tone& tone)
{
    return swftest::defineSound({.id = tone.id,
                                 .format = swftest::kSoundPcmLittleEndian,
                                 .rate = swftest::kRate44k,
                                 .is16Bit = true,
                                 .stereo = false,
                                 .sampleCount = static_cast<uint32_t>(tone.frames),
                                 .data = toneBytes(tone)});
}

// The movie: Beep and Short linked to their classes, the document class
// SoundApp, the timeline sound started on frame 3, 40 frames at 10 per second.
std::vector<uint8_t> soundMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(0x0A00);
    b.add(swftest::fileAttributes());
    b.add(defineTone(scene::kBeep)).add(defineTone(scene::kShort)).add(defineTone(scene::kHum));
    b.add(swftest::doAbc2(0, "soundapp", stub));
    const swftest::AssetEntry entries[] = {{scene::kBeep.id, "Beep"}, {scene::kShort.id, "Short"}, {0, "SoundApp"}};
    b.add(swftest::symbolClass(entries));
    for (int frame = 1; frame <= 40; ++frame) {
        if (frame == 3)
            b.add(swftest::startSound(scene::kHum.id));
        b.add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b.bytes();
}

// A movie without script that starts its tone on its first frame.
std::vector<uint8_t> foreignMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(0x0A00);
    b.add(defineTone(scene::kForeign));
    b.add(swftest::startSound(scene::kForeign.id));
    for (int frame = 0; frame < 40; ++frame)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The recorded buffers: interleaved stereo, kBufferFrames frames each.
class Buffers {
public:
    explicit Buffers(std::vector<int16_t> samples) : m_samples(std::move(samples)) {}
    size_t count() const { return m_samples.size() / 2 / kBufferFrames; }
    int16_t at(size_t buffer, size_t frame, int side) const
    {
        return m_samples[2 * (buffer * kBufferFrames + frame) + side];
    }
    // The amplitude of the frequency's sine on one side of a buffer
    // (Hann-windowed, so the other tones of the mix do not reach it).
    double amplitude(size_t buffer, int side, double frequency) const
    {
        std::complex<double> sum = 0;
        double weights = 0;
        for (size_t n = 0; n < kBufferFrames; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / kBufferFrames);
            const double phase = 2 * std::numbers::pi * frequency * double(n) / scene::kRate;
            sum += w * at(buffer, n, side) * std::polar(1.0, -phase);
            weights += w;
        }
        return 2 * std::abs(sum) / weights;
    }
    // The largest magnitude of any sample of the buffer.
    int32_t peak(size_t buffer) const
    {
        int32_t largest = 0;
        for (size_t n = 0; n < kBufferFrames; ++n)
            for (int side = 0; side < 2; ++side)
                largest = std::max(largest, std::abs(int32_t(at(buffer, n, side))));
        return largest;
    }
    // The level (RMS) of one side of a buffer.
    double level(size_t buffer, int side) const
    {
        double sum = 0;
        for (size_t n = 0; n < kBufferFrames; ++n)
            sum += double(at(buffer, n, side)) * at(buffer, n, side);
        return std::sqrt(sum / kBufferFrames);
    }

private:
    std::vector<int16_t> m_samples;
};

// A transform weight as the mixer applies it: in whole hundredths, truncated.
double hundredths(double weight)
{
    return std::trunc(weight * 100) / 100;
}
// The weight of the near side of a full pan (the pan law: the square root
// of 1 + |pan|).
const double kFullPan = hundredths(std::sqrt(2.0));

constexpr int kLeft = 0;
constexpr int kRight = 1;

class SoundMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    SoundMovieTest() : BlockMovieTest(&block::kAbcInfo) {}
    void SetUp() override
    {
        block::soundReadings = {};
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            device = output.get();
            device->setRecording(true);
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        BlockMovieTest::SetUp();
    }
    void TearDown() override
    {
        other.reset();
        BlockMovieTest::TearDown();
        // The players are gone; the mixer (with the globals) stays.
        if (PlatformSoundMix* mix = globals.existingSoundMix()) {
            EXPECT_EQ(mix->channels, nullptr) << "a player left a channel behind";
        }
    }

    const scene::Readings& readings() const { return block::soundReadings; }

    void load()
    {
        movie = coreplayer_test::loadRootMovie(player.get(), soundMovie(coreplayer_test::fileBytes(ZINTH_SOUNDAPP_STUB)),
                                               "http://a.example/sound.swf");
        ASSERT_NE(movie, nullptr);
    }
    // Ticks frames until the document class has run the step (one step per
    // frame once it listens); the first buffer mixed after the step is
    // returned in firstAfter.
    void stepTo(int32_t step)
    {
        for (int tick = 0; tick < 4 && readings().steps < step; ++tick)
            coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_EQ(readings().steps, step) << trace->text;
        ASSERT_NE(device, nullptr);
        firstAfter = recordedBuffers() + static_cast<size_t>(device->queuedBuffers());
    }
    // The recording with the device's short first buffer (the 128-byte
    // start of the second silent buffer the output opens with) made whole
    // with silence, so that every buffer of it is kBufferFrames long.
    std::vector<int16_t> recording() const
    {
        std::vector<int16_t> samples = device->recording();
        const size_t whole = 2 * kBufferFrames;
        const size_t start = PlatformSoundMix::kFirstBufferBytes / 2;
        if (samples.size() >= whole + start)
            samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(whole + start), whole - start, 0);
        return samples;
    }
    size_t recordedBuffers() const { return recording().size() / 2 / kBufferFrames; }
    // Plays buffers until the recording holds `count` buffers.
    void playUntil(size_t count)
    {
        while (recordedBuffers() < count)
            device->playBuffers(1);
    }
    Buffers buffers() const { return Buffers(recording()); }
    double clockMs() const { return double(NullAudioOutput::virtualNanoseconds()) / 1e6; }
    // The channels in the mixer, or those of one player's.
    int channelsOfMixer(CorePlayer* of = nullptr) const
    {
        int count = 0;
        PlatformSoundMix* mix = globals.existingSoundMix();
        for (CSoundChannel* channel = mix ? mix->channels : nullptr; channel; channel = channel->next)
            count += !of || channel->player == of->soundServices();
        return count;
    }
    // A second player of the same process (and mixer) whose movie of
    // another site plays its tone.
    void startForeignMovie()
    {
        other = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        ASSERT_NE(coreplayer_test::loadRootMovie(other.get(), foreignMovie(), "http://b.example/other.swf"), nullptr);
        coreplayer_test::tickOneFrame(other.get(), clock);
        ASSERT_EQ(channelsOfMixer(other.get()), 1) << "the other movie's tone plays";
    }
    // Runs steps 1 to 5 with the buffers between them (checked by the first
    // test), leaving Short time to end before step 6.
    void runToStepFive()
    {
        ASSERT_NO_FATAL_FAILURE(load());
        for (int32_t step = 1; step <= 5; ++step) {
            ASSERT_NO_FATAL_FAILURE(stepTo(step));
            device->playBuffers(step == 5 ? 14 : 6);
        }
    }

    ScriptPlayer* movie = nullptr;
    NullAudioOutput* device = nullptr;
    size_t firstAfter = 0;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> other;
};

TEST_F(SoundMovieTest, TheDocumentClassPlaysSteersAndStopsItsSoundsBufferByBuffer)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const double beepA = scene::kBeep.amplitude;
    const double quiet = 0.005 * beepA;  // what "silent" allows at one frequency
    // Beep through SoundTransform(0.5, -1) on the left, through
    // SoundTransform(1, 1) on the right.
    const double halfLeft = beepA * hundredths(0.5) * kFullPan;
    const double fullRight = beepA * kFullPan;

    // Step 1: Beep at half volume, panned left.
    ASSERT_NO_FATAL_FAILURE(stepTo(1));
    ASSERT_TRUE(readings().played) << trace->text;
    EXPECT_EQ(readings().bytesTotal, scene::kBeep.frames * 2);
    const size_t beepStart = firstAfter;
    playUntil(beepStart + 4);
    {
        const Buffers got = buffers();
        for (size_t b = beepStart; b < beepStart + 4; ++b) {
            SCOPED_TRACE("buffer " + std::to_string(b - beepStart) + " of Beep");
            EXPECT_NEAR(got.level(b, kLeft), halfLeft / std::sqrt(2.0), 0.01 * halfLeft / std::sqrt(2.0));
            EXPECT_NEAR(got.amplitude(b, kLeft, scene::kBeep.frequency), halfLeft, 0.01 * halfLeft);
            EXPECT_LT(got.level(b, kRight), 1.0);
        }
    }

    // Step 2: the spectrum of the last mixed buffer, the position, the first
    // peak read.
    ASSERT_NO_FATAL_FAILURE(stepTo(2));
    const double clockAtStep2 = clockMs();
    const size_t captured = firstAfter - 1;
    playUntil(firstAfter + 2);
    {
        const Buffers got = buffers();
        for (int32_t i = 0; i < 256; ++i) {
            ASSERT_FLOAT_EQ(readings().waveform[i], got.at(captured, 2 * i, kLeft) / 32768.0f) << i;
            ASSERT_FLOAT_EQ(readings().waveform[256 + i], got.at(captured, 2 * i, kRight) / 32768.0f) << i;
        }
        bool sounding = false;
        for (int32_t i = 0; i < 256; ++i) {
            double sum = 0;
            for (int32_t n = 0; n < 512; ++n)
                sum += got.at(captured, n, kLeft) / 32768.0 * std::cos(2 * std::numbers::pi * (2.0 * i) * n / 2048.0);
            const double level = std::fabs(sum) > 0 ? 0.25 * std::log(std::fabs(sum)) : 0;
            const double want = level > 0 ? level : 0.0;
            sounding |= want > 0;
            EXPECT_NEAR(readings().spectrum[i], want, 1e-4 * std::max(1.0, want)) << i;
            EXPECT_EQ(readings().spectrum[256 + i], 0.0f) << "the right side is silent";
        }
        EXPECT_TRUE(sounding);
    }
    EXPECT_GT(readings().positions[0], 0.0);
    EXPECT_EQ(readings().leftPeaks[0], 0.0) << "the first read only asks for peaks";

    // Step 3: the position grew with the clock; the left peak is the span
    // of the half-level tone; the channel moves to the right from the next
    // buffer mixed.
    device->playBuffers(4);
    ASSERT_NO_FATAL_FAILURE(stepTo(3));
    EXPECT_NEAR(readings().positions[1] - readings().positions[0], clockMs() - clockAtStep2, kBufferMs);
    EXPECT_NEAR(readings().leftPeaks[1], 2 * halfLeft / 65536.0, 0.01 * 2 * halfLeft / 65536.0);
    const size_t movedAt = firstAfter;
    playUntil(movedAt + 3);
    {
        const Buffers got = buffers();
        EXPECT_NEAR(got.amplitude(movedAt - 1, kLeft, scene::kBeep.frequency), halfLeft, 0.01 * halfLeft)
            << "the buffer mixed before the change";
        for (size_t b = movedAt; b < movedAt + 3; ++b) {
            SCOPED_TRACE("buffer " + std::to_string(b - movedAt) + " after the move");
            EXPECT_LT(got.amplitude(b, kLeft, scene::kBeep.frequency), quiet);
            EXPECT_NEAR(got.amplitude(b, kRight, scene::kBeep.frequency), fullRight, 0.01 * fullRight);
        }
    }

    // Step 4: stop silences Beep from the next buffer; the position keeps
    // the read before it; Short plays.
    device->playBuffers(2);
    ASSERT_NO_FATAL_FAILURE(stepTo(4));
    EXPECT_GT(readings().positions[2], readings().positions[1]);
    EXPECT_EQ(readings().positions[3], readings().positions[2]);
    ASSERT_TRUE(readings().shortPlayed) << trace->text;
    const size_t stoppedAt = firstAfter;
    playUntil(stoppedAt + 3);
    {
        const Buffers got = buffers();
        EXPECT_NEAR(got.amplitude(stoppedAt - 1, kRight, scene::kBeep.frequency), fullRight, 0.01 * fullRight);
        for (size_t b = stoppedAt; b < stoppedAt + 3; ++b) {
            SCOPED_TRACE("buffer " + std::to_string(b - stoppedAt) + " after stop");
            for (int side : {kLeft, kRight})
                EXPECT_LT(got.amplitude(b, side, scene::kBeep.frequency), quiet);
            EXPECT_NEAR(got.amplitude(b, kLeft, scene::kShort.frequency), scene::kShort.amplitude,
                        0.01 * scene::kShort.amplitude);
        }
    }

    // Step 5: the stopped channel's position is still the last read; the
    // player's transform brings the timeline sound (and Short) to a quarter.
    ASSERT_NO_FATAL_FAILURE(stepTo(5));
    EXPECT_EQ(readings().positions[4], readings().positions[3]);
    const size_t quarterAt = firstAfter;
    playUntil(quarterAt + 2);
    {
        const Buffers got = buffers();
        const double hum = scene::kHum.amplitude;
        EXPECT_NEAR(got.amplitude(quarterAt - 1, kLeft, scene::kHum.frequency), hum, 0.01 * hum);
        for (size_t b = quarterAt; b < quarterAt + 2; ++b) {
            SCOPED_TRACE("buffer " + std::to_string(b - quarterAt) + " at a quarter");
            for (int side : {kLeft, kRight})
                EXPECT_NEAR(got.amplitude(b, side, scene::kHum.frequency), 0.25 * hum, 0.01 * 0.25 * hum);
            EXPECT_NEAR(got.amplitude(b, kRight, scene::kShort.frequency), 0.25 * scene::kShort.amplitude,
                        0.01 * 0.25 * scene::kShort.amplitude);
        }
    }
    // Short (half a second) plays out; its listener hears the end once, at
    // the next frame.
    device->playBuffers(12);
    EXPECT_EQ(readings().completions, 0) << "the end is heard at a frame";

    // Step 6: stopAll silences everything from the next buffer.
    ASSERT_NO_FATAL_FAILURE(stepTo(6));
    EXPECT_FALSE(readings().inaccessible);
    const size_t silentAt = firstAfter;
    playUntil(silentAt + 3);
    {
        const Buffers got = buffers();
        EXPECT_GT(got.peak(silentAt - 1), 0) << "the buffer mixed before stopAll sounds";
        for (size_t b = silentAt; b < silentAt + 3; ++b)
            EXPECT_EQ(got.peak(b), 0) << "buffer " << b - silentAt << " after stopAll";
    }
    for (int i = 0; i < 3; ++i)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(readings().completions, 1);
    EXPECT_EQ(trace->text, "soundComplete\n") << "Short ended once and no error went uncaught";
    EXPECT_EQ(channelsOfMixer(), 0);
}

TEST_F(SoundMovieTest, StopAllLeavesTheToneOfAnotherSitesMovieAndCallsItInaccessible)
{
    ASSERT_NO_FATAL_FAILURE(runToStepFive());
    ASSERT_NO_FATAL_FAILURE(startForeignMovie());
    device->playBuffers(4);

    ASSERT_NO_FATAL_FAILURE(stepTo(6));
    EXPECT_TRUE(readings().inaccessible);
    const size_t stoppedAt = firstAfter;
    playUntil(stoppedAt + 3);
    const Buffers got = buffers();
    const double foreign = scene::kForeign.amplitude;
    for (size_t b = stoppedAt - 1; b < stoppedAt + 3; ++b) {
        SCOPED_TRACE("buffer " + std::to_string(int(b) - int(stoppedAt)) + " from stopAll");
        for (int side : {kLeft, kRight})
            EXPECT_NEAR(got.amplitude(b, side, scene::kForeign.frequency), foreign, 0.01 * foreign);
    }
    EXPECT_GT(got.amplitude(stoppedAt - 1, kLeft, scene::kHum.frequency), 0.2 * scene::kHum.amplitude);
    for (size_t b = stoppedAt; b < stoppedAt + 3; ++b)
        EXPECT_LT(got.amplitude(b, kLeft, scene::kHum.frequency), 0.005 * scene::kHum.amplitude);
    EXPECT_EQ(channelsOfMixer(player.get()), 0);
    EXPECT_EQ(channelsOfMixer(other.get()), 1) << "the other movie's tone plays on";
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(trace->text, "soundComplete\n");
}

}  // namespace sound_movie_test
