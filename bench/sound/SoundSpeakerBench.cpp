// Live audio through a speaker against its peers, in the same run:
//   Speex: 60 s of wideband packets (quality 8, two frames a packet, 1500
//        messages) through CoreSpeaker::pushMessage to a speaker on the null
//        output, the device playing two 20 ms pieces after each message so
//        that the jitter buffer is read as it would be in real time (the
//        null output does not record);
//        libspeex decoding the same packets directly.
//   PCM: 60 s of 44.1 kHz 16-bit stereo in 1024-frame messages through
//        pushMessage, played the same way; a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <speex/speex.h>

#include "host/audio/NullAudioOutput.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/HostSpeaker.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace {

// Four benchmarks run over one set of inputs that is generated on first use and then shared: two
// push messages through a speaker, two do the bare decoding or copying. In the speaker cases a
// Harness ties a fake player, a null output and the speaker together, and after each pushed
// message the output is made to play about as much time as the message holds. A new Harness serves
// each iteration, so no buffered sound or decoder state carries over. Building it and destroying
// its speaker are kept off the clock.
constexpr int32_t kSeconds = 60;
constexpr int32_t kPcmFrames = 1024;

struct Fixtures {
    std::vector<std::vector<uint8_t>> speex;
    std::vector<int16_t> pcm;
};

// The benchmarks call this before their timed loops, so the one costly generation and encoding is
// not measured. The reference stays valid until the program ends.
const Fixtures& fixtures()
{
    static const Fixtures f = [] {
        Fixtures made;
        const auto voice = soundtest::voiceChirp(16000, int64_t{kSeconds} * 16000, 250.0, 900.0, 9000.0);
        // 60 s at 16 kHz is 960,000 samples; at 320 a frame and two frames a packet that makes the
        // 1500 packets.
        made.speex = soundtest::encodeSpeexWideband(voice, 8, 2);
        made.pcm = soundtest::sineTone(44100, 2, int64_t{kSeconds} * 44100, 440.0, 8000.0);
        return made;
    }();
    return f;
}

// Puts the format byte in front of a copy of the body, so the data size is one more than the body:
// 4096 bytes of PCM become 4097. The caller's buffer is not referenced afterwards.
WKMessage* message(uint8_t formatByte, const uint8_t* body, size_t bytes, uint32_t stamp)
{
    WKMessage* m = WKMessage::create(static_cast<uint32_t>(bytes + 1));
    m->setType(WKMessage::kTypeAudio);
    m->data()[0] = formatByte;
    std::memcpy(m->data() + 1, body, bytes);
    m->setDataSize(static_cast<uint32_t>(bytes + 1));
    m->setTimestamp(stamp);
    return m;
}

// The speaker holds the player's address and is declared after it, so it is destroyed first. The
// output factory captures this, so a Harness must stay where it was built.
struct Harness {
    soundtest::FakeSoundPlayer player{nullptr};
    NullAudioOutput* output = nullptr;
    std::unique_ptr<CoreSpeaker> speaker;
    Harness()
    {
        player.speakerOutputs = [this] {
            auto made = std::make_unique<NullAudioOutput>();
            made->setRecording(false);
            // Ownership leaves with the returned pointer; this raw one is only for driving
            // playback and must not be used once the speaker is reset.
            output = made.get();
            return std::unique_ptr<AudioOutput>(std::move(made));
        };
        speaker = std::make_unique<CoreSpeaker>(&player, nullptr);
    }
    void play(int pieces)
    {
        auto* host = static_cast<HostSpeaker*>(speaker->platformDevice());
        // Output is null until the factory has run, so nothing is played before the device starts.
        // Pieces skipped while it is stopped or paused are not made up later.
        if (host->isStarted() && !host->isPaused())
            output->playBuffers(pieces);
    }
};

void BM_SpeakerSpeex(benchmark::State& state)
{
    const auto& packets = fixtures().speex;
    for (auto _ : state) {
        state.PauseTiming();
        Harness harness;
        state.ResumeTiming();
        uint32_t stamp = 0;
        for (const auto& packet : packets) {
            harness.speaker->pushMessage(message(0xB2, packet.data(), packet.size(), stamp), nullptr, nullptr);
            // Two 20 ms pieces match the 40 ms by which the stamp advances, so playback neither
            // outruns the packets nor falls behind them.
            harness.play(2);
            stamp += 40;
        }
        state.PauseTiming();
        harness.speaker.reset();
        state.ResumeTiming();
    }
    state.counters["packets"] = static_cast<double>(packets.size());
}
BENCHMARK(BM_SpeakerSpeex)->Unit(benchmark::kMillisecond);

void BM_LibspeexDirect(benchmark::State& state)
{
    const auto& packets = fixtures().speex;
    // Room for both 320-sample frames of a packet; the second decode writes at offset 320.
    std::vector<int16_t> out(640);
    for (auto _ : state) {
        // A new decoder for each pass, as the speaker case has a new speaker, so the codec's
        // history does not run from one pass into the next.
        void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int enhance = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (const auto& packet : packets) {
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()));
            speex_decode_int(decoder, &bits, out.data());
            // Continues from the bit position the first decode left, so the two calls must follow
            // a single read of the packet.
            speex_decode_int(decoder, &bits, out.data() + 320);
            benchmark::DoNotOptimize(out.data());
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
    }
}
BENCHMARK(BM_LibspeexDirect)->Unit(benchmark::kMillisecond);

void BM_SpeakerPcm(benchmark::State& state)
{
    const auto& pcm = fixtures().pcm;
    const size_t messageBytes = kPcmFrames * 2 * sizeof(int16_t);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * sizeof(int16_t);
    for (auto _ : state) {
        state.PauseTiming();
        Harness harness;
        state.ResumeTiming();
        uint32_t stamp = 0;
        int32_t debt = 0;
        // Only whole messages are sent: 10,584,000 bytes hold 2,583 messages of 4,096, and the
        // last 4,032 bytes are left out. The plain copy uses the same bounds, so both handle the
        // same bytes.
        for (size_t at = 0; at + messageBytes <= total; at += messageBytes) {
            harness.speaker->pushMessage(message(0x3F, bytes + at, messageBytes, stamp), nullptr, nullptr);
            // 1024 frames are 23.2 ms: the device keeps pace in 20 ms pieces.
            debt += kPcmFrames * 1000;
            // Debt counts frames times 1000, which keeps the pacing in whole numbers. A message
            // adds 1,024,000 and a 20 ms piece costs 882,000, so the first six messages play one
            // piece each and the seventh, with 852,000 carried over, plays two.
            harness.play(debt / (44100 * HostSpeaker::kPieceMs));
            // The remainder must be carried on; dropping it would play one piece a message, 20 ms
            // for every 23.2 ms received, and the backlog would grow.
            debt %= 44100 * HostSpeaker::kPieceMs;
            stamp += kPcmFrames * 1000 / 44100;
        }
        state.PauseTiming();
        harness.speaker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpeakerPcm)->Unit(benchmark::kMillisecond);

void BM_PcmPlainCopy(benchmark::State& state)
{
    const auto& pcm = fixtures().pcm;
    const size_t messageBytes = kPcmFrames * 2 * sizeof(int16_t);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * sizeof(int16_t);
    // Allocated before timing starts, so the loop measures copying without the allocation.
    std::vector<uint8_t> out(total);
    for (auto _ : state) {
        for (size_t at = 0; at + messageBytes <= total; at += messageBytes)
            std::memcpy(out.data() + at, bytes + at, messageBytes);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PcmPlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace
