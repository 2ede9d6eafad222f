// The decoder interface and the two decoders that are wholly our own:
// the factory and the known formats, the per-stream cache against the core
// player's hook, uncompressed sound with and without a total, and SWF ADPCM
// (code sizes, packet heads, skips by bit arithmetic against decoding,
// saturation, long skips, libavcodec's decoder on the same bytes).
#include "media/sound/decoders/CAdpcmDecomp.h"
#include "media/sound/decoders/CPCMDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderCache.h"
#include "media/sound/decoders/CSpeexDecomp.h"
#include "media/sound/decoders/SoundDecoderFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/DecoderPtr.h"
#include "tests/support/sound/FakeSoundDecoderServices.h"
#include "tests/support/swf/SwfBitWriter.h"

namespace {

using soundtest::FakeSoundDecoderServices;
using soundtest::StandInDecoder;

using Decoder = soundtest::DecoderPtr;

constexpr int32_t k44 = 3 << SoundDataRecord::kRateShift;
constexpr int32_t k22 = 2 << SoundDataRecord::kRateShift;

SoundDataRecord recordOf(int32_t flags, std::vector<uint8_t>& bytes, int32_t sampleCount)
{
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = flags;
    record.setData(bytes.data());
    record.byteLength = static_cast<int32_t>(bytes.size());
    record.sampleCount = sampleCount;
    return record;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(SoundDecoderFactoryTest, BuiltInDecodersAgainstKnownFormats)
{
    struct Case {
        int32_t code;
        bool builtIn;
        bool known;
    };
    // AAC is known and has no decoder; script samples are the player's own
    // (0x100).
    const Case cases[] = {
        {0x00, true, true},   {0x10, true, true},   {0x20, true, true},   {0x30, true, true},
        {0x40, true, true},   {0x50, true, true},   {0x60, true, true},   {0x70, false, false},
        {0x80, false, false}, {0x90, false, false}, {0xa0, false, true},  {0xb0, true, true},
        {0xc0, false, false}, {0xf0, false, false}, {0x100, false, false}, {0x110, false, false},
    };
    for (const Case& c : cases) {
        Decoder decoder(createBuiltInSoundDecoder(c.code));
        EXPECT_EQ(decoder != nullptr, c.builtIn) << std::hex << c.code;
        EXPECT_EQ(isKnownSoundFormat(c.code | 0x0F), c.known) << std::hex << c.code;
    }
    Decoder pcm(createBuiltInSoundDecoder(0x30));
    EXPECT_NE(dynamic_cast<CPCMDecomp*>(pcm.get()), nullptr);
    Decoder adpcm(createBuiltInSoundDecoder(0x10));
    EXPECT_NE(dynamic_cast<CAdpcmDecomp*>(adpcm.get()), nullptr);
    // The base's answers where a decoder does not override them.
    EXPECT_EQ(pcm->status(), 0);
    EXPECT_EQ(pcm->samplesRemaining(), 0x40000000);
    EXPECT_EQ(pcm->activityLevel(), 100);
    EXPECT_EQ(pcm->concealFrame(nullptr, 10), 0);
    uint8_t block[4] = {};
    EXPECT_FALSE(pcm->containsInput(block, 4));
}

TEST(SoundDecoderFactoryTest, ThePlayersHookIsAskedFirst)
{
    FakeSoundDecoderServices player({0x100, 0x20});
    // Script samples: not built in, not a known stream format, and made by
    // the player's hook.
    EXPECT_EQ(Decoder(createBuiltInSoundDecoder(0x100)), nullptr);
    EXPECT_FALSE(isKnownSoundFormat(0x100));
    Decoder script(createSoundDecompressor(&player, 0x100));
    ASSERT_NE(dynamic_cast<StandInDecoder*>(script.get()), nullptr);
    EXPECT_EQ(static_cast<StandInDecoder*>(script.get())->formatCode(), 0x100);
    // The hook's answer wins over a built-in decoder; a null answer leaves
    // the code to the built-in ones.
    Decoder mp3(createSoundDecompressor(&player, 0x20));
    EXPECT_NE(dynamic_cast<StandInDecoder*>(mp3.get()), nullptr);
    Decoder adpcm(createSoundDecompressor(&player, 0x10));
    EXPECT_NE(dynamic_cast<CAdpcmDecomp*>(adpcm.get()), nullptr);
    EXPECT_EQ(Decoder(createSoundDecompressor(&player, 0xa0)), nullptr);
    EXPECT_EQ(player.asked(0x10), 1);
    EXPECT_EQ(player.asked(0xa0), 1);
    // Without a player the built-in decoders serve.
    Decoder plain(createSoundDecompressor(nullptr, 0x00));
    EXPECT_NE(dynamic_cast<CPCMDecomp*>(plain.get()), nullptr);
}

TEST(SoundDecoderCacheTest, OneDecoderPerFamily)
{
    FakeSoundDecoderServices player({0x40, 0x50, 0x60});
    const int liveBefore = StandInDecoder::live();
    {
        SoundDecoderCache cache(&player);
        EXPECT_EQ(cache.get(0x40, false), nullptr) << "no decoder without the create flag";
        CSoundDecomp* nelly = cache.get(0x40, true);
        ASSERT_NE(nelly, nullptr);
        EXPECT_EQ(static_cast<StandInDecoder*>(nelly)->formatCode(), 0x40);
        EXPECT_EQ(cache.get(0x50, true), nelly) << "one Nellymoser decoder serves the three codes";
        EXPECT_EQ(cache.get(0x60, false), nelly);
        EXPECT_EQ(player.asked(0x40), 1);
        EXPECT_EQ(player.asked(0x50), 0);
        EXPECT_EQ(player.asked(0x60), 0);

        CSoundDecomp* pcm = cache.get(0x30, true);
        ASSERT_NE(dynamic_cast<CPCMDecomp*>(pcm), nullptr);
        EXPECT_EQ(cache.get(0x00, true), pcm);
        CSoundDecomp* adpcm = cache.get(0x10, true);
        CSoundDecomp* mp3 = cache.get(0x20, true);
        EXPECT_NE(adpcm, nullptr);
        EXPECT_NE(mp3, nullptr);
        EXPECT_NE(dynamic_cast<CSpeexDecomp*>(cache.get(0xb0, true)), nullptr);
        EXPECT_EQ(cache.get(0xa0, true), nullptr);
        EXPECT_EQ(cache.get(0x100, true), nullptr) << "outside the families";
        EXPECT_EQ(player.asked(0x100), 0);

        EXPECT_TRUE(cache.contains(nelly));
        EXPECT_TRUE(cache.contains(pcm));
        EXPECT_TRUE(cache.contains(mp3));
        Decoder other(createBuiltInSoundDecoder(0x00));
        EXPECT_FALSE(cache.contains(other.get()));
        EXPECT_EQ(StandInDecoder::live(), liveBefore + 1);
        cache.destroyDecoders();
        EXPECT_EQ(StandInDecoder::live(), liveBefore);
        EXPECT_FALSE(cache.contains(nelly));
    }
}

TEST(PcmDecoderTest, CountsBoundedByTheTotal)
{
    std::vector<uint8_t> bytes(400);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // 16-bit stereo: four bytes a frame, 100 frames.
    SoundDataRecord record = recordOf(0x00 | 0x03 | k44, bytes, 100);
    Decoder decoder(createBuiltInSoundDecoder(0x00));
    decoder->setup(&record, true, false);
    EXPECT_EQ(decoder->decompress(nullptr, 90), 90);
    std::vector<uint8_t> out(80, 0xEE);
    EXPECT_EQ(decoder->decompress(out.data(), 20), 10);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), std::vector<uint8_t>(bytes.begin() + 360, bytes.end()));
    EXPECT_EQ(out[40], 0xEE) << "nothing past the frames delivered";
    EXPECT_EQ(decoder->decompress(out.data(), 20), 0);

    // From position 90 a skip of 20 passes 10; a replay starts over.
    decoder->setup(&record, true, false);
    decoder->decompress(nullptr, 90);
    EXPECT_EQ(decoder->decompress(nullptr, 20), 10);
    decoder->setup(&record, true, false);
    EXPECT_EQ(decoder->decompress(out.data(), 2), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[7], 7);

    // Data shorter than the count: what there is, and the frames counted.
    SoundDataRecord shortRecord = recordOf(0x30 | k22, bytes, 500);
    decoder->setup(&shortRecord, true, false);
    std::vector<uint8_t> wide(500, 0xEE);
    EXPECT_EQ(decoder->decompress(wide.data(), 500), 500);
    EXPECT_EQ(wide[399], 143);
    EXPECT_EQ(wide[400], 0xEE);

    // No data: nothing delivered.
    SoundDataRecord empty = SoundDataRecord::initial();
    empty.sampleCount = 10;
    decoder->setup(&empty, true, false);
    EXPECT_EQ(decoder->decompress(out.data(), 5), 0);
}

TEST(PcmDecoderTest, LongSkipWithoutATotalReadsNothingOutsideTheData)
{
    // Without a total, position times frame size passes 32 bits: the copy
    // must still read only inside the data (checked by the sanitizer run).
    std::vector<uint8_t> bytes(64, 0x11);
    SoundDataRecord record = recordOf(0x00 | 0x03 | k44, bytes, 0);
    auto* pcm = new CPCMDecomp();
    Decoder decoder(pcm);
    decoder->setup(&record, true, false);
    EXPECT_EQ(decoder->decompress(nullptr, 0x60000000), 0x60000000);
    EXPECT_EQ(decoder->decompress(nullptr, 0x60000000), 0x60000000);
    EXPECT_EQ(pcm->framePosition(), int64_t{0xC0000000});
    std::vector<uint8_t> out(4096, 0xEE);
    EXPECT_EQ(decoder->decompress(out.data(), 1024), 1024);
    EXPECT_EQ(out, std::vector<uint8_t>(4096, 0xEE));
}

// A hand-made SWF ADPCM stream.
struct AdpcmStream {
    swftest::SwfBitWriter bits;
    explicit AdpcmStream(int codeBits) { bits.ub(static_cast<uint32_t>(codeBits - 2), 2); }
    void head(int16_t sample, uint32_t index)
    {
        bits.sb(sample, 16);
        bits.ub(index, 6);
    }
    void code(uint32_t value, int codeBits) { bits.ub(value, static_cast<unsigned>(codeBits)); }
};

TEST(AdpcmDecoderTest, HeadersHeadsAndSaturation)
{
    // 2-bit codes: the header bits 00. Stereo: two 22-bit heads come before
    // any code.
    AdpcmStream stereo(2);
    stereo.head(1000, 10);
    stereo.head(-2000, 0);
    stereo.code(0b01, 2);  // left: + (step 19 + 19 / 2), index + 2
    stereo.code(0b10, 2);  // right: - 7/2 -> -(0 + 3); index -1 stays 0
    std::vector<uint8_t> bytes = stereo.bits.take();
    SoundDataRecord record = recordOf(0x10 | 0x01 | k22, bytes, 2);
    auto* adpcm = new CAdpcmDecomp();
    Decoder decoder(adpcm);
    decoder->setup(&record, true, false);
    int16_t out[4] = {};
    EXPECT_EQ(decoder->decompress(out, 2), 2);
    EXPECT_EQ(adpcm->codeSize(), 2);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -2000);
    EXPECT_EQ(out[2], 1000 + 19 + 9);
    EXPECT_EQ(out[3], -2000 - 3);
    EXPECT_EQ(adpcm->stepIndexOf(0), 12);
    EXPECT_EQ(adpcm->stepIndexOf(1), 0);

    // 4-bit codes driving the predictor beyond the 16-bit range, the step
    // index beyond 88 (a head holds at most 63) and below 0.
    AdpcmStream loud(4);
    loud.head(32000, 63);
    for (int i = 0; i < 4; ++i)
        loud.code(0b0111, 4);  // the largest positive step, index + 8
    for (int i = 0; i < 40; ++i)
        loud.code(0b1111, 4);  // the largest negative step, index + 8
    for (int i = 0; i < 100; ++i)
        loud.code(0b0000, 4);  // index - 1
    std::vector<uint8_t> loudBytes = loud.bits.take();
    SoundDataRecord loudRecord = recordOf(0x10 | k44, loudBytes, 145);
    auto* saturating = new CAdpcmDecomp();
    Decoder second(saturating);
    second->setup(&loudRecord, true, false);
    std::vector<int16_t> samples(145);
    EXPECT_EQ(second->decompress(samples.data(), 5), 5);
    EXPECT_EQ(saturating->stepIndexOf(0), 88) << "63 + 4 x 8 clamps at 88";
    EXPECT_EQ(second->decompress(samples.data() + 5, 140), 140);
    EXPECT_EQ(samples[0], 32000);
    EXPECT_EQ(samples[1], 32767) << "32000 + 3024 + 1512 + 756 + 378";
    EXPECT_EQ(samples[4], 32767);
    EXPECT_EQ(samples[5], 32767 - (32767 + 16383 + 8191 + 4095));
    EXPECT_EQ(samples[6], -32768);
    EXPECT_EQ(samples[44], -32768);
    EXPECT_EQ(saturating->stepIndexOf(0), 0) << "88 - 100 clamps at 0";
}

TEST(AdpcmDecoderTest, SkipEqualsDecodeAndDiscard)
{
    // Random bits are valid ADPCM. For each code size, mono and stereo,
    // from the start and from the middle of a packet: skipping n frames
    // and decoding gives what decoding n frames and discarding them gives.
    struct Case {
        int codeBits;
        bool stereo;
        int32_t before;  // frames decoded first
        int32_t skip;
    };
    std::vector<Case> cases;
    for (int codeBits = 2; codeBits <= 5; ++codeBits) {
        for (bool stereo : {false, true}) {
            cases.push_back({codeBits, stereo, 0, 10000});
            cases.push_back({codeBits, stereo, 1234, 10000});
            cases.push_back({codeBits, stereo, 4095, 4097});
            cases.push_back({codeBits, stereo, 17, 5});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeBits << " bits, " << (c.stereo ? "stereo" : "mono") << ", "
                                        << c.before << " then " << c.skip);
        std::vector<uint8_t> bytes = randomBytes(40000, static_cast<uint32_t>(c.codeBits * 7 + c.stereo));
        bytes[0] = static_cast<uint8_t>((bytes[0] & 0x3F) | ((c.codeBits - 2) << 6));
        const int channels = c.stereo ? 2 : 1;
        SoundDataRecord record = recordOf(0x10 | (c.stereo ? 1 : 0) | k22, bytes, 0);
        Decoder decoded(createBuiltInSoundDecoder(0x10));
        Decoder skipped(createBuiltInSoundDecoder(0x10));
        decoded->setup(&record, true, false);
        skipped->setup(&record, true, false);
        std::vector<int16_t> scratch(static_cast<size_t>(c.before + c.skip) * channels + 2);
        std::vector<int16_t> reference(scratch.size());
        if (c.before) {
            decoded->decompress(scratch.data(), c.before);
            skipped->decompress(reference.data(), c.before);
        }
        EXPECT_EQ(decoded->decompress(scratch.data(), c.skip), c.skip);
        EXPECT_EQ(skipped->decompress(nullptr, c.skip), c.skip);
        std::vector<int16_t> a(3000 * channels);
        std::vector<int16_t> b(3000 * channels);
        decoded->decompress(a.data(), 3000);
        skipped->decompress(b.data(), 3000);
        EXPECT_EQ(a, b);
    }
}

TEST(AdpcmDecoderTest, LongSkipsStopAtTheEnd)
{
    for (int codeBits : {2, 5}) {
        std::vector<uint8_t> bytes = randomBytes(100000, 5);
        bytes[0] = static_cast<uint8_t>((bytes[0] & 0x3F) | ((codeBits - 2) << 6));
        SoundDataRecord record = recordOf(0x10 | 0x01 | k44, bytes, 0);
        auto* adpcm = new CAdpcmDecomp();
        Decoder decoder(adpcm);
        decoder->setup(&record, true, false);
        // (22 + 4095 x 5) x 2 channels x 524287 groups passes 32 bits.
        EXPECT_EQ(decoder->decompress(nullptr, 0x7FFFFFFF), 0x7FFFFFFF);
        EXPECT_EQ(adpcm->readPosition(), adpcm->endOfData());
        // One frame decodes from zero bits, then decoding stops and the
        // rest of the request is silence.
        std::vector<int16_t> out(2000, 0x5555);
        EXPECT_EQ(decoder->decompress(out.data(), 1000), 1000);
        EXPECT_LE(std::abs(out[0]), 7);
        EXPECT_EQ(std::vector<int16_t>(out.begin() + 2, out.end()), std::vector<int16_t>(1998, 0));
    }
}

TEST(AdpcmDecoderTest, PiecesEqualOneDecodeAndLibavcodec)
{
    for (int codeBits = 2; codeBits <= 5; ++codeBits) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << codeBits << " bits, " << channels << " channels");
            std::vector<uint8_t> bytes = randomBytes(30001, static_cast<uint32_t>(100 + codeBits * channels));
            bytes[0] = static_cast<uint8_t>((bytes[0] & 0x3F) | ((codeBits - 2) << 6));
            const std::vector<int16_t> peer = soundtest::decodeAdpcmSwfWithLibavcodec(bytes, 22050, channels);
            ASSERT_FALSE(peer.empty());
            const int32_t frames = static_cast<int32_t>(peer.size() / channels);
            SoundDataRecord record = recordOf(0x10 | (channels - 1) | k22, bytes, frames);
            Decoder whole(createBuiltInSoundDecoder(0x10));
            whole->setup(&record, true, false);
            std::vector<int16_t> once(peer.size());
            EXPECT_EQ(whole->decompress(once.data(), frames), frames);
            EXPECT_EQ(once, peer);
            // In uneven pieces.
            Decoder pieces(createBuiltInSoundDecoder(0x10));
            pieces->setup(&record, true, false);
            std::vector<int16_t> joined(peer.size());
            for (int32_t at = 0, step = 1; at < frames; at += step, step = step * 3 % 2049 + 1)
                pieces->decompress(joined.data() + static_cast<size_t>(at) * channels, std::min(step, frames - at));
            EXPECT_EQ(joined, peer);
        }
    }
}

TEST(AdpcmDecoderTest, FramesHeldByTheDataMatchLibavcodecsCount)
{
    // What a stream's message holds decides how many runs play it: the
    // count must be the frames a decoder finds, neither fewer nor padding.
    for (int codeBits = 2; codeBits <= 5; ++codeBits) {
        for (int channels : {1, 2}) {
            for (size_t size : {size_t{100}, size_t{700}, size_t{2050}, size_t{9000}, size_t{30001}}) {
                SCOPED_TRACE(testing::Message() << codeBits << " bits, " << channels << " channels, " << size);
                std::vector<uint8_t> bytes = randomBytes(size, static_cast<uint32_t>(7 + size + codeBits * channels));
                bytes[0] = static_cast<uint8_t>((bytes[0] & 0x3F) | ((codeBits - 2) << 6));
                const std::vector<int16_t> peer = soundtest::decodeAdpcmSwfWithLibavcodec(bytes, 22050, channels);
                EXPECT_EQ(CAdpcmDecomp::framesIn(bytes.data(), static_cast<int32_t>(bytes.size()), channels),
                          static_cast<int64_t>(peer.size()) / channels);
            }
        }
    }
    // Short data: a packet head holds the first frame itself; less than a
    // head, no data or no channel hold none.
    const uint8_t head[3] = {0x40, 0x12, 0x34};
    const struct {
        const uint8_t* data;
        int32_t bytes;
        int channels;
        int64_t frames;
    } shortData[] = {{nullptr, 10, 1, 0}, {head, 0, 1, 0}, {head, 2, 1, 0},
                     {head, 3, 1, 1},     {head, 3, 2, 0}, {head, 3, 0, 0}};
    for (const auto& c : shortData)
        EXPECT_EQ(CAdpcmDecomp::framesIn(c.data, c.bytes, c.channels), c.frames)
            << c.bytes << " bytes, " << c.channels << " channels";
}

}  // namespace
