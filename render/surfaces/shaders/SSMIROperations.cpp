// The interpreter's operations. Each runs over the active lanes (firstLane
// to endLane) and does nothing while conditionMask is set, except end of
// batch, write output and the condition operations themselves. Lanes are
// read and written with memcpy: a register holds floats and integers alike.
#include <bit>
#include <cmath>
#include <cstring>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/surfaces/shaders/AlignedAlloc.h"
#include "render/surfaces/shaders/SSMIR.h"

namespace shaders {

namespace {

// A register's lanes are four bytes apart, so lane 2 is bytes 8 to 11. The lane is not checked;
// callers stay within 0 to 3.
float loadFloat(const std::byte* r, int lane)
{
    float v;
    std::memcpy(&v, r + 4 * lane, sizeof v);
    return v;
}
void storeFloat(std::byte* r, int lane, float v)
{
    std::memcpy(r + 4 * lane, &v, sizeof v);
}
uint32_t loadBits(const std::byte* r, int lane)
{
    uint32_t v;
    std::memcpy(&v, r + 4 * lane, sizeof v);
    return v;
}
void storeBits(std::byte* r, int lane, uint32_t v)
{
    std::memcpy(r + 4 * lane, &v, sizeof v);
}
int32_t loadInt(const std::byte* r, int lane)
{
    return static_cast<int32_t>(loadBits(r, lane));
}

// The ECMAScript power: a NaN exponent, or a base of magnitude 1 under an
// infinite exponent, gives NaN where C's pow gives 1.
double ecmaPower(double base, double exponent)
{
    if (std::isnan(exponent))
        return std::nan("");
    if (std::isinf(exponent) && std::fabs(base) == 1.0)
        return std::nan("");
    return std::pow(base, exponent);
}

// The parameter type selects the double overload of the library function, so the result is
// computed in double and rounded to float once at the end.
float inDouble(double (*f)(double), float a)
{
    return static_cast<float>(f(static_cast<double>(a)));
}

// Binary float operations: b is the register B, a the register A.
float fAdd(float b, float a) { return b + a; }
// Operand order matters here and in the other asymmetric operations: B is the left side, so B = 5
// and A = 3 give 2.
float fSub(float b, float a) { return b - a; }
float fMul(float b, float a) { return b * a; }
float fDiv(float b, float a) { return b / a; }
// A comparison with NaN is false, so both min and max then return a: a NaN in B is dropped, while
// a NaN in A is passed on.
float fMin(float b, float a) { return b < a ? b : a; }
float fMax(float b, float a) { return b > a ? b : a; }
// A floored modulo, whose result takes the sign of the divisor: B = -1 and A = 3 give floor(-0.33)
// = -1 and so -1 + 3 = 2, where std::fmod would give -1. The quotient is taken in float and only
// then widened. A zero divisor gives NaN.
float fMod(float b, float a)
{
    return static_cast<float>(static_cast<double>(b) - static_cast<double>(a) * std::floor(static_cast<double>(b / a)));
}
float fPow(float b, float a) { return static_cast<float>(ecmaPower(b, a)); }
// A is the edge and B the value. A value equal to the edge gives 1, and so does a NaN on either
// side.
float fStep(float b, float a) { return b < a ? 0.0f : 1.0f; }
float fAtan2(float b, float a) { return static_cast<float>(std::atan2(static_cast<double>(b), static_cast<double>(a))); }

// Clears the sign bit alone, so -0 becomes +0 and a NaN keeps its payload.
float fAbs(float a) { return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7FFFFFFFu); }
float fRcp(float a) { return 1.0f / a; }
float fSin(float a) { return inDouble(std::sin, a); }
float fCos(float a) { return inDouble(std::cos, a); }
float fTan(float a) { return inDouble(std::tan, a); }
float fAsin(float a) { return inDouble(std::asin, a); }
float fAcos(float a) { return inDouble(std::acos, a); }
float fAtan(float a) { return inDouble(std::atan, a); }
// Both zeros and NaN fail the two comparisons and give 0.
float fSign(float a) { return a < 0.0f ? -1.0f : a > 0.0f ? 1.0f : 0.0f; }
float fSqrt(float a) { return std::sqrt(a); }
float fRsqrt(float a) { return 1.0f / std::sqrt(a); }
float fExp(float a) { return inDouble(std::exp, a); }
float fExp2(float a) { return static_cast<float>(ecmaPower(2.0, a)); }
float fLog(float a) { return inDouble(std::log, a); }
// The logarithm is narrowed to float before the division by a float ln 2, so the result carries
// the rounding of each step and can differ in the last bits from std::log2.
float fLog2(float a) { return inDouble(std::log, a) / static_cast<float>(std::log(2.0)); }
float fFloor(float a) { return inDouble(std::floor, a); }
float fCeil(float a) { return inDouble(std::ceil, a); }
// Measured from the floor, so negatives count upward: -0.25 gives 0.75.
float fFract(float a) { return a - fFloor(a); }

// Integer operations wrap: they are computed unsigned.
uint32_t iAdd(int32_t b, int32_t a) { return static_cast<uint32_t>(a) + static_cast<uint32_t>(b); }
uint32_t iSub(int32_t b, int32_t a) { return static_cast<uint32_t>(b) - static_cast<uint32_t>(a); }
uint32_t iMul(int32_t b, int32_t a) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(b); }
uint32_t iDiv(int32_t b, int32_t a)
{
    // Both special cases come before the division because C++ leaves a zero divisor and INT32_MIN
    // / -1 undefined. Other quotients truncate toward zero, so -7 / 2 is -3.
    if (a == 0)
        return 0;
    // INT32_MIN / -1 wraps to INT32_MIN.
    if (a == -1)
        return 0u - static_cast<uint32_t>(b);
    return static_cast<uint32_t>(b / a);
}
uint32_t iOr(int32_t b, int32_t a) { return static_cast<uint32_t>(a | b); }
uint32_t iAnd(int32_t b, int32_t a) { return static_cast<uint32_t>(a & b); }
uint32_t iXor(int32_t b, int32_t a) { return static_cast<uint32_t>(a ^ b); }
uint32_t iEqual(int32_t b, int32_t a) { return b == a; }
uint32_t iNotEqual(int32_t b, int32_t a) { return b != a; }
uint32_t iLessThan(int32_t b, int32_t a) { return b < a; }
uint32_t iLessEqual(int32_t b, int32_t a) { return b <= a; }

// Comparisons answer the integers 0 and 1, not floats. select tests for exactly 1 and
// openCondition for zero, so both can take these results directly.
uint32_t cEqual(float b, float a) { return b == a; }
// Also 1 when either side is NaN, as the exact opposite of cEqual.
uint32_t cNotEqual(float b, float a) { return !(b == a); }
uint32_t cLessThan(float b, float a) { return b < a; }
uint32_t cLessEqual(float b, float a) { return b <= a; }

// The same bits that the SSMIR constructor puts in constant vector 0, so a program scaling by that
// vector matches the scaling done here.
constexpr float kOneOver255 = std::bit_cast<float>(0x3B808081u);

// Round to nearest, ties to even (the run keeps the default rounding mode),
// clamped to the 32-bit range; NaN gives 0.
int32_t roundToInt(float v)
{
    return saturatingRoundToInt32(static_cast<double>(v));
}

uint32_t bMove(uint32_t a) { return a; }
uint32_t bNot(uint32_t a) { return ~a; }
uint32_t bFloatToInt(uint32_t a) { return static_cast<uint32_t>(roundToInt(std::bit_cast<float>(a))); }
uint32_t bIntToFloat(uint32_t a) { return std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(a))); }

// Rounds a float of magnitude below 2^23 to the nearest integer, ties to
// even: adding and taking away 2^23 leaves no fraction bits, and the sum
// rounds in the default mode, which every run keeps. A library call per
// pixel would cost more than the rest of the output write.
constexpr float kTwoTo23 = 8388608.0f;
inline float roundEvenSmall(float v)
{
    // The constant takes the sign of v so that the sum has a magnitude of at least 2^23, where
    // neighbouring floats are 1 apart. 2.5 becomes 8388610.5, which rounds to 8388610 and gives 2,
    // while 3.5 gives 4. The two steps must stay separate: a build that allows floating-point
    // reassociation could cancel them and return v unrounded.
    const float magic = v < 0.0f ? -kTwoTo23 : kTwoTo23;
    return (v + magic) - magic;
}

// A sampling coordinate in 1/256 pixels, negatives (and NaN) as 0.
int32_t fixedCoordinate(float v)
{
    // The low eight bits of the result are the fraction and the rest the pixel: 2.5 gives 640,
    // which is pixel 2 and fraction 128. Rounding can carry into the next pixel: 2.999 gives 768,
    // which is pixel 3.
    const float f = v * 256.0f;
    // Written as a negated comparison so that NaN, which compares false, takes this branch too.
    if (!(f > 0.0f))
        return 0;
    // roundEvenSmall holds only below 2^23. Larger values go through the saturating conversion, so
    // a huge or infinite coordinate becomes a large integer instead of an undefined cast; the
    // sampler then clamps it to the last pixel.
    if (f >= kTwoTo23)
        return roundToInt(f);
    return static_cast<int32_t>(roundEvenSmall(f));
}

// The components a mask selects: bit 3 component 0 ... bit 0 component 3.
bool selects(uint8_t mask, int component)
{
    // Mask 10 (binary 1010) selects components 0 and 2.
    return (mask >> (3 - component) & 1) != 0;
}

// The four components of an 8-bit or 16-bit pixel, red first: bytes (or
// values) 2, 1, 0, 3 scaled to 0..1.
template <class Value>
void unpackPixel(const std::byte* pixel, float out[4])
{
    Value v[4];
    std::memcpy(v, pixel, sizeof v);
    // The 16-bit form uses the same scale, so a stored 255 is 1.0 there too, which matches the 0
    // to 255 slots that writeOutput stores in 16-bit pixels.
    out[0] = static_cast<float>(v[2]) * kOneOver255;
    out[1] = static_cast<float>(v[1]) * kOneOver255;
    out[2] = static_cast<float>(v[0]) * kOneOver255;
    out[3] = static_cast<float>(v[3]) * kOneOver255;
}

int pixelBytes(const ChannelDescriptor& d)
{
    switch (d.kind()) {
    case ChannelDescriptor::kKind8Bit:
        return 4;
    case ChannelDescriptor::kKind16Bit:
        return 8;
    default:
        // Float pixels take four bytes per channel and may have more or fewer than four channels.
        return 4 * d.channels();
    }
}

}  // namespace

// Runs f over the active lanes; a whole batch (the usual case outside
// conditional blocks) as a loop of fixed length the compiler unrolls.
template <class F>
inline void forActiveLanes(const SSMIR& s, F&& f)
{
    if (s.firstLane == 0 && s.endLane == 4) {
        for (int l = 0; l < 4; ++l)
            f(l);
        return;
    }
    for (int l = s.firstLane; l < s.endLane; ++l)
        f(l);
}

// The functions behind the operation table. Each takes a decoded instruction and its index and
// answers the index to run next, so plain operations return index + 1, an end if can jump back,
// and kEndPass stops. SSMIR names this struct as a friend, which lets the condition operations use
// the private lane and mask counters. Operand pointers are used unchecked because decode has
// already resolved those that each opcode needs.
struct Operations {
    static uint32_t nothing(SSMIR&, const Instruction&, uint32_t index) { return index + 1; }

    // F is a template argument, so every arithmetic function gets its own handler with the common
    // signature. The destination may be the same register as a source: resolved addresses are
    // whole 16-byte units, and each lane is read before that same lane is written.
    template <float (*F)(float, float)>
    static uint32_t binary(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        forActiveLanes(s, [&](int l) { storeFloat(in.d, l, F(loadFloat(in.b, l), loadFloat(in.a, l))); });
        return index + 1;
    }

    template <float (*F)(float)>
    static uint32_t unary(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        forActiveLanes(s, [&](int l) { storeFloat(in.d, l, F(loadFloat(in.a, l))); });
        return index + 1;
    }

    // Separate from binary because the result is stored as integer bits: a true comparison leaves
    // 1, not 1.0f, in the lane.
    template <uint32_t (*F)(float, float)>
    static uint32_t compare(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        forActiveLanes(s, [&](int l) { storeBits(in.d, l, F(loadFloat(in.b, l), loadFloat(in.a, l))); });
        return index + 1;
    }

    template <uint32_t (*F)(int32_t, int32_t)>
    static uint32_t integer(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        forActiveLanes(s, [&](int l) { storeBits(in.d, l, F(loadInt(in.b, l), loadInt(in.a, l))); });
        return index + 1;
    }

    // Operations on a lane's 32 bits, whatever they hold.
    template <uint32_t (*F)(uint32_t)>
    static uint32_t bits(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        forActiveLanes(s, [&](int l) { storeBits(in.d, l, F(loadBits(in.a, l))); });
        return index + 1;
    }

    static uint32_t clearWhereZero(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        // Where A is not zero the destination lane keeps its old value, so D acts as an input as
        // well. The test is on the bits, so a float -0 does not count as zero.
        for (int l = s.firstLane; l < s.endLane; ++l) {
            if (loadBits(in.a, l) == 0)
                storeBits(in.d, l, 0);
        }
        return index + 1;
    }

    static uint32_t select(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        // Only the exact integer 1 picks B. Any other value, such as 2 or the bits of 1.0f, picks
        // C.
        forActiveLanes(s, [&](int l) { storeBits(in.d, l, loadBits(in.a, l) == 1 ? loadBits(in.b, l) : loadBits(in.c, l)); });
        return index + 1;
    }

    static uint32_t endBatch(SSMIR& s, const Instruction&, uint32_t index)
    {
        s.endBatch();
        return index + 1;
    }

    // The lanes of a conditional block run one at a time: the outermost if
    // narrows the active lanes to the current one, and its end if runs the
    // block again for the next lane.
    static uint32_t openCondition(SSMIR& s, const Instruction& in, uint32_t index)
    {
        // Reached once per lane for an outermost block. With four lanes and the if at index 5,
        // lane 0 runs the block, clearCondition raises m_currentLane to 1 and answers 5, and this
        // code then narrows the active lanes to lane 1. Nested ifs skip this part and keep the
        // single lane.
        if (s.conditionDepth == 0) {
            if (!s.conditionStack) {
                // Allocated on first use and kept until the destructor, so later blocks reuse it.
                // The extra entry keeps the index write to entry 0 below within the allocation for
                // any capacity, as that write comes before the capacity check.
                s.conditionStack = static_cast<ConditionEntry*>(
                    alignedAlloc(sizeof(ConditionEntry) * (s.m_conditionCapacity + 1), alignof(ConditionEntry)));
                if (!s.conditionStack)
                    return kEndPass;
            }
            s.firstLane = s.m_currentLane;
            s.endLane = s.m_currentLane + 1;
            // Later lanes come back to this same if, so its index is stored just once.
            if (s.m_currentLane == 0)
                s.conditionStack[0].index = index;
        }
        // The construction check keeps the nesting within the capacity; an
        // if beyond it ends the pass rather than write past the stack.
        if (s.conditionDepth >= s.m_conditionCapacity)
            return kEndPass;
        ConditionEntry& top = s.conditionStack[s.conditionDepth++];
        // One lane is active here, so the test reads only firstLane. Inside a block that is
        // already switched off the condition register may hold an old value, which does no harm:
        // the outer entry keeps conditionMask set whatever this one says.
        top.mask = loadBits(in.a, s.firstLane) == 0 ? 1 : 0;
        // Counts the open entries that are switched off, so no scan of the stack is needed. An off
        // block holding an on block gives 1, and the mask stays set until the outer one inverts or
        // closes.
        s.m_switchedOff += top.mask;
        s.conditionMask = s.m_switchedOff != 0;
        return index + 1;
    }

    static uint32_t invertCondition(SSMIR& s, const Instruction&, uint32_t index)
    {
        if (s.conditionDepth == 0)
            return index + 1;
        // Flips the innermost entry alone. Its old mask leaves the count and the new one enters:
        // an entry that was on goes from 0 to 1 and switches the lane off. If an enclosing block
        // is off, the count stays above zero and the else branch is skipped as well.
        ConditionEntry& top = s.conditionStack[s.conditionDepth - 1];
        s.m_switchedOff -= top.mask;
        top.mask ^= 1;
        s.m_switchedOff += top.mask;
        s.conditionMask = s.m_switchedOff != 0;
        return index + 1;
    }

    static uint32_t clearCondition(SSMIR& s, const Instruction&, uint32_t index)
    {
        if (s.conditionDepth == 0)
            return index + 1;
        // Takes the entry off the stack and its mask out of the count first, so that a repeat for
        // the next lane starts from depth 0 with nothing switched off.
        ConditionEntry& top = s.conditionStack[--s.conditionDepth];
        s.m_switchedOff -= top.mask;
        top.mask = 0;
        s.conditionMask = s.m_switchedOff != 0;
        if (s.conditionDepth != 0)
            return index + 1;
        // Only the outermost end if gets here. While lanes remain it jumps back to the if; with
        // laneCount 4, lanes 1 to 3 each repeat the block and the fourth end if falls through.
        if (++s.m_currentLane < s.laneCount)
            return s.conditionStack[0].index;
        // Puts the whole batch back in play and resets the lane, which the next outermost if
        // relies on to start from lane 0.
        s.firstLane = 0;
        s.endLane = s.laneCount;
        s.m_currentLane = 0;
        return index + 1;
    }

    template <int Axis>
    static uint32_t readChannel(SSMIR& s, const Instruction& in, uint32_t index)
    {
        ChannelRecord& channel = s.channels[in.channel];
        // Set before the mask test, so the channel is marked even when the lanes are switched off.
        channel.flags |= ChannelRecord::kCoordinatesInUse;
        if (s.conditionMask)
            return index + 1;
        const float* source = Axis == 0 ? channel.x : channel.y;
        forActiveLanes(s, [&](int l) { storeFloat(in.d, l, source[l]); });
        return index + 1;
    }

    // 0x84: an unbound channel ends the pass, whatever the mask.
    static uint32_t sample(SSMIR& s, const Instruction& in, uint32_t index)
    {
        // decode checked the channel number against kChannelCount, but channelCount is a field
        // that can be lower during a run, so it is tested again before the descriptor is used.
        if (in.channel >= s.channelCount || !s.descriptors[in.channel].data)
            return kEndPass;
        // The choice is made on each execution because the flag belongs to the channel record,
        // which can change after decoding. Both targets are reached through the operation table.
        if (s.channels[in.channel].flags & ChannelRecord::kDirectFetch)
            return s.m_operationTable->directFetch(s, in, index);
        return s.m_operationTable->sampleWithCoordinates(s, in, index);
    }

    static uint32_t directFetch(SSMIR& s, const Instruction& in, uint32_t index)
    {
        ChannelRecord& channel = s.channels[in.channel];
        const ChannelDescriptor& d = s.descriptors[in.channel];
        // Marked before the mask test, like the flag in readChannel. The coordinate operands are
        // ignored here: the lane's pixel is found from the channel's data pointer and its step in
        // bytes alone.
        channel.flags |= ChannelRecord::kDataMoves;
        if (s.conditionMask)
            return index + 1;
        for (int l = s.firstLane; l < s.endLane; ++l) {
            const auto* pixel = reinterpret_cast<const std::byte*>(channel.data + static_cast<intptr_t>(l) * channel.step);
            if (d.kind() == ChannelDescriptor::kKindFloat) {
                // Float k goes to component k, and unselected floats are skipped. This differs
                // from writeFloatComponents, which packs the floats onto the selected components:
                // with mask 5 this path stores floats 1 and 3, the other one floats 0 and 1.
                for (int k = 0; k < 4 && k < d.channels(); ++k) {
                    if (selects(in.mask, k))
                        storeFloat(in.d + 16 * k, l, loadFloat(pixel, k));
                }
                continue;
            }
            float value[4];
            if (d.kind() == ChannelDescriptor::kKind8Bit)
                unpackPixel<uint8_t>(pixel, value);
            else
                unpackPixel<uint16_t>(pixel, value);
            for (int k = 0; k < 4; ++k) {
                if (selects(in.mask, k))
                    storeFloat(in.d + 16 * k, l, value[k]);
            }
        }
        return index + 1;
    }

    static uint32_t sampleWithCoordinates(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.conditionMask)
            return index + 1;
        const ChannelRecord& channel = s.channels[in.channel];
        const ChannelDescriptor& d = s.descriptors[in.channel];
        const int32_t bytes = pixelBytes(d);
        const bool linear = (in.flags & kSampleLinear) != 0;
        const auto at = [&](int32_t ix, int32_t iy) {
            return reinterpret_cast<const std::byte*>(d.data) + static_cast<intptr_t>(iy) * d.stride +
                   static_cast<intptr_t>(ix) * bytes;
        };
        for (int l = s.firstLane; l < s.endLane; ++l) {
            // With the constructor's offset of -0.5 the half cancels out for nearest sampling, so
            // coordinate 2.5 stays 2.5 and picks pixel 2. Linear sampling keeps the shift: 2.5,
            // the centre of pixel 2, becomes 2.0 and takes that pixel alone, while 3.0 becomes 2.5
            // and mixes pixels 2 and 3 equally.
            const float half = linear ? 0.0f : 0.5f;
            const int32_t fx = fixedCoordinate(loadFloat(in.a, l) + channel.samplingOffset[0] + half);
            const int32_t fy = fixedCoordinate(loadFloat(in.b, l) + channel.samplingOffset[1] + half);
            // The upper limit is applied here and the lower one in fixedCoordinate, so coordinates
            // outside the image repeat its edge pixels.
            const int32_t ix = std::min(fx >> 8, d.width - 1);
            const int32_t iy = std::min(fy >> 8, d.height - 1);
            if (!linear) {
                writeSample(in, l, d, at(ix, iy));
                continue;
            }
            // On the last column or row the neighbour is the pixel itself, so nothing past the
            // image is read and the fraction left in fx or fy has no effect.
            const int32_t nx = ix < d.width - 1 ? ix + 1 : ix;
            const int32_t ny = iy < d.height - 1 ? iy + 1 : iy;
            const std::byte* p00 = at(ix, iy);
            const std::byte* p10 = at(nx, iy);
            const std::byte* p01 = at(ix, ny);
            const std::byte* p11 = at(nx, ny);
            if (d.kind() == ChannelDescriptor::kKindFloat) {
                // The weights come from the same fixed-point fraction as the 8-bit path, in steps
                // of 1/256, so they never reach 1.
                const float wx = static_cast<float>(fx & 255) / 256.0f;
                const float wy = static_cast<float>(fy & 255) / 256.0f;
                float value[16];
                const int n = std::min(d.channels(), 16);
                for (int j = 0; j < n; ++j) {
                    const float a = loadFloat(p00, j), b = loadFloat(p10, j);
                    const float c = loadFloat(p01, j), e = loadFloat(p11, j);
                    // Mixes along x on both rows and then along y between the two results.
                    const float t = a + (b - a) * wx;
                    const float u = c + (e - c) * wx;
                    value[j] = t + (u - t) * wy;
                }
                writeFloatComponents(in, l, value, n);
            } else if (d.kind() == ChannelDescriptor::kKind8Bit) {
                const int32_t ax = fx & 255;
                const int32_t ay = fy & 255;
                uint8_t mixed[4];
                for (int k = 0; k < 4; ++k) {
                    const int32_t a = std::to_integer<int32_t>(p00[k]), b = std::to_integer<int32_t>(p10[k]);
                    const int32_t c = std::to_integer<int32_t>(p01[k]), e = std::to_integer<int32_t>(p11[k]);
                    // Arithmetic shifts: every division rounds toward minus infinity.
                    const int32_t t = a + (ax * (b - a) >> 8);
                    const int32_t u = c + (ax * (e - c) >> 8);
                    mixed[k] = static_cast<uint8_t>(t + (ay * (u - t) >> 8));
                }
                float value[4];
                // The mixing keeps the stored byte order, so unpackPixel does the swap to red
                // first and the scaling as it would for a real pixel.
                unpackPixel<uint8_t>(reinterpret_cast<const std::byte*>(mixed), value);
                writeSelected(in, l, value);
            }
            // Linear sampling of 16-bit channels writes nothing.
        }
        return index + 1;
    }

    static void writeSelected(const Instruction& in, int lane, const float value[4])
    {
        // Component k lives in the k-th register from D, 16 bytes apart, at the same lane.
        // Unselected registers keep their values.
        for (int k = 0; k < 4; ++k) {
            if (selects(in.mask, k))
                storeFloat(in.d + 16 * k, lane, value[k]);
        }
    }

    // Float j of the pixel goes to the j-th selected component.
    static void writeFloatComponents(const Instruction& in, int lane, const float* value, int n)
    {
        // With mask 5 and two floats, float 0 goes to component 1 and float 1 to component 3. When
        // the pixel has fewer floats than the mask selects, the remaining components are left
        // untouched.
        int j = 0;
        for (int k = 0; k < 4 && j < n; ++k) {
            if (selects(in.mask, k))
                storeFloat(in.d + 16 * k, lane, value[j++]);
        }
    }

    static void writeSample(const Instruction& in, int lane, const ChannelDescriptor& d, const std::byte* pixel)
    {
        // Sized for the largest float pixel handled, 16 channels; the integer kinds fill only the
        // first four entries.
        float value[16];
        switch (d.kind()) {
        case ChannelDescriptor::kKind8Bit:
            unpackPixel<uint8_t>(pixel, value);
            writeSelected(in, lane, value);
            return;
        case ChannelDescriptor::kKind16Bit:
            unpackPixel<uint16_t>(pixel, value);
            writeSelected(in, lane, value);
            return;
        default: {
            const int n = std::min(d.channels(), 16);
            for (int j = 0; j < n; ++j)
                value[j] = loadFloat(pixel, j);
            writeFloatComponents(in, lane, value, n);
            return;
        }
        }
    }

    // The slot of a colour premultiplied under alpha a: clamped to [0, a]
    // (NaN as 0), times 255 rounded to nearest even.
    static uint32_t colourSlot(float v, float a)
    {
        if (!(v > 0.0f))
            return 0;
        // Because v never exceeds a and both are rounded the same way, a colour slot cannot exceed
        // the alpha slot: v = 0.8 under a = 0.5 becomes 127.5 and rounds to 128, the same as
        // alpha.
        if (v > a)
            v = a;
        return static_cast<uint32_t>(roundEvenSmall(v * 255.0f));
    }

    // Lanes 0 to laneCount - 1 go to channel 0 whatever the mask.
    static uint32_t writeOutput(SSMIR& s, const Instruction& in, uint32_t index)
    {
        if (s.channelCount == 0)
            return kEndPass;
        ChannelRecord& out = s.channels[0];
        const ChannelDescriptor& d = s.descriptors[0];
        for (int l = 0; l < s.laneCount; ++l) {
            // Read again for each lane because out.data is moved on after every pixel. Lanes are
            // stored one after another, and the pointer ends laneCount pixels further on.
            auto* pixel = reinterpret_cast<std::byte*>(out.data);
            if (d.kind() == ChannelDescriptor::kKindFloat) {
                // Unselected floats leave the memory as it was, unlike the integer kinds below,
                // which store all four slots. Channels beyond the fourth are stepped over without
                // being written.
                for (int k = 0; k < 4 && k < d.channels(); ++k) {
                    if (selects(in.mask, k))
                        std::memcpy(pixel + 4 * k, in.d + 16 * k + 4 * l, 4);
                }
                out.data += 4 * static_cast<uintptr_t>(d.channels());
                continue;
            }
            float a = 1.0f;
            // Alpha is settled before the colours because colourSlot clamps to it. NaN fails the
            // first comparison and becomes 0.
            if (selects(in.mask, 3)) {
                a = loadFloat(in.d + 48, l);
                a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
            } else {
                // Changes the program's own register as well as the pixel: later instructions read
                // 1.0 in this lane of the fourth register.
                storeFloat(in.d + 48, l, 1.0f);
            }
            uint32_t slot[4];
            slot[3] = static_cast<uint32_t>(roundEvenSmall(a * 255.0f));
            // Reverses the colours into the order that unpackPixel expects: red (component 0) goes
            // to slot 2 and blue (component 2) to slot 0. An unselected colour is stored as 0.
            for (int k = 2; k >= 0; --k)
                slot[2 - k] = selects(in.mask, k) ? colourSlot(loadFloat(in.d + 16 * k, l), a) : 0;
            if (d.kind() == ChannelDescriptor::kKind8Bit) {
                const uint8_t bytes[4] = {static_cast<uint8_t>(slot[0]), static_cast<uint8_t>(slot[1]),
                                          static_cast<uint8_t>(slot[2]), static_cast<uint8_t>(slot[3])};
                std::memcpy(pixel, bytes, 4);
                out.data += 4;
            } else {
                const uint16_t values[4] = {static_cast<uint16_t>(slot[0]), static_cast<uint16_t>(slot[1]),
                                            static_cast<uint16_t>(slot[2]), static_cast<uint16_t>(slot[3])};
                std::memcpy(pixel, values, 8);
                out.data += 8;
            }
        }
        return index + 1;
    }

    // This one only runs the destructor; the entry after it hands the interpreter to
    // freeShaderInterpreter.
    static void completeDestructor(SSMIR* s) { s->~SSMIR(); }
    static void deletingDestructor(SSMIR* s) { freeShaderInterpreter(s); }
    static void hook(SSMIR&) {}
};

// Filled by position, so the order must match the members of OperationTable. Most entries share
// one type, so swapping two of them would still compile and quietly run the wrong operation. It is
// not opcode order: fract comes before ceil here, and intToFloat before the integer arithmetic.
// operationForOpcode does that mapping by member name.
const OperationTable SSMIR::kOperations = {
    &Operations::completeDestructor,
    &Operations::deletingDestructor,
    &Operations::nothing,
    &Operations::bits<bMove>,
    &Operations::endBatch,
    &Operations::hook,
    &Operations::hook,
    &Operations::bits<bFloatToInt>,
    &Operations::binary<fAdd>,
    &Operations::binary<fSub>,
    &Operations::binary<fMul>,
    &Operations::binary<fDiv>,
    &Operations::binary<fMin>,
    &Operations::binary<fMax>,
    &Operations::binary<fMod>,
    &Operations::binary<fPow>,
    &Operations::binary<fStep>,
    &Operations::binary<fAtan2>,
    &Operations::unary<fAbs>,
    &Operations::unary<fRcp>,
    &Operations::unary<fSin>,
    &Operations::unary<fCos>,
    &Operations::unary<fTan>,
    &Operations::unary<fAsin>,
    &Operations::unary<fAcos>,
    &Operations::unary<fAtan>,
    &Operations::unary<fSign>,
    &Operations::unary<fSqrt>,
    &Operations::unary<fRsqrt>,
    &Operations::unary<fExp>,
    &Operations::unary<fExp2>,
    &Operations::unary<fLog>,
    &Operations::unary<fLog2>,
    &Operations::unary<fFloor>,
    &Operations::unary<fFract>,
    &Operations::unary<fCeil>,
    &Operations::compare<cEqual>,
    &Operations::compare<cNotEqual>,
    &Operations::compare<cLessThan>,
    &Operations::compare<cLessEqual>,
    &Operations::bits<bIntToFloat>,
    &Operations::integer<iAdd>,
    &Operations::integer<iSub>,
    &Operations::integer<iMul>,
    &Operations::integer<iDiv>,
    &Operations::bits<bNot>,
    &Operations::integer<iOr>,
    &Operations::integer<iAnd>,
    &Operations::integer<iXor>,
    &Operations::integer<iEqual>,
    &Operations::integer<iNotEqual>,
    &Operations::integer<iLessThan>,
    &Operations::integer<iLessEqual>,
    &Operations::clearWhereZero,
    &Operations::select,
    &Operations::openCondition,
    &Operations::invertCondition,
    &Operations::clearCondition,
    &Operations::sampleWithCoordinates,
    &Operations::directFetch,
    &Operations::readChannel<0>,
    &Operations::readChannel<1>,
    &Operations::writeOutput,
};

Operation operationForOpcode(uint8_t opcode)
{
    const OperationTable& t = SSMIR::kOperations;
    // decode treats null as an invalid record, so an opcode above the last one refuses the whole
    // program, whereas the gaps below it are accepted and do nothing.
    if (opcode > kEndIf)
        return nullptr;
    if (opcode <= kFloatToInt) {
        // 0x00 to 0x21 in opcode order.
        static constexpr Operation OperationTable::*kLow[] = {
            &OperationTable::move,     &OperationTable::add,   &OperationTable::sub,    &OperationTable::mul,
            &OperationTable::div,      &OperationTable::min,   &OperationTable::max,    &OperationTable::mod,
            &OperationTable::pow,      &OperationTable::step,  &OperationTable::atan2,  &OperationTable::abs,
            &OperationTable::rcp,      &OperationTable::sin,   &OperationTable::cos,    &OperationTable::tan,
            &OperationTable::asin,     &OperationTable::acos,  &OperationTable::atan,   &OperationTable::sign,
            &OperationTable::sqrt,     &OperationTable::rsqrt, &OperationTable::exp,    &OperationTable::exp2,
            &OperationTable::log,      &OperationTable::log2,  &OperationTable::floor,  &OperationTable::ceil,
            &OperationTable::fract,    &OperationTable::equal, &OperationTable::notEqual, &OperationTable::lessThan,
            &OperationTable::lessEqual, &OperationTable::floatToInt,
        };
        // Checks the length only. The order of the entries has to follow the opcode values by
        // hand, since the opcode is the index.
        static_assert(std::size(kLow) == kFloatToInt + 1);
        return t.*kLow[opcode];
    }
    if (opcode >= kIntAdd && opcode <= kClearWhereZero) {
        static constexpr Operation OperationTable::*kInt[] = {
            &OperationTable::intAdd,   &OperationTable::intSub,      &OperationTable::intMul,
            &OperationTable::intDiv,   &OperationTable::bitNot,      &OperationTable::bitOr,
            &OperationTable::bitAnd,   &OperationTable::bitXor,      &OperationTable::intEqual,
            &OperationTable::intNotEqual, &OperationTable::intLessThan, &OperationTable::intLessEqual,
            &OperationTable::intToFloat, &OperationTable::clearWhereZero,
        };
        static_assert(std::size(kInt) == kClearWhereZero - kIntAdd + 1);
        // The first integer opcode maps to entry 0, so kIntAdd gives intAdd and kClearWhereZero
        // the last entry.
        return t.*kInt[opcode - kIntAdd];
    }
    switch (opcode) {
    case kHeader:
        return t.header;
    case kEndBatch:
        return t.endBatch;
    case kSample:
        // Has no entry of its own in the table; it picks one of the two sampling entries when it
        // runs.
        return &Operations::sample;
    case kChannelX:
        return t.readChannelX;
    case kChannelY:
        return t.readChannelY;
    case kWriteOutput:
        return t.writeOutput;
    case kSelect:
        return t.select;
    case kIf:
        return t.openCondition;
    case kElse:
        return t.invertCondition;
    case kEndIf:
        return t.clearCondition;
    default:
        // 0x22-0x2F, 0x3E-0x80 and the constant record do nothing when run.
        return &Operations::nothing;
    }
}

}  // namespace shaders
