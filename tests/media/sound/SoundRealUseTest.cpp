// Sounds as a movie defines them: a movie with an MP3 tone (44.1 kHz
// stereo, encoded at test time), a 4-bit SWF ADPCM tone (22 kHz mono, from
// libavcodec's encoder) and an 8-bit uncompressed tone (11 kHz) loads through
// the SWF intake on the test player. Each sound character's record is decoded
// through the factory in 2048-frame requests: the counts are the clamped
// counts, the tones keep their frequency and level, ADPCM equals libavcodec's
// decoder on the same bytes. Then as a new user would: a sound decoded whole,
// looped twice from 0.25 s, and skipped far beyond its end.
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/DecoderPtr.h"
#include "tests/support/sound/FakeSoundDecoderServices.h"
#include "tests/support/sound/MovieLoading.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace swftest;

using Decoder = soundtest::DecoderPtr;

constexpr uint16_t kMp3Id = 1;
constexpr uint16_t kAdpcmId = 2;
constexpr uint16_t kPcmId = 3;

class SoundRealUseTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        player = std::make_unique<TestSwfPlayer>(gc);
        root = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
    }
    void TearDown() override
    {
        if (m) {
            player->setRootMovie(nullptr);
            delete m;
        }
        root.reset();
        player.reset();
        CollectorTest::TearDown();
    }

    // The movie, loaded through the intake in 4 KB blocks and completed.
    void loadMovie()
    {
        const auto mp3Tone = soundtest::sineTone(44100, 2, 44100, 440.0, 12000.0);
        mp3 = soundtest::encodeMp3(mp3Tone, {});
        ASSERT_FALSE(mp3.encoder.empty()) << "libavcodec offers no MP3 encoder";
        const auto adpcmTone = soundtest::sineTone(22050, 1, 22050, 440.0, 12000.0);
        adpcm = soundtest::encodeAdpcmSwf(adpcmTone, 22050, 1);
        ASSERT_FALSE(adpcm.encoder.empty());
        pcm8.resize(11025);
        for (size_t i = 0; i < pcm8.size(); ++i)
            pcm8[i] = static_cast<uint8_t>(128 + std::lrint(100.0 * std::sin(2 * M_PI * 440.0 * double(i) / 11025)));

        const DefineSound mp3Sound{.id = kMp3Id, .format = kSoundMp3, .rate = kRate44k, .sampleCount = 44100,
                                   .data = mp3.bytes};
        const DefineSound adpcmSound{.id = kAdpcmId, .format = kSoundAdpcm, .rate = kRate22k, .stereo = false,
                                     .sampleCount = 22050, .data = adpcm.bytes};
        // More frames declared than the data holds: clamped.
        const DefineSound pcmSound{.id = kPcmId, .format = kSoundPcmLittleEndian, .rate = kRate11k, .is16Bit = false,
                                   .stereo = false, .sampleCount = 20000, .data = pcm8};

        SwfMovieBuilder builder;
        builder.version(8);
        builder.add(defineSound(mp3Sound)).add(defineSound(adpcmSound)).add(defineSound(pcmSound));
        builder.add(showFrame()).add(end());
        const std::vector<uint8_t> file = builder.bytes(Compression::Zlib);

        player->vmCore = true;
        m = soundtest::loadRootMovie(player.get(), gc, file, &kept[0]);
        ASSERT_EQ(m->m_loadComplete, 1);
    }

    SoundDataRecord* recordOf(uint16_t id)
    {
        SCharacter* character = CharacterDictionary::find(m, id);
        if (!character || character->m_type != SCharacter::kSound)
            return nullptr;
        return &character->u.sound;
    }

    // Samples a decoder delivers for a record in requests of 2048 frames,
    // asked up to `frames`.
    static std::vector<int16_t> decode(CSoundDecomp& decoder, int32_t frames, int samplesPerFrame)
    {
        std::vector<int16_t> all;
        std::vector<int16_t> out(2048 * 2);
        while (frames > 0) {
            const int32_t ask = std::min(frames, 2048);
            const int32_t n = decoder.decompress(out.data(), ask);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, ask);
            if (n <= 0)
                break;
            all.insert(all.end(), out.begin(), out.begin() + n * samplesPerFrame);
            frames -= n;
        }
        return all;
    }

    std::unique_ptr<TestSwfPlayer> player;
    std::unique_ptr<Krgc::GCRoot> root;
    void* kept[1] = {};
    ScriptPlayer* m = nullptr;
    soundtest::EncodedAudio mp3;
    soundtest::EncodedAudio adpcm;
    std::vector<uint8_t> pcm8;
};

TEST_F(SoundRealUseTest, ThreeSoundsOfAMovie)
{
    ASSERT_NO_FATAL_FAILURE(loadMovie());
    soundtest::FakeSoundDecoderServices services;
    struct Expect {
        uint16_t id;
        int32_t clamped;
        int channels;
        int32_t rate;
    };
    const Expect expects[] = {{kMp3Id, 44100, 2, 44100}, {kAdpcmId, 22050, 1, 22050}, {kPcmId, 11025, 1, 11025}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        ASSERT_NE(recordOf(e.id), nullptr);
        SoundDataRecord& record = *recordOf(e.id);
        EXPECT_EQ(record.sampleCount, e.clamped);
        EXPECT_EQ(record.rate(), e.rate);
        EXPECT_EQ(record.channels(), e.channels);
        Decoder decoder(createSoundDecompressor(&services, record.formatCode()));
        ASSERT_NE(decoder, nullptr);
        decoder->setup(&record, true, false);
        const bool is8Bit = (record.flags & SoundDataRecord::kFlag16Bit) == 0;
        std::vector<int16_t> samples;
        if (is8Bit) {
            // Uncompressed 8-bit samples come out as they are: unsigned bytes.
            std::vector<uint8_t> bytes(static_cast<size_t>(record.sampleCount) + 2048);
            int32_t at = 0;
            while (at < record.sampleCount) {
                const int32_t n = decoder->decompress(bytes.data() + at, std::min(2048, record.sampleCount - at));
                ASSERT_GT(n, 0);
                at += n;
            }
            EXPECT_EQ(at, e.clamped);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + at), pcm8);
            for (int32_t i = 0; i < at; ++i)
                samples.push_back(static_cast<int16_t>((bytes[static_cast<size_t>(i)] - 128) * 120));
        } else {
            samples = decode(*decoder, record.sampleCount, e.channels);
            EXPECT_EQ(static_cast<int32_t>(samples.size() / e.channels), e.clamped);
        }
        // The tone's frequency and level, away from the encoders' edges.
        const size_t frames = samples.size() / e.channels;
        const std::vector<int16_t> middle(samples.begin() + static_cast<ptrdiff_t>(frames / 4) * e.channels,
                                          samples.begin() + static_cast<ptrdiff_t>(frames * 3 / 4) * e.channels);
        double level = (is8Bit ? 100.0 * 120 : 12000.0) / std::sqrt(2.0);
        if (e.id == kMp3Id) {
            // The encoder lowers this tone by about 0.45 dB at 128 kbit/s:
            // the level to keep is the one libavcodec's decoder finds in the
            // same bytes (the tone's own within 6 %).
            const std::vector<int16_t> peer =
                soundtest::decodeMp3WithLibavcodec({record.data, static_cast<size_t>(record.byteLength)}, "mp3float");
            ASSERT_GE(peer.size(), samples.size());
            const std::vector<int16_t> peerMiddle(peer.begin() + static_cast<ptrdiff_t>(frames / 4) * 2,
                                                  peer.begin() + static_cast<ptrdiff_t>(frames * 3 / 4) * 2);
            EXPECT_NEAR(soundtest::rmsLevel(peerMiddle, 2, 0), level, level * 0.06);
            level = soundtest::rmsLevel(peerMiddle, 2, 0);
        }
        for (int channel = 0; channel < e.channels; ++channel) {
            EXPECT_NEAR(soundtest::zeroCrossingFrequency(middle, e.channels, channel, e.rate), 440.0, 4.4);
            EXPECT_NEAR(soundtest::rmsLevel(middle, e.channels, channel), level, level * 0.01);
        }
        if (e.id == kAdpcmId) {
            // libavcodec's decoder on the same bytes gives the same samples.
            const std::vector<int16_t> peer =
                soundtest::decodeAdpcmSwfWithLibavcodec({record.data, static_cast<size_t>(record.byteLength)}, 22050, 1);
            ASSERT_GE(peer.size(), samples.size());
            EXPECT_EQ(samples, std::vector<int16_t>(peer.begin(), peer.begin() + static_cast<ptrdiff_t>(samples.size())));
        }
    }
}

TEST_F(SoundRealUseTest, DecodedWholeLoopedAndSkippedAway)
{
    ASSERT_NO_FATAL_FAILURE(loadMovie());
    soundtest::FakeSoundDecoderServices services;
    struct Case {
        uint16_t id;
        int channels;
        int bytesPerSample;
        // Frames after the loop point from which a loop equals the whole
        // decode: the MP3 skip passes frames by header and resets, so the
        // first frame after it decodes without its bit reservoir and
        // overlap, and the next one overlaps with it.
        int32_t settle;
    };
    const Case cases[] = {{kMp3Id, 2, 2, 2 * 1152}, {kAdpcmId, 1, 2, 0}, {kPcmId, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(recordOf(c.id), nullptr);
        SoundDataRecord& record = *recordOf(c.id);
        const int32_t total = record.sampleCount;
        const int32_t loopPoint = record.rate() / 4;  // 0.25 s
        const size_t frameBytes = static_cast<size_t>(c.channels * c.bytesPerSample);
        Decoder decoder(createSoundDecompressor(&services, record.formatCode()));
        ASSERT_NE(decoder, nullptr);
        auto take = [&](int32_t frames) {
            std::vector<uint8_t> bytes(static_cast<size_t>(frames) * frameBytes + 4096);
            int32_t at = 0;
            while (at < frames) {
                const int32_t n = decoder->decompress(bytes.data() + at * frameBytes, std::min(2048, frames - at));
                EXPECT_GE(n, 0);
                if (n <= 0)
                    break;
                at += n;
            }
            bytes.resize(static_cast<size_t>(at) * frameBytes);
            return bytes;
        };
        decoder->setup(&record, true, false);
        const std::vector<uint8_t> whole = take(total);
        ASSERT_EQ(whole.size(), static_cast<size_t>(total) * frameBytes);
        for (int loop = 0; loop < 2; ++loop) {
            SCOPED_TRACE(loop);
            decoder->setup(&record, true, false);
            EXPECT_EQ(decoder->decompress(nullptr, loopPoint), loopPoint);
            const std::vector<uint8_t> rest = take(total - loopPoint);
            ASSERT_EQ(rest.size(), whole.size() - loopPoint * frameBytes);
            const size_t settled = static_cast<size_t>(c.settle) * frameBytes;
            EXPECT_TRUE(std::equal(rest.begin() + static_cast<ptrdiff_t>(settled), rest.end(),
                                   whole.begin() + static_cast<ptrdiff_t>(loopPoint * frameBytes + settled)));
        }
        // Far past the end: the skip is answered, then nothing (or
        // silence) comes, and nothing is written past a request.
        // (Uncompressed sound bounds a skip by its total.)
        decoder->setup(&record, true, false);
        EXPECT_EQ(decoder->decompress(nullptr, 100000), c.id == kPcmId ? total : 100000);
        std::vector<uint8_t> out(2048 * frameBytes + 16, 0xA5);
        const int32_t n = decoder->decompress(out.data(), 2048);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 2048);
        EXPECT_EQ(std::count(out.begin() + 2048 * frameBytes, out.end(), 0xA5), 16);
        if (c.id == kAdpcmId) {
            EXPECT_EQ(n, 2048);
            EXPECT_EQ(std::count(out.begin() + 2, out.begin() + 2048 * frameBytes, 0), 2048 * frameBytes - 2);
        } else {
            EXPECT_EQ(n, 0);
        }
    }
}

}  // namespace
