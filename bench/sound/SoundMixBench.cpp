// The mix of one 2048-frame output buffer (46 ms of sound) with 8 and 32
// channels of 22 kHz mono 16-bit sound, each with a four-point envelope and
// a transform, through CoreSoundMix::mix; beside a plain loop that upsamples,
// applies the same gains and sums with saturation in one pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/audio/NullAudioOutput.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace {

// Two benchmarks mix the same generated tones under one envelope and one transform, so their times
// can be set side by side. The mixer case builds a heap, a fake player, a mixer and its channels
// before the loop and times only the mix call. The plain case carries its source positions, last
// frames and envelope position from one iteration to the next, so successive buffers continue the
// sound. Both build their tones outside the timed loop, and the channel count comes from the
// benchmark argument.
constexpr int32_t kSourceFrames = 22050 * 60;
constexpr int32_t kOutputFrames = 2048;

// A whole number of hertz repeats every second: one second is computed and
// copied over the rest.
std::vector<int16_t> tone(int32_t frequency)
{
    constexpr int32_t kSecond = 22050;
    std::vector<int16_t> samples(kSourceFrames);
    for (int32_t i = 0; i < kSecond; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(6000.0 * std::sin(2 * M_PI * frequency * i / kSecond)));
    for (int32_t i = kSecond; i < kSourceFrames; ++i)
        samples[static_cast<size_t>(i)] = samples[static_cast<size_t>(i - kSecond)];
    return samples;
}

// The first number of a point is a position in 44.1 kHz frames and the other two are the left and
// right gains, as the plain loop reads them; 32768 leaves a sample unchanged there. Changing
// points 1 or 2 means changing the constants in BM_PlainMixLoop too.
SoundEnvelope envelope()
{
    SoundEnvelope e;
    e.count = 4;
    e.points[0] = {0, 0, 0};
    e.points[1] = {44100, 32768, 30000};
    e.points[2] = {44100 * 30, 20000, 32768};
    e.points[3] = {44100 * 120, 32768, 32768};
    return e;
}

SoundXform transform()
{
    SoundXform t;
    // Volume and matrix entries are percentages, hence the plain loop's division by 10000: with l
    // = r = 1000, 80 * (90 * 1000 + 10 * 1000) / 10000 gives 800.
    t.volume = 80;
    t.ll = 90;
    t.lr = 10;
    t.rl = 10;
    t.rr = 90;
    return t;
}

struct Heap {
    Heap()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    }
    ~Heap()
    {
        // The collector was built on the heap instance, so it has to go before that instance is
        // destroyed.
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    Krgc::GC* gc;
};

void BM_CoreSoundMix(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    // Declared first so that it is destroyed last: the player is built on its collector.
    Heap heap;
    auto globals = std::make_unique<soundtest::FakeSoundGlobals>();
    auto player = std::make_unique<soundtest::FakeSoundPlayer>(heap.gc);
    auto mixer = std::make_unique<PlatformSoundMix>(std::make_unique<NullAudioOutput>());
    mixer->init(globals.get());
    std::vector<std::vector<int16_t>> sources;
    // Sized once, before the loop, because channels keep the address of their record; growing this
    // vector later would leave them pointing at freed memory.
    std::vector<SoundDataRecord> records(static_cast<size_t>(channels), SoundDataRecord::initial());
    for (int c = 0; c < channels; ++c) {
        sources.push_back(tone(220 + 37 * c));
        SoundDataRecord& record = records[static_cast<size_t>(c)];
        record.flags = (2 << SoundDataRecord::kRateShift) | SoundDataRecord::kFlag16Bit;
        record.sampleCount = kSourceFrames;
        // A later push_back may move the inner vectors, but a moved vector keeps its buffer, so
        // this pointer holds for as long as sources does.
        record.data = reinterpret_cast<uint8_t*>(sources.back().data());
        record.byteLength = kSourceFrames * 2;
        CSoundChannel* channel = new CSoundChannel(player.get(), nullptr);
        // The local reference covers the setup and the hand-over, and is dropped once addChannel
        // has returned.
        channel->retain();
        channel->sound = &record;
        channel->envelope = envelope();
        channel->setTransform(transform());
        // One pass over the source lasts about 1,292 buffers at 1,024 source frames a buffer,
        // which a benchmark run can exceed; the huge loop count keeps the channels sounding.
        channel->loopsLeft = 1 << 30;
        mixer->addChannel(channel, 10);
        channel->release();
    }
    for (auto _ : state) {
        mixer->mix(0);
        benchmark::DoNotOptimize(mixer->outputBuffers[0]);
    }
    // Records and sources are declared after the mixer and so are destroyed before it; shutting
    // down here happens while the sound data still exists.
    mixer->shutdown();
    player->drainCompletions();
}
BENCHMARK(BM_CoreSoundMix)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// The plain loop: per source frame two output frames (the average with the
// previous frame, then the frame), the envelope's linear gain per side, the
// transform's matrix and volume, summed in 32 bits and saturated once.
void BM_PlainMixLoop(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> sources;
    for (int c = 0; c < channels; ++c)
        sources.push_back(tone(220 + 37 * c));
    std::vector<int32_t> positions(static_cast<size_t>(channels), 0);
    std::vector<int16_t> previous(static_cast<size_t>(channels), 0);
    std::vector<int32_t> sum(kOutputFrames * 2);
    std::vector<int16_t> out(kOutputFrames * 2);
    const SoundXform t = transform();
    int64_t envelopeAt = 0;
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0);
        // The envelope's second segment: a gain per side and a step per frame.
        const int64_t span = 44100 * 29;
        // Gains carry 15 fractional bits so that a slow ramp still moves: the left side drops
        // 12768 over 1,278,900 frames, which is a step of -327 here and would be 0 in whole units.
        const int64_t leftStep = (int64_t{20000} - 32768) * 32768 / span;
        const int64_t rightStep = (int64_t{32768} - 30000) * 32768 / span;
        for (int c = 0; c < channels; ++c) {
            const int16_t* source = sources[static_cast<size_t>(c)].data();
            int32_t& position = positions[static_cast<size_t>(c)];
            int32_t before = previous[static_cast<size_t>(c)];
            // Computed afresh from the envelope position for each channel and buffer, so the
            // truncated steps add up over one buffer only.
            int64_t left = int64_t{32768} * 32768 + leftStep * (envelopeAt % span);
            int64_t right = int64_t{30000} * 32768 + rightStep * (envelopeAt % span);
            int32_t* acc = sum.data();
            for (int32_t i = 0; i < kOutputFrames / 2; ++i) {
                const int32_t current = source[position + i];
                // With 100 before and 200 now, the two output frames are 150 and 200.
                const int32_t pair[2] = {(before + current) / 2, current};
                for (int32_t s : pair) {
                    // The shift of the gain drops its fraction and the second one scales the
                    // product: a sample of 1000 at gain 20000 gives 20,000,000 >> 15 = 610.
                    const int64_t l = (s * (left >> 15)) >> 15;
                    const int64_t r = (s * (right >> 15)) >> 15;
                    acc[0] += static_cast<int32_t>(t.volume * (t.ll * l + t.lr * r) / 10000);
                    acc[1] += static_cast<int32_t>(t.volume * (t.rl * l + t.rr * r) / 10000);
                    acc += 2;
                    left += leftStep;
                    right += rightStep;
                }
                before = current;
            }
            // Kept for the next buffer, whose first averaged frame needs the last frame of this
            // one.
            previous[static_cast<size_t>(c)] = static_cast<int16_t>(before);
            // The modulus keeps a whole buffer's reads inside the source: the highest start,
            // 1,320,951, plus 1,023 is still below 1,323,000.
            position = (position + kOutputFrames / 2) % (kSourceFrames - kOutputFrames);
        }
        // Saturation waits until the channels are summed, since clamping partial sums would change
        // the result; 32 tones of peak 6000 at 80 percent can reach about 153,600, far beyond 16
        // bits.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
        // Advanced once a buffer, not once a channel, because the channels share one envelope
        // position.
        envelopeAt += kOutputFrames;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainMixLoop)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
