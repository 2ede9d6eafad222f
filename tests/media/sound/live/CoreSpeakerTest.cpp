// The stream audio player: its latency estimate, the start after the target
// latency, drops above the maximum, catch-up, format changes, the clock it
// reports, and voice transcoding; with the linear stretch and the
// microphone's trailing gains on their own.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <cmath>
#include <limits>

#include "media/sound/live/LatencyEstimator.h"
#include "media/sound/live/SoundTranscoder.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"
#include "vm/gc/SystemAlloc.h"

namespace speakertest {
namespace {

// The estimator's clock in tests: moved by hand.
uint32_t g_estimatorClock = 0;
uint32_t estimatorClock()
{
    return g_estimatorClock;
}

// Weights of the finished slots, oldest first: 1, 2, then each the sum of
// the two before.
std::vector<double> fibonacciWeights(int count)
{
    std::vector<double> weights{1, 2};
    while (static_cast<int>(weights.size()) < count)
        weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
    return weights;
}

TEST(LatencyEstimatorTest, TargetIsTheWeightedMeanOfFinishedSlotsWithinItsBounds)
{
    g_estimatorClock = 100000;
    LatencyEstimator estimator(&estimatorClock);
    EXPECT_EQ(estimator.target(), 120u);
    EXPECT_EQ(estimator.maxLatency(), 3000);

    // Slot k (k = 0 .. 14) sees a jitter of 50 * k ms: a first message on
    // time, a second one late by the jitter, then 10 s of audio closes it.
    std::vector<double> jitter;
    for (int k = 0; k < LatencyEstimator::kSlots - 1; ++k) {
        const uint32_t stamp = g_estimatorClock;
        estimator.addSample(stamp, 20);
        g_estimatorClock += 50 * k;
        estimator.addSample(stamp, 20);
        jitter.push_back(50.0 * k);
        estimator.addSample(g_estimatorClock, estimator.slotLengthMs);
    }
    // The current slot is the 16th; the finished ones are read oldest first.
    const std::vector<double> weights = fibonacciWeights(LatencyEstimator::kSlots - 1);
    double sum = 0, total = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        sum += std::max(120.0, jitter[i]) * weights[i];
        total += weights[i];
    }
    EXPECT_EQ(estimator.target(), static_cast<uint32_t>(sum / total));

    // Jitter beyond any bound: capped at 3000.
    for (int k = 0; k < LatencyEstimator::kSlots; ++k) {
        const uint32_t stamp = g_estimatorClock;
        estimator.addSample(stamp, 20);
        g_estimatorClock += 1000000;
        estimator.addSample(stamp, estimator.slotLengthMs);
    }
    EXPECT_EQ(estimator.target(), 3000u);
    estimator.reset();
    EXPECT_EQ(estimator.target(), 120u);
}

TEST(LatencyEstimatorTest, RebaseKeepsTheSpreadAndTwoRebasesInARowKeepTheSlotSound)
{
    g_estimatorClock = 5000;
    LatencyEstimator estimator(&estimatorClock);
    estimator.addSample(5000, 20);
    g_estimatorClock += 400;
    estimator.addSample(5000, 20);
    estimator.rebase();
    estimator.rebase();
    const LatencyEstimator::Slot& slot = estimator.slot(estimator.slotIndexNow());
    EXPECT_EQ(slot.spread, 400.0);
    EXPECT_EQ(slot.referenceDelay, std::numeric_limits<double>::infinity());
    // A new reference; 100 ms more jitter adds to the spread.
    estimator.addSample(g_estimatorClock, 20);
    g_estimatorClock += 100;
    estimator.addSample(g_estimatorClock - 100, 20);
    EXPECT_EQ(slot.maxDelay - slot.referenceDelay + slot.spread, 500.0);
    // The slot closes; it now counts for the newest weight.
    estimator.addSample(g_estimatorClock, estimator.slotLengthMs);
    const std::vector<double> weights = fibonacciWeights(LatencyEstimator::kSlots - 1);
    double total = 0;
    for (double w : weights)
        total += w;
    const double expected = (120.0 * (total - weights.back()) + 500.0 * weights.back()) / total;
    EXPECT_EQ(estimator.target(), static_cast<uint32_t>(expected));
    // A spread beyond 2^31 - 1 empties the slot.
    g_estimatorClock = 0x80000000u;
    estimator.addSample(0x80000000u, 20);
    estimator.addSample(0, 20);
    EXPECT_EQ(estimator.slot(estimator.slotIndexNow()).referenceDelay, std::numeric_limits<double>::infinity());
    EXPECT_EQ(estimator.audioInSlot(), 20);
}

// The stretch written out of place, as the reference.
std::vector<int16_t> stretched(const std::vector<int16_t>& in, int32_t m)
{
    const int32_t n = static_cast<int32_t>(in.size());
    std::vector<int16_t> out(static_cast<size_t>(std::max(m, n)), 0);
    std::copy(in.begin(), in.end(), out.begin());
    if (m <= n)
        return out;
    out[static_cast<size_t>(m - 1)] = in.back();
    for (int32_t k = 2; k < m - 1; ++k) {
        const double x = k / (static_cast<double>(m) / n);
        const int32_t i = static_cast<int32_t>(x);
        const int32_t right = i + 1 < n ? in[static_cast<size_t>(i + 1)] : in[static_cast<size_t>(i)];
        out[static_cast<size_t>(k)] =
            static_cast<int16_t>(in[static_cast<size_t>(i)] + static_cast<int32_t>((x - i) * (right - in[static_cast<size_t>(i)])));
    }
    return out;
}

TEST(SoundTranscoderTest, ResampleLinearStretchesInPlace)
{
    struct Case {
        std::vector<int16_t> in;
        int32_t m;
    };
    const Case cases[] = {
        {{100, -200, 300, -400}, 5},      // m = n + 1
        {{1000}, 3},                      // a single sample is repeated
        {{7, 9}, 2},                      // m = n: untouched
        {{5, 6, 7}, 2},                   // m < n: untouched
        {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 11},
        {{-32768, 32767, -32768, 32767}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        const int32_t n = static_cast<int32_t>(c.in.size());
        std::vector<int16_t> buffer(static_cast<size_t>(std::max(c.m, n)), 0);
        std::copy(c.in.begin(), c.in.end(), buffer.begin());
        resampleLinear(buffer.data(), n, c.m);
        const std::vector<int16_t> expected = stretched(c.in, c.m);
        EXPECT_EQ(buffer, expected);
        if (c.m > n) {
            EXPECT_EQ(buffer[0], c.in[0]);
            EXPECT_EQ(buffer[static_cast<size_t>(c.m - 1)], c.in.back());
        }
    }
    // m = n + 1 keeps 0, 1 and the last and puts the rest between their
    // neighbours of the input.
    std::vector<int16_t> ramp{0, 100, 200, 300, 0};
    resampleLinear(ramp.data(), 4, 5);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[1], 100);
    EXPECT_EQ(ramp[4], 300);
    EXPECT_GT(ramp[2], 100);
    EXPECT_LT(ramp[2], 200);
    EXPECT_GT(ramp[3], 200);
    EXPECT_LT(ramp[3], 300);
}

TEST(SoundTranscoderTest, MicrophoneGainsAreReadOnlyWhenThePayloadHoldsThem)
{
    const SoundXform carried{50, 90, 10, 20, 80};
    struct Case {
        uint32_t capacity, dataSize;
        bool read;
    };
    std::vector<Case> cases;
    for (uint32_t capacity = 0; capacity < sizeof(SoundXform); ++capacity)
        cases.push_back({capacity, 0, false});
    cases.push_back({20, 0, true});
    cases.push_back({40, 20, true});
    cases.push_back({40, 21, false});
    cases.push_back({64, 0xFFFFFF, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.dataSize);
        WKMessage* message = WKMessage::create(c.capacity);
        if (c.capacity >= sizeof(SoundXform))
            std::memcpy(message->data() + c.capacity - sizeof(SoundXform), &carried, sizeof carried);
        message->setDataSize(c.dataSize);
        message->setStreamId(CoreSpeaker::kMicrophoneStreamId);
        SoundXform transform;
        EXPECT_EQ(readMicrophoneTransform(message, &transform), c.read);
        const SoundXform identity;
        const SoundXform& expected = c.read ? carried : identity;
        EXPECT_EQ(std::memcmp(&transform, &expected, sizeof transform), 0);
        EXPECT_EQ(message->dataSize(), c.read ? c.capacity - 20 : c.dataSize);
        deleteMessage(message);
    }
}

class CoreSpeakerTest : public SpeakerTest {};

TEST_F(CoreSpeakerTest, NewSpeakerWaitsForItsTargetAndAnEmptyMessageStartsItAtOnce)
{
    auto speaker = makeSpeaker();
    EXPECT_EQ(speaker->targetLatency(), 120u);
    EXPECT_TRUE(speaker->isBuffering());
    EXPECT_TRUE(speaker->isIdle());
    EXPECT_EQ(speaker->formatWord(), 0x52);
    // 40 ms messages: 80 ms is below the target.
    const std::vector<int16_t> samples(882, 2000);
    EXPECT_EQ(speaker->pushMessage(pcmMessage(0x0A, samples, 0), nullptr, nullptr), 40);
    EXPECT_EQ(speaker->pushMessage(pcmMessage(0x0A, samples, 40), nullptr, nullptr), 40);
    EXPECT_TRUE(speaker->isBuffering());
    EXPECT_TRUE(hostOf(*speaker)->isPaused());
    playPieces(*speaker, 3);
    EXPECT_EQ(loudSamples(outputOf(*speaker)->recording()), 0);
    // The end of the talk spurt: what is queued plays now.
    speaker->pushMessage(emptyMessage(80), nullptr, nullptr);
    EXPECT_FALSE(speaker->isBuffering());
    EXPECT_FALSE(hostOf(*speaker)->isPaused());
    EXPECT_TRUE(speaker->isIdle());
    drain(*speaker);
    EXPECT_EQ(loudSamples(outputOf(*speaker)->recording()), 2 * 882);

    // A new spurt: 120 ms of 40 ms messages start it without an empty one.
    auto second = makeSpeaker();
    second->pushMessage(pcmMessage(0x0A, samples, 0), nullptr, nullptr);
    second->pushMessage(pcmMessage(0x0A, samples, 40), nullptr, nullptr);
    EXPECT_TRUE(second->isBuffering());
    second->pushMessage(pcmMessage(0x0A, samples, 80), nullptr, nullptr);
    EXPECT_FALSE(second->isBuffering());
    EXPECT_TRUE(hostOf(*second)->isStarted());
}

TEST_F(CoreSpeakerTest, AboveTheMaximumWholeMessagesAreDropped)
{
    auto speaker = makeSpeaker();
    // 200 ms messages of 8-bit mono 5512 Hz (no catch-up for 8-bit).
    const std::vector<uint8_t> body(1102, 0xA0);
    int32_t pushed = 0;
    uint32_t stamp = 0;
    while (speaker->queuedMs() < 3000) {
        speaker->pushMessage(audioMessage(0x00, body, stamp), nullptr, nullptr);
        stamp += 200;
        ++pushed;
        ASSERT_LT(pushed, 100);
    }
    const int32_t queued = speaker->queuedMs();
    const int32_t duration = 1102 * 1000 / 5512;
    const int32_t target = static_cast<int32_t>(speaker->targetLatency());
    // The first message over the maximum is dropped and sets the count of
    // milliseconds still to drop.
    const int32_t result = speaker->pushMessage(audioMessage(0x00, body, stamp), nullptr, nullptr);
    EXPECT_EQ(result, 1102 << 3);
    EXPECT_EQ(speaker->queuedMs(), queued);
    EXPECT_EQ(speaker->droppingMs(), 3000 - target - duration);
    int dropped = 0;
    while (speaker->droppingMs() > 0) {
        stamp += 200;
        speaker->pushMessage(audioMessage(0x00, body, stamp), nullptr, nullptr);
        EXPECT_EQ(speaker->queuedMs(), queued);
        ++dropped;
        ASSERT_LT(dropped, 100);
    }
    const int32_t expectedDrops = (3000 - target - duration + duration - 1) / duration;
    EXPECT_EQ(dropped, expectedDrops);
    // Still above the maximum: the next one starts another round of drops.
    speaker->pushMessage(audioMessage(0x00, body, stamp + 200), nullptr, nullptr);
    EXPECT_EQ(speaker->droppingMs(), 3000 - target - duration);
    EXPECT_EQ(speaker->queuedMs(), queued);
    // Once the device has played some, an empty message ends the drops and
    // messages play again.
    speaker->pushMessage(emptyMessage(stamp + 400), nullptr, nullptr);
    EXPECT_EQ(speaker->droppingMs(), 0);
    playPieces(*speaker, 20);
    const int32_t after = speaker->queuedMs();
    EXPECT_LT(after, 3000);
    stamp += 600;
    stamp += 200;
    speaker->pushMessage(audioMessage(0x00, body, stamp), nullptr, nullptr);
    EXPECT_EQ(speaker->queuedMs(), after + duration);
}

TEST_F(CoreSpeakerTest, AnAdpcmMessagePlaysAllItsPacketsUpToTheMostTheSpeakerHolds)
{
    // A stream's ADPCM message carries whole packets of 4096 frames, while
    // one decoding run takes the record's count (256 to 2048 by rate): every
    // packet must be queued, but never more than the speaker's maximum from
    // one message, however much it carries.
    constexpr int32_t kMaximumMs = 3000;
    const struct {
        uint8_t formatByte;
        int32_t rate;
        int channels;
        int packets;
    } cases[] = {{0x1E, 44100, 1, 1}, {0x1F, 44100, 2, 2}, {0x1A, 22050, 1, 3},
                 {0x16, 11025, 1, 1}, {0x12, 5512, 1, 2},  {0x12, 5512, 1, 8}, {0x1E, 44100, 1, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << int{c.formatByte} << std::dec << ", "
                                        << c.packets << " packets");
        // The encoder works at the stream rates; the message's rate bits
        // alone decide how fast its frames play.
        const int32_t encodeRate = c.rate == 5512 ? 11025 : c.rate;
        std::vector<int16_t> tone(static_cast<size_t>(c.packets) * 4096 * c.channels);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i / c.channels) * 0.05));
        const soundtest::EncodedAudio encoded = soundtest::encodeAdpcmSwf(tone, encodeRate, c.channels);
        ASSERT_EQ(encoded.packets.size(), static_cast<size_t>(c.packets));
        // As a stream sends it: one message, the packets back to back.
        std::vector<uint8_t> message;
        for (size_t i = 0; i < encoded.packets.size(); ++i)
            message.insert(message.end(), encoded.packets[i].begin(), encoded.packets[i].end());
        auto speaker = makeSpeaker();
        const int32_t queued = speaker->pushMessage(audioMessage(c.formatByte, message, 0), nullptr, nullptr);
        const double carried = c.packets * 4096 * 1000.0 / c.rate;
        // One decoding run's worth above the maximum at most.
        const double run = (c.rate >= 40000 ? 2048 : c.rate >= 20000 ? 1024 : c.rate >= 10000 ? 512 : 256) * 1000.0 / c.rate;
        if (carried < kMaximumMs) {
            // Each run's milliseconds are whole (a millisecond per run may
            // go), and catch-up removes at most one frame in 16 once more
            // than 1.2 times the target is queued.
            EXPECT_LE(queued, carried);
            EXPECT_GE(queued, carried * (1 - 1.0 / 16) - (carried / run + 1));
        } else {
            EXPECT_GE(queued, kMaximumMs);
            EXPECT_LE(queued, kMaximumMs + run);
        }
        EXPECT_EQ(speaker->queuedMs(), queued);
    }
}

TEST_F(CoreSpeakerTest, CatchUpRemovesAtMostOneFrameInSixteen)
{
    for (const uint8_t formatByte : {uint8_t{0x0B}, uint8_t{0x0A}}) {  // stereo (simple), mono (DSP)
        SCOPED_TRACE(int{formatByte});
        auto speaker = makeSpeaker();
        const int channels = (formatByte & 1) ? 2 : 1;
        const std::vector<int16_t> tone = soundtest::sineTone(22050, channels, 2205, 440.0, 8000.0);
        int64_t decoded = 0;
        uint32_t stamp = 0;
        // 100 ms messages, never played: the queue grows to the maximum.
        for (int i = 0; i < 29; ++i) {
            const int32_t before = speaker->queuedMs();
            const int32_t queued = speaker->pushMessage(pcmMessage(formatByte, tone, stamp), nullptr, nullptr);
            stamp += 100;
            decoded += 100;
            const int32_t target = static_cast<int32_t>(speaker->targetLatency());
            if (before <= 1.2 * target) {
                EXPECT_EQ(queued, 100);
            } else if (channels == 2) {
                // The simple shifter drops frames as it goes; the pitch-keeping
                // one holds some back between messages (counted in the total).
                EXPECT_LT(queued, 100);
                EXPECT_GE(queued, 100 - 100 / 16 - 1);
            }
        }
        EXPECT_LT(speaker->queuedMs(), decoded);
        EXPECT_GE(speaker->queuedMs(), decoded - decoded / 16 - 29);
    }
}

TEST_F(CoreSpeakerTest, SmallAacAndPcmHeadersAreIgnoredAndAFormatChangeResets)
{
    auto speaker = makeSpeaker();
    const std::vector<int16_t> samples(1764, 1500);
    speaker->pushMessage(pcmMessage(0x0A, samples, 0), nullptr, nullptr);
    speaker->pushMessage(pcmMessage(0x0A, samples, 80), nullptr, nullptr);
    const int32_t queued = speaker->queuedMs();
    ASSERT_EQ(queued, 160);
    EXPECT_FALSE(speaker->isBuffering());
    for (const uint8_t formatByte : {uint8_t{0x0B}, uint8_t{0x0F}}) {
        const uint8_t body[4] = {1, 2, 3, 4};
        speaker->pushMessage(audioMessage(formatByte, body, 160), nullptr, nullptr);
        EXPECT_EQ(speaker->formatWord(), 0x0A);
        EXPECT_EQ(speaker->queuedMs(), queued);
        EXPECT_FALSE(speaker->isBuffering());
        EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 2);
    }
    const int blockingsBefore = player.tickBlockings.load();
    // Another format: the queue is discarded, buffering starts over.
    const std::vector<int16_t> stereo(1764 * 2, 900);
    speaker->pushMessage(pcmMessage(0x0B, stereo, 160), nullptr, nullptr);
    EXPECT_EQ(speaker->formatWord(), 0x0B);
    EXPECT_EQ(speaker->queuedMs(), 80);
    EXPECT_TRUE(speaker->isBuffering());
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 1);
    EXPECT_EQ(player.tickBlockings.load(), blockingsBefore + 1);
    EXPECT_FALSE(player.tickBlocked.load());
    EXPECT_EQ(hostOf(*speaker)->outputFormat().channels, 2);
}

TEST_F(CoreSpeakerTest, CurrentTimeFollowsTheClockAndHoldsWhilePaused)
{
    auto speaker = makeSpeaker();
    const std::vector<int16_t> samples(882, 1200);  // 40 ms
    for (int i = 0; i < 6; ++i)
        speaker->pushMessage(pcmMessage(0x0A, samples, static_cast<uint32_t>(1000 + i * 40)), nullptr, nullptr);
    EXPECT_EQ(speaker->currentTime(), 0);
    // Two pieces of 20 ms finish the first message (ends at 1040).
    playPieces(*speaker, 2);
    EXPECT_EQ(speaker->currentTime(), 1040);
    TestClock::advanceMs(15);
    EXPECT_EQ(speaker->currentTime(), 1055);
    EXPECT_TRUE(speaker->isPlaying());
    hostOf(*speaker)->pause();
    TestClock::advanceMs(500);
    EXPECT_EQ(speaker->currentTime(), 1055);
    EXPECT_EQ(speaker->currentTime(), 1055);
    hostOf(*speaker)->resume();
    playPieces(*speaker, 2);
    EXPECT_EQ(speaker->currentTime(), 1080);
    TestClock::advanceMs(7);
    EXPECT_EQ(speaker->currentTime(), 1087);
}

// Nellymoser messages of one block per 256 samples from the kit's encoder.
std::vector<WKMessage*> nellyMessages(uint8_t formatByte, int32_t rate, int count, int blocksPerMessage)
{
    const std::vector<int16_t> voice =
        soundtest::voiceChirp(rate, int64_t{count} * blocksPerMessage * 256, 300.0, 900.0, 9000.0);
    const std::vector<uint8_t> encoded = soundtest::encodeNellymoser(voice);
    std::vector<WKMessage*> messages;
    const size_t bytes = static_cast<size_t>(blocksPerMessage) * 64;
    for (int i = 0; i < count; ++i) {
        const std::span<const uint8_t> body(encoded.data() + static_cast<size_t>(i) * bytes, bytes);
        messages.push_back(audioMessage(formatByte, body, static_cast<uint32_t>(i * blocksPerMessage * 256 * 1000 / rate)));
    }
    return messages;
}

TEST_F(CoreSpeakerTest, ConversionTurnsVoiceCodecsIntoPcmButNeverNellymoserAtStreamRates)
{
    struct Case {
        uint8_t formatByte;
        int32_t codecRate;
        bool convert;
        int32_t deviceRate;
        int32_t word;
    };
    const Case cases[] = {
        {0x42, 16000, true, 22050, 0x0A}, {0x52, 8000, true, 11025, 0x06}, {0x66, 11025, true, 11025, 0x66},
        {0x42, 16000, false, 16000, 0x42}, {0x52, 8000, false, 8000, 0x52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.formatByte} << " " << c.convert);
        player.convertVoice = c.convert;
        auto speaker = makeSpeaker();
        EXPECT_EQ(speaker->transcodes(), c.convert);
        for (WKMessage* message : nellyMessages(c.formatByte, c.codecRate, 12, 2)) {
            speaker->pushMessage(message, nullptr, nullptr);
            playFor(*speaker, 512 * 1000 / c.codecRate);
        }
        speaker->pushMessage(emptyMessage(10000), nullptr, nullptr);
        EXPECT_EQ(speaker->formatWord(), c.word);
        EXPECT_EQ(hostOf(*speaker)->outputFormat().sampleRate, c.deviceRate);
        drain(*speaker);
        const std::vector<int16_t> recording = outputOf(*speaker)->recording();
        // 12 messages of 512 samples at the codec's rate, at the device's;
        // the queue sits near 1.2 times the target, so catch-up may shorten
        // it (and the pitch-keeping shifter's held frames go with it at the
        // end of the spurt).
        const double expected = 12.0 * 512 * c.deviceRate / c.codecRate;
        EXPECT_LE(static_cast<double>(recording.size()), expected);
        EXPECT_GE(static_cast<double>(recording.size()), expected * 0.85);
        EXPECT_GT(soundtest::rmsLevel(recording, 1, 0), 500.0);
    }
    player.convertVoice = false;
}

TEST_F(CoreSpeakerTest, SpeexIsConvertedTo22050Hz)
{
    player.convertVoice = true;
    auto speaker = makeSpeaker();
    const std::vector<int16_t> voice = soundtest::voiceChirp(16000, 16000, 300.0, 900.0, 9000.0);
    const auto packets = soundtest::encodeSpeexWideband(voice, 8, 2);
    uint32_t stamp = 0;
    for (const auto& packet : packets) {
        speaker->pushMessage(audioMessage(0xB2, packet, stamp), nullptr, nullptr);
        stamp += 40;
    }
    speaker->pushMessage(emptyMessage(stamp), nullptr, nullptr);
    EXPECT_EQ(speaker->formatWord(), 0x0A);
    EXPECT_EQ(hostOf(*speaker)->outputFormat().sampleRate, 22050);
    drain(*speaker);
    const std::vector<int16_t> recording = outputOf(*speaker)->recording();
    const double expected = packets.size() * 640.0 * 22050 / 16000;
    EXPECT_NEAR(static_cast<double>(recording.size()), expected, expected / 16 + 1);
    EXPECT_GT(soundtest::rmsLevel(recording, 1, 0), 500.0);
    player.convertVoice = false;
}

TEST_F(CoreSpeakerTest, ADeviceThatRefusesAFormatSwitchesTranscodingOn)
{
    refuse = [](const AudioFormat& format) { return format.sampleRate == 8000 || format.sampleRate == 16000; };
    auto speaker = makeSpeaker();
    ASSERT_FALSE(speaker->transcodes());
    std::vector<WKMessage*> messages = nellyMessages(0x52, 8000, 10, 2);
    speaker->pushMessage(messages[0], nullptr, nullptr);
    EXPECT_TRUE(speaker->transcodes());
    EXPECT_TRUE(speaker->isIdle());
    EXPECT_EQ(speaker->queuedMs(), 0);
    for (size_t i = 1; i < messages.size(); ++i)
        speaker->pushMessage(messages[i], nullptr, nullptr);
    speaker->pushMessage(emptyMessage(5000), nullptr, nullptr);
    EXPECT_EQ(hostOf(*speaker)->outputFormat().sampleRate, 11025);
    drain(*speaker);
    const std::vector<int16_t> recording = outputOf(*speaker)->recording();
    EXPECT_NEAR(static_cast<double>(recording.size()), 9.0 * 704, 9.0 * 704 / 16 + 1);
}

// Fails every request larger than the first sizing of a Speex body.
void* failLargeMalloc(size_t size)
{
    return size > 1 + 7056 + WKMessage::kTrailingZeroBytes ? nullptr : std::malloc(size);
}

TEST_F(CoreSpeakerTest, ATranscodedBodyThatCannotGrowPassesTheInputOn)
{
    SoundTranscoder transcoder(&player);
    const std::vector<int16_t> voice = soundtest::voiceChirp(16000, 32000, 300.0, 900.0, 9000.0);
    // Ten frames a packet: 3200 samples, stretched to 4410 (8821 bytes).
    const auto packets = soundtest::encodeSpeexWideband(voice, 8, 10);
    ASSERT_GE(packets.size(), 2u);
    WKMessage* warm = transcoder.transcode(audioMessage(0xB2, packets[0], 0));
    ASSERT_EQ(warm->data()[0], 0x0A);
    EXPECT_EQ(warm->dataSize(), 1u + 2 * (3200 * 22050 / 16000));
    deleteMessage(warm);

    WKMessage* input = audioMessage(0xB2, packets[1], 400);
    Krgc::SystemMalloc previous = Krgc::replaceSystemMalloc(&failLargeMalloc);
    WKMessage* output = transcoder.transcode(input);
    Krgc::replaceSystemMalloc(previous);
    EXPECT_EQ(output, input);
    EXPECT_EQ(output->data()[0], 0xB2);
    EXPECT_EQ(output->dataSize(), packets[1].size() + 1);
    deleteMessage(output);

    // Other formats pass unchanged, 0x60 included.
    for (const uint8_t formatByte : {uint8_t{0x62}, uint8_t{0x0A}, uint8_t{0x22}, uint8_t{0x3E}}) {
        const uint8_t body[64] = {};
        WKMessage* message = audioMessage(formatByte, body, 0);
        EXPECT_EQ(transcoder.transcode(message), message);
        deleteMessage(message);
    }
}

}  // namespace
}  // namespace speakertest
