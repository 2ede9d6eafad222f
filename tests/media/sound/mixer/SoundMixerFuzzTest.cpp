// Hostile channel parameters: random in and out points (the whole unsigned
// range a SOUNDINFO can hold), loops, envelopes of 0 to 12 points at any
// positions and levels, transforms of any size, sync flags, versions and
// stops, over random uncompressed records and SWF ADPCM and MP3 sounds. The
// sanitizer run sees every read and every signed overflow; in rounds where
// every source sample and every gain is non-negative, no output sample may
// be negative (a wrapped sum or product would be). The iteration count is
// bounded with a fixed seed; ZINTH_SOUND_MIX_FUZZ_ITERATIONS runs longer.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <cstdlib>
#include <random>

#include "media/sound/decoders/SoundXform.h"
#include "tests/support/sound/AudioFixtures.h"

namespace soundtest {
namespace {

uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_SOUND_MIX_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 100;
}

class SoundMixerFuzzTest : public MixerTest {
protected:
    uint32_t any(uint32_t below) { return below ? static_cast<uint32_t>(random() % below) : 0; }
    // Small values mostly, sometimes anything.
    uint32_t point()
    {
        switch (any(4)) {
        case 0:
            return any(0x100000);
        case 1:
            return static_cast<uint32_t>(random());
        case 2:
            return 0xFFFFFFFFu - any(100);
        default:
            return 0;
        }
    }
    int32_t share(bool nonNegative)
    {
        const int32_t value = any(2) ? static_cast<int32_t>(any(300)) : static_cast<int32_t>(random());
        return nonNegative ? std::abs(value % 0x7FFFFFFF) : (any(2) ? -value : value);
    }

    std::mt19937 random{0x5091};
};

TEST_F(SoundMixerFuzzTest, HostileChannelsNeverWrapTheOutput)
{
    const std::vector<int16_t> tone = sineTone(22050, 2, 8192, 660.0, 20000.0);
    const EncodedAudio adpcm = encodeAdpcmSwf(tone, 22050, 2);
    Mp3Options mp3Options;
    mp3Options.rate = 22050;
    const EncodedAudio mp3 = encodeMp3(tone, mp3Options);
    ASSERT_FALSE(adpcm.bytes.empty());
    std::vector<std::unique_ptr<OwnedRecord>> records;
    int64_t negativeInSignedRounds = 0;
    for (uint64_t round = 0; round < iterations(); ++round) {
        const bool signChecked = any(2) == 0;
        if (signChecked) {
            // Nothing of an earlier round may still play.
            mixer().stopAll();
            harness->play(2);
        }
        const int channels = 1 + static_cast<int>(any(6));
        for (int c = 0; c < channels; ++c) {
            int32_t flags;
            std::vector<uint8_t> bytes;
            int32_t samples;
            const uint32_t kind = signChecked ? 0 : any(4);
            if (kind <= 1 || (kind == 3 && mp3.bytes.empty())) {
                flags = static_cast<int32_t>(any(16));
                if (signChecked)
                    flags |= SoundDataRecord::kFlag16Bit;
                const int32_t frameBytes = ((flags & 2) ? 2 : 1) * ((flags & 1) ? 2 : 1);
                samples = static_cast<int32_t>(any(6000));
                bytes.resize(static_cast<size_t>(samples) * frameBytes);
                if (signChecked) {
                    const int16_t level = static_cast<int16_t>(any(32768));
                    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                        std::memcpy(&bytes[i], &level, 2);
                } else {
                    for (uint8_t& b : bytes)
                        b = static_cast<uint8_t>(random());
                }
                // Sometimes a count the data cannot hold.
                if (any(4) == 0)
                    samples += static_cast<int32_t>(any(10000));
            } else if (kind == 2) {
                flags = SoundDataRecord::kFormatAdpcm | (2 << 2) | 1 | (any(2) ? 2 : 0);
                bytes = adpcm.bytes;
                samples = static_cast<int32_t>(any(2) ? 8192 : any(20000));
            } else {
                flags = SoundDataRecord::kFormatMp3 | (2 << 2) | 1 | (any(2) ? 2 : 0);
                bytes = mp3.bytes;
                samples = static_cast<int32_t>(any(2) ? 8192 : any(20000));
            }
            records.push_back(std::make_unique<OwnedRecord>(flags, std::move(bytes), samples));
            // The uncompressed decoder leaves frames past its data as they
            // were; a movie's sounds have their counts bounded by the data
            // when they are defined, and so do these where the sign counts.
            if (signChecked)
                clampSoundSampleCount(&records.back()->record);
            CSoundChannel* channel = harness->channel(&records.back()->record);
            channel->inPoint44 = CSoundChannel::pointFromSoundInfo(any(3) ? any(20000) : point());
            channel->outPoint44 = any(2) ? CSoundChannel::kNoOutPoint : CSoundChannel::pointFromSoundInfo(point());
            channel->loopsLeft = any(8) == 0 ? 65535 : static_cast<int32_t>(any(5));
            const int32_t points = static_cast<int32_t>(any(13));
            channel->envelope.count = std::min(points, SoundEnvelope::kMaxPoints);
            for (int32_t p = 0; p < channel->envelope.count; ++p) {
                SoundEnvelope::Point& e = channel->envelope.points[p];
                e.position44 = any(2) ? any(20000) : point();
                e.leftLevel = static_cast<uint16_t>(any(2) ? any(32769) : random());
                e.rightLevel = static_cast<uint16_t>(any(2) ? any(32769) : random());
            }
            if (any(2)) {
                SoundXform t;
                t.volume = share(signChecked);
                t.ll = share(signChecked);
                t.lr = share(signChecked);
                t.rl = share(signChecked);
                t.rr = share(signChecked);
                channel->setTransform(t);
            }
            if (!signChecked)
                channel->syncFlags = static_cast<int32_t>(any(4));
            play(channel, 5 + static_cast<int32_t>(any(6)));
        }
        if (signChecked) {
            player().transform = SoundXform();
            player().transform.volume = share(true);
        } else {
            player().transform = SoundXform();
        }
        const size_t before = device().recording().size();
        harness->play(1 + static_cast<int>(any(4)));
        if (signChecked) {
            // Buffers mixed before this round's channels may still play.
            const std::vector<int16_t> all = device().recording();
            for (size_t i = before + 2 * 4096; i < all.size(); ++i)
                negativeInSignedRounds += all[i] < 0 ? 1 : 0;
        }
        switch (any(4)) {
        case 0:
            mixer().stopAll();
            break;
        case 1:
            if (mixer().channels)
                mixer().stopRecord(mixer().channels->sound);
            break;
        case 2:
            if (mixer().channels)
                mixer().channels->removeFromMixer();
            break;
        default:
            mixer().purge();
            break;
        }
        if (signChecked) {
            mixer().stopAll();
            harness->play(2);
        }
        player().drainCompletions();
        if (!mixer().channels)
            records.clear();
    }
    mixer().stopAll();
    EXPECT_EQ(negativeInSignedRounds, 0);
}

}  // namespace
}  // namespace soundtest
