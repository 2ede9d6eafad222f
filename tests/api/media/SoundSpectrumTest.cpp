// The spectrum of computeSpectrum on its own: the FFT's real part against
// the cosine sum it stands for, the stretch rules' source indices, and the
// two modes over known captures.
#include "api/media/SoundSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sound_spectrum_test {

using namespace tolvane::soundspectrum;

// Direct evaluation in double precision, one full pass over x per bin k, so it shares none of the
// transform's shortcuts or rounding. Nothing is normalised: bin 0 is the plain sum of the samples.
// Both the transform test and the spectrum mode test take their expected values from it.
double cosineSum(const std::vector<float>& x, int32_t k)
{
    double sum = 0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += double(x[n]) * std::cos(2.0 * std::numbers::pi * double(k) * double(n) / kTransformPoints);
    return sum;
}

TEST(SoundSpectrumTest, TheTransformsRealPartIsTheCosineSumWithinSinglePrecision)
{
    // A mixed tone with an offset and a little deterministic noise.
    std::vector<float> x(kCaptureFrames);
    // A fixed seed and wrapping unsigned arithmetic give the same samples on every run; the noise
    // term stays within 0.005 of zero.
    uint32_t seed = 12345;
    for (int32_t n = 0; n < kCaptureFrames; ++n) {
        seed = seed * 1103515245u + 12345u;
        const double noise = double((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
        x[n] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 1000.0 * n / 44100.0) +
                                  0.3 * std::cos(2 * std::numbers::pi * 5000.0 * n / 44100.0) + 0.05 + 0.01 * noise);
    }
    float real[kTransformPoints];
    transformRealPart(x.data(), kCaptureFrames, real);
    // The largest bin has to be known before any bin is compared, because it sets the tolerance's
    // floor: 1e-4 * 1e-2, a millionth of the peak.
    double largest = 0;
    for (int32_t k = 0; k < kTransformPoints; ++k)
        largest = std::max(largest, std::fabs(cosineSum(x, k)));
    for (int32_t k = 0; k < kTransformPoints; ++k) {
        const double expected = cosineSum(x, k);
        // Relative to the value, or to the spectrum's scale where the value
        // is near zero.
        EXPECT_NEAR(real[k], expected, 1e-4 * std::max(std::fabs(expected), largest * 1e-2)) << k;
    }
}

TEST(SoundSpectrumTest, TheStretchRulesPickTheirSourceSamples)
{
    struct Row {
        int32_t stretch;
        int32_t i;
        int32_t expected;
    };
    // Stretch 0 takes every second sample (255 gives 510) and 1 takes each one. From 2 on the rows
    // fit i / (stretch - 1) rounded down: 5 / 2 is 2, 7 / 3 is 2, 255 / 99 is 2.
    const Row rows[] = {{0, 0, 0}, {0, 1, 2}, {0, 255, 510}, {1, 7, 7}, {2, 255, 255},
                        {3, 5, 2}, {3, 255, 127}, {4, 7, 2}, {100, 255, 2}, {INT32_MAX, 255, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(sourceIndex(row.i, row.stretch), row.expected) << row.stretch << " " << row.i;
}

TEST(SoundSpectrumTest, WaveformAndSpectrumModesOverKnownCaptures)
{
    int16_t left[kCaptureFrames];
    int16_t right[kCaptureFrames];
    for (int32_t n = 0; n < kCaptureFrames; ++n) {
        // A ramp gives neighbouring samples different values, so a wrong source index shows up as
        // a wrong output.
        left[n] = static_cast<int16_t>(n * 64 - 16384);
        right[n] = static_cast<int16_t>(std::lrint(20000 * std::sin(2 * std::numbers::pi * 3000.0 * n / 44100.0)));
    }
    float out[2 * kValuesPerSide];
    computeSpectrum(left, right, false, 0, out);
    // Stretch 0 reads up to index 2 * (kValuesPerSide - 1), so the capture must hold at least that
    // many frames. The left side fills the first half of out, the right side the second.
    for (int32_t i = 0; i < kValuesPerSide; ++i) {
        EXPECT_FLOAT_EQ(out[i], left[2 * i] / 32768.0f) << i;
        EXPECT_FLOAT_EQ(out[kValuesPerSide + i], right[2 * i] / 32768.0f) << i;
    }
    // Stretch 3 halves the index: value 5 comes from sample 2, which is (128 - 16384) / 32768 =
    // -0.49609375.
    computeSpectrum(left, right, false, 3, out);
    EXPECT_FLOAT_EQ(out[5], left[2] / 32768.0f);

    computeSpectrum(left, right, true, 0, out);
    std::vector<float> rightSamples(kCaptureFrames);
    for (int32_t n = 0; n < kCaptureFrames; ++n)
        rightSamples[n] = static_cast<float>(right[n] / 32768.0);
    int32_t positive = 0;
    for (int32_t i = 0; i < kValuesPerSide; ++i) {
        // Stretch 0 applies to bins as well, so value i is compared with bin 2 * i.
        const double magnitude = std::fabs(cosineSum(rightSamples, 2 * i));
        // A quarter of the natural logarithm, floored at 0: a magnitude of 54.6 gives about 1,
        // while 0.5 gives -0.17 and so 0. The test for zero keeps log from returning minus
        // infinity.
        const double level = magnitude > 0 ? 0.25 * std::log(magnitude) : 0;
        const double expected = level > 0 ? level : 0;
        EXPECT_NEAR(out[kValuesPerSide + i], expected, 1e-4 * std::max(1.0, expected)) << i;
        positive += expected > 0;
    }
    // Without this, a spectrum of nothing but zeros could match expectations that were all zero
    // too.
    EXPECT_GT(positive, 0) << "the tone's peak lies above 1";

    // Silence: every value 0 in both modes.
    const int16_t silence[kCaptureFrames] = {};
    // out still holds the tone's spectrum here, so silence has to overwrite every value rather
    // than skip it.
    for (bool fft : {false, true}) {
        computeSpectrum(silence, silence, fft, 0, out);
        for (float value : out)
            ASSERT_EQ(value, 0.0f);
    }
}

}  // namespace sound_spectrum_test
