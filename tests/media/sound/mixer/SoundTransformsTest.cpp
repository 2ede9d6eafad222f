// Sound transforms and envelopes: combining transforms, the transform of a
// buffer, sample scaling and envelope ramps, with the saturation that keeps
// large values from wrapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/SoundTransforms.h"

namespace {

constexpr int32_t kStereo16At44 = 0xF;
constexpr int32_t kMono16At44 = 0xE;

SoundXform xform(int32_t volume, int32_t ll, int32_t lr, int32_t rl, int32_t rr)
{
    SoundXform t;
    t.volume = volume;
    t.ll = ll;
    t.lr = lr;
    t.rl = rl;
    t.rr = rr;
    return t;
}

void expectXform(const SoundXform& t, int32_t volume, int32_t ll, int32_t lr, int32_t rl, int32_t rr)
{
    EXPECT_EQ(t.volume, volume);
    EXPECT_EQ(t.ll, ll);
    EXPECT_EQ(t.lr, lr);
    EXPECT_EQ(t.rl, rl);
    EXPECT_EQ(t.rr, rr);
}

TEST(SoundXformTest, CombineFollowsTheMatrixProductAndTruncates)
{
    SoundXform r;
    const SoundXform odd = xform(73, 31, 7, 13, 59);
    combineSoundXform(&r, SoundXform(), odd);
    expectXform(r, 73, 31, 7, 13, 59);
    combineSoundXform(&r, odd, SoundXform());
    expectXform(r, 73, 31, 7, 13, 59);
    combineSoundXform(&r, xform(50, 100, 0, 0, 100), xform(50, 100, 0, 0, 100));
    EXPECT_EQ(r.volume, 25);
    // Each term by the formula: ll = (a.ll*b.ll + a.rl*b.lr) / 100 ...
    const SoundXform a = xform(90, 80, 30, 20, 70);
    const SoundXform b = xform(110, 60, 40, 10, 50);
    combineSoundXform(&r, a, b);
    expectXform(r, 99, (80 * 60 + 20 * 40) / 100, (60 * 30 + 40 * 70) / 100, (20 * 50 + 80 * 10) / 100,
                (70 * 50 + 30 * 10) / 100);
    // Negative products truncate toward zero.
    combineSoundXform(&r, xform(-33, 100, 0, 0, 100), xform(3, 100, 0, 0, 100));
    EXPECT_EQ(r.volume, -0);
    // The result may be an input.
    SoundXform in = xform(50, 100, 0, 0, 100);
    combineSoundXform(&in, in, in);
    EXPECT_EQ(in.volume, 25);
}

TEST(SoundXformTest, LargeValuesSaturateInsteadOfOverflowing)
{
    SoundXform r;
    combineSoundXform(&r, xform(100000, 100000, 100000, 100000, 100000), xform(100000, 100000, 100000, 100000, 100000));
    expectXform(r, 100000000, 200000000, 200000000, 200000000, 200000000);
    combineSoundXform(&r, xform(INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MAX), xform(INT_MAX, INT_MAX, INT_MIN, 0, INT_MAX));
    EXPECT_EQ(r.volume, INT_MAX);
    EXPECT_EQ(r.ll, INT_MAX);  // (MAX*MAX + MIN*MIN) / 100
    EXPECT_EQ(r.lr, -(INT_MAX / 100));  // (MAX*MAX + MIN*MAX) / 100 fits: no clipping
    EXPECT_EQ(r.rl, INT_MIN);  // (MIN*MAX + MAX*0) / 100
    std::vector<int16_t> s = {1000, -1000, 3, 2};
    applySoundXform(s.data(), 2, kStereo16At44, xform(100000, 100000, 100000, 100000, 100000));
    EXPECT_EQ(s[0], 0);  // 1000 - 1000 = 0, whatever the gain
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 32767);
    EXPECT_EQ(s[3], 32767);
    std::vector<int16_t> mono = {-2, 1};
    applySoundXform(mono.data(), 2, kMono16At44, xform(INT_MAX, 0, 0, 0, 0));
    EXPECT_EQ(mono[0], -32768);
    EXPECT_EQ(mono[1], 32767);
}

struct BufferCase {
    const char* name;
    SoundXform transform;
    int32_t flags;
    std::vector<int16_t> in;
    std::vector<int16_t> out;
};

TEST(SoundXformTest, AppliedToBuffers)
{
    const std::vector<BufferCase> cases = {
        {"identity leaves samples", SoundXform(), kStereo16At44, {123, -456, 32767, -32768}, {123, -456, 32767, -32768}},
        {"right input on the left output", xform(100, 0, 100, 0, 100), kStereo16At44, {1000, 2000}, {2000, 2000}},
        {"half volume", xform(50, 100, 0, 0, 100), kStereo16At44, {1001, -1001}, {500, -500}},
        {"full-scale sum saturates", xform(100, 100, 100, 0, 100), kStereo16At44, {32767, 32767, -32768, -32768},
         {32767, 32767, -32768, -32768}},
        {"swap uses values read before the frame is written", xform(100, 0, 100, 100, 0), kStereo16At44, {7, 9}, {9, 7}},
        {"mono ignores the matrix", xform(200, 0, 0, 0, 0), kMono16At44, {100, -20000}, {200, -32768}},
        {"8-bit samples are left alone", xform(0, 0, 0, 0, 0), 0xD, {0x1234}, {0x1234}},
    };
    for (const BufferCase& c : cases) {
        std::vector<int16_t> s = c.in;
        const int32_t frames = static_cast<int32_t>(s.size()) / ((c.flags & 1) ? 2 : 1);
        applySoundXform(s.data(), frames, c.flags, c.transform);
        EXPECT_EQ(s, c.out) << c.name;
    }
}

TEST(SoundEnvelopeTest, ScaleSamples)
{
    std::vector<int16_t> wide = {1000, 1000, 1000, 1000};
    scaleSamples16(wide.data(), 4, 2, kUnityGain / 2, 0);
    EXPECT_EQ(wide, (std::vector<int16_t>{500, 1000, 500, 1000}));
    scaleSamples16(wide.data(), 4, 1, 0, 0);
    EXPECT_EQ(wide, (std::vector<int16_t>{0, 0, 0, 0}));
    std::vector<uint8_t> narrow = {0x80, 0xFF, 0x00, 0x90};
    scaleSamples8(narrow.data(), 4, 1, kUnityGain, 0);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x90}));
    scaleSamples8(narrow.data(), 4, 1, kUnityGain / 2, 0);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0x80, 0xBF, 0x40, 0x88}));
    scaleSamples8(narrow.data(), 4, 1, 0, 0);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
    // 0x80 is silence at any gain, large gains included.
    std::vector<uint8_t> silent(5, 0x80);
    scaleSamples8(silent.data(), 5, 1, int64_t{65535} * 32768, 12345);
    EXPECT_EQ(silent, std::vector<uint8_t>(5, 0x80));
    // The gain grows by the step after each sample.
    std::vector<int16_t> ramp(4, 16384);
    scaleSamples16(ramp.data(), 4, 1, 0, kUnityGain / 4);
    EXPECT_EQ(ramp, (std::vector<int16_t>{0, 4096, 8192, 12288}));
}

SoundEnvelope envelopeOf(std::initializer_list<SoundEnvelope::Point> points)
{
    SoundEnvelope e;
    for (const SoundEnvelope::Point& p : points)
        e.points[e.count++] = p;
    return e;
}

TEST(SoundEnvelopeTest, OneSecondRampAndHeldLevels)
{
    const SoundEnvelope e = envelopeOf({{0, 0, 0}, {44100, 32768, 32768}});
    std::vector<int16_t> s(2 * 44100 + 2 * 100, 20000);
    applyEnvelope(kStereo16At44, s.data(), 44100 + 100, 0, e);
    const int64_t step = int64_t{32768} * 32768 / 44100;
    for (int32_t i : {0, 1, 100, 22050, 44099}) {
        const int64_t gain = step * i;
        EXPECT_EQ(s[2 * i], static_cast<int16_t>((20000 * (gain >> 15)) >> 15)) << i;
        EXPECT_EQ(s[2 * i + 1], s[2 * i]) << i;
    }
    EXPECT_NEAR(s[2 * 22050], 10000, 2);
    // After the last point its levels hold.
    for (int32_t i = 44100; i < 44200; ++i)
        EXPECT_EQ(s[2 * i], 20000);
}

TEST(SoundEnvelopeTest, BufferSpanningAPointRampsEachSegmentFromItsOwnGain)
{
    // Left: 32768 -> 0 over 100 frames, then 0 -> 32768 over 100 frames.
    // Right: held at 16384.
    const SoundEnvelope e = envelopeOf({{0, 32768, 16384}, {100, 0, 16384}, {200, 32768, 16384}});
    std::vector<int16_t> s(2 * 60, 30000);
    applyEnvelope(kStereo16At44, s.data(), 60, 70, e);
    const int64_t down = -int64_t{32768} * 32768 / 100;
    const int64_t up = int64_t{32768} * 32768 / 100;
    for (int32_t i = 0; i < 60; ++i) {
        const int64_t p = 70 + i;
        const int64_t gain = p < 100 ? int64_t{32768} * 32768 + down * p : up * (p - 100);
        EXPECT_EQ(s[2 * i], static_cast<int16_t>((30000 * (gain >> 15)) >> 15)) << p;
        EXPECT_EQ(s[2 * i + 1], 15000) << p;
    }
}

TEST(SoundEnvelopeTest, RatesMonoAndEightBit)
{
    // 11025 Hz mono 8-bit: positions are 44.1 kHz samples, four per frame;
    // a mono ramp is the average of the two sides.
    const SoundEnvelope e = envelopeOf({{0, 32768, 0}, {400, 32768, 0}});
    std::vector<uint8_t> s(100, 0xFF);
    applyEnvelope(0x04, s.data(), 400, 0, e);
    for (uint8_t v : s)
        EXPECT_EQ(v, 128 + ((127 * (int64_t{16384} * 32768 >> 15)) >> 15));
    // Before the first point: its levels, for the whole buffer.
    const SoundEnvelope later = envelopeOf({{1000, 0, 0}, {2000, 32768, 32768}});
    std::vector<int16_t> quiet(8, 1234);
    applyEnvelope(kStereo16At44, quiet.data(), 4, 0, later);
    EXPECT_EQ(quiet, std::vector<int16_t>(8, 0));
}

TEST(SoundEnvelopeTest, LevelsAboveFullScaleSaturate)
{
    // Level 65535 is a gain of about 2: a quiet sample doubles, a loud one
    // clips at the sample range instead of wrapping.
    const SoundEnvelope e = envelopeOf({{0, 65535, 65535}});
    std::vector<int16_t> s = {1000, -1000, 30000, -30000};
    applyEnvelope(kStereo16At44, s.data(), 2, 0, e);
    EXPECT_EQ(s[0], 1999);
    EXPECT_EQ(s[1], -2000);
    EXPECT_EQ(s[2], 32767);
    EXPECT_EQ(s[3], -32768);
    std::vector<uint8_t> narrow = {0x90, 0xF0, 0x10};
    applyEnvelope(0xC, narrow.data(), 3, 0, e);
    EXPECT_EQ(narrow[0], 0x80 + 31);
    EXPECT_EQ(narrow[1], 0xFF);
    EXPECT_EQ(narrow[2], 0x00);
}

TEST(SoundEnvelopeTest, PointsCloserThanAFrameDoNotStall)
{
    // At 5512 Hz a frame is eight 44.1 kHz samples: points 3 apart give a
    // zero-frame segment, which still advances.
    const SoundEnvelope e = envelopeOf({{0, 0, 0}, {3, 32768, 32768}, {5, 0, 0}, {6, 32768, 32768}});
    std::vector<int16_t> s(16, 8000);
    applyEnvelope(0x02, s.data(), 128, 0, e);
    EXPECT_EQ(s[0], 0);
    for (size_t i = 1; i < s.size(); ++i)
        EXPECT_EQ(s[i], 8000) << i;
}

}  // namespace

namespace {

// The transform's definition on one 16-bit stereo frame, in 128 bits: each
// output the truncated quotient of the volume times a side's sum by 10000,
// saturated.
void referenceTransform(int16_t* frame, const SoundXform& t)
{
    auto saturated = [](__int128 v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    const __int128 left = frame[0];
    const __int128 right = frame[1];
    frame[0] = saturated(__int128{t.volume} * (__int128{t.ll} * left + __int128{t.lr} * right) / 10000);
    frame[1] = saturated(__int128{t.volume} * (__int128{t.rl} * left + __int128{t.rr} * right) / 10000);
}

// The transform of a buffer and the envelope and transform in one pass give
// exactly what the definition and the separate envelope pass give, for
// transforms at every width: the usual sizes, at the edge of 32-bit products
// (volume times a side's shares of 65535 and 65536), beyond it, at 2^24
// where a volume and two full shares times full-scale samples no longer fit
// in 64 bits, and at the ends of the range; and envelopes held, ramping,
// above full scale and crossing points inside the buffer.
TEST(SoundXformTest, EveryWidthGivesTheDefinitionsSamples)
{
    const std::vector<SoundXform> transforms = {
        xform(80, 90, 10, 10, 90),        xform(100, 0, 100, 100, 0),     xform(-100, 100, -100, 50, 50),
        xform(655, 50, 50, 100, 0),       xform(656, 50, 50, 100, 0),     xform(1, 65535, 0, 0, 65535),
        xform(1, 65536, 0, 0, 1),         xform(100000, 100000, 1, 1, 1), xform(1 << 24, 1 << 24, -(1 << 24), 0, 7),
        xform(INT_MAX, INT_MIN, 3, 5, INT_MAX),
    };
    std::vector<SoundEnvelope> envelopes;
    SoundEnvelope held;
    held.count = 1;
    held.points[0] = {0, 20000, 40000};
    envelopes.push_back(held);
    SoundEnvelope ramps;
    ramps.count = 4;
    ramps.points[0] = {0, 0, 65535};
    ramps.points[1] = {700, 65535, 0};
    ramps.points[2] = {1500, 32768, 32768};
    ramps.points[3] = {1501, 100, 30000};
    envelopes.push_back(ramps);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>(seed >> 16);
    };
    constexpr int32_t kFrames = 2048;
    std::vector<int16_t> input(kFrames * 2);
    for (int16_t& sample : input)
        sample = next();
    input[0] = -32768;
    input[1] = -32768;
    input[2] = 32767;
    input[3] = -32768;
    for (const SoundXform& t : transforms) {
        std::vector<int16_t> expected = input;
        for (int32_t f = 0; f < kFrames; ++f)
            referenceTransform(&expected[2 * f], t);
        std::vector<int16_t> got = input;
        applySoundXform(got.data(), kFrames, kStereo16At44, t);
        EXPECT_EQ(got, expected) << t.volume << " " << t.ll << " " << t.lr;
        for (const SoundEnvelope& e : envelopes) {
            for (int64_t start : {int64_t{0}, int64_t{600}}) {
                std::vector<int16_t> separate = input;
                applyEnvelope(kStereo16At44, separate.data(), kFrames, start, e);
                for (int32_t f = 0; f < kFrames; ++f)
                    referenceTransform(&separate[2 * f], t);
                std::vector<int16_t> fused = input;
                applyEnvelopeAndSoundXform(fused.data(), kFrames, start, e, t);
                EXPECT_EQ(fused, separate) << t.volume << " " << t.ll << " envelope of " << e.count << " from " << start;
            }
        }
    }
}


// The fused pass against the separate envelope pass and the definition of
// the transform, over random envelopes (one to eight points in any order,
// levels up to 65535, so gains above 1.0 that must saturate), random
// transforms of every width (within 32-bit products, within 64 bits, and
// anywhere in the 32-bit range), random starts and buffer lengths that are
// no multiple of a vector's lanes, and samples that reach both ends of the
// range.
TEST(SoundXformTest, FusedPassMatchesSeparatePassesOnRandomGains)
{
    std::mt19937 random(20261215);
    auto between = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    auto share = [&](int width) -> int32_t {
        switch (width) {
        case 0:
            return static_cast<int32_t>(between(-200, 200));
        case 1:
            return static_cast<int32_t>(between(-70000, 70000));
        case 2:
            return static_cast<int32_t>(between(-(1 << 23), 1 << 23));
        default:
            return static_cast<int32_t>(between(INT_MIN, INT_MAX));
        }
    };
    int32_t fastCases = 0;
    for (int round = 0; round < 400; ++round) {
        const int width = static_cast<int>(between(0, 3));
        const SoundXform t = xform(share(width), share(width), share(width), share(width), share(width));
        SoundEnvelope e;
        e.count = static_cast<int32_t>(between(1, SoundEnvelope::kMaxPoints));
        const bool loud = between(0, 2) == 0;
        for (int32_t i = 0; i < e.count; ++i) {
            e.points[i].position44 = static_cast<uint32_t>(between(0, 6000));
            e.points[i].leftLevel = static_cast<uint16_t>(between(0, loud ? 65535 : 32768));
            e.points[i].rightLevel = static_cast<uint16_t>(between(0, loud ? 65535 : 32768));
        }
        if (between(0, 1) == 0) {
            std::sort(e.points, e.points + e.count, [](const SoundEnvelope::Point& a, const SoundEnvelope::Point& b) {
                return a.position44 < b.position44;
            });
        }
        const int32_t frames = static_cast<int32_t>(between(1, 3000));
        const int64_t start = between(0, 7000);
        std::vector<int16_t> input(static_cast<size_t>(frames) * 2);
        for (int16_t& sample : input) {
            const int64_t kind = between(0, 9);
            sample = static_cast<int16_t>(kind == 0 ? -32768 : kind == 1 ? 32767 : between(-32768, 32767));
        }
        fastCases += width == 0 && !loud;
        std::vector<int16_t> separate = input;
        applyEnvelope(kStereo16At44, separate.data(), frames, start, e);
        for (int32_t f = 0; f < frames; ++f)
            referenceTransform(&separate[2 * static_cast<size_t>(f)], t);
        std::vector<int16_t> fused = input;
        applyEnvelopeAndSoundXform(fused.data(), frames, start, e, t);
        ASSERT_EQ(fused, separate) << "round " << round << ": transform " << t.volume << " " << t.ll << " " << t.lr
                                   << " " << t.rl << " " << t.rr << ", " << e.count << " points, " << frames
                                   << " frames from " << start;
    }
    // The 32-bit lanes (small transform, gains of at most 1.0) were among
    // the cases.
    EXPECT_GT(fastCases, 50);
}

}  // namespace
