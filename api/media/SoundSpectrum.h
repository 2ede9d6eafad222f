// The spectrum and waveform of the mixer's last buffer, as
// SoundMixer.computeSpectrum reports them: 256 values for the left channel
// followed by 256 for the right, read from the 512 captured samples of each
// side. The transform is a radix-2 complex FFT of 2,048 points with the
// positive exponent over the side's samples zero-padded, values kept in
// single precision between stages and each butterfly computed in double.
#pragma once

#include <cstdint>

namespace tolvane::soundspectrum {

constexpr int32_t kCaptureFrames = 512;
constexpr int32_t kValuesPerSide = 256;
constexpr int32_t kTransformPoints = 2048;

// The source index of output value i (0..255) for a stretch factor (0 or
// more): every second sample for 0, the first 256 for 1 and 2, and for s of
// 3 or more each sample s - 1 times.
int32_t sourceIndex(int32_t i, int32_t stretchFactor);

// The real part of the 2,048-point transform of samples (count of them,
// count <= 2048, zero-padded): out[k] = sum over n of x[n] cos(2 pi k n / 2048).
void transformRealPart(const float* samples, int32_t count, float out[kTransformPoints]);

// The 512 output values of both sides. In waveform mode a value is the
// sample / 32768; in spectrum mode 0.25 x ln|Re X[k]| where that is above 0,
// else 0.
void computeSpectrum(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor,
                     float out[2 * kValuesPerSide]);

}  // namespace tolvane::soundspectrum
