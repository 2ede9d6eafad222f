// The voice decoders: the Nellymoser codec kit, CNellyDecomp over it and
// CSpeexDecomp over libspeex, on fixtures encoded at test time (a 1 kHz
// tone and a spoken-like chirp) with the kit's encoder and libspeex's
// wideband encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/sound/decoders/CNellyDecomp.h"
#include "media/sound/decoders/CSpeexDecomp.h"
#include "media/sound/decoders/NellyCodecKit.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/DecoderPtr.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace {

using soundtest::DecoderPtr;

SoundDataRecord voiceRecord(FormatCode code, uint8_t* data, int32_t bytes, int32_t samples)
{
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = code | SoundDataRecord::kFlag16Bit;
    record.data = data;
    record.byteLength = bytes;
    record.sampleCount = samples;
    return record;
}

std::vector<int16_t> sineMono(int32_t rate, int64_t frames, double frequency)
{
    return soundtest::sineTone(rate, 1, frames, frequency, 12000.0);
}

double levelDb(std::span<const int16_t> samples)
{
    return 20.0 * std::log10(soundtest::rmsLevel(samples, 1, 0) + 1e-9);
}

// The whole of a Nellymoser record decoded in one call.
std::vector<int16_t> decodeAllNelly(std::vector<uint8_t>& bytes, FormatCode code)
{
    const int32_t samples = static_cast<int32_t>(bytes.size() / 64 * 256);
    SoundDataRecord record = voiceRecord(code, bytes.data(), static_cast<int32_t>(bytes.size()), samples);
    DecoderPtr decoder(createBuiltInSoundDecoder(code));
    decoder->setup(&record, true, false);
    std::vector<int16_t> out(static_cast<size_t>(samples));
    EXPECT_EQ(decoder->decompress(out.data(), samples), samples);
    return out;
}

// The 1 kHz tone sits 3 Hz off 1000 Hz: at exactly an eighth (or a
// sixteenth) of the rate the tone falls on an edge of the codec's bands,
// where libavcodec's encoder loses 12 dB of it.
constexpr double kToneHz = 997.0;

TEST(NellyCodecKitTest, EncoderAnswersBlockPerBlockAndHoldsOneAtRelease)
{
    nelly::EncoderContext* encoder = nullptr;
    ASSERT_EQ(nelly::initEncoder(&encoder), nelly::kOk);
    ASSERT_NE(encoder, nullptr);
    const auto tone = sineMono(8000, 256 * 6, 1000.0);
    uint8_t code[64];
    int answered = 0;
    for (int i = 0; i < 6; ++i)
        answered += nelly::encodeBlock(encoder, tone.data() + 256 * i, code) == 1;
    EXPECT_EQ(answered, 6);
    EXPECT_TRUE(nelly::releaseEncoder(&encoder, code)) << "the block held at the end is flushed";
    EXPECT_EQ(encoder, nullptr);
    // Without a destination the held block is dropped; the pointer is cleared.
    ASSERT_EQ(nelly::initEncoder(&encoder), nelly::kOk);
    EXPECT_EQ(nelly::encodeBlock(encoder, tone.data(), code), 1);
    EXPECT_FALSE(nelly::releaseEncoder(&encoder, nullptr));
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(soundtest::encodeNellymoser(tone).size(), 7u * 64);
}

TEST(NellyCodecKitTest, DecoderRefusesShortDescriptorsAndWritesNothing)
{
    nelly::DecoderContext* decoder = nullptr;
    ASSERT_EQ(nelly::createDecoder(&decoder), nelly::kOk);
    const auto tone = sineMono(8000, 256 * 4, 1000.0);
    std::vector<uint8_t> bytes = soundtest::encodeNellymoser(tone);
    int16_t out[256];
    struct Case {
        uint16_t capacity;
        uint16_t length;
        bool withInput;
        int32_t expected;
    };
    const Case cases[] = {
        {256, 64, true, nelly::kOk},
        {255, 64, true, nelly::kErrorArgument},
        {256, 63, true, nelly::kErrorArgument},
        {256, 64, false, nelly::kErrorArgument},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(out), std::end(out), int16_t{0x5555});
        nelly::BlockDescriptor block{out, c.capacity, c.withInput ? bytes.data() + 64 : nullptr, c.length, {}};
        EXPECT_EQ(nelly::decodeBlock(decoder, &block), c.expected) << c.capacity << " " << c.length;
        const bool untouched = std::all_of(std::begin(out), std::end(out), [](int16_t s) { return s == 0x5555; });
        EXPECT_EQ(untouched, c.expected != nelly::kOk);
    }
    nelly::BlockDescriptor block{out, 256, bytes.data(), 64, {}};
    EXPECT_EQ(nelly::decodeBlock(nullptr, &block), nelly::kErrorArgument);
    nelly::destroyDecoder(&decoder);
    EXPECT_EQ(decoder, nullptr);
    nelly::destroyDecoder(&decoder);  // a cleared pointer is left alone
}

TEST(NellyDecompTest, DecodesToneAndChirpAgainstTheSource)
{
    struct Case {
        const char* name;
        int32_t rate;
        FormatCode code;
        bool chirp;
    };
    const Case cases[] = {
        {"tone 8 kHz", 8000, 0x50, false},
        {"chirp 8 kHz", 8000, 0x50, true},
        {"tone 16 kHz", 16000, 0x40, false},
        {"chirp 16 kHz", 16000, 0x40, true},
        {"chirp as generic Nellymoser", 16000, 0x60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t frames = c.rate;  // one second
        const auto source = c.chirp ? soundtest::voiceChirp(c.rate, frames, 300.0 * c.rate / 8000,
                                                            900.0 * c.rate / 8000, 12000.0)
                                    : sineMono(c.rate, frames, kToneHz);
        std::vector<uint8_t> bytes = soundtest::encodeNellymoser(source);
        const auto decoded = decodeAllNelly(bytes, c.code);
        ASSERT_GE(decoded.size(), source.size());
        // The codec delays its output; compare after that delay.
        const auto match = soundtest::bestCorrelation(source, decoded, 1024);
        EXPECT_GE(match.value, 0.9) << "lag " << match.lag;
        EXPECT_NEAR(levelDb(decoded), levelDb(source), 3.0);
    }
}

TEST(NellyDecompTest, BlockEdgesSkipsAndRepeatedRequests)
{
    const auto tone = soundtest::voiceChirp(8000, 256 * 8, 300.0, 900.0, 12000.0);
    std::vector<uint8_t> bytes = soundtest::encodeNellymoser(tone);
    const auto whole = decodeAllNelly(bytes, 0x50);
    const int32_t samples = static_cast<int32_t>(whole.size());
    SoundDataRecord record = voiceRecord(0x50, bytes.data(), static_cast<int32_t>(bytes.size()), samples);

    // A skip of 1000 passes three blocks, decodes the fourth and stops 232
    // samples into it; what follows is the rest of the same decode.
    DecoderPtr skipping(createBuiltInSoundDecoder(0x50));
    auto* nelly = static_cast<CNellyDecomp*>(skipping.get());
    nelly->setup(&record, true, false);
    EXPECT_EQ(nelly->decompress(nullptr, 1000), 1000);
    EXPECT_EQ(nelly->currentBlockPosition(), 232);
    EXPECT_EQ(nelly->currentInputOffset(), 4 * 64);
    std::vector<int16_t> after(300);
    EXPECT_EQ(nelly->decompress(after.data(), 300), 300);
    EXPECT_GT(soundtest::rmsLevel(after, 1, 0), 100.0);
    // The codec overlaps each block with the one before and fills noise
    // from its own random generator, so skipped blocks change the details:
    // from the block after the first decoded one the signal is that of a
    // whole decode.
    const std::span<const int16_t> wholeAfter(whole.data() + 1024, 276);
    const std::span<const int16_t> skippedAfter(after.data() + 24, 276);
    EXPECT_GE(soundtest::bestCorrelation(wholeAfter, skippedAfter, 0).value, 0.9);

    // Two requests of 100 come from one decoded block.
    DecoderPtr twice(createBuiltInSoundDecoder(0x50));
    twice->setup(&record, true, false);
    std::vector<int16_t> first(100);
    std::vector<int16_t> second(100);
    EXPECT_EQ(twice->decompress(first.data(), 100), 100);
    EXPECT_EQ(twice->decompress(second.data(), 100), 100);
    EXPECT_EQ(static_cast<CNellyDecomp*>(twice.get())->currentInputOffset(), 64);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), whole.begin() + 100));

    // Counts of zero and below answer themselves; initFormat rewinds the
    // input and keeps the block.
    EXPECT_EQ(twice->decompress(first.data(), 0), 0);
    EXPECT_EQ(twice->decompress(first.data(), -5), -5);
    twice->initFormat(&record, true, false);
    EXPECT_EQ(static_cast<CNellyDecomp*>(twice.get())->currentInputOffset(), 0);
    EXPECT_EQ(static_cast<CNellyDecomp*>(twice.get())->currentBlockPosition(), 200);
}

TEST(NellyDecompTest, BlocksOutsideTheDataAreSilenceAndAreNotRead)
{
    const auto tone = sineMono(8000, 256 * 4, 1000.0);
    const std::vector<uint8_t> encoded = soundtest::encodeNellymoser(tone);
    struct Case {
        const char* name;
        int32_t bytes;
        int32_t asked;
        int32_t heardBlocks;
    };
    // Heap copies of exactly `bytes` bytes, so a read past them is caught
    // by the address sanitizer.
    const Case cases[] = {
        {"100-byte record asked for 1000 frames", 100, 1000, 1},
        {"one-byte packet with the default 768", 1, 768, 0},
        {"128 bytes asked for 600", 128, 600, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second block of the encoding: the first holds the codec's
        // lead-in.
        auto data = std::make_unique<uint8_t[]>(static_cast<size_t>(c.bytes));
        std::memcpy(data.get(), encoded.data() + 64, static_cast<size_t>(c.bytes));
        SoundDataRecord record = voiceRecord(0x50, data.get(), c.bytes, c.asked);
        DecoderPtr decoder(createBuiltInSoundDecoder(0x50));
        decoder->setup(&record, true, false);
        std::vector<int16_t> out(static_cast<size_t>(c.asked), int16_t{0x5555});
        EXPECT_EQ(decoder->decompress(out.data(), c.asked), c.asked);
        for (int32_t b = 0; b * 256 < c.asked; ++b) {
            const auto begin = out.begin() + b * 256;
            const auto end = out.begin() + std::min(c.asked, (b + 1) * 256);
            const bool silent = std::all_of(begin, end, [](int16_t s) { return s == 0; });
            EXPECT_EQ(silent, b >= c.heardBlocks) << "block " << b;
        }
    }
}

// Speex: one 320-sample frame a packet, fed the way a stream feeds it.
struct SpeexFeed {
    DecoderPtr decoder{createBuiltInSoundDecoder(0xb0)};
    SoundDataRecord record = voiceRecord(0xb0, nullptr, 0, 0);

    int32_t feed(std::vector<uint8_t>& packet, int16_t* out, int32_t frames)
    {
        record.data = packet.data();
        record.byteLength = static_cast<int32_t>(packet.size());
        decoder->setup(&record, false, false);
        return decoder->decompress(out, frames);
    }
    CSpeexDecomp* speex() { return static_cast<CSpeexDecomp*>(decoder.get()); }
};

TEST(SpeexDecompTest, DecodesLikeLibspeexAndConcealsALostPacket)
{
    struct Case {
        const char* name;
        bool chirp;
    };
    for (const Case c : {Case{"tone", false}, Case{"chirp", true}}) {
        SCOPED_TRACE(c.name);
        const auto source = c.chirp ? soundtest::voiceChirp(16000, 16000, 250.0, 1200.0, 12000.0)
                                    : sineMono(16000, 16000, kToneHz);
        auto packets = soundtest::encodeSpeexWideband(source, 8);
        ASSERT_EQ(packets.size(), 50u);
        const auto peer = soundtest::decodeSpeexWideband(packets);
        SpeexFeed feed;
        std::vector<int16_t> decoded(packets.size() * 320);
        for (size_t i = 0; i < packets.size(); ++i)
            ASSERT_EQ(feed.feed(packets[i], decoded.data() + i * 320, 320), 320) << "packet " << i;
        EXPECT_EQ(decoded, peer);
        // The level of the decoded signal after the codec's start-up.
        const std::span<const int16_t> settled(decoded.data() + 1600, decoded.size() - 1600);
        const std::span<const int16_t> sourceSettled(source.data() + 1600, source.size() - 1600);
        EXPECT_NEAR(levelDb(settled), levelDb(sourceSettled), 3.0);
        EXPECT_GE(feed.decoder->activityLevel(), 0);
        if (!c.chirp) {
            EXPECT_GT(feed.decoder->activityLevel(), 0) << "a steady tone is active";
        }
        EXPECT_LE(feed.decoder->activityLevel(), 100);

        // Packet 25 is lost: the codec fills in a frame of non-zero signal.
        SpeexFeed lossy;
        std::vector<int16_t> frame(320);
        for (size_t i = 0; i < 25; ++i)
            lossy.feed(packets[i], frame.data(), 320);
        std::fill(frame.begin(), frame.end(), int16_t{0});
        EXPECT_EQ(lossy.decoder->concealFrame(frame.data(), 320), 320);
        EXPECT_GT(soundtest::rmsLevel(frame, 1, 0), 100.0);
        EXPECT_EQ(lossy.feed(packets[26], frame.data(), 320), 320);
    }
}

TEST(SpeexDecompTest, FramesPacketsAndBacklog)
{
    const auto source = sineMono(16000, 16000, 1000.0);
    auto packets = soundtest::encodeSpeexWideband(source, 8);
    SpeexFeed feed;
    std::vector<int16_t> out(640);
    // 100 of the first frame, then a record of no bytes delivers only the
    // 220 left in the frame.
    EXPECT_EQ(feed.feed(packets[0], out.data(), 100), 100);
    EXPECT_EQ(feed.speex()->currentFramePosition(), 100);
    feed.record.byteLength = 0;
    EXPECT_EQ(feed.decoder->decompress(out.data(), 500), 220);
    EXPECT_EQ(feed.decoder->decompress(out.data(), 500), 0);
    // concealFrame gives at most one frame.
    EXPECT_EQ(feed.decoder->concealFrame(out.data(), 500), 320);
    EXPECT_EQ(feed.speex()->currentFramePosition(), 320);
    EXPECT_EQ(feed.decoder->concealFrame(out.data(), 7), 7);
    EXPECT_EQ(feed.speex()->currentFramePosition(), 7);
    EXPECT_EQ(feed.decoder->concealFrame(nullptr, -3), 0);

    // A packet of fewer than 20 bits holds no frame.
    SpeexFeed tiny;
    std::vector<uint8_t> two = {0x12, 0x34};
    EXPECT_EQ(tiny.feed(two, out.data(), 320), 0);

    // Joined packets: what stays unread is kept up to 10000 bits and
    // dropped beyond.
    struct Case {
        size_t joined;
        bool dropped;
    };
    for (const Case c : {Case{8, false}, Case{60, true}}) {
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < c.joined; ++i)
            joined.insert(joined.end(), packets[i % packets.size()].begin(), packets[i % packets.size()].end());
        SpeexFeed backlog;
        ASSERT_GT(static_cast<int64_t>(joined.size()) * 8, c.dropped ? 10000 + 2000 : 320);
        EXPECT_EQ(backlog.feed(joined, out.data(), 320), 320);
        if (c.dropped)
            EXPECT_EQ(backlog.speex()->unreadBits(), 0);
        else
            EXPECT_GT(backlog.speex()->unreadBits(), 0);
        // A skip (no output) delivers the same count as a decode.
        SpeexFeed skip;
        EXPECT_EQ(skip.feed(joined, nullptr, 640), c.dropped ? 640 : std::min<int32_t>(640, 320 * c.joined));
    }
}

}  // namespace
