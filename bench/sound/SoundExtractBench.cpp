// Sound.extract against libavcodec, on the same bytes in the same run:
//   extract: a Sound that received a 10-minute 128 kbit/s stereo MP3 (as a
//            load delivers it) extracted from its start to its end in calls
//            of 8192 samples, each written as two big-endian floats into a
//            ByteArray rewound between calls (as a script's loop does);
//   decoder: the MP3 decoder extract uses, alone (report only);
//   libmad:  the library under that decoder called directly on the whole
//            file, its samples rounded as the decoder rounds them and
//            written as the same big-endian float pairs (the floor of any
//            use of the library; report only);
//   peers:   libavcodec's MP3 decoders ("mp3", fixed point, and "mp3float")
//            on the encoder's packets, their samples written as interleaved
//            float pairs into a buffer of the same size.
//   pump:    the native side of a "sampleData" sound per second of audio:
//            4096-frame blocks of float pairs taken into the ring and played
//            out in 2048-frame requests (report only; the event dispatch
//            itself is the event system's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <mad.h>

#include "api/media/CScriptDecomp.h"
#include "api/media/SoundObject.h"
#include "bench/PlayerBenchCore.h"
#include "bench/sound/LibavcodecPackets.h"
#include "bench/sound/LibmadFrames.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/Mp3Decoder.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/sound/AudioFixtures.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

namespace {

constexpr int32_t kSeconds = 600;
constexpr int32_t kRate = 44100;
constexpr int32_t kChunk = 8192;
// Sound's id in the API class table.
constexpr int32_t kSoundClassId = 364;

const soundtest::EncodedAudio& tenMinutes()
{
    // Two tones a fifth apart, one on each side: the decoders' work hardly
    // depends on what the frames hold.
    static const soundtest::EncodedAudio mp3 = [] {
        std::vector<int16_t> pcm = soundtest::sineTone(kRate, 2, int64_t{kSeconds} * kRate, 220.0, 9000.0);
        const std::vector<int16_t> right = soundtest::sineTone(kRate, 1, int64_t{kSeconds} * kRate, 330.0, 7000.0);
        for (size_t i = 0; i < right.size(); ++i)
            pcm[2 * i + 1] = right[i];
        return soundtest::encodeMp3(pcm, {});
    }();
    return mp3;
}

struct Held {
    tolvane::PlayerToplevel* toplevel = nullptr;
    tolvane::SoundObject* sound = nullptr;
    tolvane::ByteArrayObject* target = nullptr;
};

// One player core for the run (never destroyed: the benchmark ends with the
// process).
benchcore::PlayerBenchCore<Held>& benchCore()
{
    static auto* bench = new benchcore::PlayerBenchCore<Held>();
    return *bench;
}

void BM_SoundExtract(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = tenMinutes().bytes;
    Held& held = benchCore().held;
    if (!held.sound) {
        tolvane::ClassClosure* cls = held.toplevel->resolveClassById(kSoundClassId);
        held.sound = static_cast<tolvane::SoundObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        held.sound->beginLoad(false, 1000);
        // As a load delivers it: blocks of 64 KB.
        for (size_t at = 0; at < bytes.size(); at += 65536)
            held.sound->receiveData(bytes.data() + at, static_cast<int32_t>(std::min<size_t>(65536, bytes.size() - at)));
        held.sound->finishLoad();
        held.target = static_cast<tolvane::ByteArrayObject*>(tolvane::atomToObject(
            held.toplevel->byteArrayClass()->construct(0, std::vector<tolvane::Atom>{held.toplevel->byteArrayClass()->toAtom()}.data())));
    }
    tolvane::ByteArray& out = held.target->byteArray();
    int64_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        double start = 0;
        for (;;) {
            out.setPosition(0);
            const double got = held.sound->extract(held.target, kChunk, start);
            start = -1;
            if (got <= 0)
                break;
            samples += static_cast<int64_t>(got);
            benchmark::DoNotOptimize(out.buffer());
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_SoundExtract)->Unit(benchmark::kMillisecond);

// The decoder extract uses, alone on the same bytes in 2048-frame requests
// (what of extract's time is decoding).
void BM_DecoderAlone(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = tenMinutes().bytes;
    SoundDataRecord record = SoundDataRecord::initial();
    record.flags = tolvane::SoundObject::kMp3SoundFlags;
    record.setData(const_cast<uint8_t*>(bytes.data()));
    record.byteLength = static_cast<int32_t>(bytes.size());
    CSoundDecomp* decoder = createBuiltInSoundDecoder(SoundDataRecord::kFormatMp3);
    std::vector<int16_t> out(2048 * 2);
    int64_t samples = 0;
    for (auto _ : state) {
        decoder->setup(&record, true, false);
        samples = 0;
        for (int32_t n; (n = decoder->decompress(out.data(), 2048)) > 0;)
            samples += n;
        benchmark::DoNotOptimize(out.data());
    }
    delete decoder;
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond);

void BM_LibmadToFloats(benchmark::State& state)
{
    // The file with the library's guard of zero bytes, so that its last
    // frame decodes too.
    std::vector<uint8_t> bytes = tenMinutes().bytes;
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    std::vector<uint32_t> out(1152 * 2);
    int64_t samples = 0;
    const auto word = [](mad_fixed_t sample) {
        return __builtin_bswap32(
                std::bit_cast<uint32_t>(static_cast<float>(Mp3Decoder::convertSample(sample)) * (1.0f / 32768.0f)));
    };
    for (auto _ : state) {
        samples = 0;
        benchsound::forEachLibmadFrame(bytes, [&](const mad_pcm& pcm) {
            uint32_t* to = out.data();
            for (unsigned i = 0; i < pcm.length; ++i) {
                *to++ = word(pcm.samples[0][i]);
                *to++ = word(pcm.samples[pcm.channels == 2 ? 1 : 0][i]);
            }
            benchmark::DoNotOptimize(out.data());
            samples += pcm.length;
        });
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_LibmadToFloats)->Unit(benchmark::kMillisecond);

void BM_LibavcodecToFloats(benchmark::State& state, const char* name)
{
    const auto& packets = tenMinutes().packets;
    std::vector<float> out(static_cast<size_t>(kChunk) * 2);
    int64_t samples = 0;
    for (auto _ : state) {
        size_t at = 0;
        samples = soundbench::decodePackets(name, packets, kRate, 2, [&](const AVFrame& frame) {
            for (int i = 0; i < frame.nb_samples; ++i) {
                if (at == out.size()) {
                    benchmark::DoNotOptimize(out.data());
                    at = 0;
                }
                if (frame.format == AV_SAMPLE_FMT_FLTP) {
                    out[at++] = reinterpret_cast<const float*>(frame.data[0])[i];
                    out[at++] = reinterpret_cast<const float*>(frame.data[1])[i];
                } else {
                    out[at++] = reinterpret_cast<const int16_t*>(frame.data[0])[i] / 32768.0f;
                    out[at++] = reinterpret_cast<const int16_t*>(frame.data[1])[i] / 32768.0f;
                }
            }
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK_CAPTURE(BM_LibavcodecToFloats, mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibavcodecToFloats, mp3float, "mp3float")->Unit(benchmark::kMillisecond);

// One second of a generated sound through the ring: 4096-frame blocks in,
// 2048-frame requests out.
void BM_SampleDataRingPerSecond(benchmark::State& state)
{
    tolvane::ByteArray block(benchCore().held.toplevel);
    for (int i = 0; i < 4096; ++i) {
        const float value = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * i / kRate));
        block.writeFloat(value);
        block.writeFloat(value);
    }
    std::vector<int16_t> out(2048 * 2);
    for (auto _ : state) {
        tolvane::CScriptDecomp ring;
        ring.setOutputLatency(2048 * 4);
        int32_t played = 0;
        while (played < kRate) {
            block.setPosition(4096 * 8);
            ring.appendSamples(block);
            for (int i = 0; i < 2; ++i)
                played += ring.decompress(out.data(), 2048);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_SampleDataRingPerSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
