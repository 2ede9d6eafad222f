// The MP3 decompressor: whole sounds of every MPEG version and layer (CBR
// and VBR, with tags, junk and invalid headers before the frames), the last
// frame of a sound without a tag, lazy skips (pending, start skip, the seek
// by headers and the skip while feeding), channel and rate conversion with
// the ring's lag, lengths measured at set-up, the small records, and the
// float output against the 16-bit output on every path.
#include "media/sound/decoders/CMp3Decomp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "media/sound/decoders/Mp3Decoder.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/sound/AudioFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mediatest::Mp3Frame;

struct DecompDelete {
    void operator()(CMp3Decomp* d) const { delete d; }
};
using Decomp = std::unique_ptr<CMp3Decomp, DecompDelete>;

int32_t rateCode(int32_t rate)
{
    switch (rate) {
    case 5512: return 0;
    case 11025: return 1;
    case 22050: return 2;
    default: return 3;
    }
}

SoundDataRecord mp3Record(Bytes& bytes, int32_t rate, int channels, bool is16Bit = true)
{
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = 0x20 | (rateCode(rate) << 2) | (is16Bit ? 2 : 0) | (channels == 2 ? 1 : 0);
    record.setData(bytes.data());
    record.byteLength = static_cast<int32_t>(bytes.size());
    return record;
}

Decomp newDecomp()
{
    CSoundDecomp* made = createBuiltInSoundDecoder(0x20);
    auto* mp3 = dynamic_cast<CMp3Decomp*>(made);
    EXPECT_NE(mp3, nullptr);
    return Decomp(mp3);
}

// Everything the decoder delivers, in requests of `request` frames.
std::vector<int16_t> decodeAll(CSoundDecomp& decoder, int channels, int32_t request = 2048)
{
    std::vector<int16_t> all;
    std::vector<int16_t> out(static_cast<size_t>(request) * channels);
    for (;;) {
        const int32_t n = decoder.decompress(out.data(), request);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, request);
        if (n <= 0)
            break;
        all.insert(all.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(n) * channels);
    }
    return all;
}

// Half a second of a 440 Hz stereo tone, encoded once.
const soundtest::EncodedAudio& halfSecondTone()
{
    static const soundtest::EncodedAudio mp3 =
        soundtest::encodeMp3(soundtest::sineTone(44100, 2, 44100 / 2, 440.0, 10000.0), {});
    return mp3;
}

// A record's whole sound from a fresh decoder set up with a reset.
std::vector<int16_t> decodeRecord(SoundDataRecord& record, int channels, int32_t request = 2048)
{
    Decomp decoder = newDecomp();
    decoder->setup(&record, true, false);
    return decodeAll(*decoder, channels, request);
}

std::vector<int16_t> channelOf(const std::vector<int16_t>& pcm, int channels, int channel)
{
    std::vector<int16_t> one;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += static_cast<size_t>(channels))
        one.push_back(pcm[i]);
    return one;
}

// Low-passed noise: its cross-correlation has one sharp peak.
std::vector<int16_t> noise(int32_t frames, int channels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 6000.0);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    double smooth = 0.0;
    for (int32_t i = 0; i < frames; ++i) {
        smooth = 0.7 * smooth + 0.3 * normal(random);
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::clamp(smooth, -30000.0, 30000.0));
    }
    return pcm;
}

// The lag of b against a (b[i] ~ a[i + lag]) that correlates best, and the
// normalised correlation there.
std::pair<int, double> bestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    int best = 0;
    double bestValue = -2.0;
    const int n = static_cast<int>(std::min(a.size(), b.size())) - 2 * maxLag;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (int i = maxLag; i < maxLag + n; ++i) {
            const double x = a[static_cast<size_t>(i + lag)];
            const double y = b[static_cast<size_t>(i)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        const double value = ab / std::sqrt(aa * bb + 1e-9);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    return {best, bestValue};
}

Bytes id3v1Tag()
{
    Bytes tag = {'T', 'A', 'G'};
    tag.resize(128, ' ');
    return tag;
}

TEST(Mp3DecompTest, WholeSoundsOfEveryVersionAndLayer)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t recordRate;
        int channels;
        int64_t sourceFrames;   // samples per channel at the MP3's rate
        int32_t sourceRate;
        bool tone;
    };
    std::vector<Case> cases;
    auto encoded = [&](const char* name, int32_t rate, int channels, std::optional<int> vbr, int32_t kbps,
                       int32_t recordRate) {
        const auto tone = soundtest::sineTone(rate, channels, rate / 2, 440.0, 10000.0);
        soundtest::Mp3Options options;
        options.rate = rate;
        options.channels = channels;
        options.bitrateKbps = kbps;
        options.vbrQuality = vbr;
        const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, options);
        ASSERT_FALSE(mp3.encoder.empty()) << "libavcodec offers no MP3 encoder";
        const int64_t perFrame = rate >= 32000 ? 1152 : 576;
        cases.push_back({name, mp3.bytes, recordRate, channels, int64_t(mp3.packets.size()) * perFrame, rate, true});
    };
    encoded("MPEG-1 layer III CBR", 44100, 2, std::nullopt, 128, 44100);
    encoded("MPEG-1 layer III VBR", 44100, 2, 4, 0, 44100);
    encoded("MPEG-1 layer III 32 kHz mono", 32000, 1, std::nullopt, 64, 22050);
    encoded("MPEG-2 layer III CBR", 22050, 1, std::nullopt, 32, 22050);
    encoded("MPEG-2 layer III VBR", 24000, 2, 5, 0, 22050);
    encoded("MPEG-2.5 layer III", 11025, 1, std::nullopt, 16, 11025);
    encoded("MPEG-2.5 layer III 8 kHz", 8000, 1, std::nullopt, 8, 11025);
    {
        const auto tone = soundtest::sineTone(44100, 2, 22050, 440.0, 10000.0);
        const soundtest::EncodedAudio mp2 = soundtest::encodeMp2(tone, 44100, 2, 192);
        ASSERT_FALSE(mp2.encoder.empty());
        cases.push_back({"MPEG-1 layer II", mp2.bytes, 44100, 2, int64_t(mp2.packets.size()) * 1152, 44100, true});
    }
    {
        Mp3Frame layer1;
        layer1.layer = mediatest::MpegLayer::Layer1;
        layer1.bitrateKbps = 128;
        cases.push_back({"MPEG-1 layer I", mediatest::writeMp3Frames(layer1, 30), 44100, 2, 30 * 384, 44100, false});
    }
    {
        // An ID3v2 tag, junk and invalid headers before the frames.
        const mediatest::Id3Frame title = mediatest::id3TextFrame("TIT2", "fixture");
        Bytes bytes = mediatest::writeId3v2({&title, 1}, 3, 64);
        Mp3Frame bad;
        bad.bitrateIndex = 15;
        const Bytes invalid = mediatest::writeMp3Frames(bad, 2, 30);
        bytes.insert(bytes.end(), invalid.begin(), invalid.end());
        bytes.insert(bytes.end(), {0x00, 0xFF, 0xE0, 0x12, 0x34});
        const Bytes frames = mediatest::writeMp3Frames(Mp3Frame{}, 25);
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        cases.push_back({"ID3v2, junk, invalid headers", bytes, 44100, 2, 25 * 1152, 44100, false});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundDataRecord record = mp3Record(c.bytes, c.recordRate, c.channels);
        Decomp decoder = newDecomp();
        decoder->setup(&record, true, true);
        const int64_t expected = std::llrint(double(c.sourceFrames) * c.recordRate / c.sourceRate);
        EXPECT_EQ(record.sampleCount, expected) << "measured at set-up";
        const std::vector<int16_t> pcm = decodeAll(*decoder, c.channels);
        // The rate conversion may leave a frame of the last pair behind.
        EXPECT_NEAR(static_cast<double>(pcm.size() / c.channels), static_cast<double>(expected),
                    c.recordRate == c.sourceRate ? 0.0 : 2.0);
        EXPECT_EQ(decoder->sourceSampleRate(), c.sourceRate);
        if (!c.tone)
            continue;
        // The middle of the tone, past the encoder's delay.
        const size_t frames = pcm.size() / c.channels;
        const std::vector<int16_t> middle(pcm.begin() + static_cast<ptrdiff_t>(frames / 4) * c.channels,
                                          pcm.begin() + static_cast<ptrdiff_t>(frames * 3 / 4) * c.channels);
        for (int channel = 0; channel < c.channels; ++channel) {
            EXPECT_NEAR(soundtest::zeroCrossingFrequency(middle, c.channels, channel, c.recordRate), 440.0, 4.4);
            EXPECT_NEAR(soundtest::rmsLevel(middle, c.channels, channel), 10000.0 / std::sqrt(2.0), 10000.0 * 0.05);
        }
    }
}

TEST(Mp3DecompTest, TheLastFrameIsDeliveredWithoutATag)
{
    // N frames with nothing after give N x 1152 samples, the same samples as
    // the frames followed by a tag; one frame gives 1152.
    const auto tone = soundtest::sineTone(44100, 2, 44100, 440.0, 10000.0);
    const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, {});
    ASSERT_FALSE(mp3.encoder.empty());
    struct Case {
        const char* name;
        Bytes frames;
        size_t count;
    };
    const Case cases[] = {
        {"encoded tone", mp3.bytes, mp3.packets.size()},
        {"41 silent frames", mediatest::writeMp3Frames(Mp3Frame{}, 41), 41},
        {"one frame", mediatest::writeMp3Frames(Mp3Frame{}, 1), 1},
        {"one encoded frame", mp3.packets[5], 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bare = c.frames;
        Bytes tagged = c.frames;
        const Bytes tag = id3v1Tag();
        tagged.insert(tagged.end(), tag.begin(), tag.end());
        SoundDataRecord bareRecord = mp3Record(bare, 44100, 2);
        SoundDataRecord taggedRecord = mp3Record(tagged, 44100, 2);
        Decomp a = newDecomp();
        Decomp b = newDecomp();
        a->setup(&bareRecord, true, true);
        b->setup(&taggedRecord, true, true);
        const std::vector<int16_t> bareSamples = decodeAll(*a, 2);
        const std::vector<int16_t> taggedSamples = decodeAll(*b, 2);
        EXPECT_EQ(bareSamples.size(), c.count * 1152 * 2);
        // (A single frame followed by a tag is not taken by the library's
        // search, which wants a second header after the first frame.)
        if (c.count > 1) {
            EXPECT_EQ(bareSamples, taggedSamples);
        }
        EXPECT_EQ(bareRecord.sampleCount, static_cast<int32_t>(c.count * 1152));
        // A replay gives the same again.
        a->setup(&bareRecord, true, false);
        EXPECT_EQ(decodeAll(*a, 2), bareSamples);
    }
}

TEST(Mp3DecompTest, SkipsAreLazyAndPending)
{
    Bytes frames = mediatest::writeMp3Frames(Mp3Frame{}, 10);
    SoundDataRecord record = mp3Record(frames, 44100, 2);
    Decomp decoder = newDecomp();
    decoder->setup(&record, true, false);
    const auto trace = decoder->skipTrace();
    // A null skip answers its count and decodes nothing now.
    EXPECT_EQ(decoder->decompress(nullptr, 100000), 100000);
    EXPECT_EQ(decoder->pendingSkipFrames(), 100000);
    EXPECT_EQ(decoder->skipTrace().seekResets, trace.seekResets);
    // The data cannot supply it: the call returns 0 and the rest waits.
    std::vector<int16_t> out(2048 * 2);
    EXPECT_EQ(decoder->decompress(out.data(), 2048), 0);
    EXPECT_GT(decoder->pendingSkipFrames(), 0);
    EXPECT_LT(decoder->pendingSkipFrames(), 100000);

    // A request for no frames fails.
    decoder->setup(&record, true, false);
    EXPECT_EQ(decoder->decompress(out.data(), 0), 0);
    EXPECT_EQ(decoder->status(), CMp3Decomp::kStatusFailed);
    EXPECT_EQ(decoder->decompress(nullptr, -5), 0);
}

TEST(Mp3DecompTest, StartSkipAndEightBitRecords)
{
    soundtest::EncodedAudio mp3 = halfSecondTone();
    ASSERT_FALSE(mp3.encoder.empty());
    SoundDataRecord plain = mp3Record(mp3.bytes, 44100, 2);
    const std::vector<int16_t> all = decodeRecord(plain, 2);
    ASSERT_GT(all.size(), 20000u);

    SoundDataRecord skipping = plain;
    skipping.startSkip = 1000;
    Decomp decoder = newDecomp();
    decoder->setup(&skipping, true, false);
    const std::vector<int16_t> skipped = decodeAll(*decoder, 2);
    EXPECT_EQ(skipped, std::vector<int16_t>(all.begin() + 2000, all.end()));

    // A record that declares 8-bit samples gets the same 16-bit frames.
    SoundDataRecord eightBit = mp3Record(mp3.bytes, 44100, 2, false);
    Decomp narrow = newDecomp();
    narrow->setup(&eightBit, true, false);
    EXPECT_EQ(decodeAll(*narrow, 2, 1000), all);
    SoundDataRecord monoEightBit = mp3Record(mp3.bytes, 44100, 1, false);
    Decomp monoNarrow = newDecomp();
    monoNarrow->setup(&monoEightBit, true, false);
    EXPECT_EQ(decodeAll(*monoNarrow, 1, 999), channelOf(all, 2, 0));
}

// The float form of a 16-bit sample in a byte order.
uint32_t floatWord(int16_t sample, bool bigEndian)
{
    const float value = static_cast<float>(sample / 32768.0);
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    if (bigEndian != (std::endian::native == std::endian::big))
        std::reverse(bytes, bytes + 4);
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

TEST(Mp3DecompTest, FloatOutputIsTheSixteenBitOutputInEitherByteOrder)
{
    // Every path of the decoder (the same format, channels converted, the
    // rate converted, a start skip, a pending skip) written as floats in
    // requests that end inside frames, against its 16-bit output. Each
    // request alternates the two forms on one decoder, so that what one
    // form leaves of a frame the other delivers.
    soundtest::EncodedAudio mp3 = halfSecondTone();
    ASSERT_FALSE(mp3.encoder.empty());
    soundtest::Mp3Options monoOptions;
    monoOptions.channels = 1;
    soundtest::EncodedAudio mono =
        soundtest::encodeMp3(soundtest::sineTone(44100, 1, 44100 / 2, 330.0, 12000.0), monoOptions);
    ASSERT_FALSE(mono.encoder.empty());
    const struct {
        const char* what;
        Bytes* bytes;
        int32_t rate;
        int channels;
        int32_t startSkip;
        int32_t pendingSkip;
    } kRecords[] = {
        {"stereo as stereo", &mp3.bytes, 44100, 2, 0, 0},
        {"stereo as mono", &mp3.bytes, 44100, 1, 0, 0},
        {"mono as stereo", &mono.bytes, 44100, 2, 0, 0},
        {"stereo at half the rate", &mp3.bytes, 22050, 2, 0, 0},
        {"a start skip", &mp3.bytes, 44100, 2, 1500, 0},
        {"a pending skip", &mp3.bytes, 44100, 2, 0, 3333},
    };
    for (const auto& r : kRecords) {
        for (const int32_t request : {1000, 2048, 4097}) {
            for (const bool bigEndian : {true, false}) {
                SCOPED_TRACE(testing::Message() << r.what << ", requests of " << request << ", "
                                                << (bigEndian ? "big" : "little") << " endian");
                SoundDataRecord record = mp3Record(*r.bytes, r.rate, r.channels);
                record.startSkip = r.startSkip;
                Decomp reference = newDecomp();
                reference->setup(&record, true, false);
                Decomp decoder = newDecomp();
                decoder->setup(&record, true, false);
                if (r.pendingSkip) {
                    ASSERT_EQ(reference->decompress(nullptr, r.pendingSkip), r.pendingSkip);
                    ASSERT_EQ(decoder->decompressFloats(nullptr, r.pendingSkip, bigEndian), r.pendingSkip);
                }
                const std::vector<int16_t> want = decodeAll(*reference, r.channels, request);
                ASSERT_GT(want.size(), 10000u);
                std::vector<uint32_t> got;
                std::vector<int16_t> pcm(static_cast<size_t>(request) * r.channels);
                std::vector<uint32_t> words(pcm.size());
                for (int call = 0;; ++call) {
                    int32_t n;
                    if (call % 2 == 0) {
                        n = decoder->decompressFloats(reinterpret_cast<uint8_t*>(words.data()), request, bigEndian);
                    } else {
                        n = decoder->decompress(pcm.data(), request);
                        for (int32_t i = 0; i < n * r.channels; ++i)
                            words[i] = floatWord(pcm[i], bigEndian);
                    }
                    ASSERT_GE(n, 0);
                    ASSERT_LE(n, request);
                    if (n == 0)
                        break;
                    got.insert(got.end(), words.begin(), words.begin() + static_cast<ptrdiff_t>(n) * r.channels);
                }
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(got[i], floatWord(want[i], bigEndian)) << "sample " << i;
            }
        }
    }
}

TEST(Mp3DecompTest, TheSeekPassesFramesByHeader)
{
    // Layer II frames (no bit reservoir) of noise, 44.1 kHz stereo.
    const auto source = noise(44100 * 6, 2, 3);
    soundtest::EncodedAudio mp2 = soundtest::encodeMp2(source, 44100, 2, 256);
    ASSERT_FALSE(mp2.encoder.empty());
    SoundDataRecord record = mp3Record(mp2.bytes, 44100, 2);
    Decomp decoder = newDecomp();
    decoder->setup(&record, true, false);
    EXPECT_EQ(decoder->decompress(nullptr, 100000), 100000);
    std::vector<int16_t> out(2048 * 2);
    EXPECT_EQ(decoder->decompress(out.data(), 2048), 2048);
    const CMp3Decomp::SkipTrace& trace = decoder->skipTrace();
    EXPECT_EQ(trace.seekFrames, 82) << "94464 samples by header";
    EXPECT_EQ(trace.seekResets, 1);
    EXPECT_EQ(trace.feedSkipFrames, 4) << "4608 samples while feeding";
    EXPECT_EQ(trace.discardedFrames, 928);
    EXPECT_EQ(decoder->pendingSkipFrames(), 0);
}

TEST(Mp3DecompTest, SeeksUnderAnotherRateLandWhereDecodingLands)
{
    // 44.1 kHz MP3 data under a 22.05 kHz record: skipping 100000 frames
    // continues where decoding 100000 frames and discarding them does
    // (up to the ring's lag of 32 frames).
    const auto source = noise(44100 * 6, 2, 4);
    soundtest::EncodedAudio mp2 = soundtest::encodeMp2(source, 44100, 2, 256);
    ASSERT_FALSE(mp2.encoder.empty());
    for (int32_t recordRate : {22050, 44100, 11025}) {
        SCOPED_TRACE(recordRate);
        SoundDataRecord record = mp3Record(mp2.bytes, recordRate, 2);
        const int32_t skip = std::min<int32_t>(100000, static_cast<int32_t>(int64_t{recordRate} * 9 / 2));
        Decomp decoded = newDecomp();
        decoded->setup(&record, true, false);
        std::vector<int16_t> discard(static_cast<size_t>(skip) * 2);
        ASSERT_EQ(decoded->decompress(discard.data(), skip), skip);
        std::vector<int16_t> expected(4096 * 2);
        ASSERT_EQ(decoded->decompress(expected.data(), 4096), 4096);

        Decomp skipped = newDecomp();
        skipped->setup(&record, true, false);
        EXPECT_EQ(skipped->decompress(nullptr, skip), skip);
        std::vector<int16_t> got(4096 * 2);
        ASSERT_EQ(skipped->decompress(got.data(), 4096), 4096);
        EXPECT_GT(skipped->skipTrace().seekFrames, 0);
        const auto [lag, correlation] = bestLag(channelOf(expected, 2, 0), channelOf(got, 2, 0), 64);
        EXPECT_LE(std::abs(lag), 32);
        EXPECT_GT(correlation, 0.9);
    }
}

TEST(Mp3DecompTest, ChannelConversion)
{
    // Mono data under a stereo record: the same sample on both channels.
    // Stereo data under a mono record: its left channel only.
    const auto left = soundtest::sineTone(44100, 1, 44100 / 2, 440.0, 10000.0);
    const auto right = soundtest::sineTone(44100, 1, 44100 / 2, 1000.0, 5000.0);
    std::vector<int16_t> both;
    for (size_t i = 0; i < left.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    soundtest::Mp3Options stereoOptions;
    soundtest::EncodedAudio stereo = soundtest::encodeMp3(both, stereoOptions);
    soundtest::Mp3Options monoOptions;
    monoOptions.channels = 1;
    monoOptions.bitrateKbps = 64;
    soundtest::EncodedAudio mono = soundtest::encodeMp3(left, monoOptions);
    ASSERT_FALSE(stereo.encoder.empty());

    SoundDataRecord stereoAsStereo = mp3Record(stereo.bytes, 44100, 2);
    SoundDataRecord stereoAsMono = mp3Record(stereo.bytes, 44100, 1);
    SoundDataRecord monoAsMono = mp3Record(mono.bytes, 44100, 1);
    SoundDataRecord monoAsStereo = mp3Record(mono.bytes, 44100, 2);
    auto decoded = [](SoundDataRecord& record, int channels) { return decodeRecord(record, channels, 1500); };
    const std::vector<int16_t> full = decoded(stereoAsStereo, 2);
    EXPECT_EQ(decoded(stereoAsMono, 1), channelOf(full, 2, 0));
    const std::vector<int16_t> single = decoded(monoAsMono, 1);
    const std::vector<int16_t> doubled = decoded(monoAsStereo, 2);
    EXPECT_EQ(channelOf(doubled, 2, 0), single);
    EXPECT_EQ(channelOf(doubled, 2, 1), single);
    EXPECT_GT(soundtest::rmsLevel(single, 1, 0), 5000.0);
}

TEST(Mp3DecompTest, RateConversionLagsByTheRing)
{
    // The first 32 source frames after a set-up come out as silence; every
    // output frame is then the source frame 32 before the newest consumed.
    soundtest::EncodedAudio mp3 = halfSecondTone();
    ASSERT_FALSE(mp3.encoder.empty());
    SoundDataRecord native = mp3Record(mp3.bytes, 44100, 2);
    SoundDataRecord half = mp3Record(mp3.bytes, 22050, 2);
    const std::vector<int16_t> source = decodeRecord(native, 2);
    const std::vector<int16_t> converted = decodeRecord(half, 2, 777);
    ASSERT_GT(converted.size(), 2000u);
    EXPECT_NEAR(static_cast<double>(converted.size()), static_cast<double>(source.size()) / 2, 4.0);
    for (size_t k = 0; k < converted.size() / 2; ++k) {
        for (size_t c = 0; c < 2; ++c) {
            const int16_t want = k < 16 ? 0 : source[(2 * k - 31) * 2 + c];
            ASSERT_EQ(converted[2 * k + c], want) << "frame " << k;
        }
    }
    // A second set-up clears the ring again.
    Decomp b = newDecomp();
    b->setup(&half, true, false);
    std::vector<int16_t> first(40 * 2);
    b->decompress(first.data(), 40);
    b->setup(&half, true, false);
    std::vector<int16_t> again(32 * 2);
    ASSERT_EQ(b->decompress(again.data(), 32), 32);
    EXPECT_EQ(std::vector<int16_t>(again.begin(), again.begin() + 32), std::vector<int16_t>(32, 0));
}

TEST(Mp3DecompTest, LengthsAndSmallRecords)
{
    // computeLength stops at a change of rate; without it only the first
    // header is read.
    Bytes bytes = mediatest::writeMp3Frames(Mp3Frame{}, 5);
    Mp3Frame other;
    other.sampleRate = 48000;
    const Bytes more = mediatest::writeMp3Frames(other, 3);
    bytes.insert(bytes.end(), more.begin(), more.end());
    SoundDataRecord record = mp3Record(bytes, 22050, 2);
    Decomp decoder = newDecomp();
    decoder->setup(&record, true, true);
    EXPECT_EQ(record.sampleCount, 5 * 576);
    record.sampleCount = 7;
    decoder->setup(&record, true, false);
    EXPECT_EQ(record.sampleCount, 7);
    EXPECT_EQ(decoder->sourceSampleRate(), 44100.0);
    // A timeline's stream: the format is the record's, the count its own.
    record.samplesPerFrame = 1470;
    record.sampleCount = 1234;
    decoder->setup(&record, true, true);
    EXPECT_EQ(record.sampleCount, 1234);
    EXPECT_EQ(decoder->sourceSampleRate(), 22050.0);

    // Records of 4 bytes or less leave rate, status and count alone.
    Bytes tiny = {0xFF, 0xFB, 0x90, 0x64};
    for (int32_t length : {0, 1, 4}) {
        SoundDataRecord small = mp3Record(tiny, 11025, 1);
        small.byteLength = length;
        small.sampleCount = 77;
        Decomp d = newDecomp();
        std::vector<int16_t> out(8);
        EXPECT_EQ(d->decompress(out.data(), 0), 0);
        ASSERT_EQ(d->status(), CMp3Decomp::kStatusFailed);
        d->setup(&small, true, true);
        EXPECT_EQ(d->sourceSampleRate(), 44100.0);
        EXPECT_EQ(d->status(), CMp3Decomp::kStatusFailed);
        EXPECT_EQ(small.sampleCount, 77);
        EXPECT_EQ(d->decompress(out.data(), 4), 0);
    }
    // A record without data yields nothing.
    SoundDataRecord empty = SoundDataRecord::initial();
    empty.flags = 0x2F;
    empty.byteLength = 100;
    Decomp d = newDecomp();
    d->setup(&empty, true, true);
    std::vector<int16_t> out(8);
    EXPECT_EQ(d->decompress(out.data(), 4), 0);
}

TEST(Mp3DecompTest, RelocatableDataIsFollowed)
{
    soundtest::EncodedAudio mp3 = halfSecondTone();
    ASSERT_FALSE(mp3.encoder.empty());
    SoundDataRecord plain = mp3Record(mp3.bytes, 44100, 2);
    const std::vector<int16_t> all = decodeRecord(plain, 2);

    auto block = std::make_unique<Bytes>(mp3.bytes);
    SoundDataRecord moving = mp3Record(*block, 44100, 2);
    moving.relocatable = 1;
    Decomp decoder = newDecomp();
    decoder->setup(&moving, true, false);
    std::vector<int16_t> got;
    std::vector<int16_t> out(2048 * 2);
    std::vector<bool> readsInPlace;
    for (int round = 0; round < 1000; ++round) {
        const int32_t n = decoder->decompress(out.data(), 2048);
        if (n <= 0)
            break;
        got.insert(got.end(), out.begin(), out.begin() + n * 2);
        readsInPlace.push_back(decoder->containsInput(block->data(), static_cast<int32_t>(block->size())));
        // The owner moves the data between calls.
        auto next = std::make_unique<Bytes>(*block);
        std::fill(block->begin(), block->end(), 0);
        block = std::move(next);
        moving.setData(block->data());
    }
    EXPECT_EQ(got, all);
    // In place until the closing hand-over copies the last frame.
    ASSERT_GT(readsInPlace.size(), 4u);
    EXPECT_EQ(std::count(readsInPlace.begin(), readsInPlace.end() - 1, false), 0);
}

// A timeline's MP3 stream: whole MP3 frames shared out to the blocks of
// the movie's frames, each block set up on the stream record as the stream
// feeder does (the record complete, the decoder reset for the first block
// only) and asked for its sample count. The blocks join into one stream:
// the last frame of a block decodes when the next block follows it, with
// its bit reservoir intact, so the output is the whole stream's, all but
// the frame the last block keeps.
TEST(Mp3DecompTest, StreamBlocksJoinIntoOneStream)
{
    struct Case {
        const char* name;
        int32_t rate;
        int channels;
        int32_t framesPerSecond;
        int32_t bitrateKbps;
    };
    const Case cases[] = {
        {"44.1 kHz mono at 12 frames per second", 44100, 1, 12, 128},
        {"22.05 kHz stereo at 15 frames per second", 22050, 2, 15, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t perFrame = c.rate / c.framesPerSecond;
        const int32_t movieFrames = 20;
        const std::vector<int16_t> tone =
            soundtest::sineTone(c.rate, c.channels, int64_t{perFrame} * movieFrames + 4096, 300.0, 3000.0);
        soundtest::Mp3Options options;
        options.rate = c.rate;
        options.channels = c.channels;
        options.bitrateKbps = c.bitrateKbps;
        const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, options);
        ASSERT_FALSE(mp3.packets.empty());
        const int32_t frameSamples = mp3.frameSize;
        ASSERT_GT(frameSamples, 0);

        Bytes whole = mp3.bytes;
        SoundDataRecord wholeRecord = mp3Record(whole, c.rate, c.channels);
        wholeRecord.complete = 1;
        Decomp reference = newDecomp();
        reference->setup(&wholeRecord, true, true);
        const std::vector<int16_t> expected = decodeAll(*reference, c.channels);

        // Block k holds the frames that start before the end of movie frame k.
        std::vector<Bytes> blocks;
        std::vector<int32_t> counts;
        size_t next = 0;
        for (int k = 0; k < movieFrames; ++k) {
            Bytes block;
            int32_t count = 0;
            while (next < mp3.packets.size() && int64_t(next) * frameSamples < int64_t(k + 1) * perFrame) {
                block.insert(block.end(), mp3.packets[next].begin(), mp3.packets[next].end());
                count += frameSamples;
                ++next;
            }
            blocks.push_back(block);
            counts.push_back(count);
        }
        SoundDataRecord stream = SoundDataRecord::initial();
        stream.flags = mp3Record(whole, c.rate, c.channels).flags;
        stream.sampleCount = perFrame;
        stream.samplesPerFrame = perFrame;
        Decomp decoder = newDecomp();
        std::vector<int16_t> got;
        std::vector<int16_t> out(static_cast<size_t>(1000) * c.channels);
        int64_t queuedTotal = 0;
        for (int k = 0; k < movieFrames; ++k) {
            stream.setData(blocks[k].data());
            stream.byteLength = static_cast<int32_t>(blocks[k].size());
            decoder->setup(&stream, k == 0, false);
            int32_t queued = counts[k];
            queuedTotal += queued;
            while (queued > 0) {
                const int32_t n = decoder->decompress(out.data(), std::min(queued, 1000));
                if (n <= 0)
                    break;
                got.insert(got.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(n) * c.channels);
                queued -= n;
            }
        }
        const size_t compared = std::min(got.size(), expected.size());
        size_t firstDifference = 0;
        while (firstDifference < compared && got[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, compared)
            << "differs from MP3 frame " << firstDifference / c.channels / frameSamples;
        EXPECT_EQ(static_cast<int64_t>(got.size()), (queuedTotal - frameSamples) * c.channels);
    }
}

}  // namespace
