// The microphone's encoding against its peers, on the same samples in the
// same run, and the capture thread's cost:
//   Speex: 60 s of a voice-like chirp at 16 kHz through
//        MicrophoneDevice::encodeAndSend (wideband, quality 6, two frames a
//        packet, the preprocessor with denoise, dereverberation and -30 dB
//        noise suppression); libspeex's encoder and speexdsp's preprocessor
//        called directly with the same settings.
//   Nellymoser: 60 s at 8 kHz through encodeAndSend (256 samples a packet)
//        beside libavcodec's Nellymoser encoder driven directly (one frame of
//        256 float samples a block, as the kit converts them).
//   Capture: the capture thread reading, gaining, measuring and encoding one
//        second of a synthetic tone at 8 kHz (Nellymoser) that a virtual
//        clock releases at once, delivered to one publishing stream; wall
//        time of the thread's work per second of audio (report only).
// The messages go to no consumer, so encodeAndSend ends with their release.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/SectionLock.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace {

constexpr int32_t kSeconds = 60;

const std::vector<int16_t>& voice16()
{
    static const std::vector<int16_t> samples =
        soundtest::voiceChirp(16000, int64_t{kSeconds} * 16000, 150.0, 1500.0, 12000.0);
    return samples;
}

const std::vector<int16_t>& voice8()
{
    static const std::vector<int16_t> samples =
        soundtest::voiceChirp(8000, int64_t{kSeconds} * 8000, 150.0, 1500.0, 12000.0);
    return samples;
}

// A device of a manager without inputs, its format set by hand as the
// capture thread would after opening.
struct BenchDevice {
    explicit BenchDevice(const char* codec, int32_t formatByte, int32_t samples)
        : manager(std::vector<std::string>{"bench"}, [](int32_t) { return std::unique_ptr<AudioInput>(); })
    {
        device = manager.findOrCreateDevice(0, 50, false);
        device->setCodec(codec);
        SectionLock guard(device->settingsLock);
        if (std::strcmp(codec, "speex") == 0)
            device->rateKHz = 16;
        device->format.setFormat(formatByte, 0, true, device->framesPerPacket, device->rateKHz);
        device->pendingFormat = -1;
        device->captureBuffer = static_cast<uint8_t*>(std::calloc(size_t(samples), 2));
        packetSamples = samples;
    }
    HostMicrophoneManager manager;
    MicrophoneDevice* device;
    int32_t packetSamples;
};

void BM_MicrophoneSpeexEncodeAndSend(benchmark::State& state)
{
    BenchDevice bench("speex", 0xB2, 640);
    const auto& pcm = voice16();
    int64_t packets = 0;
    for (auto _ : state) {
        for (size_t at = 0; at + 640 <= pcm.size(); at += 640) {
            std::memcpy(bench.device->captureBuffer, pcm.data() + at, 640 * 2);
            bench.device->encodeAndSend(static_cast<uint32_t>(at / 16));
            ++packets;
        }
    }
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MicrophoneSpeexEncodeAndSend)->Unit(benchmark::kMillisecond);

void BM_LibspeexEncodeDirect(benchmark::State& state)
{
    const auto& pcm = voice16();
    int64_t packets = 0;
    for (auto _ : state) {
        void* encoder = speex_encoder_init(&speex_wb_mode);
        spx_int32_t value = 6;
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &value);
        spx_int32_t frameSize = 0, rate = 0;
        speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
        speex_encoder_ctl(encoder, SPEEX_GET_SAMPLING_RATE, &rate);
        value = 1;
        speex_encoder_ctl(encoder, SPEEX_SET_VAD, &value);
        SpeexPreprocessState* pre = speex_preprocess_state_init(frameSize, rate);
        spx_int32_t on = 1, suppress = -30;
        speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> frame(640);
        std::vector<char> out(2000);
        for (size_t at = 0; at + 640 <= pcm.size(); at += 640) {
            std::memcpy(frame.data(), pcm.data() + at, 640 * 2);
            speex_bits_reset(&bits);
            for (int f = 0; f < 2; ++f) {
                int16_t* current = frame.data() + f * frameSize;
                speex_preprocess_run(pre, current);
                double energy = 0;
                for (int i = 0; i < frameSize; ++i)
                    energy += double(current[i]) * current[i];
                benchmark::DoNotOptimize(energy);
                speex_encode_int(encoder, current, &bits);
            }
            const int n = speex_bits_nbytes(&bits);
            speex_bits_write(&bits, out.data(), n);
            benchmark::DoNotOptimize(out.data());
            ++packets;
        }
        speex_bits_destroy(&bits);
        speex_preprocess_state_destroy(pre);
        speex_encoder_destroy(encoder);
    }
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LibspeexEncodeDirect)->Unit(benchmark::kMillisecond);

void BM_MicrophoneNellyEncodeAndSend(benchmark::State& state)
{
    BenchDevice bench("nellymoser", 0x52, 256);
    const auto& pcm = voice8();
    for (auto _ : state) {
        for (size_t at = 0; at + 256 <= pcm.size(); at += 256) {
            std::memcpy(bench.device->captureBuffer, pcm.data() + at, 256 * 2);
            bench.device->encodeAndSend(static_cast<uint32_t>(at / 8));
        }
    }
}
BENCHMARK(BM_MicrophoneNellyEncodeAndSend)->Unit(benchmark::kMillisecond);

void BM_LibavcodecNellyEncodeDirect(benchmark::State& state)
{
    const auto& pcm = voice8();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->sample_rate = 8000;
        context->sample_fmt = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&context->ch_layout, 1);
        if (avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("no Nellymoser encoder");
            return;
        }
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        for (size_t at = 0; at + 256 <= pcm.size(); at += 256) {
            av_frame_unref(frame);
            frame->nb_samples = 256;
            frame->format = AV_SAMPLE_FMT_FLT;
            frame->sample_rate = 8000;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            av_frame_get_buffer(frame, 0);
            auto* floats = reinterpret_cast<float*>(frame->data[0]);
            for (int i = 0; i < 256; ++i)
                floats[i] = static_cast<float>(pcm[at + size_t(i)]) / 32768.0f;
            avcodec_send_frame(context, frame);
            while (avcodec_receive_packet(context, packet) == 0) {
                benchmark::DoNotOptimize(packet->data);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
}
BENCHMARK(BM_LibavcodecNellyEncodeDirect)->Unit(benchmark::kMillisecond);

// The synthetic source on a virtual clock, counting the chunks it hands out.
class CountingInput : public AudioInput {
public:
    CountingInput(VirtualAudioClock* clock, std::atomic<int64_t>* chunks)
        : m_source(std::vector<SyntheticAudioInput::Segment>{{SyntheticAudioInput::Kind::Tone, 1000, 440.0, 0.5}},
                   true, [clock] { return clock->milliseconds(); }),
          m_chunks(chunks)
    {
    }
    const char* name() const override { return "bench"; }
    bool open(int32_t rate, int32_t chunkBytes) override
    {
        const bool opened = m_source.open(rate, chunkBytes);
        if (opened)
            ++opens;
        return opened;
    }
    static inline std::atomic<int> opens{0};
    bool readChunk(void* buffer) override
    {
        const bool got = m_source.readChunk(buffer);
        if (got)
            ++*m_chunks;
        return got;
    }
    void close() override { m_source.close(); }
    bool isOpen() const override { return m_source.isOpen(); }

private:
    SyntheticAudioInput m_source;
    std::atomic<int64_t>* m_chunks;
};

void BM_CaptureThreadPerSecondOfAudio(benchmark::State& state)
{
    VirtualAudioClock clock;
    clock.advance(1000);
    std::atomic<int64_t> chunks{0};
    HostMicrophoneManager manager(std::vector<std::string>{"bench"}, [&](int32_t) {
        return std::make_unique<CountingInput>(&clock, &chunks);
    });
    MicrophoneDevice* device = manager.findOrCreateDevice(0, 50, false);
    device->clock = [](void* context) { return static_cast<uint32_t>(static_cast<VirtualAudioClock*>(context)->milliseconds()); };
    device->clockContext = &clock;
    device->setSilenceLevel(0, 2000);
    CountingInput::opens = 0;
    device->captureThread.start([](void* self) { static_cast<MicrophoneDevice*>(self)->captureLoop(); }, device, 2);
    // The input opens at the clock's reading then: the clock waits for it.
    while (CountingInput::opens.load() == 0)
        std::this_thread::yield();
    // 8 kHz Nellymoser: 31 chunks of 256 samples a second, and the rest
    // of the second carried over.
    int64_t releasedMs = 0;
    for (auto _ : state) {
        clock.advance(1000);
        releasedMs += 1000;
        const int64_t expected = releasedMs * 8 / 256;
        const auto start = std::chrono::steady_clock::now();
        while (chunks.load() < expected)
            std::this_thread::yield();
        // The last chunk's work ends when the thread comes back for more.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    device->captureThread.stopAndWait(MicrophoneDevice::kStopTimeoutMs);
    state.counters["chunks"] = double(chunks.load());
}
BENCHMARK(BM_CaptureThreadPerSecondOfAudio)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
