// The channel's catch-up stage: a streaming channel fed Speex packets by a
// feed fake whose network stream asks for catch-up value 16 plays the tone
// 1/16 shorter at its pitch through the pitch-keeping shifter; the simple
// shifter drops one frame in sixteen; shifter output beyond the caller's
// buffer waits in the channel's spill buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/mixer/SoundNetStream.h"
#include "media/sound/mixer/SoundShifter.h"
#include "tests/media/sound/mixer/MixerFixture.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace soundtest {
namespace {

class CatchUpStream : public SoundNetStream {
public:
    int32_t soundCatchUp() override { return catchUp; }
    int32_t catchUp = 0;
};

// Hands the channel one packet a call: the record's data and byteLength are
// set to it and its frames queued. Uncompressed packets queue their frames
// by their size.
struct PacketFeed {
    static bool feed(CSoundChannel* channel)
    {
        PacketFeed* self = current;
        if (self->next >= self->packets.size())
            return false;
        std::vector<uint8_t>& packet = self->packets[self->next++];
        channel->sound->data = packet.data();
        channel->sound->byteLength = static_cast<int32_t>(packet.size());
        channel->decoder->setup(channel->sound, true, false);
        channel->queuedFrames = self->framesPerPacket ? self->framesPerPacket
                                                      : static_cast<int32_t>(packet.size()) / self->frameBytes;
        return true;
    }
    static PacketFeed* current;
    std::vector<std::vector<uint8_t>> packets;
    size_t next = 0;
    int32_t framesPerPacket = 0;
    int32_t frameBytes = 2;
};
PacketFeed* PacketFeed::current = nullptr;

class SoundCatchUpTest : public MixerTest {
protected:
    // Plays the packets on a streaming channel of the given flags with the
    // shifter and catch-up value; answers the left channel of the mix from
    // the first buffer to the last with sound.
    std::vector<int16_t> playStream(int32_t flags, std::vector<std::vector<uint8_t>> packets, int32_t framesPerPacket,
                                    SoundShifter* shifter, int32_t catchUp, int buffers)
    {
        const size_t before = device().recording().size();
        PacketFeed feeder;
        feeder.packets = std::move(packets);
        feeder.framesPerPacket = framesPerPacket;
        feeder.frameBytes = (flags & 1) ? 4 : 2;
        PacketFeed::current = &feeder;
        OwnedRecord stream(flags, {}, framesPerPacket);
        stream.record.samplesPerFrame = 0;
        CatchUpStream net;
        net.catchUp = catchUp;
        CSoundChannel* channel = harness->channel(&stream.record);
        channel->feed = &PacketFeed::feed;
        channel->netStream = &net;
        if (shifter)
            channel->shifter = shifter;
        EXPECT_TRUE(play(channel));
        harness->play(buffers);
        mixer().stopAll();
        std::vector<int16_t> all = device().recording();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())));
        std::vector<int16_t> left(all.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = all[2 * i];
        return left;
    }
};

// The first frame of the device buffer that holds frame `frame` of a mono
// stream's left channel, counted from the opening of the output.
std::ptrdiff_t bufferStart(std::ptrdiff_t frame)
{
    int buffer = 0;
    while (static_cast<std::ptrdiff_t>(samplesBefore(buffer + 1) / 2) <= frame)
        ++buffer;
    return static_cast<std::ptrdiff_t>(samplesBefore(buffer) / 2);
}

// The frames between the first and the last non-zero sample.
std::vector<int16_t> sounding(const std::vector<int16_t>& samples)
{
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    if (first == samples.end())
        return {};
    return std::vector<int16_t>(first, last.base());
}

TEST_F(SoundCatchUpTest, SpeexStreamCatchesUpBy16AtItsPitch)
{
    // Two seconds of a 1 kHz tone at 16 kHz in Speex packets, played as a
    // 22 kHz stream (the channel plays the decoder's samples at the record's
    // rate), without and then with catch-up value 16.
    const auto tone = sineTone(16000, 1, 32000, 1000.0, 12000.0);
    const auto packets = encodeSpeexWideband(tone, 8);
    const int32_t flags = 0xb0 | (2 << 2) | 2;
    const std::vector<int16_t> plain = sounding(playStream(flags, packets, 320, nullptr, 0, 100));
    const std::vector<int16_t> caught =
        sounding(playStream(flags, packets, 320, new DSPSoundShifter(), 16, 100));
    // 32000 samples played at 22050 Hz: 64000 frames of the mix.
    ASSERT_GT(plain.size(), 60000u);
    // 1/16 shorter, less what the engine still holds at the end.
    const double expected = static_cast<double>(plain.size()) * 15.0 / 16.0;
    EXPECT_NEAR(static_cast<double>(caught.size()), expected, 2 * 1480.0);
    EXPECT_LT(caught.size(), plain.size());
    // The same pitch, measured over the steady middle.
    const auto middle = [](const std::vector<int16_t>& s) {
        return std::vector<int16_t>(s.begin() + static_cast<std::ptrdiff_t>(s.size() / 4),
                                    s.begin() + static_cast<std::ptrdiff_t>(s.size() * 3 / 4));
    };
    const double plainPitch = zeroCrossingFrequency(middle(plain), 1, 0, 44100);
    const double caughtPitch = zeroCrossingFrequency(middle(caught), 1, 0, 44100);
    EXPECT_NEAR(plainPitch, 1000.0 * 22050 / 16000, 1000.0 * 22050 / 16000 * 0.01);
    EXPECT_NEAR(caughtPitch, plainPitch, plainPitch * 0.01);
}

TEST_F(SoundCatchUpTest, TheSimpleShifterDropsExactlyEverySixteenthFrame)
{
    // A 44.1 kHz mono ramp in packets of 2048 frames. The channel asks its
    // decoder for pieces of any size (down to one frame); what is heard is
    // the ramp without frames 0, 16, 32 ... of the stream.
    std::vector<std::vector<uint8_t>> packets;
    int32_t value = 0;
    for (int p = 0; p < 8; ++p) {
        std::vector<int16_t> samples(2048);
        for (auto& s : samples)
            s = static_cast<int16_t>(value++);
        packets.push_back(bytesOf(samples));
    }
    std::vector<int16_t> out = playStream(pcmFlags(3, true, false), packets, 0, new SimpleSoundShifter(), 16, 12);
    // From the first buffer with sound.
    const auto first = std::find_if(out.begin(), out.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, out.end());
    out.erase(out.begin(), out.begin() + bufferStart(first - out.begin()));
    std::vector<int16_t> expected;
    for (int32_t i = 0; i < value; ++i) {
        if (i % 16 != 0)
            expected.push_back(static_cast<int16_t>(i));
    }
    ASSERT_GE(out.size(), expected.size());
    // Past the fade-in of the first buffer, every frame.
    const auto mismatch = std::mismatch(expected.begin() + 2048, expected.end(), out.begin() + 2048);
    EXPECT_EQ(mismatch.first, expected.end()) << "frame " << (mismatch.first - expected.begin()) << ": "
                                              << *mismatch.first << " heard as " << *mismatch.second;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected.size()), out.end(),
                            [](int16_t s) { return s == 0; }));
}

TEST_F(SoundCatchUpTest, ShiftedFramesBeyondTheBufferWaitForTheNext)
{
    // A shifter that lengthens (answers more frames than it got) forces the
    // spill path: what does not fit the caller's buffer plays next, in
    // order, with nothing lost.
    class Doubling : public SoundShifter {
    public:
        int32_t process(void* samples, int32_t frames, int32_t, int32_t capacityBytes, int32_t) override
        {
            if (frames * 4 > capacityBytes)
                return frames * 2;
            auto* s = static_cast<int16_t*>(samples);
            for (int32_t i = frames - 1; i >= 0; --i) {
                s[2 * i + 1] = s[i];
                s[2 * i] = s[i];
            }
            return frames * 2;
        }
    };
    std::vector<std::vector<uint8_t>> packets;
    int16_t value = 1;
    for (int p = 0; p < 8; ++p) {
        std::vector<int16_t> samples(1500);
        for (auto& s : samples)
            s = value++;
        packets.push_back(bytesOf(samples));
    }
    const std::vector<int16_t> out =
        sounding(playStream(pcmFlags(3, true, false), packets, 0, new Doubling(), 0, 16));
    // Every input frame twice, in order, after the fade-in.
    ASSERT_GE(out.size(), 2u * 1500 * 8 - 2048);
    for (size_t i = 2048; i + 1 < out.size(); i += 2) {
        if (out[i] != out[i + 1] && out[i] + 1 != out[i + 1])
            FAIL() << "frame " << i << ": " << out[i] << " " << out[i + 1];
    }
    EXPECT_EQ(out.back(), 12000);
}

TEST_F(SoundCatchUpTest, AShifterAnswerBeyondTheSpillBufferPlaysTheFramesUnshifted)
{
    // A shifter that never fits (it writes nothing and asks for more than
    // the spill buffer holds): the decoded frames play as they are, in
    // order, rather than whatever the spill buffer held.
    class NeverFits : public SoundShifter {
    public:
        int32_t process(void*, int32_t frames, int32_t, int32_t, int32_t) override { return frames * 100; }
    };
    std::vector<std::vector<uint8_t>> packets;
    int16_t value = 1;
    for (int p = 0; p < 4; ++p) {
        std::vector<int16_t> samples(2048);
        for (auto& s : samples)
            s = value++;
        packets.push_back(bytesOf(samples));
    }
    std::vector<int16_t> out = playStream(pcmFlags(3, true, false), packets, 0, new NeverFits(), 16, 8);
    const auto first = std::find_if(out.begin(), out.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, out.end());
    out.erase(out.begin(), out.begin() + bufferStart(first - out.begin()));
    ASSERT_GE(out.size(), 4u * 2048);
    for (int32_t i = 2048; i < 4 * 2048; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], i + 1) << i;
}

TEST_F(SoundCatchUpTest, EnsureShifterGivesOnePitchKeepingShifter)
{
    OwnedRecord stream(pcmFlags(3, true, false), std::vector<uint8_t>(64), 32);
    CSoundChannel* channel = harness->channel(&stream.record);
    EXPECT_EQ(channel->shifter, nullptr);
    channel->ensureShifter();
    SoundShifter* made = channel->shifter;
    EXPECT_NE(dynamic_cast<DSPSoundShifter*>(made), nullptr);
    channel->ensureShifter();
    EXPECT_EQ(channel->shifter, made);
    channel->release();
}

}  // namespace
}  // namespace soundtest
