// Sounds of a movie played as the core player will play them: a movie made
// with the movie builder holds a 22 kHz mono tone, started with an in point,
// two loops and a four-point envelope, a SWF ADPCM sound started at once,
// and a 120-frame MP3 stream at 12 frames per second (10 s) made of a
// SoundStreamHead2 and blocks. It runs on the sound test player, its mixer
// on the null device's virtual clock; the recording is measured per 10 ms
// window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "media/sound/mixer/CSoundChannel.h"
#include "tests/media/sound/mixer/MixerFixture.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/sound/MovieLoading.h"
#include "tests/support/sound/SoundTestPlayer.h"
#include "tests/support/sound/VoiceFixtures.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCRoot.h"

namespace soundtest {
namespace {

using namespace swftest;

constexpr uint16_t kToneId = 1;
constexpr uint16_t kAdpcmId = 2;
constexpr int kStreamFrames = 120;
constexpr int32_t kStreamBlock = 3675;  // 44.1 kHz at 12 frames per second
constexpr double kToneFrequency = 1000.0;
constexpr double kToneAmplitude = 10000.0;
constexpr int32_t kToneFrames = 22050;     // one second at 22 kHz
constexpr uint32_t kInPoint44 = 8820;      // 0.2 s
constexpr int32_t kWindow = 441;           // 10 ms at 44.1 kHz
constexpr double kStreamFrequency = 300.0;
constexpr double kStreamAmplitude = 3000.0;

class SoundMovieRealUseTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        if (NullAudioOutput::virtualNanoseconds() == 0)
            NullAudioOutput::advanceVirtualClock(ElapsedClock::monotonicNanoseconds());
        ElapsedClock::process().setSource(&NullAudioOutput::virtualNanoseconds);
        device = new NullAudioOutput();
        mixer = std::make_unique<PlatformSoundMix>(std::unique_ptr<AudioOutput>(device));
        mixer->init(globals.get());
        player = std::make_unique<SoundTestPlayer>(gc, mixer.get(), globals.get());
        root = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
    }
    void TearDown() override
    {
        mixer->stopAll();
        player->sound.drainCompletions();
        if (m) {
            player->setRootMovie(nullptr);
            delete m;
        }
        root.reset();
        player.reset();
        mixer->shutdown();
        mixer.reset();
        ElapsedClock::process().setSource(nullptr);
        CollectorTest::TearDown();
    }

    void loadMovie(const std::vector<uint8_t>& file)
    {
        m = loadRootMovie(player.get(), gc, file, &kept[0]);
        ASSERT_EQ(m->m_loadComplete, 1);
    }

    std::unique_ptr<FakeSoundGlobals> globals = std::make_unique<FakeSoundGlobals>();
    NullAudioOutput* device = nullptr;
    std::unique_ptr<PlatformSoundMix> mixer;
    std::unique_ptr<SoundTestPlayer> player;
    std::unique_ptr<Krgc::GCRoot> root;
    void* kept[1] = {};
    ScriptPlayer* m = nullptr;
};

// RMS and zero-crossing frequency of the left channel per 10 ms window.
struct Window {
    double level;
    double frequency;
};

std::vector<Window> windows(const std::vector<int16_t>& stereo, size_t fromFrame, size_t frames)
{
    std::vector<Window> result;
    const size_t available = stereo.size() / 2;
    for (size_t at = fromFrame; at + kWindow <= fromFrame + frames && at + kWindow <= available; at += kWindow) {
        const std::span<const int16_t> part(stereo.data() + 2 * at, 2 * kWindow);
        result.push_back({rmsLevel(part, 2, 0), zeroCrossingFrequency(part, 2, 0, 44100)});
    }
    return result;
}

// The tone, 22 kHz mono 16-bit, started from 0.2 s to its end twice,
// at full level for 0.3 s, down to half over 0.2 s, then up to full at 1 s.
void addTone(SwfMovieBuilder& builder)
{
    const std::vector<int16_t> tone = sineTone(22050, 1, kToneFrames, kToneFrequency, kToneAmplitude);
    std::vector<uint8_t> toneBytes(tone.size() * 2);
    std::memcpy(toneBytes.data(), tone.data(), toneBytes.size());
    swftest::SoundInfo info;
    info.inPoint = kInPoint44;
    info.loopCount = 2;
    info.envelope = std::vector<EnvelopePoint>{
        {0, 32768, 32768}, {13230, 32768, 32768}, {22050, 16384, 16384}, {44100, 32768, 32768}};
    builder.add(defineSound({.id = kToneId, .format = kSoundPcmLittleEndian, .rate = kRate22k, .stereo = false,
                             .sampleCount = static_cast<uint32_t>(kToneFrames), .data = toneBytes}));
    builder.add(startSound(kToneId, info));
}

// The stream: a 300 Hz mono tone at 44.1 kHz encoded as MP3, its whole
// 1152-sample frames shared out to the movie's frames (a block holds the
// frames that start before its movie frame ends; its seek is the offset of
// its first MP3 frame into the movie frame).
void addMp3StreamHead(SwfMovieBuilder& builder)
{
    SoundStreamHead head;
    head.version = 2;
    head.playbackRate = kRate44k;
    head.streamFormat = kSoundMp3;
    head.streamRate = kRate44k;
    head.streamStereo = false;
    head.sampleCount = kStreamBlock;
    builder.add(soundStreamHead(head));
}

std::vector<SwfTag> mp3StreamBlocks(const EncodedAudio& mp3)
{
    std::vector<SwfTag> blocks;
    size_t next = 0;
    for (int frame = 0; frame < kStreamFrames; ++frame) {
        const int64_t frameStart = int64_t{frame} * kStreamBlock;
        const int64_t firstStart = static_cast<int64_t>(next) * mp3.frameSize;
        std::vector<uint8_t> bytes;
        int32_t samples = 0;
        while (next < mp3.packets.size() && static_cast<int64_t>(next) * mp3.frameSize < frameStart + kStreamBlock) {
            bytes.insert(bytes.end(), mp3.packets[next].begin(), mp3.packets[next].end());
            samples += mp3.frameSize;
            ++next;
        }
        blocks.push_back(mp3StreamBlock(static_cast<uint16_t>(samples), static_cast<int16_t>(firstStart - frameStart),
                                        bytes));
    }
    return blocks;
}

TEST_F(SoundMovieRealUseTest, ToneWithLoopsAndEnvelopeBesideADPCMAndAnMp3Stream)
{
    const std::vector<int16_t> adpcmTone = sineTone(22050, 1, 11025, 440.0, 4000.0);
    const EncodedAudio adpcm = encodeAdpcmSwf(adpcmTone, 22050, 1);
    ASSERT_FALSE(adpcm.bytes.empty());
    const std::vector<int16_t> streamTone =
        sineTone(44100, 1, int64_t{kStreamBlock} * kStreamFrames + 4096, kStreamFrequency, kStreamAmplitude);
    const EncodedAudio mp3 = encodeMp3(streamTone, {.rate = 44100, .channels = 1, .bitrateKbps = 128, .vbrQuality = {}});
    ASSERT_EQ(mp3.frameSize, 1152);
    // The level of the encoded tone, as libavcodec's decoder hears it in
    // the middle of the stream (the encoder's filters leave it a little
    // below the tone's own).
    const std::vector<int16_t> peer = decodeMp3WithLibavcodec(mp3.bytes, "mp3float");
    ASSERT_GT(peer.size(), size_t{44100} * 6);
    const double streamLevel = rmsLevel(std::span<const int16_t>(peer.data() + 44100 * 5, 44100), 1, 0);
    EXPECT_NEAR(streamLevel, kStreamAmplitude / std::sqrt(2.0), kStreamAmplitude / std::sqrt(2.0) * 0.1);

    SwfMovieBuilder builder;
    builder.version(10).frameRate(0x0C00);
    builder.add(defineSound({.id = kAdpcmId, .format = kSoundAdpcm, .rate = kRate22k, .stereo = false,
                             .sampleCount = 11025, .data = adpcm.bytes}));
    addMp3StreamHead(builder);
    addTone(builder);
    builder.add(startSound(kAdpcmId));
    for (const SwfTag& block : mp3StreamBlocks(mp3))
        builder.add(block).add(showFrame());
    builder.add(end());
    ASSERT_NO_FATAL_FAILURE(loadMovie(builder.bytes(Compression::Zlib)));

    // Frame 1 starts both sounds and the stream.
    m->play(false);
    m->doFrameTags(1);
    ASSERT_NE(mixer->channels, nullptr) << player->callsStartingWith("channel").size();
    int channels = 0;
    for (CSoundChannel* c = mixer->channels; c; c = c->next)
        ++channels;
    ASSERT_EQ(channels, 3);
    CSoundChannel* stream = m->getSoundStreamState()->m_channel;
    ASSERT_NE(stream, nullptr);

    // Ten seconds and one more: 240 buffers. The stream's position is read
    // after each buffer against the time the device has played.
    const int64_t start = static_cast<int64_t>(NullAudioOutput::virtualNanoseconds());
    int worstLag = 0;
    int positions = 0;
    for (int buffer = 0; buffer < 240; ++buffer) {
        device->playBuffers(1);
        const double seconds = static_cast<double>(NullAudioOutput::virtualNanoseconds() - start) / 1e9;
        const int timeline = static_cast<int>(seconds * 12.0);
        if (stream->mixer && timeline < kStreamFrames) {
            worstLag = std::max(worstLag, std::abs(stream->streamFramePosition(nullptr) - timeline));
            ++positions;
        }
        mixer->purge();
    }
    EXPECT_GT(positions, 200);
    EXPECT_LE(worstLag, 1);
    EXPECT_EQ(mixer->channels, nullptr);
    // Every channel completed once; none has a script object to tell.
    EXPECT_EQ(player->sound.soundEvents.load(), 3);
    EXPECT_EQ(player->sound.completions.size(), 0u);

    // The stream's tone plays on after the event sounds, at its frequency
    // and level in every 10 ms window to its last block, then the mix is
    // silent.
    const std::vector<int16_t> all = device->recording();
    const size_t begin = samplesBefore(2) / 2;
    const std::vector<Window> streamOnly = windows(all, begin + 44100 * 2, 44100 * 7 + 44100 * 3 / 4);
    EXPECT_GE(streamOnly.size(), 770u);
    for (size_t i = 0; i < streamOnly.size(); ++i) {
        EXPECT_NEAR(streamOnly[i].frequency, kStreamFrequency, kStreamFrequency * 0.01) << "window " << i;
        EXPECT_NEAR(streamOnly[i].level, streamLevel, streamLevel * 0.01) << "window " << i;
    }
    const std::vector<Window> after = windows(all, begin + 44100 * 10 + 4096, 44100 / 2);
    EXPECT_GT(after.size(), 40u);
    for (const Window& w : after)
        EXPECT_EQ(w.level, 0.0);
}

// A stream whose first block comes in a later frame: its position starts
// at the timeline's current frame when the block is met, not at the first
// frame or at the timeline's number of frames, and grows with the audio.
TEST_F(SoundMovieRealUseTest, AStreamStartedLaterStartsAtItsFrame)
{
    constexpr int kSilentFrames = 24;
    constexpr int kFrames = 60;
    SoundStreamHead head;
    head.version = 2;
    head.playbackRate = kRate44k;
    head.streamFormat = kSoundPcmLittleEndian;
    head.streamRate = kRate44k;
    head.streamStereo = false;
    head.sampleCount = kStreamBlock;
    SwfMovieBuilder builder;
    builder.version(10).frameRate(0x0C00);
    builder.add(soundStreamHead(head));
    const std::vector<uint8_t> block(kStreamBlock * 2, 0x10);
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame >= kSilentFrames)
            builder.add(soundStreamBlock(block));
        builder.add(showFrame());
    }
    builder.add(end());
    ASSERT_NO_FATAL_FAILURE(loadMovie(builder.bytes(Compression::Zlib)));
    m->play(false);
    m->doFrameTags(kSilentFrames - 1);
    EXPECT_EQ(m->getSoundStreamState()->m_channel, nullptr);
    // The frame that holds the first block: the timeline is at the frame
    // before it while the block's tags run.
    m->doFrameTags(kSilentFrames);
    CSoundChannel* stream = m->getSoundStreamState()->m_channel;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->streamFramePosition(nullptr), kSilentFrames - 1);
    EXPECT_EQ(m->getSoundStreamState()->m_frameCount, kSilentFrames - 1) << "its frame counter starts there too";
    // One second of audio later the stream is twelve frames on.
    device->playBuffers(2 + 22);
    const int32_t played = stream->committedFrames.load() - (kSilentFrames - 1) * kStreamBlock;
    EXPECT_NEAR(stream->streamFramePosition(nullptr), kSilentFrames - 1 + played / kStreamBlock, 1);
    EXPECT_GT(played, 44100 * 3 / 4);
}

TEST_F(SoundMovieRealUseTest, ToneAlone)
{
    SwfMovieBuilder builder;
    builder.version(10).frameRate(0x0C00);
    addTone(builder);
    builder.add(showFrame()).add(end());
    ASSERT_NO_FATAL_FAILURE(loadMovie(builder.bytes(Compression::Zlib)));
    m->play(false);
    m->doFrameTags(1);
    ASSERT_NE(mixer->channels, nullptr);
    device->playBuffers(2 + 50);
    const std::vector<int16_t> all = device->recording();
    const size_t begin = samplesBefore(2) / 2;
    // Two plays of 0.8 s (from 0.2 s to the end at 1 s): 1.6 s of tone.
    const int32_t played = 2 * (44100 - static_cast<int32_t>(kInPoint44));
    const std::vector<Window> w = windows(all, begin, static_cast<size_t>(played));
    ASSERT_EQ(w.size(), static_cast<size_t>(played / kWindow));
    const double full = kToneAmplitude / std::sqrt(2.0);
    for (size_t i = 0; i < w.size(); ++i) {
        // Envelope position from the start of playback, in 44.1 kHz units.
        const double p = (i + 0.5) * kWindow;
        double gain;
        if (p <= 13230)
            gain = 1.0;
        else if (p <= 22050)
            gain = 1.0 - 0.5 * (p - 13230) / (22050 - 13230);
        else if (p <= 44100)
            gain = 0.5 + 0.5 * (p - 22050) / (44100 - 22050);
        else
            gain = 1.0;
        EXPECT_NEAR(w[i].frequency, kToneFrequency, kToneFrequency * 0.01) << i;
        EXPECT_NEAR(w[i].level, full * gain, full * gain * 0.01 + 30) << i;
    }
    // Silence after the two plays.
    for (const Window& after : windows(all, begin + static_cast<size_t>(played) + kWindow, 44100))
        EXPECT_EQ(after.level, 0.0);
    mixer->purge();
    EXPECT_EQ(player->sound.soundEvents.load(), 1);
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

TEST_F(SoundMovieRealUseTest, TwelveEnvelopePointsKeepEight)
{
    std::vector<uint8_t> bytes(4000, 0);
    swftest::SoundInfo info;
    std::vector<EnvelopePoint> points;
    for (uint32_t i = 0; i < 12; ++i)
        points.push_back({i * 1000, static_cast<uint16_t>(1000 + i), static_cast<uint16_t>(2000 + i)});
    info.envelope = points;
    SwfMovieBuilder builder;
    builder.version(9);
    builder.add(defineSound({.id = kToneId, .format = kSoundPcmLittleEndian, .rate = kRate22k, .stereo = false,
                             .sampleCount = 2000, .data = bytes}));
    builder.add(startSound(kToneId, info)).add(showFrame()).add(end());
    ASSERT_NO_FATAL_FAILURE(loadMovie(builder.bytes(Compression::Zlib)));
    m->play(false);
    m->doFrameTags(1);
    CSoundChannel* channel = mixer->channels;
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->swfVersion, 9);
    ASSERT_EQ(channel->envelope.count, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(channel->envelope.points[i].position44, static_cast<uint32_t>(i) * 1000);
        EXPECT_EQ(channel->envelope.points[i].leftLevel, 1000 + i);
        EXPECT_EQ(channel->envelope.points[i].rightLevel, 2000 + i);
    }
    EXPECT_NE(channel->character, nullptr) << "the sound's character, found from its record";
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

// A Nellymoser sound of a movie: a 1 kHz tone of 22050 Hz samples encoded
// with the codec kit and declared at 22 kHz (format 6), started at once,
// heard as a 1 kHz tone in the mix.
TEST_F(SoundMovieRealUseTest, ANellymoserSoundPlaysItsTone)
{
    const std::vector<int16_t> tone = sineTone(22050, 1, 22050, kToneFrequency, kToneAmplitude);
    const std::vector<uint8_t> encoded = encodeNellymoser(tone);
    ASSERT_EQ(encoded.size() % 64, 0u);
    const auto samples = static_cast<uint32_t>(encoded.size() / 64 * 256);
    SwfMovieBuilder builder;
    builder.version(10).frameRate(0x0C00);
    builder.add(defineSound({.id = kToneId, .format = kSoundNellymoser, .rate = kRate22k, .is16Bit = true,
                             .stereo = false, .sampleCount = samples, .data = encoded}));
    builder.add(startSound(kToneId));
    builder.add(showFrame()).add(end());
    ASSERT_NO_FATAL_FAILURE(loadMovie(builder.bytes(Compression::Zlib)));
    m->play(false);
    m->doFrameTags(1);
    ASSERT_NE(mixer->channels, nullptr);
    for (int buffer = 0; buffer < 30; ++buffer) {
        device->playBuffers(1);
        mixer->purge();
    }
    EXPECT_EQ(mixer->channels, nullptr) << "the sound completed";
    // From 0.1 s (past the codec's delay) to 0.9 s every 10 ms window holds
    // the tone at its frequency and near its level.
    const std::vector<int16_t> all = device->recording();
    const size_t begin = samplesBefore(2) / 2;
    const std::vector<Window> heard = windows(all, begin + 4410, 44100 * 8 / 10);
    ASSERT_GE(heard.size(), 79u);
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_NEAR(heard[i].frequency, kToneFrequency, kToneFrequency * 0.01) << "window " << i;
        EXPECT_NEAR(heard[i].level, kToneAmplitude / std::sqrt(2.0), kToneAmplitude / std::sqrt(2.0) * 0.3)
            << "window " << i;
    }
}

}  // namespace
}  // namespace soundtest
