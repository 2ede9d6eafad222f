// Speex through the jitter buffer: packets arrive with losses and out of
// order, at the pace they were spoken; the device must play every span in
// order, with the lost ones concealed rather than silent.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace speakertest {
namespace {

constexpr int kPackets = 100;
constexpr int kSpanSamples = 640;  // 40 ms of 16 kHz: two wideband frames

struct Schedule {
    std::vector<int> order;  // packet indices in arrival order
    std::set<int> lost;
};

// 5 % of the packets lost (never the first few, which start playback) and
// five adjacent pairs swapped, from a fixed seed.
Schedule lossyReorderedSchedule(uint32_t seed)
{
    std::mt19937 random(seed);
    Schedule schedule;
    while (schedule.lost.size() < kPackets / 20)
        schedule.lost.insert(std::uniform_int_distribution<int>(4, kPackets - 2)(random));
    for (int i = 0; i < kPackets; ++i) {
        if (!schedule.lost.count(i))
            schedule.order.push_back(i);
    }
    for (int swaps = 0; swaps < 5; ++swaps) {
        const size_t at = std::uniform_int_distribution<size_t>(4, schedule.order.size() - 2)(random);
        std::swap(schedule.order[at], schedule.order[at + 1]);
    }
    return schedule;
}

double rms(const int16_t* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

class SpeexPlaybackTest : public SpeakerTest {};

TEST_F(SpeexPlaybackTest, LostAndReorderedPacketsPlayInOrderWithConcealedGaps)
{
    const std::vector<int16_t> voice = soundtest::voiceChirp(16000, int64_t{kPackets} * kSpanSamples, 250.0, 800.0, 9000.0);
    const auto packets = soundtest::encodeSpeexWideband(voice, 8, 2);
    ASSERT_EQ(packets.size(), static_cast<size_t>(kPackets));
    const std::vector<int16_t> peer = soundtest::decodeSpeexWideband(packets, 2);

    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Schedule schedule = lossyReorderedSchedule(seed);
        auto speaker = makeSpeaker();
        std::vector<int32_t> endTimes;
        auto playTracked = [&](int pieces) {
            for (int i = 0; i < pieces; ++i) {
                playPieces(*speaker, 1);
                const int32_t now = speaker->currentTime();
                if (now != 0 && (endTimes.empty() || endTimes.back() != now))
                    endTimes.push_back(now);
            }
        };
        for (size_t n = 0; n < schedule.order.size(); ++n) {
            const int index = schedule.order[n];
            speaker->pushMessage(audioMessage(0xB2, packets[static_cast<size_t>(index)],
                                              static_cast<uint32_t>(index * 40)),
                                 nullptr, nullptr);
            TestClock::advanceMs(40);
            if (hostOf(*speaker)->isStarted())
                playTracked(2);
        }
        // The rest of the queue and of the jitter buffer plays out.
        for (int guard = 0; guard < 400 && speaker->queuedMs() > 0; ++guard)
            playTracked(1);
        NullAudioOutput* output = outputOf(*speaker);
        const std::vector<int16_t> recording = output->recording();

        // Every span once, in order: end times 40, 80, ... 4000.
        ASSERT_EQ(endTimes.size(), static_cast<size_t>(kPackets));
        for (int k = 0; k < kPackets; ++k)
            EXPECT_EQ(endTimes[static_cast<size_t>(k)], (k + 1) * 40) << k;
        // Continuous: 4 s of audio and no silent piece once playing began.
        const size_t pieceSamples = 16000 * HostSpeaker::kPieceMs / 1000;
        EXPECT_EQ(recording.size() - static_cast<size_t>(output->lateBuffers()) * pieceSamples,
                  static_cast<size_t>(kPackets * kSpanSamples));
        const size_t firstLoud = static_cast<size_t>(output->lateBuffers()) * pieceSamples;
        ASSERT_GE(recording.size(), firstLoud + kPackets * kSpanSamples);
        const int16_t* played = recording.data() + firstLoud;
        for (int k = 0; k < kPackets; ++k) {
            const int16_t* span = played + static_cast<size_t>(k) * kSpanSamples;
            const double level = rms(span, kSpanSamples);
            if (schedule.lost.count(k)) {
                EXPECT_GT(level, 100.0) << "concealed span " << k << " is silent";
            } else if (k < 4) {
                // Before any loss the speaker's decoder follows the peer's.
                const int16_t* reference = peer.data() + static_cast<size_t>(k) * kSpanSamples;
                EXPECT_TRUE(std::equal(span, span + kSpanSamples, reference)) << k;
            }
        }
    }
}

}  // namespace
}  // namespace speakertest
