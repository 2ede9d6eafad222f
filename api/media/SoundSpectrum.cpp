#include "api/media/SoundSpectrum.h"

#include <cmath>
#include <numbers>

namespace tolvane::soundspectrum {

namespace {

constexpr int32_t kTransformBits = 11;
static_assert((1 << kTransformBits) == kTransformPoints);

uint32_t reversedBits(uint32_t value)
{
    uint32_t out = 0;
    for (int32_t bit = 0; bit < kTransformBits; ++bit) {
        out = (out << 1) | (value & 1);
        value >>= 1;
    }
    return out;
}

// The twiddle factors e^(+2 pi i j / size) of every stage, in double, laid
// out stage after stage (the stage whose butterflies span `half` starts at
// half - 1) so that a butterfly loop reads them in order.
struct Twiddles {
    Twiddles()
    {
        for (int32_t half = 1; half < kTransformPoints; half <<= 1) {
            for (int32_t j = 0; j < half; ++j) {
                const double angle = std::numbers::pi * j / half;
                cosine[half - 1 + j] = std::cos(angle);
                sine[half - 1 + j] = std::sin(angle);
            }
        }
    }
    double cosine[kTransformPoints];
    double sine[kTransformPoints];
};

const Twiddles& twiddles()
{
    static const Twiddles table;
    return table;
}

// The in-place transform of values already in bit-reversed order: radix-2
// butterflies computed in double, the values stored back in single
// precision after every stage, from the stage whose butterflies span
// firstHalf on (the earlier ones done by the caller).
void butterflies(float* re, float* im, int32_t firstHalf)
{
    const Twiddles& w = twiddles();
    for (int32_t half = firstHalf; half < kTransformPoints; half <<= 1) {
        const double* wc = w.cosine + (half - 1);
        const double* ws = w.sine + (half - 1);
        for (int32_t start = 0; start < kTransformPoints; start += 2 * half) {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + half;
            float* bi = ai + half;
            for (int32_t j = 0; j < half; ++j) {
                const double tr = wc[j] * br[j] - ws[j] * bi[j];
                const double ti = wc[j] * bi[j] + ws[j] * br[j];
                const double a0 = ar[j];
                const double a1 = ai[j];
                br[j] = static_cast<float>(a0 - tr);
                bi[j] = static_cast<float>(a1 - ti);
                ar[j] = static_cast<float>(a0 + tr);
                ai[j] = static_cast<float>(a1 + ti);
            }
        }
    }
}

}  // namespace

int32_t sourceIndex(int32_t i, int32_t stretchFactor)
{
    if (stretchFactor <= 0)
        return 2 * i;
    if (stretchFactor <= 2)
        return i;
    return i / (stretchFactor - 1);
}

void transformRealPart(const float* samples, int32_t count, float out[kTransformPoints])
{
    float re[kTransformPoints] = {};
    float im[kTransformPoints] = {};
    for (int32_t n = 0; n < count && n < kTransformPoints; ++n)
        re[reversedBits(static_cast<uint32_t>(n))] = samples[n];
    butterflies(re, im, 1);
    for (int32_t k = 0; k < kTransformPoints; ++k)
        out[k] = re[k];
}

void computeSpectrum(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor,
                     float out[2 * kValuesPerSide])
{
    if (!fftMode) {
        for (int32_t i = 0; i < kValuesPerSide; ++i) {
            const int32_t k = sourceIndex(i, stretchFactor);
            out[i] = static_cast<float>(left[k] / 32768.0);
            out[kValuesPerSide + i] = static_cast<float>(right[k] / 32768.0);
        }
        return;
    }
    // Both sides in one complex transform: the left side as the real input
    // and the right as the imaginary one. For real signals the transform is
    // conjugate-symmetric, so each side's real part is the mean of the
    // packed transform's values at k and at N - k (real parts for the left
    // side, imaginary parts for the right).
    // The capture fills the first quarter of the points, so in bit-reversed
    // order every group of four holds one value and three zeros: the first
    // two stages copy that value over its group (their twiddles are 1 and
    // the zeros add nothing), exactly as their butterflies would.
    static_assert(kTransformPoints == 4 * kCaptureFrames);
    float re[kTransformPoints];
    float im[kTransformPoints];
    for (int32_t n = 0; n < kCaptureFrames; ++n) {
        const uint32_t at = reversedBits(static_cast<uint32_t>(n));
        const float l = static_cast<float>(left[n] / 32768.0);
        const float r = static_cast<float>(right[n] / 32768.0);
        for (uint32_t j = 0; j < 4; ++j) {
            re[at + j] = l;
            im[at + j] = r;
        }
    }
    butterflies(re, im, 4);
    for (int32_t i = 0; i < kValuesPerSide; ++i) {
        const int32_t k = sourceIndex(i, stretchFactor);
        const int32_t mirror = (kTransformPoints - k) & (kTransformPoints - 1);
        const double sides[2] = {0.5 * (double(re[k]) + double(re[mirror])),
                                 0.5 * (double(im[k]) + double(im[mirror]))};
        // Only a magnitude above 1 has a positive logarithm; the logarithm
        // is taken in single precision, as the value is stored.
        for (int32_t side = 0; side < 2; ++side) {
            const float magnitude = static_cast<float>(std::fabs(sides[side]));
            out[side * kValuesPerSide + i] = magnitude > 1.0f ? 0.25f * std::log(magnitude) : 0.0f;
        }
    }
}

}  // namespace tolvane::soundspectrum
