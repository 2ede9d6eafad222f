// Voice decoding and catch-up shifting against their peers, each on the
// same bytes in the same run:
//   Nellymoser: 60 s at 44.1 kHz mono through CNellyDecomp in 2048-frame
//        requests; libavcodec's Nellymoser decoder driven directly (one
//        64-byte packet a block, the same rounding to 16 bits).
//   Speex: 60 s of wideband packets (quality 8) through CSpeexDecomp, one
//        packet a call as a stream feeds it; libspeex driven directly.
//   Shifters: 60 s at 44.1 kHz mono in 2048-frame blocks at divisor 16
//        through DSPSoundShifter beside SimpleSoundShifter (report the
//        real-time factor, 60 s over the CPU time, and the ratio); the
//        output room is two blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <speex/speex.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "media/sound/mixer/SoundShifter.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace {

constexpr int32_t kSeconds = 60;
constexpr int32_t kRequest = 2048;

struct Fixtures {
    std::vector<int16_t> voice44;
    std::vector<uint8_t> nelly;
    std::vector<std::vector<uint8_t>> speex;
    Fixtures()
    {
        voice44 = soundtest::voiceChirp(44100, int64_t{kSeconds} * 44100, 200.0, 1800.0, 12000.0);
        nelly = soundtest::encodeNellymoser(voice44);
        const auto voice16 = soundtest::voiceChirp(16000, int64_t{kSeconds} * 16000, 150.0, 1500.0, 12000.0);
        speex = soundtest::encodeSpeexWideband(voice16, 8);
    }
};

const Fixtures& fixtures()
{
    static const Fixtures f;
    return f;
}

void BM_NellyDecomp(benchmark::State& state)
{
    const auto& bytes = fixtures().nelly;
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = 0x60 | (3 << SoundDataRecord::kRateShift) | SoundDataRecord::kFlag16Bit;
    record.setData(const_cast<uint8_t*>(bytes.data()));
    record.byteLength = static_cast<int32_t>(bytes.size());
    const int64_t total = static_cast<int64_t>(bytes.size() / 64 * 256);
    CSoundDecomp* decoder = createBuiltInSoundDecoder(0x60);
    std::vector<int16_t> out(kRequest);
    for (auto _ : state) {
        decoder->setup(&record, true, false);
        for (int64_t done = 0; done < total; done += kRequest) {
            decoder->decompress(out.data(), static_cast<int32_t>(std::min<int64_t>(kRequest, total - done)));
            benchmark::DoNotOptimize(out.data());
        }
    }
    delete decoder;
    state.counters["frames"] = static_cast<double>(total);
}
BENCHMARK(BM_NellyDecomp)->Unit(benchmark::kMillisecond);

void BM_LibavcodecNellyDirect(benchmark::State& state)
{
    const auto& bytes = fixtures().nelly;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    std::vector<int16_t> out(256);
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->sample_rate = 8000;
        av_channel_layout_default(&context->ch_layout, 1);
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (size_t at = 0; at + 64 <= bytes.size(); at += 64) {
            av_new_packet(packet, 64);
            std::memcpy(packet->data, bytes.data() + at, 64);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            if (avcodec_receive_frame(context, frame) == 0) {
                const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples && i < 256; ++i) {
                    const float scaled = std::nearbyint(samples[i] * 32768.0f);
                    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
                }
                av_frame_unref(frame);
            }
            benchmark::DoNotOptimize(out.data());
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
}
BENCHMARK(BM_LibavcodecNellyDirect)->Unit(benchmark::kMillisecond);

void BM_SpeexDecomp(benchmark::State& state)
{
    auto packets = fixtures().speex;
    std::vector<int16_t> out(320);
    for (auto _ : state) {
        CSoundDecomp* decoder = createBuiltInSoundDecoder(0xb0);
        SoundDataRecord record = SoundDataRecord::initial();
        record.flags = 0xb0 | SoundDataRecord::kFlag16Bit;
        for (auto& packet : packets) {
            record.setData(packet.data());
            record.byteLength = static_cast<int32_t>(packet.size());
            decoder->setup(&record, false, false);
            decoder->decompress(out.data(), 320);
            benchmark::DoNotOptimize(out.data());
        }
        delete decoder;
    }
    state.counters["packets"] = static_cast<double>(packets.size());
}
BENCHMARK(BM_SpeexDecomp)->Unit(benchmark::kMillisecond);

void BM_LibspeexDirect(benchmark::State& state)
{
    const auto& packets = fixtures().speex;
    int16_t out[320];
    for (auto _ : state) {
        void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int enhance = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (const auto& packet : packets) {
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()));
            speex_decode_int(decoder, &bits, out);
            benchmark::DoNotOptimize(out);
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
    }
}
BENCHMARK(BM_LibspeexDirect)->Unit(benchmark::kMillisecond);

template <typename Shifter>
void shiftSixtySeconds(benchmark::State& state)
{
    const auto& voice = fixtures().voice44;
    // Room for two blocks, as a caller's buffer with spill room gives: the
    // engine can answer a block of input with more than a block of output
    // when it already holds input of its own.
    std::vector<int16_t> block(2 * kRequest);
    const int32_t format = (3 << SoundDataRecord::kRateShift) | SoundDataRecord::kFlag16Bit;
    int64_t produced = 0;
    for (auto _ : state) {
        Shifter shifter;
        produced = 0;
        for (size_t at = 0; at + kRequest <= voice.size(); at += kRequest) {
            std::memcpy(block.data(), voice.data() + at, kRequest * sizeof(int16_t));
            produced += shifter.process(block.data(), kRequest, 16, 2 * kRequest * 2, format);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["frames"] = static_cast<double>(produced);
}

void BM_DSPSoundShifter(benchmark::State& state)
{
    shiftSixtySeconds<DSPSoundShifter>(state);
}
BENCHMARK(BM_DSPSoundShifter)->Unit(benchmark::kMillisecond);

void BM_SimpleSoundShifter(benchmark::State& state)
{
    shiftSixtySeconds<SimpleSoundShifter>(state);
}
BENCHMARK(BM_SimpleSoundShifter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
