// The core player plays its movies' sounds through the process's mixer: a
// StartSound tag's sound reaches the output and its channel goes when it
// ends; a streaming sound paces its timeline; pausing closes the output and
// resuming opens it; unloading and shutting down leave no channel of the
// player in the mixer. The mixer plays on the null device, whose buffers
// the test plays by hand.
#include "tests/player/core/CoreTest.h"

#include "host/audio/NullAudioOutput.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>

namespace {

constexpr int32_t kFramesPerBuffer = 2048;
constexpr int32_t kBlock44 = 4410;  // 44.1 kHz at 10 frames per second

// A mono sine tone's 16-bit samples.
std::vector<int16_t> sineTone(int32_t rate, int32_t frames, double frequency, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// The level (RMS) of the left channel of interleaved stereo frames.
double leftLevel(std::span<const int16_t> stereo)
{
    const size_t frames = stereo.size() / 2;
    if (frames == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / frames);
}

std::vector<uint8_t> littleEndianBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// A movie at 10 frames per second whose first frame starts a 22 kHz mono
// tone of `toneFrames` frames (looped as told), then `frames` frames.
std::vector<uint8_t> eventSoundMovie(int32_t toneFrames, uint16_t loops, int frames)
{
    swftest::SwfMovieBuilder builder;
    builder.version(9).frameRate(0x0A00);
    const std::vector<int16_t> tone = sineTone(22050, toneFrames, 1000.0, 10000.0);
    builder.add(swftest::defineSound({.id = 1,
                                      .format = swftest::kSoundPcmLittleEndian,
                                      .rate = swftest::kRate22k,
                                      .stereo = false,
                                      .sampleCount = static_cast<uint32_t>(toneFrames),
                                      .data = littleEndianBytes(tone)}));
    swftest::SoundInfo info;
    if (loops > 1)
        info.loopCount = loops;
    builder.add(swftest::startSound(1, info));
    for (int i = 0; i < frames; ++i)
        builder.add(swftest::showFrame());
    builder.add(swftest::end());
    return builder.bytes();
}

// A movie at 10 frames per second with a 44.1 kHz mono PCM stream: one
// block of a tenth of a second in each of its frames.
std::vector<uint8_t> streamMovie(int frames)
{
    swftest::SwfMovieBuilder builder;
    builder.version(9).frameRate(0x0A00);
    swftest::SoundStreamHead head;
    head.streamFormat = swftest::kSoundPcmLittleEndian;
    head.streamRate = swftest::kRate44k;
    head.streamStereo = false;
    head.playbackStereo = false;
    head.sampleCount = kBlock44;
    builder.add(swftest::soundStreamHead(head));
    const std::vector<int16_t> tone = sineTone(44100, kBlock44, 300.0, 3000.0);
    const std::vector<uint8_t> block = littleEndianBytes(tone);
    for (int i = 0; i < frames; ++i) {
        builder.add(swftest::soundStreamBlock(block));
        builder.add(swftest::showFrame());
    }
    builder.add(swftest::end());
    return builder.bytes();
}

class CoreSoundTest : public CoreTest {
protected:
    void SetUp() override
    {
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            device = output.get();
            device->setRecording(true);
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        CoreTest::SetUp();
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        // The globals (and the mixer) go after the player: none of its
        // channels may be left behind.
        if (PlatformSoundMix* mix = globals.existingSoundMix()) {
            EXPECT_EQ(mix->channels, nullptr);
        }
    }

    void load(const std::vector<uint8_t>& bytes)
    {
        file = bytes;
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
    }
    void tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            coreplayer_test::tickOneFrame(player.get(), clock);
    }
    int channelsOfMixer() const
    {
        int count = 0;
        if (PlatformSoundMix* mix = globals.existingSoundMix()) {
            for (CSoundChannel* channel = mix->channels; channel; channel = channel->next)
                ++count;
        }
        return count;
    }
    // The first recorded frame that is not silent (the recording's length
    // when all are).
    size_t firstSoundingFrame() const
    {
        const std::vector<int16_t> recording = device->recording();
        size_t frame = 0;
        while (frame < recording.size() / 2 && recording[2 * frame] == 0 && recording[2 * frame + 1] == 0)
            ++frame;
        return frame;
    }
    // The left channel's level over the recorded frames [from, to).
    double recordedLevel(size_t from, size_t to) const
    {
        const std::vector<int16_t> recording = device->recording();
        to = std::min(to, recording.size() / 2);
        if (from >= to)
            return 0;
        return leftLevel(std::span<const int16_t>(recording.data() + 2 * from, 2 * (to - from)));
    }

    NullAudioOutput* device = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
};

TEST_F(CoreSoundTest, AnEventSoundPlaysAndItsChannelGoesWhenItEnds)
{
    // 0.1 s at 22 kHz: 4410 frames at the output's 44.1 kHz.
    load(eventSoundMovie(2205, 1, 5));
    tick();
    ASSERT_NE(globals.existingSoundMix(), nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(globals.existingSoundMix()->isOutputOpen());
    EXPECT_TRUE(player->soundPlaying());
    EXPECT_EQ(channelsOfMixer(), 1);
    EXPECT_EQ(player->soundActivityCount(), 1);

    device->playBuffers(8);
    // The tone's 4410 output frames follow the silence the output was
    // primed with, and nothing follows them.
    const size_t start = firstSoundingFrame();
    ASSERT_LT(start, size_t{8 * kFramesPerBuffer});
    EXPECT_GT(recordedLevel(start + 1000, start + 4000), 1000.0);
    EXPECT_LT(recordedLevel(start + 4500, 8 * kFramesPerBuffer), 1.0);

    // The next frame's completions take the finished channel away.
    tick();
    EXPECT_FALSE(player->soundPlaying());
    EXPECT_EQ(channelsOfMixer(), 0);
    EXPECT_EQ(player->soundActivityCount(), 0);
}

TEST_F(CoreSoundTest, AStreamingSoundPacesItsTimeline)
{
    load(streamMovie(40));
    tick();
    ASSERT_NE(globals.existingSoundMix(), nullptr);
    ASSERT_NE(movie->m_soundStream, nullptr);
    ASSERT_NE(movie->m_soundStream->m_channel, nullptr);
    ASSERT_TRUE(player->streamingTimelines().contains(movie));

    // With no audio played the sound stays at its start, and the timeline
    // waits for it instead of following the clock.
    tick(20);
    EXPECT_LE(movie->m_currentFrame, 2);

    // A second of audio (22 buffers of 2048 frames, 10 blocks) lets the
    // timeline catch up to the sound.
    device->playBuffers(22);
    tick(3);
    EXPECT_GE(movie->m_currentFrame, 8);
    EXPECT_LE(movie->m_currentFrame, 13);
    EXPECT_GT(recordedLevel(kBlock44, 5 * kBlock44), 1000.0);
}

TEST_F(CoreSoundTest, APausedPlayerClosesTheOutputAndResumingOpensIt)
{
    load(eventSoundMovie(22050, 100, 5));
    tick();
    PlatformSoundMix* mix = globals.existingSoundMix();
    ASSERT_NE(mix, nullptr);
    ASSERT_TRUE(mix->isOutputOpen());

    player->pause();
    EXPECT_FALSE(mix->isOutputOpen());
    // The paused player's mixer is not serviced.
    EXPECT_FALSE(player->serviceSoundMix());
    player->resume();
    EXPECT_TRUE(mix->isOutputOpen());
    EXPECT_TRUE(player->soundPlaying());
}

TEST_F(CoreSoundTest, UnloadingStopsThePlayersChannels)
{
    load(eventSoundMovie(22050, 100, 5));
    tick();
    ASSERT_EQ(channelsOfMixer(), 1);
    player->unloadAll(false);
    EXPECT_EQ(channelsOfMixer(), 0);
    EXPECT_FALSE(player->soundPlaying());
}

TEST_F(CoreSoundTest, AStreamingMovieUnloadedLeavesNoChannel)
{
    load(streamMovie(40));
    tick();
    device->playBuffers(5);
    tick(2);
    ASSERT_EQ(channelsOfMixer(), 1);
    player->unloadAll(false);
    EXPECT_EQ(channelsOfMixer(), 0);
    // The device plays on without the player's sound once the buffers
    // mixed before the stop have played.
    device->clearRecording();
    device->playBuffers(4);
    EXPECT_LT(recordedLevel(2 * kFramesPerBuffer, 4 * kFramesPerBuffer), 1.0);
}

TEST_F(CoreSoundTest, APlayerDestroyedWhilePlayingLeavesNoChannel)
{
    // A second player keeps the globals, and with them the mixer, alive.
    auto other = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
    load(eventSoundMovie(22050, 100, 5));
    tick();
    ASSERT_EQ(channelsOfMixer(), 1);
    player.reset();
    ASSERT_NE(globals.existingSoundMix(), nullptr);
    EXPECT_EQ(channelsOfMixer(), 0);
    // The device plays silence once the buffers mixed before have played.
    device->clearRecording();
    device->playBuffers(4);
    EXPECT_LT(recordedLevel(2 * kFramesPerBuffer, 4 * kFramesPerBuffer), 1.0);
    other.reset();
}

}  // namespace
