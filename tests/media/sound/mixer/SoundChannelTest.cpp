// Sound channels: the conversion to 44.1 kHz 16-bit stereo, loops and
// completion, in and out points, the plain event, script-channel and
// streaming paths, and the stream frame position.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <cstring>

#include "media/sound/decoders/CAdpcmDecomp.h"
#include "media/sound/decoders/CPCMDecomp.h"
#include "tests/support/sound/AudioFixtures.h"

namespace soundtest {
namespace {

class SoundChannelTest : public MixerTest {};

std::vector<int16_t> ramp(int32_t count, int32_t start, int32_t step)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(start + step * i);
    return samples;
}

TEST_F(SoundChannelTest, HalfRateMonoIsDoubledAveragedAndDuplicated)
{
    OwnedRecord sound(pcmFlags(2, true, false), bytesOf(ramp(4096, -4000, 2)), 4096);
    ASSERT_TRUE(play(harness->channel(&sound.record)));
    harness->play(2);  // the two silent buffers of the start
    harness->play(2);
    const std::vector<int16_t> out = recorded(2);
    ASSERT_EQ(out.size(), 2u * 4096);
    // Output frame 2i+1 is source frame i; frame 2i the average of source
    // frames i-1 and i (the first frame stands for frame -1 at the start).
    for (int32_t f = 0; f < 4096; ++f) {
        const int32_t i = f / 2;
        const int32_t current = -4000 + 2 * i;
        const int32_t expected = (f & 1) ? current : (i == 0 ? current : (current + current - 2) / 2);
        ASSERT_EQ(out[2 * f], expected) << f;
        ASSERT_EQ(out[2 * f + 1], expected) << f;
    }
}

TEST_F(SoundChannelTest, EightBitQuarterRateStereoWidensAndKeepsPreviousFrameAcrossBuffers)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1024; ++i) {
        bytes.push_back(static_cast<uint8_t>(i & 0xFF));
        bytes.push_back(static_cast<uint8_t>(255 - (i & 0xFF)));
    }
    OwnedRecord sound(pcmFlags(1, false, true), bytes, 1024);
    ASSERT_TRUE(play(harness->channel(&sound.record)));
    harness->play(4);
    const std::vector<int16_t> out = recorded(2);
    // 512 source frames per buffer, each becoming four: the second buffer's
    // first frames average with the last frame of the first.
    auto source = [&](int i, int c) { return static_cast<int32_t>(bytes[static_cast<size_t>(2 * i + c)]); };
    for (int c = 0; c < 2; ++c) {
        const int32_t last = source(511, c);
        const int32_t first = source(512, c);
        const int32_t mid = (last + first) / 2;
        // Frames of the second buffer: 4i+3 = s[i], 4i+1 = avg(s[i-1], s[i])
        // after the first doubling, and the even ones average those.
        EXPECT_EQ(out[4096 + 2 * 3 + c], (first - 128) * 256);
        EXPECT_EQ(out[4096 + 2 * 1 + c], (mid - 128) * 256);
        EXPECT_EQ(out[4096 + 2 * 2 + c], (((mid + first) / 2) - 128) * 256);
        EXPECT_EQ(out[4096 + 2 * 0 + c], (((last + mid) / 2) - 128) * 256);
    }
}

TEST_F(SoundChannelTest, LoopsPlayTheSoundAgainThenCompleteOnce)
{
    // 44.1 kHz stereo: 1000 frames of 1000, played three times from an in
    // point of 100, then silence.
    OwnedRecord sound(pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2000, 1000)), 1000);
    FakeScriptChannel script;
    CSoundChannel* channel = harness->channel(&sound.record);
    channel->loopsLeft = 3;
    channel->inPoint44 = 100;
    ScriptObjectHandle* classic = reinterpret_cast<ScriptObjectHandle*>(&script);
    channel->classicSound = classic;
    ASSERT_TRUE(play(channel));
    harness->play(4);
    const std::vector<int16_t> out = recorded(2);
    int32_t sounding = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        sounding += out[i] == 1000 ? 1 : 0;
    EXPECT_EQ(sounding, 3 * 900);
    EXPECT_EQ(out[2 * 2699], 1000);
    EXPECT_EQ(out[2 * 2700], 0);
    mixer().purge();
    ASSERT_EQ(player().completions.size(), 0u) << "a sound without a movie's character reports nothing";
    EXPECT_EQ(player().soundEvents.load(), 1);
    EXPECT_EQ(player().classicPositions[classic], 1000);
}

TEST_F(SoundChannelTest, ScriptChannelPositionRestartsPerLoopFromVersion10)
{
    for (int version : {9, 10}) {
        OwnedRecord sound(pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 1500, 500)), 1500);
        FakeScriptChannel script;
        script.retainScriptChannel();
        CSoundChannel* channel = harness->channel(&sound.record);
        channel->scriptChannel = &script;
        channel->loopsLeft = 3;
        channel->retain();
        ASSERT_TRUE(play(channel, version));
        harness->play(2);
        const int32_t reported = channel->committedFrames.load();
        if (version >= 10)
            EXPECT_EQ(reported, 4096 - 3000) << "the third play's frames";
        else
            EXPECT_EQ(reported, 4096) << "every frame so far";
        harness->play(2);
        mixer().purge();
        ASSERT_EQ(player().completions.size(), 1u);
        EXPECT_EQ(player().completions[0], channel);
        EXPECT_EQ(player().drainCompletions(), 1);
        EXPECT_EQ(channel->committedFrames.load(), version >= 10 ? 1500 : 4500);
        EXPECT_EQ(script.references, 1) << "the completion keeps the script channel for its event";
        channel->release();
        EXPECT_EQ(script.references, 0);
    }
}

TEST_F(SoundChannelTest, InPointsFromContentAboveTheSignedRangeFailTheStart)
{
    EXPECT_EQ(CSoundChannel::pointFromSoundInfo(0xFFFFFFF0u), 0x7FFFFFFF);
    EXPECT_EQ(CSoundChannel::pointFromSoundInfo(0x80000000u), 0x7FFFFFFF);
    EXPECT_EQ(CSoundChannel::pointFromSoundInfo(12345u), 12345);
    const std::vector<int16_t> tone = sineTone(22050, 1, 4096, 440.0, 8000.0);
    const EncodedAudio adpcm = encodeAdpcmSwf(tone, 22050, 1);
    ASSERT_FALSE(adpcm.bytes.empty());
    OwnedRecord pcm(pcmFlags(2, true, false), bytesOf(tone), 4096);
    OwnedRecord compressed(SoundDataRecord::kFormatAdpcm | pcmFlags(2, true, false), adpcm.bytes, 4096);
    for (OwnedRecord* sound : {&pcm, &compressed}) {
        CSoundChannel* channel = harness->channel(&sound->record);
        channel->inPoint44 = CSoundChannel::pointFromSoundInfo(0xFFFFFFF0u);
        EXPECT_FALSE(play(channel));
        EXPECT_EQ(mixer().channels, nullptr);
    }
    // The decoders take a negative count as nothing to do.
    std::vector<int16_t> out(64, 7);
    for (OwnedRecord* sound : {&pcm, &compressed}) {
        CSoundDecomp* decoder = sound == &pcm ? static_cast<CSoundDecomp*>(new CPCMDecomp())
                                              : static_cast<CSoundDecomp*>(new CAdpcmDecomp());
        decoder->setup(&sound->record, true, false);
        EXPECT_EQ(decoder->decompress(out.data(), -16), 0);
        EXPECT_EQ(decoder->decompress(nullptr, -16), 0);
        EXPECT_EQ(out, std::vector<int16_t>(64, 7));
        delete decoder;
    }
}

TEST_F(SoundChannelTest, FramesADecoderDoesNotFillAreSilenceNotAnotherChannelsSound)
{
    OwnedRecord loud(pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 4096, 30000)), 4096);
    ASSERT_TRUE(play(harness->channel(&loud.record)));
    harness->play(3);
    mixer().stopAll();
    // A 22 kHz mono sound whose decoder gives 10 frames per call.
    OwnedRecord quiet(SoundDataRecord::kFormatMp3 | pcmFlags(2, true, false), {}, 100000);
    player().decoders = [](int32_t) {
        auto* decoder = new ConstantDecoder(100, 1);
        decoder->limit = 10;
        return decoder;
    };
    device().clearRecording();
    ASSERT_TRUE(play(harness->channel(&quiet.record)));
    // Two loud buffers were queued before the stop; then the quiet sound:
    // one call for 1024 source frames gives 10, doubled to 20 output frames
    // (frame 20 averages the last of them with the silence after).
    harness->play(4);
    const std::vector<int16_t> out = recorded(0);
    ASSERT_EQ(out.size(), 4u * 4096);
    EXPECT_EQ(out[0], 30000);
    const std::vector<int16_t> last(out.end() - 4096, out.end());
    EXPECT_EQ(last[2 * 19], 100);
    EXPECT_EQ(last[2 * 20], 50);
    for (int f = 21; f < 2048; ++f)
        ASSERT_EQ(last[2 * f], 0) << f;
}

TEST_F(SoundChannelTest, CompressedRecordsThatSay8BitAreDecodedAs16Bit)
{
    const std::vector<int16_t> tone = sineTone(22050, 1, 8192, 1000.0, 12000.0);
    const EncodedAudio adpcm = encodeAdpcmSwf(tone, 22050, 1);
    ASSERT_FALSE(adpcm.bytes.empty());
    std::vector<std::vector<int16_t>> outputs;
    for (bool wide : {true, false}) {
        OwnedRecord sound(SoundDataRecord::kFormatAdpcm | pcmFlags(2, wide, false), adpcm.bytes, 8192);
        device().clearRecording();
        ASSERT_TRUE(play(harness->channel(&sound.record)));
        harness->play(4);
        outputs.push_back(recorded(0));
        mixer().stopAll();
        mixer().closeOutput();
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_GT(rmsLevel(outputs[0], 2, 0), 4000.0);
}

// A stream fed block by block: each entry is a block's samples, or -1 for a
// frame whose block is missing (the feed answers without a packet).
struct BlockFeed {
    static bool feed(CSoundChannel* channel)
    {
        BlockFeed* self = current;
        if (self->next >= self->blocks.size())
            return false;
        const int32_t block = self->blocks[self->next++];
        if (block < 0)
            return true;
        channel->queuedFrames = block;
        channel->decoder->setup(channel->sound, true, false);
        return true;
    }
    static BlockFeed* current;
    std::vector<int32_t> blocks;
    size_t next = 0;
};
BlockFeed* BlockFeed::current = nullptr;

TEST_F(SoundChannelTest, AMissingStreamBlockIsSilenceAndKeepsThePace)
{
    // 11025 Hz mono, 512 samples per frame (about 21.5 frames per second).
    std::vector<int16_t> block(512, 2000);
    OwnedRecord stream(pcmFlags(1, true, false), bytesOf(block), 512);
    stream.record.samplesPerFrame = 512;
    BlockFeed feeder;
    for (int i = 0; i < 64; ++i)
        feeder.blocks.push_back(i == 3 ? -1 : 512);
    BlockFeed::current = &feeder;
    CSoundChannel* channel = harness->channel(&stream.record);
    channel->feed = &BlockFeed::feed;
    ASSERT_TRUE(play(channel));
    harness->play(2 + 4);
    const std::vector<int16_t> out = recorded(2);
    // One block per buffer: block 3 (output frames 6144 .. 8191) is
    // silence, after three frames that interpolate from the block before.
    EXPECT_EQ(out[2 * 6143], 2000);
    EXPECT_EQ(out[2 * 6144], 1500);
    for (int f = 6147; f < 8192; ++f)
        ASSERT_EQ(out[2 * f], 0) << f;
    EXPECT_EQ(recorded(6).size(), 0u);
    harness->play(1);
    EXPECT_EQ(recorded(6)[2 * 4], 2000);
    // Every block, the missing one included, counts toward the position:
    // seven buffers handed over, the last starting one buffer (46 ms) from
    // now, is frame 7 less 46 ms, rounded at half a frame: 6.
    EXPECT_EQ(channel->committedFrames.load(), 7 * 2048);
    double fraction = 0.0;
    EXPECT_EQ(channel->streamFramePosition(&fraction), 6);
    EXPECT_GT(fraction, 1.0);
    mixer().stopAll();
}

TEST_F(SoundChannelTest, StreamFadesInAndStreamPositionWithoutFrameLength)
{
    OwnedRecord stream(pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 2048, 10000)), 2048);
    stream.record.samplesPerFrame = 0;  // a SoundStreamHead with sample count 0
    BlockFeed feeder;
    feeder.blocks.assign(8, 2048);
    BlockFeed::current = &feeder;
    CSoundChannel* channel = harness->channel(&stream.record);
    channel->feed = &BlockFeed::feed;
    channel->retain();
    ASSERT_TRUE(play(channel));
    harness->play(4);
    const std::vector<int16_t> out = recorded(2);
    // The first buffer ramps up over 2048 frames; the next is steady.
    EXPECT_EQ(out[0], 0);
    EXPECT_LT(out[2 * 1024], 5100);
    EXPECT_GT(out[2 * 1024], 4900);
    EXPECT_EQ(out[4096], 10000);
    double fraction = -1.0;
    EXPECT_EQ(channel->streamFramePosition(&fraction), 0);
    EXPECT_EQ(fraction, -1.0);
    mixer().stopAll();
    EXPECT_EQ(channel->streamFramePosition(nullptr), 0) << "a channel in no mixer";
    channel->release();
}

}  // namespace
}  // namespace soundtest
