// The interpreter's operations against a plain scalar reference of each
// formula, one lane at a time, and the edge cases of the operations: NaN
// and zero divisors, ties, conditional blocks, sampling and the output
// write.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "render/surfaces/shaders/SSMIR.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderRig.h"

namespace {

using shader_test::IrProgram;
using shader_test::ShaderRig;
using shader_test::TestImage;
using namespace shaders;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// D = op(A, B) over four lanes: register 1 is A, 2 is B, 3 is S, 4 is D.
struct Lanes {
    uint32_t d[4];
};
// Builds a program of a single operation and runs it on one batch. Operands and result travel as
// raw bits, so integers, floats and NaN patterns all pass through unchanged. Register 4 starts as
// 0xDEADBEEF, which shows the lanes an operation leaves alone. A null s puts zeros into register
// 3.
Lanes runOperation(uint8_t opcode, const uint32_t a[4], const uint32_t b[4], const uint32_t s[4] = nullptr)
{
    IrProgram p(4);
    // Select reads a third source register, which op() has no argument for.
    if (opcode == kSelect)
        p.select(4, 1, 2, 3);
    else
        p.op(opcode, 4, 1, 2);
    p.endBatch();
    ShaderRig rig(p);
    EXPECT_TRUE(rig->hasProgram());
    for (int l = 0; l < 4; ++l) {
        rig.setBits(1, l, a[l]);
        rig.setBits(2, l, b[l]);
        rig.setBits(3, l, s ? s[l] : 0);
        rig.setBits(4, l, 0xDEADBEEF);
    }
    rig->run(4, 1, 4);
    Lanes out;
    for (int l = 0; l < 4; ++l)
        out.d[l] = rig.bitsAt(4, l);
    return out;
}

bool sameFloat(float x, float y)
{
    // Any NaN matches any NaN, whatever its sign and payload. All other values must agree in every
    // bit, so 0 and -0 count as different although == calls them equal.
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
}

// The scalar reference, from the formulas as written: b is register B, a
// register A; transcendental functions in double, rounded to float.
double ecmaPow(double base, double e)
{
    // The C library returns 1 for pow(1, NaN) and for 1 or -1 raised to an infinity. The
    // ECMAScript rule followed here gives NaN, so these cases are taken out before std::pow sees
    // them.
    if (std::isnan(e) || (std::isinf(e) && std::fabs(base) == 1.0))
        return NAN;
    return std::pow(base, e);
}
// The one rounding to float after a calculation in double.
float viaDouble(double v) { return static_cast<float>(v); }

struct FloatOp {
    const char* name;
    uint8_t opcode;
    // Takes B first and A second, the reverse of runOperation, because the formulas read B op A:
    // sub is B - A and div is B / A. Operations with one operand use A and ignore B.
    std::function<float(float b, float a)> reference;
};

const std::vector<FloatOp>& floatOps()
{
    // Where a formula rounds is part of the reference. Mod rounds B / A to float before the floor
    // and does the rest in double; log2 divides two logarithms already rounded to float; rsqrt
    // takes the reciprocal of a rounded root. The comparisons in min and max are false for NaN, so
    // A comes out when B is NaN.
    static const std::vector<FloatOp> ops = {
        {"add", kAdd, [](float b, float a) { return b + a; }},
        {"sub", kSub, [](float b, float a) { return b - a; }},
        {"mul", kMul, [](float b, float a) { return b * a; }},
        {"div", kDiv, [](float b, float a) { return b / a; }},
        {"min", kMin, [](float b, float a) { return b < a ? b : a; }},
        {"max", kMax, [](float b, float a) { return b > a ? b : a; }},
        {"mod", kMod, [](float b, float a) { return viaDouble(double(b) - double(a) * std::floor(double(float(b / a)))); }},
        {"pow", kPow, [](float b, float a) { return viaDouble(ecmaPow(b, a)); }},
        {"step", kStep, [](float b, float a) { return b < a ? 0.0f : 1.0f; }},
        {"atan2", kAtan2, [](float b, float a) { return viaDouble(std::atan2(double(b), double(a))); }},
        {"abs", kAbs, [](float, float a) { return std::fabs(a); }},
        {"rcp", kRcp, [](float, float a) { return 1.0f / a; }},
        {"sin", kSin, [](float, float a) { return viaDouble(std::sin(double(a))); }},
        {"cos", kCos, [](float, float a) { return viaDouble(std::cos(double(a))); }},
        {"tan", kTan, [](float, float a) { return viaDouble(std::tan(double(a))); }},
        {"asin", kAsin, [](float, float a) { return viaDouble(std::asin(double(a))); }},
        {"acos", kAcos, [](float, float a) { return viaDouble(std::acos(double(a))); }},
        {"atan", kAtan, [](float, float a) { return viaDouble(std::atan(double(a))); }},
        {"sign", kSign, [](float, float a) { return a < 0 ? -1.0f : a > 0 ? 1.0f : 0.0f; }},
        {"sqrt", kSqrt, [](float, float a) { return viaDouble(std::sqrt(double(a))); }},
        {"rsqrt", kRsqrt, [](float, float a) { return 1.0f / viaDouble(std::sqrt(double(a))); }},
        {"exp", kExp, [](float, float a) { return viaDouble(std::exp(double(a))); }},
        {"exp2", kExp2, [](float, float a) { return viaDouble(ecmaPow(2.0, a)); }},
        {"log", kLog, [](float, float a) { return viaDouble(std::log(double(a))); }},
        {"log2", kLog2, [](float, float a) { return viaDouble(std::log(double(a))) / viaDouble(std::log(2.0)); }},
        {"floor", kFloor, [](float, float a) { return viaDouble(std::floor(double(a))); }},
        {"ceil", kCeil, [](float, float a) { return viaDouble(std::ceil(double(a))); }},
        {"fract", kFract, [](float, float a) { return a - viaDouble(std::floor(double(a))); }},
    };
    return ops;
}

// Every float operation over a table of operands (signs, zeros, ties,
// infinities, NaN, large values) and random ones, lane by lane.
TEST(ShaderOperationsTest, FloatOperationsFollowTheScalarReference)
{
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, 3.5f, -2.5f, 0.25f, 7.0f, -3.0f,
                                 100.0f, 1e30f, -1e-30f, kInf, -kInf, kNaN, 8388609.0f, 0.999f};
    // The fixed seed repeats the same operands from run to run, so a failure can be reproduced.
    std::mt19937 random(151);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    for (int i = 0; i < 24; ++i)
        values.push_back(spread(random));
    for (const FloatOp& op : floatOps()) {
        SCOPED_TRACE(op.name);
        // The table has 20 + 24 = 44 values. With i moving by 1 and j by 4, the four lanes of 44 *
        // 11 runs cover each of the 44 * 44 ordered pairs exactly once. That holds as long as the
        // table's size is a multiple of 4.
        for (size_t i = 0; i < values.size(); i += 1) {
            for (size_t j = 0; j < values.size(); j += 4) {
                uint32_t a[4], b[4];
                for (int l = 0; l < 4; ++l) {
                    // The index wraps around, so at i = 43 the lanes take the values 43, 0, 1 and
                    // 2.
                    a[l] = std::bit_cast<uint32_t>(values[(i + l) % values.size()]);
                    b[l] = std::bit_cast<uint32_t>(values[(j + l) % values.size()]);
                }
                const Lanes out = runOperation(op.opcode, a, b);
                for (int l = 0; l < 4; ++l) {
                    const float fa = std::bit_cast<float>(a[l]);
                    const float fb = std::bit_cast<float>(b[l]);
                    const float want = op.reference(fb, fa);
                    ASSERT_TRUE(sameFloat(std::bit_cast<float>(out.d[l]), want))
                        << "A " << fa << " B " << fb << " got " << std::bit_cast<float>(out.d[l]) << " want " << want;
                }
            }
        }
    }
}

// The integer and comparison operations: wrap-around and the exact
// answers of the edge rows, given as the formulas' results.
TEST(ShaderOperationsTest, IntegerAndComparisonOperations)
{
    // These two put signed integers and floats into the table as the raw bits the registers hold.
    const auto bits = [](int32_t v) { return static_cast<uint32_t>(v); };
    const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    struct Case {
        const char* name;
        uint8_t opcode;
        uint32_t a[4];
        uint32_t b[4];
        uint32_t want[4];
    };
    const int32_t kMinInt = std::numeric_limits<int32_t>::min();
    const int32_t kMaxInt = std::numeric_limits<int32_t>::max();
    // A is the right-hand operand, so the divide row computes -7 / 2 = -3, truncated. The smallest
    // integer divided by -1 has no int32 result and is expected to wrap back to itself.
    // Comparisons answer with the integer 1 or 0, not with a mask of all ones. 16777217 lies
    // halfway between two floats and goes to the even one. The pattern 0x7F800001 is a signalling
    // NaN, which a move has to leave as it is.
    const Case cases[] = {
        {"int add wraps", kIntAdd, {bits(1), bits(-1), bits(1), 5}, {bits(kMaxInt), 0, bits(-3), 7},
         {bits(kMinInt), bits(-1), bits(-2), 12}},
        {"int sub is B - A", kIntSub, {bits(1), bits(5), 0, bits(1)}, {bits(kMinInt), bits(3), 0, 10},
         {bits(kMaxInt), bits(-2), 0, 9}},
        {"int mul wraps", kIntMul, {bits(65536), bits(-3), 0, 7}, {bits(65536), 4, 9, bits(-7)},
         {0, bits(-12), 0, bits(-49)}},
        {"int div by 0 gives 0, truncates", kIntDiv, {0, bits(2), bits(-2), bits(-1)},
         {bits(17), bits(-7), bits(7), bits(kMinInt)}, {0, bits(-3), bits(-3), bits(kMinInt)}},
        {"not", kNot, {0, 0xFFFFFFFFu, 0x0F0F0F0Fu, 1}, {0, 0, 0, 0}, {0xFFFFFFFFu, 0, 0xF0F0F0F0u, 0xFFFFFFFEu}},
        {"or", kOr, {0xF0, 0, 1, 0x80000000u}, {0x0F, 0, 2, 1}, {0xFF, 0, 3, 0x80000001u}},
        {"and", kAnd, {0xF0, 0xFF, 1, 0x80000001u}, {0x3C, 0x0F, 2, 0x80000000u}, {0x30, 0x0F, 0, 0x80000000u}},
        {"xor", kXor, {0xF0, 0xFF, 1, 7}, {0x3C, 0x0F, 1, 0}, {0xCC, 0xF0, 0, 7}},
        {"int equal", kIntEqual, {1, bits(-1), 0, 5}, {1, 1, 0, 6}, {1, 0, 1, 0}},
        {"int not equal", kIntNotEqual, {1, bits(-1), 0, 5}, {1, 1, 0, 6}, {0, 1, 0, 1}},
        {"int less than is B < A", kIntLessThan, {1, bits(-1), 0, 5}, {0, 1, 0, 6}, {1, 0, 0, 0}},
        {"int less or equal is B <= A", kIntLessEqual, {1, bits(-1), 0, 5}, {1, bits(-2), 1, 6}, {1, 1, 0, 0}},
        {"equal, NaN unequal", kEqual, {f(1), f(kNaN), f(0.0f), f(2)}, {f(1), f(kNaN), f(-0.0f), f(3)}, {1, 0, 1, 0}},
        {"not equal, NaN unequal", kNotEqual, {f(1), f(kNaN), f(0.0f), f(2)}, {f(1), f(kNaN), f(-0.0f), f(3)},
         {0, 1, 0, 1}},
        {"less than is B < A", kLessThan, {f(2), f(kNaN), f(1), f(-1)}, {f(1), f(0), f(1), f(-2)}, {1, 0, 0, 1}},
        {"less or equal is B <= A", kLessEqual, {f(2), f(kNaN), f(1), f(-1)}, {f(3), f(0), f(1), f(-2)},
         {0, 0, 1, 1}},
        {"float to int rounds half to even", kFloatToInt, {f(2.5f), f(3.5f), f(-2.5f), f(-0.5f)}, {},
         {2, 4, bits(-2), 0}},
        {"float to int saturates, NaN 0", kFloatToInt, {f(1e20f), f(-1e20f), f(kNaN), f(1.4999999f)}, {},
         {bits(kMaxInt), bits(kMinInt), 0, 1}},
        {"int to float", kIntToFloat, {bits(-3), 16777217, 0, bits(kMinInt)}, {},
         {f(-3.0f), f(16777216.0f), f(0.0f), f(-2147483648.0f)}},
        {"move keeps the bits", kMove, {f(kNaN), 0x7F800001u, 0, 0xFFFFFFFFu}, {},
         {f(kNaN), 0x7F800001u, 0, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lanes out = runOperation(c.opcode, c.a, c.b);
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(out.d[l], c.want[l]) << "lane " << l;
    }
}

// The edges the operations promise, each with the answer the rule gives.
TEST(ShaderOperationsTest, FloatEdgeCases)
{
    const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    struct Case {
        const char* name;
        uint8_t opcode;
        float a, b;
        float want;
    };
    // The columns are A and then B, so "1 / 0" has 0 first. Mod of B = -1 by A = 3 takes the floor
    // of -0.33, which is -1, and gives -1 + 3 = 2. Fract of -0.25 subtracts the floor of -1 and
    // gives 0.75.
    const Case cases[] = {
        {"1 / 0 is +infinity", kDiv, 0.0f, 1.0f, kInf},
        {"-1 / 0 is -infinity", kDiv, 0.0f, -1.0f, -kInf},
        {"0 / 0 is NaN", kDiv, 0.0f, 0.0f, kNaN},
        {"step with a NaN edge is 1", kStep, kNaN, 0.5f, 1.0f},
        {"step with a NaN value is 1", kStep, 0.5f, kNaN, 1.0f},
        {"step below the edge is 0", kStep, 0.5f, 0.25f, 0.0f},
        {"sign of NaN is 0", kSign, kNaN, 0.0f, 0.0f},
        {"sign of -0 is 0", kSign, -0.0f, 0.0f, 0.0f},
        {"min with NaN in B gives A", kMin, 3.0f, kNaN, 3.0f},
        {"max with NaN in B gives A", kMax, 3.0f, kNaN, 3.0f},
        {"pow with a NaN exponent is NaN", kPow, kNaN, 1.0f, kNaN},
        {"pow of 1 to infinity is NaN", kPow, kInf, 1.0f, kNaN},
        {"exp2 of 10", kExp2, 10.0f, 0.0f, 1024.0f},
        {"abs clears the sign of -0", kAbs, -0.0f, 0.0f, 0.0f},
        {"mod keeps the sign of the divisor", kMod, 3.0f, -1.0f, 2.0f},
        {"fract of -0.25", kFract, -0.25f, 0.0f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same operands go into all four lanes, so every lane has to give the one answer.
        const uint32_t a[4] = {f(c.a), f(c.a), f(c.a), f(c.a)};
        const uint32_t b[4] = {f(c.b), f(c.b), f(c.b), f(c.b)};
        const Lanes out = runOperation(c.opcode, a, b);
        // Bit for bit (so the sign of a zero counts), any NaN for NaN.
        for (int l = 0; l < 4; ++l)
            EXPECT_TRUE(sameFloat(std::bit_cast<float>(out.d[l]), c.want)) << std::bit_cast<float>(out.d[l]);
    }
}

TEST(ShaderOperationsTest, FloatToIntRoundsHalfToEvenUnderAnotherRoundingMode)
{
    const uint32_t a[4] = {std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(3.5f),
                           std::bit_cast<uint32_t>(-2.5f), std::bit_cast<uint32_t>(0.5f)};
    const uint32_t none[4] = {};
    const int previous = std::fegetround();
    // Rounding upward would turn 2.5 into 3 and 0.5 into 1, so lanes 0 and 3 show whether the
    // conversion follows the current mode. The other two come out the same either way.
    std::fesetround(FE_UPWARD);
    const Lanes out = runOperation(kFloatToInt, a, none);
    // Read before the old mode is put back, to show that the run left the caller's mode alone. The
    // old mode returns before the checks, so that the tests after this one start with normal
    // rounding.
    const int during = std::fegetround();
    std::fesetround(previous);
    EXPECT_EQ(during, FE_UPWARD);
    EXPECT_EQ(out.d[0], 2u);
    EXPECT_EQ(out.d[1], 4u);
    EXPECT_EQ(out.d[2], static_cast<uint32_t>(-2));
    EXPECT_EQ(out.d[3], 0u);
}

TEST(ShaderOperationsTest, SelectAndClearWhereZero)
{
    // Operand A is the selector. Lanes 0 and 3 hold 1 and take B, giving 10 and 13; lanes 1 and 2
    // take S, giving 21 and 22.
    const uint32_t a[4] = {1, 0, 2, 1};
    const uint32_t b[4] = {10, 11, 12, 13};
    const uint32_t s[4] = {20, 21, 22, 23};
    const Lanes picked = runOperation(kSelect, a, b, s);
    EXPECT_EQ(picked.d[0], 10u);
    EXPECT_EQ(picked.d[1], 21u);
    EXPECT_EQ(picked.d[2], 22u);  // only the integer 1 selects B
    EXPECT_EQ(picked.d[3], 13u);
    // The zero test looks at the integer bits: 0x80000000 would be -0 as a float, yet lane 2 keeps
    // its old content. Lanes with a zero are set to 0, and B plays no part in the result.
    const uint32_t zeroes[4] = {0, 5, 0x80000000u, 0};
    const Lanes cleared = runOperation(kClearWhereZero, zeroes, b);
    EXPECT_EQ(cleared.d[0], 0u);
    EXPECT_EQ(cleared.d[1], 0xDEADBEEFu);
    EXPECT_EQ(cleared.d[2], 0xDEADBEEFu);
    EXPECT_EQ(cleared.d[3], 0u);
}

// Conditional blocks run lane by lane: per lane, the branch its own
// condition picks, and nested blocks switch lanes off within the outer one.
TEST(ShaderOperationsTest, ConditionalBlocksRunEachLaneThroughItsBranch)
{
    // r1 condition, r2 inner condition; r5 = 100 in the true branch, 200 in
    // the else; within the true branch r6 = 7 when r2, else untouched.
    IrProgram p(8);
    p.constant(3, 100.0f).constant(4, 200.0f).constant(7, 7.0f);
    // The outermost if states how many levels its block needs, here 2; the inner if passes 0.
    p.ifTrue(1, 2);
    p.op(kMove, 5, 3);
    p.ifTrue(2, 0).op(kMove, 6, 7).endIf();
    p.orElse();
    p.op(kMove, 5, 4);
    p.endIf();
    p.endBatch();
    ShaderRig rig(p);
    ASSERT_TRUE(rig->hasProgram());
    // Lane 0 takes both true branches. Lane 1 goes to the else, so its inner condition of 1 must
    // have no effect and r6 stays -1. Lanes 2 and 3 enter the outer block but fail the inner
    // condition.
    const uint32_t cond[4] = {1, 0, 2, 1};
    const uint32_t inner[4] = {1, 1, 0, 0};
    for (int l = 0; l < 4; ++l) {
        rig.setBits(1, l, cond[l]);
        rig.setBits(2, l, inner[l]);
        // The -1 marks r6 as untouched in the lanes that never reach the inner move.
        rig.setFloat(6, l, -1.0f);
    }
    rig->run(4, 1, 4);
    // An if on 2 (not 0) takes the true branch.
    const float wantR5[4] = {100.0f, 200.0f, 100.0f, 100.0f};
    const float wantR6[4] = {7.0f, -1.0f, -1.0f, -1.0f};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(rig.floatAt(5, l), wantR5[l]) << l;
        EXPECT_EQ(rig.floatAt(6, l), wantR6[l]) << l;
    }
    // Closing the outer block has to bring back depth 0 and the full lane range, since a following
    // batch would otherwise begin with lanes switched off.
    EXPECT_EQ(rig->conditionDepth, 0u);
    EXPECT_EQ(rig->conditionMask, 0u);
    EXPECT_EQ(rig->firstLane, 0);
    EXPECT_EQ(rig->endLane, 4);
}

// Output of one pixel per lane into an 8-bit image: the registers r1..r4
// hold red, green, blue, alpha.
std::vector<uint32_t> writePixels(const float rgba[][4], int lanes, uint8_t mask, uint8_t format,
                                  std::vector<float>* alphaAfter = nullptr)
{
    TestImage out(4, 1, format);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    // In the mask, bit 3 is red, bit 2 green, bit 1 blue and bit 0 alpha.
    ShaderRig rig(IrProgram(4).writeOutput(1, mask).endBatch(), block);
    for (int l = 0; l < lanes; ++l) {
        for (int k = 0; k < 4; ++k)
            rig.setFloat(1 + k, l, rgba[l][k]);
    }
    rig->run(lanes, 1, lanes);
    std::vector<uint32_t> result;
    for (int l = 0; l < lanes; ++l) {
        // Pixels of four 16-bit channels lie in memory as blue, green, red, alpha. They are packed
        // into the layout of the 8-bit pixel, so one expected value serves both formats; that
        // works because the write stores 0 to 255 in either.
        if ((format & 0xF) == 1) {
            uint16_t v[4];
            std::memcpy(v, out.at(l, 0), 8);
            result.push_back(uint32_t(v[3]) << 24 | uint32_t(v[2]) << 16 | uint32_t(v[1]) << 8 | v[0]);
        } else {
            result.push_back(out.pixel32(l, 0));
        }
        // Read after the run, because an output write without alpha changes this register.
        if (alphaAfter)
            alphaAfter->push_back(rig.floatAt(4, l));
    }
    return result;
}

// The slot the write rule gives: alpha clamped to [0, 1], colours to
// [0, alpha], NaN as 0, times 255 rounded half to even.
uint32_t expectedSlot(float v, float limit)
{
    // NaN needs its own test, as both v < 0 and v > limit are false for it. The limit for a colour
    // is its pixel's alpha, already clamped, which keeps the stored pixel premultiplied.
    if (std::isnan(v) || v < 0)
        v = 0;
    if (v > limit)
        v = limit;
    return static_cast<uint32_t>(std::nearbyint(v * 255.0f));
}

TEST(ShaderOperationsTest, WriteOutputClampsToAlphaAndRoundsHalfToEven)
{
    const float pixels[][4] = {
        {0.8f, 0.2f, 0.0f, 0.5f},    // 0.8 under 0.5 is 128 (127.5 to even)
        {kNaN, 0.5f, 1.0f, 1.0f},    // NaN colour under a valid alpha is 0
        {-1.0f, 2.0f, 0.25f, 3.0f},  // alpha above 1 is 1
        {0.5f, 0.5f, 0.5f, kNaN},    // NaN alpha is 0: every colour 0
    };
    // Lane 2 shows all the limits at once: alpha 3 becomes 1, red -1 becomes 0, green 2 becomes
    // 255, and blue 0.25 * 255 = 63.75 becomes 64.
    for (uint8_t format : {ChannelDescriptor::kFourBytes, ChannelDescriptor::kFourShorts}) {
        SCOPED_TRACE(int(format));
        const std::vector<uint32_t> got = writePixels(pixels, 4, 0xF, format);
        for (int l = 0; l < 4; ++l) {
            float a = pixels[l][3];
            // std::clamp returns NaN for NaN, since its comparisons are false, so NaN is replaced
            // beforehand.
            a = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f);
            const uint32_t want = expectedSlot(a, 1.0f) << 24 | expectedSlot(pixels[l][0], a) << 16 |
                                  expectedSlot(pixels[l][1], a) << 8 | expectedSlot(pixels[l][2], a);
            EXPECT_EQ(got[l], want) << "lane " << l;
        }
        // Two results are also given as plain numbers, so the test does not rest on expectedSlot
        // alone.
        EXPECT_EQ(got[0] >> 16 & 0xFF, 128u);
        EXPECT_EQ(got[1] >> 16 & 0xFF, 0u);
    }
}

TEST(ShaderOperationsTest, WriteOutputWithoutAlphaStores255AndSetsTheRegisterToOne)
{
    // The alpha registers hold 0.1 and 0, values that would cut the colours if they were used.
    // With alpha not selected the limit is 1, so red 0.2 is stored as 51 and the second pixel's
    // red as 255.
    const float pixels[][4] = {{0.2f, 0.4f, 0.6f, 0.1f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    std::vector<float> alpha;
    const std::vector<uint32_t> got = writePixels(pixels, 2, 0b1110, ChannelDescriptor::kFourBytes, &alpha);
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(got[l] >> 24, 255u);
        EXPECT_EQ(got[l] >> 16 & 0xFF, expectedSlot(pixels[l][0], 1.0f));
        EXPECT_EQ(alpha[l], 1.0f);
    }
    // Unselected colours store 0.
    const std::vector<uint32_t> redOnly = writePixels(pixels, 1, 0b1001, ChannelDescriptor::kFourBytes);
    EXPECT_EQ(redOnly[0] & 0xFFFF, 0u);
}

TEST(ShaderOperationsTest, WriteOutputOfFloatsStoresTheChannelsItHas)
{
    TestImage out(2, 1, ChannelDescriptor::makeFormat(3, ChannelDescriptor::kKindFloat));
    std::fill(out.bytes.begin(), out.bytes.end(), 0);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    // The mask selects red, blue and alpha. The image has three channels, so the alpha has no
    // place in it, while blue keeps its own third place although green is left out.
    ShaderRig rig(IrProgram(4).writeOutput(1, 0b1011).endBatch(), block);
    for (int l = 0; l < 2; ++l) {
        for (int k = 0; k < 4; ++k)
            rig.setFloat(1 + k, l, 10.0f * l + k + 0.5f);
    }
    // Has to follow the loop, which has just put 10.5 into this register.
    rig.setFloat(1, 1, kNaN);
    rig->run(2, 1, 2);
    for (int l = 0; l < 2; ++l) {
        float v[3];
        std::memcpy(v, out.at(l, 0), sizeof v);
        EXPECT_TRUE(sameFloat(v[0], l == 1 ? kNaN : 0.5f));  // no clamping
        EXPECT_EQ(v[1], 0.0f);                                // not selected
        EXPECT_EQ(v[2], 10.0f * l + 2.5f);
    }
}

// Sampling: r1 x, r2 y; r3..r6 the components.
struct Sampled {
    float rgba[4];
};
// Samples one point in a single lane, from channel 1 into registers 3 to 6. These start at -9, a
// value the images in these tests do not contain, so a component that was not written can be
// recognised.
Sampled sampleAt(TestImage& image, float x, float y, bool linear, uint8_t mask = 0xF)
{
    ChannelDescriptors block;
    block.channel[1] = image.descriptor();
    TestImage out(1, 1, ChannelDescriptor::kFourBytes);
    block.channel[0] = out.descriptor();
    ShaderRig rig(IrProgram(6).sample(3, 1, 1, 2, linear, mask).endBatch(), block);
    EXPECT_TRUE(rig->hasProgram());
    for (int k = 0; k < 4; ++k)
        rig.setFloat(3 + k, 0, -9.0f);
    // The coordinates go straight into the registers the sample reads, so no step or start
    // position of a channel takes part.
    rig.setFloat(1, 0, x);
    rig.setFloat(2, 0, y);
    rig->run(1, 1, 1);
    Sampled s;
    for (int k = 0; k < 4; ++k)
        s.rgba[k] = rig.floatAt(3 + k, 0);
    return s;
}

// Multiplies by the float nearest to 1/255 instead of dividing by 255. The two can differ in the
// last bit, and the callers compare with EXPECT_EQ.
float byteValue(uint32_t v) { return static_cast<float>(v) * std::bit_cast<float>(0x3B808081u); }

TEST(ShaderOperationsTest, NearestSamplingClampsToTheImage)
{
    TestImage image(5, 3, ChannelDescriptor::kFourBytes);
    for (int y = 0; y < 3; ++y) {
        // The alpha x + 10 y + 1 differs for every pixel, so a wrong row or column cannot pass.
        // Red, green and blue are 1, 2 and 3 times x + 1: column 2 of row 1 holds alpha 13, red 3,
        // green 6 and blue 9.
        for (int x = 0; x < 5; ++x)
            image.setPixel32(x, y, 0x01000000u * (x + 10 * y + 1) | 0x00010203u * (x + 1));
    }
    struct Case {
        float x, y;
        int column, row;
    };
    // With the sampling offset -0.5, a coordinate reads the pixel it falls
    // in: -3.7 reads column 0, w + 10 column w - 1.
    const Case cases[] = {{-3.7f, 0.5f, 0, 0}, {15.0f, 0.5f, 4, 0}, {2.5f, 1.5f, 2, 1}, {2.99f, 2.2f, 2, 2},
                          {1.0f, 1e9f, 1, 2},  {kNaN, kNaN, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Sampled s = sampleAt(image, c.x, c.y, false);
        const uint32_t p = image.pixel32(c.column, c.row);
        // The registers receive red, green, blue and alpha in that order, while the pixel word has
        // alpha on top and blue at the bottom.
        EXPECT_EQ(s.rgba[0], byteValue(p >> 16 & 0xFF));
        EXPECT_EQ(s.rgba[1], byteValue(p >> 8 & 0xFF));
        EXPECT_EQ(s.rgba[2], byteValue(p & 0xFF));
        EXPECT_EQ(s.rgba[3], byteValue(p >> 24));
    }
    // Only the selected components are written.
    const Sampled greenOnly = sampleAt(image, 0.5f, 0.5f, false, 0b0100);
    EXPECT_EQ(greenOnly.rgba[0], -9.0f);
    EXPECT_NE(greenOnly.rgba[1], -9.0f);
    EXPECT_EQ(greenOnly.rgba[3], -9.0f);
}

// The 8-bit linear rule in integers, floors toward minus infinity.
int lerpByte(int p00, int p10, int p01, int p11, int ax, int ay)
{
    // Plain integer division would cut toward zero and give other results for falling values. From
    // 255 to 0 at weight 128, -32640 / 256 = -127.5 goes down to -128 and leaves 127. From 0 to
    // 255, 127.5 goes down to 127 as well.
    const auto floorDiv = [](int n) { return static_cast<int>(std::floor(n / 256.0)); };
    // Blends along the upper row, then along the lower row, and last between the two. The floor is
    // taken after each step, so the order affects the result.
    const int t = p00 + floorDiv(ax * (p10 - p00));
    const int u = p01 + floorDiv(ax * (p11 - p01));
    return t + floorDiv(ay * (u - t));
}

TEST(ShaderOperationsTest, LinearSamplingOfBytes)
{
    TestImage image(3, 2, ChannelDescriptor::kFourBytes);
    image.setPixel32(0, 0, 0xFF00FF00u);
    image.setPixel32(1, 0, 0x00FF00FFu);
    image.setPixel32(2, 0, 0x80402010u);
    image.setPixel32(0, 1, 0x10203040u);
    image.setPixel32(1, 1, 0xFFFFFFFFu);
    image.setPixel32(2, 1, 0x00000000u);
    struct Case {
        const char* name;
        float x, y;
    };
    const Case cases[] = {
        {"halfway between 0 and 255 both ways", 1.0f, 0.5f},
        {"quarter across and down", 0.75f + 0.5f, 0.75f},
        {"last column uses the same pixel twice", 2.9f, 0.5f},
        {"last row uses the same row twice", 1.2f, 1.9f},
        {"before the first column", -5.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sampled s = sampleAt(image, c.x, c.y, true);
        // Coordinates become fixed point with 8 fraction bits, measured from the first pixel's
        // centre. An x of 1.25 gives 192, which is column 0 with weight 192, and a y of 0.75 gives
        // 64. An x of -5 gives -1408, which is raised to 0, so the weight is 0 too.
        const int fx = std::max(0, static_cast<int>(std::nearbyint((c.x - 0.5f) * 256.0f)));
        const int fy = std::max(0, static_cast<int>(std::nearbyint((c.y - 0.5f) * 256.0f)));
        // An x of 2.9 gives 614, which is column 2 with weight 102. There is no column 3, so the
        // neighbour is column 2 again and the weight has no effect.
        const int ix = std::min(fx >> 8, 2), iy = std::min(fy >> 8, 1);
        const int nx = ix < 2 ? ix + 1 : ix, ny = iy < 1 ? iy + 1 : iy;
        // Bit positions of red, green, blue and alpha, in the order of the registers.
        const int shifts[4] = {16, 8, 0, 24};
        for (int k = 0; k < 4; ++k) {
            const auto byte = [&](int x, int y) { return static_cast<int>(image.pixel32(x, y) >> shifts[k] & 0xFF); };
            const int v = lerpByte(byte(ix, iy), byte(nx, iy), byte(ix, ny), byte(nx, ny), fx & 255, fy & 255);
            EXPECT_EQ(s.rgba[k], byteValue(static_cast<uint32_t>(v))) << k;
        }
    }
    // Halfway (ax = 128) between 0 and 255 and between 255 and 0 both give 127.
    const Sampled half = sampleAt(image, 1.0f, 0.5f, true);
    EXPECT_EQ(half.rgba[0], byteValue(127));  // red 0 -> 255
    EXPECT_EQ(half.rgba[1], byteValue(127));  // green 255 -> 0
}

TEST(ShaderOperationsTest, LinearSamplingOfFloatsAndSixteenBitChannels)
{
    const uint8_t twoFloats = ChannelDescriptor::makeFormat(2, ChannelDescriptor::kKindFloat);
    TestImage image(2, 2, twoFloats);
    const float values[2][2][2] = {{{0.0f, 10.0f}, {1.0f, 20.0f}}, {{2.0f, 30.0f}, {4.0f, 50.0f}}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            std::memcpy(image.at(x, y), values[y][x], 8);
    }
    // Mask 0b0101: the two floats go to components 1 and 3.
    const Sampled s = sampleAt(image, 0.75f, 0.75f, true, 0b0101);
    // The coordinate 0.75 lies 0.25 past the first pixel's centre, so both weights are 64 / 256.
    // The first float gives 0.25 above and 2.5 below, then 0.8125; the second gives 12.5 and 35,
    // then 18.125. All of these are exact in float, so equality is a fair test.
    const float wx = 64 / 256.0f, wy = 64 / 256.0f;
    for (int j = 0; j < 2; ++j) {
        const float t = values[0][0][j] + (values[0][1][j] - values[0][0][j]) * wx;
        const float u = values[1][0][j] + (values[1][1][j] - values[1][0][j]) * wx;
        EXPECT_EQ(s.rgba[1 + 2 * j], t + (u - t) * wy);
    }
    EXPECT_EQ(s.rgba[0], -9.0f);
    EXPECT_EQ(s.rgba[2], -9.0f);
    // Nearest gives float j to the j-th selected component.
    const Sampled n = sampleAt(image, 1.5f, 0.5f, false, 0b1100);
    EXPECT_EQ(n.rgba[0], 1.0f);
    EXPECT_EQ(n.rgba[1], 20.0f);

    TestImage shorts(2, 1, ChannelDescriptor::kFourShorts);
    // The channels are blue, green, red, alpha, so red is 300. It is read as 300/255, about 1.18,
    // because sampling does not limit 16-bit values to 1.
    const uint16_t pixel[4] = {10, 20, 300, 255};
    std::memcpy(shorts.at(0, 0), pixel, 8);
    const Sampled near = sampleAt(shorts, 0.5f, 0.5f, false);
    EXPECT_EQ(near.rgba[0], byteValue(300));
    EXPECT_EQ(near.rgba[2], byteValue(10));
    const Sampled linear = sampleAt(shorts, 0.5f, 0.5f, true);
    for (float v : linear.rgba)
        EXPECT_EQ(v, -9.0f);  // linear sampling of 16-bit channels writes nothing
}

TEST(ShaderOperationsTest, DirectFetchReadsThePixelGridAndMovesThePointer)
{
    TestImage image(8, 1, ChannelDescriptor::kFourBytes);
    for (int x = 0; x < 8; ++x)
        image.setPixel32(x, 0, 0x10000000u * x | 0x00010101u * (x * 20));
    ChannelDescriptors block;
    block.channel[1] = image.descriptor();
    TestImage out(8, 1, ChannelDescriptor::kFourBytes);
    block.channel[0] = out.descriptor();
    // Fetch then write the fetched pixel out: the output equals the input.
    ShaderRig rig(IrProgram(6).sample(3, 1, 1, 2).writeOutput(3).endBatch(), block);
    // Set after construction, which clears the flags. The program names r1 and r2 as coordinates
    // but never sets them: a direct fetch takes the pixel from the channel's data pointer.
    rig->channels[1].flags = ChannelRecord::kDirectFetch;
    // Two batches of four. Without moving the pointer in between, the second batch would repeat
    // pixels 0 to 3 in columns 4 to 7.
    rig->run(8, 1, 4);
    EXPECT_TRUE(rig->channels[1].flags & ChannelRecord::kDataMoves);
    for (int x = 0; x < 8; ++x) {
        const uint32_t in = image.pixel32(x, 0);
        const uint32_t a = in >> 24;
        // Written back premultiplied-clamped: colours above alpha are cut.
        const auto lane = [&](int shift) { return std::min((in >> shift) & 0xFF, a); };
        EXPECT_EQ(out.pixel32(x, 0), a << 24 | lane(16) << 16 | lane(8) << 8 | lane(0)) << x;
    }
}

TEST(ShaderOperationsTest, SamplingAnUnboundChannelEndsThePass)
{
    TestImage out(4, 2, ChannelDescriptor::kFourBytes);
    std::fill(out.bytes.begin(), out.bytes.end(), 0x11);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    // Channel 2 is not bound; the write before the sample still happens,
    // the one after it never does.
    ShaderRig rig(IrProgram(6).constant(3, 1.0f).constant(4, 0.0f).constant(5, 0.0f).constant(6, 1.0f)
                      .sample(1, 2, 1, 2)
                      .writeOutput(3)
                      .endBatch(),
                  block);
    rig->run(4, 2, 4);
    for (uint8_t b : out.bytes)
        EXPECT_EQ(b, 0x11);
    // The pass stops within its first batch: the position has not moved, and the second row is not
    // tried either.
    EXPECT_EQ(rig->position, 0);
}

}  // namespace
