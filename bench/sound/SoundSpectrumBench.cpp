// SoundMixer.computeSpectrum's transform: the 512 values of both sides of a
// captured buffer in spectrum mode (two 2,048-point transforms kept in single
// precision between stages, the logarithms and the stretch), beside FFTW's
// single-precision complex 2,048-point transform of the same two sides
// called directly with a plan made once; waveform mode is reported alone.
#include "api/media/SoundSpectrum.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace tolvane::soundspectrum;

struct Capture {
    Capture()
    {
        for (int32_t n = 0; n < kCaptureFrames; ++n) {
            left[n] = static_cast<int16_t>(std::lrint(12000 * std::sin(2 * std::numbers::pi * 1000.0 * n / 44100.0)));
            right[n] = static_cast<int16_t>(std::lrint(9000 * std::sin(2 * std::numbers::pi * 440.0 * n / 44100.0)));
        }
    }
    int16_t left[kCaptureFrames];
    int16_t right[kCaptureFrames];
};

void BM_ComputeSpectrumFft(benchmark::State& state)
{
    const Capture capture;
    float out[2 * kValuesPerSide];
    for (auto _ : state) {
        computeSpectrum(capture.left, capture.right, true, 0, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ComputeSpectrumFft);

void BM_FftwComplex2048TwoSides(benchmark::State& state)
{
    const Capture capture;
    fftwf_complex* in = fftwf_alloc_complex(kTransformPoints);
    fftwf_complex* out = fftwf_alloc_complex(kTransformPoints);
    fftwf_plan plan = fftwf_plan_dft_1d(kTransformPoints, in, out, FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state) {
        for (const int16_t* side : {capture.left, capture.right}) {
            for (int32_t n = 0; n < kTransformPoints; ++n) {
                in[n][0] = n < kCaptureFrames ? side[n] / 32768.0f : 0.0f;
                in[n][1] = 0.0f;
            }
            fftwf_execute(plan);
            benchmark::DoNotOptimize(out[1][0]);
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwComplex2048TwoSides);

void BM_ComputeSpectrumWaveform(benchmark::State& state)
{
    const Capture capture;
    float out[2 * kValuesPerSide];
    for (auto _ : state) {
        computeSpectrum(capture.left, capture.right, false, 0, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ComputeSpectrumWaveform);

}  // namespace
