/*
 * Implements the Math natives and the pseudo-random generator behind them. The elementary
 * functions forward to the C library, while pow, max and min go to the shared routines of
 * NumberFunctions. Every object owns its generator state, filled on construction from the
 * process-wide fixed seed if one is set and from the clock otherwise. Draws then advance that
 * state through nextRandom, so a fixed seed has to be stored before the object is made.
 */
#include "vm/values/numbers/MathClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Toplevel.h"
#include "vm/values/numbers/NumberFunctions.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

namespace tolvane {

namespace {

constexpr int32_t kNotAFunctionError = 1075;
constexpr int32_t kMathNotAConstructorError = 1076;
constexpr uint32_t kMathFeedbackTaps = 0x48000000u;
constexpr uint32_t kMathSequenceLength = 0x7FFFFFFFu;
// 2^-31: the generator's 31-bit values scaled into [0, 1).
constexpr double kRandomScale = 4.656612873077393e-10;

// The fixed seed: its value in the low 32 bits, bit 32 set when there is one.
std::atomic<uint64_t> s_fixedSeed{0};
// The flag lies outside the value's 32 bits, so a fixed seed of 0 (word 0x100000000) stays
// distinct from no seed (word 0).
constexpr uint64_t kFixedSeedSet = uint64_t{1} << 32;

}  // namespace

MathClass::MathClass(VTable* cvtable) : ClassClosure(cvtable)
{
    if (std::optional<uint32_t> fixed = fixedSeed())
        seedFromValue(seed, *fixed);
    else
        seedFromTimeOfDay(seed);
}

MathClass::~MathClass()
{
    seed.uValue = 0;
    seed.uXorMask = 0;
    seed.uSequenceLength = 0;
}

MathClass* MathClass::create(VTable* cvtable)
{
    MathClass* math = createSized<MathClass>(cvtable);
    // The prototype step depends on the toplevel's Object class; while that is unset, the object
    // is returned without it.
    if (math->toplevel()->objectClass)
        math->installPlainPrototype();
    return math;
}

Atom MathClass::call(int32_t, Atom*)
{
    toplevel()->throwTypeError(kNotAFunctionError);
}

Atom MathClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kMathNotAConstructorError);
}

double MathClass::abs(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Clearing bit 63 also turns -0 into +0, which a test for x < 0 would miss.
    bits &= ~(uint64_t{1} << 63);
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

double MathClass::acos(double x) { return std::acos(x); }
double MathClass::asin(double x) { return std::asin(x); }
double MathClass::atan(double x) { return std::atan(x); }
double MathClass::atan2(double y, double x) { return std::atan2(y, x); }
double MathClass::ceil(double x) { return std::ceil(x); }
double MathClass::cos(double x) { return std::cos(x); }
double MathClass::exp(double x) { return std::exp(x); }
double MathClass::floor(double x) { return std::floor(x); }
double MathClass::log(double x) { return std::log(x); }
double MathClass::sin(double x) { return std::sin(x); }
double MathClass::sqrt(double x) { return std::sqrt(x); }
double MathClass::tan(double x) { return std::tan(x); }
double MathClass::pow(double x, double y) { return mathPow(x, y); }

double MathClass::round(double x)
{
    // floor(-0.5 + 0.5) is +0, as is floor(-0 + 0.5): no zero keeps its sign.
    return std::floor(x + 0.5);
}

double MathClass::random()
{
    return nextRandom(seed);
}

double MathClass::max(double x, double y, const Atom* rest, uint32_t restCount)
{
    return mathMax(core(), x, y, rest, restCount);
}

double MathClass::min(double x, double y, const Atom* rest, uint32_t restCount)
{
    return mathMin(core(), x, y, rest, restCount);
}

double MathClass::_max(double x, double y)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x > y)
        return x;
    // Reached with x = +0 and y a zero, so the flag matters for (+0, -0): +0 with it, -0 without.
    // For (-0, +0) the final return already gives +0.
    if (x == 0 && !std::signbit(x) && y == 0)
        return core()->hasCompatibilityFlag(kCompatSignedZeroMinMax) ? x : y;
    return y;
}

double MathClass::_min(double x, double y)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x < y)
        return x;
    // Mirror of _max: (-0, +0) gives -0 with the flag and +0 without.
    if (x == 0 && std::signbit(x) && y == 0)
        return core()->hasCompatibilityFlag(kCompatSignedZeroMinMax) ? x : y;
    return y;
}

void MathClass::seedFromTimeOfDay(TRandomFast& generator)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole milliseconds: 1 s and 234567890 ns give 1000 + 234 = 1234.
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000) / 1000u;
    generator.uValue = static_cast<uint32_t>(milliseconds);
    generator.uXorMask = kMathFeedbackTaps;
    generator.uSequenceLength = kMathSequenceLength;
}

void MathClass::seedFromValue(TRandomFast& generator, uint32_t value)
{
    generator.uValue = value ? value : 1;
    generator.uXorMask = kMathFeedbackTaps;
    generator.uSequenceLength = kMathSequenceLength;
}

void MathClass::setFixedSeed(std::optional<uint32_t> value)
{
    // Flag and value travel in one atomic word, so a concurrent reader cannot see one without the
    // other.
    s_fixedSeed.store(value ? kFixedSeedSet | *value : 0, std::memory_order_release);
}

std::optional<uint32_t> MathClass::fixedSeed()
{
    const uint64_t word = s_fixedSeed.load(std::memory_order_acquire);
    if (!(word & kFixedSeedSet))
        return std::nullopt;
    // The narrowing cast drops the flag in bit 32 and leaves the seed.
    return static_cast<uint32_t>(word);
}

double MathClass::nextRandom(TRandomFast& generator)
{
    // A zero uValue marks an unseeded state, which is why seedFromValue replaces 0 with 1.
    if (generator.uValue == 0)
        seedFromTimeOfDay(generator);
    // The result stays below 1 because the raw value has 31 bits: 0x40000000 scales to 0.5.
    return generator.random() * kRandomScale;
}

}  // namespace tolvane
