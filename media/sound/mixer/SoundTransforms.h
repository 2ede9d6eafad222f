// The gains applied to a channel's samples inside the mix: sound transforms
// (a volume and a 2x2 left/right matrix, in percent) and envelopes (a gain
// per side that ramps between points over time). All work in place.
//
// Gains are fixed point with 30 fraction bits (an envelope level L is
// L * 32768, so 32768 is 1.0); a sample is multiplied by the gain shifted
// right by 15 and the product shifted right by 15. Products are computed in
// 64 bits and every result is saturated to the sample's range, so levels
// above 32768 and transform values of any size clip instead of wrapping.
#pragma once

#include <cstdint>

#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/SoundEnvelope.h"

// 1.0 in the gains' fixed point.
constexpr int64_t kUnityGain = int64_t{1} << 30;

// result = a composed with b (each term divided by 100, truncated toward
// zero, saturated to 32 bits). result may be a or b.
void combineSoundXform(SoundXform* result, const SoundXform& a, const SoundXform& b);
bool isIdentitySoundXform(const SoundXform& transform);

// Applies the transform to 16-bit samples in the layout of flags (bit 0
// stereo). Nothing for 8-bit samples or the identity.
void applySoundXform(void* samples, int32_t frames, int32_t flags, const SoundXform& transform);

// Every stride-th of count samples times gain, the gain growing by step
// after each. 8-bit samples are unsigned around 0x80.
void scaleSamples8(uint8_t* samples, int32_t count, int32_t stride, int64_t gain, int64_t step);
void scaleSamples16(int16_t* samples, int32_t count, int32_t stride, int64_t gain, int64_t step);

// Ramps length 44.1 kHz samples' worth of frames (in the layout of flags)
// through the envelope, starting at the envelope position start44.
void applyEnvelope(int32_t flags, void* samples, int32_t length44, int64_t start44, const SoundEnvelope& envelope);

// applyEnvelope then applySoundXform on 44.1 kHz 16-bit stereo frames, in
// one pass where the transform allows: the same samples as the two calls.
void applyEnvelopeAndSoundXform(int16_t* samples, int32_t frames44, int64_t start44, const SoundEnvelope& envelope,
                                const SoundXform& transform);
