// Sound decoding against its peers, each on the same bytes in the same run:
//   MP3: 60 s of 128 kbit/s stereo through CMp3Decomp in 2048-frame
//        requests; libmad driven directly (stream, frame and synthesis loop,
//        the same rounding to 16 bits); libavcodec's mp3float decoder.
//   ADPCM: 60 s of 4-bit stereo SWF ADPCM through CAdpcmDecomp in
//        2048-frame requests; libavcodec's adpcm_swf decoder on the encoder's
//        packets.
//   Seek: a 100000-frame skip then one request, against decoding and
//        discarding 100000 frames first (report only).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <mad.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/sound/LibavcodecPackets.h"
#include "bench/sound/LibmadFrames.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/Mp3Decoder.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/sound/AudioFixtures.h"

namespace {

// At 44100 frames a second this makes 60 * 44100 = 2,646,000 stereo frames, the amount both
// encoders are given.
constexpr int32_t kSeconds = 60;
constexpr int32_t kRate = 44100;
// Counted in frames, not samples: a stereo request fills kRequest * 2 = 4096 values, so output
// buffers here are sized that way.
constexpr int32_t kRequest = 2048;

// Something for the codecs to work on: a few tones, a slow sweep and some
// noise.
std::vector<int16_t> musicLike(int32_t frames)
{
    // The fixed seed gives the same noise, and so the same encoder input, on each run of a build.
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 900.0);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The bracket runs from 0 to 1, so the value moves between 200 and 2000 and back in about
        // 21 seconds (2 * pi / 0.3).
        const double sweep = 200.0 + 1800.0 * (0.5 + 0.5 * std::sin(t * 0.3));
        const double left = 5000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * sweep * t) + normal(random);
        const double right = 5000 * std::sin(2 * M_PI * 330 * t) + 3000 * std::sin(2 * M_PI * sweep * 1.5 * t) + normal(random);
        // The tones reach at most 8000 and the noise has a deviation of 900, so the clamp hardly
        // ever acts; it keeps the cast within the range of int16_t.
        pcm[2 * static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(left, -32000.0, 32000.0));
        pcm[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(std::clamp(right, -32000.0, 32000.0));
    }
    return pcm;
}

// Both formats are encoded from one PCM buffer, so the MP3 and ADPCM benches work on the same
// sound. The PCM itself is dropped once the constructor ends.
struct Fixtures {
    soundtest::EncodedAudio mp3;
    soundtest::EncodedAudio adpcm;
    Fixtures()
    {
        const std::vector<int16_t> pcm = musicLike(kSeconds * kRate);
        mp3 = soundtest::encodeMp3(pcm, {});
        adpcm = soundtest::encodeAdpcmSwf(pcm, kRate, 2);
    }
};

const Fixtures& fixtures()
{
    // Built at the first call and kept until the process ends. The benches call this before their
    // timed loops, so encoding is not measured; references into it stay valid throughout.
    static const Fixtures f;
    return f;
}

// Describes the bytes as 16-bit stereo in the given format, whose bits are ORed into the same
// flags word. The sample count stays as initial() leaves it; a caller that needs it sets it
// afterwards.
SoundDataRecord recordOf(FormatCode format, const std::vector<uint8_t>& bytes)
{
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = format | (3 << SoundDataRecord::kRateShift) | SoundDataRecord::kFlag16Bit | SoundDataRecord::kFlagStereo;
    record.setData(const_cast<uint8_t*>(bytes.data()));
    record.byteLength = static_cast<int32_t>(bytes.size());
    return record;
}

// Each request overwrites the start of out, which must hold kRequest * 2 values. A short block is
// counted as it is and the loop goes on until a result of zero or less: 2048, 2048, 500, 0 gives
// 4596.
int64_t decodeAll(CSoundDecomp& decoder, std::vector<int16_t>& out)
{
    int64_t frames = 0;
    for (;;) {
        const int32_t n = decoder.decompress(out.data(), kRequest);
        if (n <= 0)
            return frames;
        frames += n;
    }
}

void BM_Mp3Decomp(benchmark::State& state)
{
    const auto& mp3 = fixtures().mp3.bytes;
    SoundDataRecord record = recordOf(0x20, mp3);
    CSoundDecomp* decoder = createBuiltInSoundDecoder(0x20);
    std::vector<int16_t> out(kRequest * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        // The previous iteration left the decoder at the end of the data, so each one sets it up
        // again on the same record.
        decoder->setup(&record, true, false);
        frames = decodeAll(*decoder, out);
        benchmark::DoNotOptimize(out.data());
    }
    delete decoder;
    state.counters["frames"] = static_cast<double>(frames);
    // Counts the compressed input, so the reported rate is MP3 bytes per second, not PCM.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mp3.size()));
}
BENCHMARK(BM_Mp3Decomp)->Unit(benchmark::kMillisecond);

void BM_LibmadDirect(benchmark::State& state)
{
    // The stream with the library's guard of 8 zero bytes, so that every
    // frame decodes.
    std::vector<uint8_t> bytes = fixtures().mp3.bytes;
    // Only this local copy grows; the shared fixture keeps the encoder's exact bytes for the other
    // benches.
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    // 1152 samples a channel is the longest frame libmad synthesises, so the callback needs no
    // size check.
    std::vector<int16_t> out(1152 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        benchsound::forEachLibmadFrame(bytes, [&](const mad_pcm& pcm) {
            int16_t* to = out.data();
            // A mono frame has channel 0 written to both sides, so the output is interleaved
            // stereo either way.
            for (unsigned i = 0; i < pcm.length; ++i) {
                *to++ = Mp3Decoder::convertSample(pcm.samples[0][i]);
                *to++ = Mp3Decoder::convertSample(pcm.samples[pcm.channels == 2 ? 1 : 0][i]);
            }
            benchmark::DoNotOptimize(out.data());
            frames += pcm.length;
        });
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_LibmadDirect)->Unit(benchmark::kMillisecond);

// libavcodec's decoder by name on packets, converted to interleaved 16-bit.
int64_t libavcodecDecode(const char* name, const std::vector<std::vector<uint8_t>>& packets, int channels,
                         std::vector<int16_t>& out)
{
    return soundbench::decodePackets(name, packets, kRate, channels, [&](const AVFrame& frame) {
        const int n = frame.nb_samples;
        // The buffer only grows and the caller keeps it between iterations, so allocation stops
        // once the longest frame has been seen.
        if (out.size() < static_cast<size_t>(n) * 2)
            out.resize(static_cast<size_t>(n) * 2);
        int16_t* to = out.data();
        // Planar floats are scaled and interleaved; the other branch takes plane 0 as already
        // interleaved 16-bit samples, so a decoder with another layout needs its own case.
        if (frame.format == AV_SAMPLE_FMT_FLTP) {
            const float* l = reinterpret_cast<const float*>(frame.data[0]);
            const float* r = reinterpret_cast<const float*>(frame.data[channels == 2 ? 1 : 0]);
            // Full scale maps to 32768: 0.5 becomes 16384, while 1.0 would be 32768 and is held at
            // 32767.
            for (int i = 0; i < n; ++i) {
                *to++ = static_cast<int16_t>(std::clamp(std::lrint(l[i] * 32768.0f), -32768L, 32767L));
                *to++ = static_cast<int16_t>(std::clamp(std::lrint(r[i] * 32768.0f), -32768L, 32767L));
            }
        } else {
            std::memcpy(to, frame.data[0], static_cast<size_t>(n) * channels * 2);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// The source is passed as a function because captured arguments are evaluated at registration,
// before main; the fixtures are then encoded only when a bench runs. Opening and closing the codec
// falls inside the timed loop.
void BM_Libavcodec(benchmark::State& state, const char* decoder, const soundtest::EncodedAudio& (*source)())
{
    const auto& packets = source().packets;
    std::vector<int16_t> out;
    int64_t frames = 0;
    for (auto _ : state)
        frames = libavcodecDecode(decoder, packets, 2, out);
    state.counters["frames"] = static_cast<double>(frames);
}
const soundtest::EncodedAudio& mp3Source() { return fixtures().mp3; }
const soundtest::EncodedAudio& adpcmSource() { return fixtures().adpcm; }
BENCHMARK_CAPTURE(BM_Libavcodec, mp3float, "mp3float", mp3Source)->Unit(benchmark::kMillisecond);

void BM_AdpcmDecomp(benchmark::State& state)
{
    const auto& adpcm = fixtures().adpcm.bytes;
    SoundDataRecord record = recordOf(0x10, adpcm);
    record.sampleCount = kSeconds * kRate;
    CSoundDecomp* decoder = createBuiltInSoundDecoder(0x10);
    std::vector<int16_t> out(kRequest * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        decoder->setup(&record, true, false);
        frames = 0;
        // Ends on the frame count rather than on an empty result. With full requests that takes
        // 1292 calls, the last needing only 2032 frames.
        while (frames < record.sampleCount) {
            frames += decoder->decompress(out.data(), kRequest);
            benchmark::DoNotOptimize(out.data());
        }
    }
    delete decoder;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_AdpcmDecomp)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Libavcodec, adpcm_swf, "adpcm_swf", adpcmSource)->Unit(benchmark::kMillisecond);

// Both variants set up the decoder, move 100000 frames in and time one more request, so they
// differ only in how they get there.
void seekBench(benchmark::State& state, bool bySkip)
{
    const auto& mp3 = fixtures().mp3.bytes;
    SoundDataRecord record = recordOf(0x20, mp3);
    CSoundDecomp* decoder = createBuiltInSoundDecoder(0x20);
    std::vector<int16_t> out(kRequest * 2);
    for (auto _ : state) {
        decoder->setup(&record, true, false);
        if (bySkip) {
            decoder->decompress(nullptr, 100000);
        } else {
            // 48 full requests cover 98304 frames and the 49th takes the remaining 1696; without
            // the min the final request would start beyond frame 100000.
            for (int32_t left = 100000; left > 0; left -= kRequest)
                decoder->decompress(out.data(), std::min(left, kRequest));
        }
        // Timed in both variants, so any work a skip leaves to the next request is counted too.
        benchmark::DoNotOptimize(decoder->decompress(out.data(), kRequest));
    }
    delete decoder;
}
void BM_Mp3Seek100000(benchmark::State& state) { seekBench(state, true); }
void BM_Mp3DecodeAndDiscard100000(benchmark::State& state) { seekBench(state, false); }
BENCHMARK(BM_Mp3Seek100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mp3DecodeAndDiscard100000)->Unit(benchmark::kMicrosecond);

}  // namespace
