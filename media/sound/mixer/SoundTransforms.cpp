#include "media/sound/mixer/SoundTransforms.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/SoundLoopClones.h"

namespace {

using Wide = __int128;

int32_t saturate32(Wide value)
{
    constexpr Wide low = std::numeric_limits<int32_t>::min();
    constexpr Wide high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}

int16_t saturate16(Wide value)
{
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

int16_t saturate16(int64_t value)
{
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

int16_t saturate16(int32_t value)
{
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Transform values up to this magnitude keep every product of a sample in
// 64 bits: 2^23 * (2 * 2^23 * 2^15) = 2^62 < 2^63 (at 2^24 a volume and two
// shares of full size times full-scale samples reach 2^64).
constexpr int64_t kNarrowShare = int64_t{1} << 23;

bool narrow(const SoundXform& t)
{
    for (int32_t v : {t.volume, t.ll, t.lr, t.rl, t.rr}) {
        if (v > kNarrowShare || v < -kNarrowShare)
            return false;
    }
    return true;
}

// Whether every product of a sample fits in 32 bits: |volume| times the
// larger sum of a side's shares times 2^15 (the usual transforms, with
// volume and shares up to a few hundred, do). The sums and the truncating
// division are then exactly those of the wider paths.
bool fitsIn32(const SoundXform& t)
{
    const int64_t volume = t.volume < 0 ? -int64_t{t.volume} : int64_t{t.volume};
    const int64_t left = std::abs(int64_t{t.ll}) + std::abs(int64_t{t.lr});
    const int64_t right = std::abs(int64_t{t.rl}) + std::abs(int64_t{t.rr});
    // Each value is narrow here (2^23 at most), so this product fits.
    constexpr int64_t kLargestProduct = std::numeric_limits<int32_t>::max() / 32768;
    return volume * std::max<int64_t>({left, right, 100}) <= kLargestProduct;
}

template <class Product>
void transformFrames(int16_t* s, int32_t frames, bool stereo, const SoundXform& t)
{
    const Product volume = t.volume;
    if (!stereo) {
        for (int32_t i = 0; i < frames; ++i)
            s[i] = saturate16(volume * s[i] / 100);
        return;
    }
    const Product ll = t.ll;
    const Product lr = t.lr;
    const Product rl = t.rl;
    const Product rr = t.rr;
    for (int32_t i = 0; i < frames; ++i) {
        const Product left = s[2 * i];
        const Product right = s[2 * i + 1];
        s[2 * i] = saturate16(volume * (ll * left + lr * right) / 10000);
        s[2 * i + 1] = saturate16(volume * (rl * left + rr * right) / 10000);
    }
}

// The stereo transform in 32-bit lanes, for the vectoriser: transforms
// whose products fit in 32 bits, with the volume folded into the shares
// (volume * (ll * left + lr * right) has no truncation inside, and
// fitsIn32 bounds volume * ll * left as it bounds the sum).
ZINTH_SOUND_LOOP_CLONES
void transformStereo32(int16_t* __restrict s, int32_t frames, const SoundXform& t)
{
    const int32_t ll = t.volume * t.ll;
    const int32_t lr = t.volume * t.lr;
    const int32_t rl = t.volume * t.rl;
    const int32_t rr = t.volume * t.rr;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t left = s[2 * i];
        const int32_t right = s[2 * i + 1];
        s[2 * i] = static_cast<int16_t>(std::clamp((ll * left + lr * right) / 10000, -32768, 32767));
        s[2 * i + 1] = static_cast<int16_t>(std::clamp((rl * left + rr * right) / 10000, -32768, 32767));
    }
}

// Division truncating toward zero, as C++ division does.
Wide per100(Wide value)
{
    return value / 100;
}

int64_t scaled(int64_t sample, int64_t gain)
{
    return (sample * (gain >> 15)) >> 15;
}

}  // namespace

void combineSoundXform(SoundXform* result, const SoundXform& a, const SoundXform& b)
{
    const Wide volume = per100(Wide{a.volume} * b.volume);
    const Wide ll = per100(Wide{a.ll} * b.ll + Wide{a.rl} * b.lr);
    const Wide lr = per100(Wide{b.ll} * a.lr + Wide{b.lr} * a.rr);
    const Wide rl = per100(Wide{a.rl} * b.rr + Wide{a.ll} * b.rl);
    const Wide rr = per100(Wide{a.rr} * b.rr + Wide{a.lr} * b.rl);
    result->volume = saturate32(volume);
    result->ll = saturate32(ll);
    result->lr = saturate32(lr);
    result->rl = saturate32(rl);
    result->rr = saturate32(rr);
}

bool isIdentitySoundXform(const SoundXform& t)
{
    return t.volume == 100 && t.ll == 100 && t.lr == 0 && t.rl == 0 && t.rr == 100;
}

void applySoundXform(void* samples, int32_t frames, int32_t flags, const SoundXform& t)
{
    if (!(flags & SoundDataRecord::kFlag16Bit) || isIdentitySoundXform(t) || frames <= 0)
        return;
    int16_t* s = static_cast<int16_t*>(samples);
    const bool stereo = (flags & SoundDataRecord::kFlagStereo) != 0;
    if (narrow(t) && fitsIn32(t) && stereo)
        transformStereo32(s, frames, t);
    else if (narrow(t) && fitsIn32(t))
        transformFrames<int32_t>(s, frames, stereo, t);
    else if (narrow(t))
        transformFrames<int64_t>(s, frames, stereo, t);
    else
        transformFrames<Wide>(s, frames, stereo, t);
}

void scaleSamples8(uint8_t* samples, int32_t count, int32_t stride, int64_t gain, int64_t step)
{
    if (step == 0 && gain == kUnityGain)
        return;
    if (step == 0 && gain == 0) {
        for (int32_t i = 0; i < count; i += stride)
            samples[i] = 0x80;
        return;
    }
    for (int32_t i = 0; i < count; i += stride) {
        const int64_t value = scaled(int64_t{samples[i]} - 128, gain) + 128;
        samples[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
        gain += step;
    }
}

void scaleSamples16(int16_t* samples, int32_t count, int32_t stride, int64_t gain, int64_t step)
{
    if (step == 0 && gain == kUnityGain)
        return;
    if (step == 0 && gain == 0) {
        for (int32_t i = 0; i < count; i += stride)
            samples[i] = 0;
        return;
    }
    for (int32_t i = 0; i < count; i += stride) {
        samples[i] = saturate16(scaled(samples[i], gain));
        gain += step;
    }
}

namespace {

void scaleRange(bool wide, void* samples, int64_t offset, int32_t count, int32_t stride, int64_t gain, int64_t step)
{
    if (wide)
        scaleSamples16(static_cast<int16_t*>(samples) + offset, count, stride, gain, step);
    else
        scaleSamples8(static_cast<uint8_t*>(samples) + offset, count, stride, gain, step);
}

}  // namespace

namespace {

// One stretch of an envelope: frames from frameAt, each side's gain at the
// first frame and its step per frame.
struct EnvelopePiece {
    int64_t frameAt;
    int32_t frames;
    int64_t leftGain;
    int64_t leftStep;
    int64_t rightGain;
    int64_t rightStep;
};

// Walks length44 samples' worth of frames (at the rate of flags) from the
// envelope position start44, piece by piece.
template <class Visit>
void walkEnvelope(int32_t flags, int32_t length44, int64_t start44, const SoundEnvelope& envelope, Visit&& visit)
{
    const int32_t count = std::clamp(envelope.count, 0, SoundEnvelope::kMaxPoints);
    if (count == 0 || length44 <= 0)
        return;
    const int32_t shift = SoundDataRecord::kRateShifts[(flags >> SoundDataRecord::kRateShift) & 3];
    int64_t framesLeft = length44 >> shift;
    int64_t position = start44;
    int64_t frameAt = 0;
    int32_t next = 0;
    const SoundEnvelope::Point* points = envelope.points;
    while (framesLeft > 0) {
        while (next < count && int64_t{points[next].position44} <= position)
            ++next;
        int64_t leftGain;
        int64_t rightGain;
        int64_t leftStep = 0;
        int64_t rightStep = 0;
        int64_t piece = framesLeft;
        if (next == 0 || next == count) {
            const SoundEnvelope::Point& held = points[next == 0 ? 0 : count - 1];
            leftGain = int64_t{held.leftLevel} * 32768;
            rightGain = int64_t{held.rightLevel} * 32768;
        } else {
            const SoundEnvelope::Point& from = points[next - 1];
            const SoundEnvelope::Point& to = points[next];
            const int64_t span = (int64_t{to.position44} - from.position44) >> shift;
            // Two points closer than one frame at the sound's rate: the
            // level of the earlier one holds for that frame.
            if (span > 0) {
                leftStep = (int64_t{to.leftLevel} - from.leftLevel) * 32768 / span;
                rightStep = (int64_t{to.rightLevel} - from.rightLevel) * 32768 / span;
            }
            const int64_t offset = (position >> shift) - (int64_t{from.position44} >> shift);
            leftGain = int64_t{from.leftLevel} * 32768 + leftStep * offset;
            rightGain = int64_t{from.rightLevel} * 32768 + rightStep * offset;
            // At least one frame, so that a point less than a frame ahead
            // cannot hold the walk in place.
            piece = std::clamp<int64_t>((int64_t{to.position44} - position) >> shift, 1, framesLeft);
        }
        visit(EnvelopePiece{frameAt, static_cast<int32_t>(piece), leftGain, leftStep, rightGain, rightStep});
        frameAt += piece;
        framesLeft -= piece;
        position += piece << shift;
    }
}

// The envelope then the transform on each frame of 16-bit stereo, with the
// sums and saturations of the two passes.
template <class Product, bool kAtMostUnity>
void envelopeAndTransformFrames(int16_t* s, const EnvelopePiece& piece, const SoundXform& t)
{
    const Product volume = t.volume;
    const Product ll = t.ll;
    const Product lr = t.lr;
    const Product rl = t.rl;
    const Product rr = t.rr;
    int64_t leftGain = piece.leftGain;
    int64_t rightGain = piece.rightGain;
    for (int32_t f = 0; f < piece.frames; ++f) {
        Product left;
        Product right;
        if constexpr (kAtMostUnity) {
            // A gain of at most 1.0 keeps the product of a sample within
            // 32 bits and its result within 16.
            left = (int32_t{s[2 * f]} * static_cast<int32_t>(leftGain >> 15)) >> 15;
            right = (int32_t{s[2 * f + 1]} * static_cast<int32_t>(rightGain >> 15)) >> 15;
        } else {
            left = saturate16(scaled(s[2 * f], leftGain));
            right = saturate16(scaled(s[2 * f + 1], rightGain));
        }
        s[2 * f] = saturate16(volume * (ll * left + lr * right) / 10000);
        s[2 * f + 1] = saturate16(volume * (rl * left + rr * right) / 10000);
        leftGain += piece.leftStep;
        rightGain += piece.rightStep;
    }
}

bool gainsAtMostUnity(const EnvelopePiece& piece)
{
    const int64_t last = piece.frames > 0 ? piece.frames - 1 : 0;
    for (const int64_t gain : {piece.leftGain, piece.leftGain + piece.leftStep * last, piece.rightGain,
                               piece.rightGain + piece.rightStep * last}) {
        if (gain < 0 || gain > kUnityGain)
            return false;
    }
    return true;
}

// The usual case in 32-bit lanes, written for the vectoriser: gains of at
// most 1.0 and a transform whose products fit in 32 bits. Each frame's gain
// is computed from the piece's start rather than carried from the frame
// before, so that the frames are independent. Every value stays within 32
// bits: the gains lie between the piece's ends (0 to 2^30), so does every
// partial ramp, and the transform's sums are bounded as fitsIn32 checks.
ZINTH_SOUND_LOOP_CLONES
void envelopeAndTransformUnity32(int16_t* __restrict s, const EnvelopePiece& piece, const SoundXform& t)
{
    // volume * (ll * left + lr * right) is volume * ll * left + volume *
    // lr * right, without truncation; the volume goes into the shares once.
    const int32_t ll = t.volume * t.ll;
    const int32_t lr = t.volume * t.lr;
    const int32_t rl = t.volume * t.rl;
    const int32_t rr = t.volume * t.rr;
    const auto leftGain = static_cast<int32_t>(piece.leftGain);
    const auto rightGain = static_cast<int32_t>(piece.rightGain);
    const int32_t frames = piece.frames;
    // A one-frame piece's step is never used and may be of any size.
    const auto leftStep = frames > 1 ? static_cast<int32_t>(piece.leftStep) : 0;
    const auto rightStep = frames > 1 ? static_cast<int32_t>(piece.rightStep) : 0;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t leftLevel = (leftGain + leftStep * f) >> 15;
        const int32_t rightLevel = (rightGain + rightStep * f) >> 15;
        const int32_t left = (int32_t{s[2 * f]} * leftLevel) >> 15;
        const int32_t right = (int32_t{s[2 * f + 1]} * rightLevel) >> 15;
        const int32_t toLeft = (ll * left + lr * right) / 10000;
        const int32_t toRight = (rl * left + rr * right) / 10000;
        s[2 * f] = static_cast<int16_t>(std::clamp(toLeft, -32768, 32767));
        s[2 * f + 1] = static_cast<int16_t>(std::clamp(toRight, -32768, 32767));
    }
}

template <class Product>
void envelopeAndTransformPiece(int16_t* s, const EnvelopePiece& piece, const SoundXform& t)
{
    // The gains ramp linearly, so the ends bound every frame's.
    if (!gainsAtMostUnity(piece))
        envelopeAndTransformFrames<Product, false>(s, piece, t);
    else if constexpr (std::is_same_v<Product, int32_t>)
        envelopeAndTransformUnity32(s, piece, t);
    else
        envelopeAndTransformFrames<Product, true>(s, piece, t);
}

}  // namespace

void applyEnvelope(int32_t flags, void* samples, int32_t length44, int64_t start44, const SoundEnvelope& envelope)
{
    const bool stereo = (flags & SoundDataRecord::kFlagStereo) != 0;
    const bool wide = (flags & SoundDataRecord::kFlag16Bit) != 0;
    const int32_t channels = stereo ? 2 : 1;
    walkEnvelope(flags, length44, start44, envelope, [&](const EnvelopePiece& piece) {
        const int32_t frames = piece.frames;
        const int64_t base = piece.frameAt * channels;
        int64_t leftGain = piece.leftGain;
        int64_t rightGain = piece.rightGain;
        const int64_t leftStep = piece.leftStep;
        const int64_t rightStep = piece.rightStep;
        if (stereo && wide && leftStep != 0 && rightStep != 0) {
            // Both sides in one pass, as the two strided passes would.
            int16_t* s = static_cast<int16_t*>(samples) + base;
            for (int32_t f = 0; f < frames; ++f) {
                s[2 * f] = saturate16(scaled(s[2 * f], leftGain));
                s[2 * f + 1] = saturate16(scaled(s[2 * f + 1], rightGain));
                leftGain += leftStep;
                rightGain += rightStep;
            }
        } else if (stereo) {
            scaleRange(wide, samples, base, frames * 2, 2, leftGain, leftStep);
            scaleRange(wide, samples, base + 1, frames * 2 - 1, 2, rightGain, rightStep);
        } else {
            scaleRange(wide, samples, base, frames, 1, (leftGain + rightGain) / 2, (leftStep + rightStep) / 2);
        }
    });
}

void applyEnvelopeAndSoundXform(int16_t* samples, int32_t frames44, int64_t start44, const SoundEnvelope& envelope,
                                const SoundXform& t)
{
    constexpr int32_t kFlags = (3 << SoundDataRecord::kRateShift) | SoundDataRecord::kFlag16Bit |
                               SoundDataRecord::kFlagStereo;
    if (isIdentitySoundXform(t) || !narrow(t)) {
        applyEnvelope(kFlags, samples, frames44, start44, envelope);
        applySoundXform(samples, frames44, kFlags, t);
        return;
    }
    const bool in32 = fitsIn32(t);
    walkEnvelope(kFlags, frames44, start44, envelope, [&](const EnvelopePiece& piece) {
        int16_t* s = samples + piece.frameAt * 2;
        if (in32)
            envelopeAndTransformPiece<int32_t>(s, piece, t);
        else
            envelopeAndTransformPiece<int64_t>(s, piece, t);
    });
}
