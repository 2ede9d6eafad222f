// The microphone's encoding against its peers, on the same samples in the
// same run:
//   Speex: 60 s of a voice-like chirp at 16 kHz through
//        MicrophoneDevice::encodeAndSend (wideband, quality 6, two frames a
//        packet, the preprocessor with denoise, dereverberation and -30 dB
//        noise suppression); libspeex's encoder and speexdsp's preprocessor
//        called directly with the same settings.
//   Nellymoser: 60 s at 8 kHz through encodeAndSend (256 samples a packet)
//        beside libavcodec's Nellymoser encoder driven directly (one frame of
//        256 float samples a block, as the kit converts them).
//   Capture loop: MicrophoneDevice::captureLoop itself, run on the
//        benchmark's thread over an input that hands out the same 60 s of
//        samples at once and ends the loop after the last chunk: read,
//        gain, level, time stamps, silence check, sample data (off) and
//        encodeAndSend per packet, with no waiting. Its CPU time per second
//        of audio is the capture thread's cost; set beside encodeAndSend
//        alone it shows what the loop adds to the encoder.
// The messages go to no consumer, so encodeAndSend ends with their release.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/PlatformMicrophoneBase.h"
#include "media/sound/live/PlatformMicrophoneManager.h"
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

// An input that copies the next chunk of a recording at each read and ends
// the capture loop (read answers false) when no whole chunk is left.
class RecordingMicrophone : public PlatformMicrophoneBase {
public:
    RecordingMicrophone(MicrophoneDevice* owner, const std::vector<int16_t>* samples, int64_t* chunks)
        : PlatformMicrophoneBase(owner), m_samples(samples), m_chunks(chunks)
    {
    }
    bool read(void* buffer, bool* gotData, bool* spare) override
    {
        *spare = false;
        *gotData = false;
        const size_t count = m_chunkBytes / 2;
        if (count == 0 || m_at + count > m_samples->size())
            return false;
        std::memcpy(buffer, m_samples->data() + m_at, m_chunkBytes);
        m_at += count;
        ++*m_chunks;
        *gotData = true;
        return true;
    }
    bool start(int32_t chunkBytes) override
    {
        m_chunkBytes = chunkBytes > 0 ? size_t(chunkBytes) : 0;
        return m_chunkBytes > 0;
    }
    void stop(bool) override {}

private:
    const std::vector<int16_t>* m_samples;
    int64_t* m_chunks;
    size_t m_chunkBytes = 0;
    size_t m_at = 0;
};

// One device whose input is a fresh RecordingMicrophone at each capture.
class RecordingMicrophoneManager : public PlatformMicrophoneManager {
public:
    explicit RecordingMicrophoneManager(const std::vector<int16_t>* samples) : m_samples(samples) {}
    ~RecordingMicrophoneManager() override { destroyDevices(); }
    int32_t platformDeviceCount() override { return 1; }
    int32_t platformDefaultIndex() override { return 0; }
    std::string platformDeviceName(int32_t) override { return "recording"; }
    PlatformMicrophoneBase* createPlatformMicrophone(MicrophoneDevice* device) override
    {
        return new RecordingMicrophone(device, m_samples, &chunks);
    }
    int64_t chunks = 0;

private:
    const std::vector<int16_t>* m_samples;
};

// The whole capture loop over kSeconds of samples per iteration; the input
// ends it, so it returns by itself without a thread or a clock to move.
void runCaptureLoop(benchmark::State& state, const char* codec, const std::vector<int16_t>& pcm)
{
    RecordingMicrophoneManager manager(&pcm);
    MicrophoneDevice* device = manager.findOrCreateDevice(0, 50, false);
    device->setCodec(codec);
    // Every packet counts as sound: each is encoded and sent.
    device->setSilenceLevel(0, -1);
    int64_t packetsBefore = 0;
    for (auto _ : state) {
        packetsBefore = manager.chunks;
        device->captureLoop();
        if (manager.chunks == packetsBefore) {
            state.SkipWithError("the capture loop read nothing");
            return;
        }
    }
    state.counters["packets"] =
        benchmark::Counter(double(manager.chunks), benchmark::Counter::kAvgIterations);
    state.counters["audio_s"] = double(kSeconds);
}

void BM_CaptureLoopNelly8k(benchmark::State& state)
{
    runCaptureLoop(state, "nellymoser", voice8());
}
BENCHMARK(BM_CaptureLoopNelly8k)->Unit(benchmark::kMillisecond);

void BM_CaptureLoopSpeex16k(benchmark::State& state)
{
    runCaptureLoop(state, "speex", voice16());
}
BENCHMARK(BM_CaptureLoopSpeex16k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
