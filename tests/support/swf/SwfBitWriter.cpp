/*
 * Builds a byte stream out of bit fields and byte-aligned values. Bits gather in m_pending,
 * counted by m_pendingBits, and move to m_bytes once eight are there. The byte-aligned writers
 * reach flush() before they store anything, so a bit field and a whole-byte field never share a
 * byte. The free functions at the end turn floating-point numbers into the fixed-point and
 * half-precision integers used as field values.
 */
#include "tests/support/swf/SwfBitWriter.h"

#include "tests/support/abc/ByteWriter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace swftest {

namespace {

constexpr unsigned kMaxWidth = 32;

int64_t roundedScaled(double value, double scale, int64_t min, int64_t max)
{
    const double scaled = std::nearbyint(value * scale);
    // The negated test also rejects NaN, for which both comparisons are false and the cast below
    // would be undefined.
    if (!(scaled >= static_cast<double>(min) && scaled <= static_cast<double>(max)))
        throw std::out_of_range("fixed-point value out of range");
    return static_cast<int64_t>(scaled);
}

}  // namespace

void SwfBitWriter::ub(uint32_t value, unsigned width)
{
    if (width > kMaxWidth)
        throw std::out_of_range("bit field wider than 32 bits");
    // The width test comes first because shifting a 32-bit value by 32 is undefined. Both checks
    // run before the first bit is stored, so a throw leaves the writer unchanged.
    if (width < kMaxWidth && (value >> width) != 0)
        throw std::out_of_range("value " + std::to_string(value) + " needs more than " +
                                std::to_string(width) + " bits");
    for (unsigned i = width; i-- > 0;) {
        // On an empty pending byte, ub(5, 3) sets bits 7 and 5, which leaves 0xA0 with three bits
        // pending.
        m_pending = static_cast<uint8_t>(m_pending | (((value >> i) & 1u) << (7 - m_pendingBits)));
        if (++m_pendingBits == 8) {
            m_bytes.push_back(m_pending);
            m_pending = 0;
            m_pendingBits = 0;
        }
    }
}

void SwfBitWriter::sb(int32_t value, unsigned width)
{
    if (width > kMaxWidth)
        throw std::out_of_range("bit field wider than 32 bits");
    if (signedBits(value) > width)
        throw std::out_of_range("value " + std::to_string(value) + " needs more than " +
                                std::to_string(width) + " signed bits");
    const auto bits = static_cast<uint32_t>(value);
    // The sign extension above the field is masked off, since ub() refuses higher bits: sb(-3, 4)
    // passes 0xD.
    ub(width == kMaxWidth ? bits : bits & ((1u << width) - 1), width);
}

void SwfBitWriter::flush()
{
    if (m_pendingBits == 0)
        return;
    m_bytes.push_back(m_pending);
    m_pending = 0;
    m_pendingBits = 0;
}

unsigned SwfBitWriter::unsignedBits(uint32_t value)
{
    return static_cast<unsigned>(std::bit_width(value));
}

unsigned SwfBitWriter::signedBits(int32_t value)
{
    if (value == 0)
        return 0;
    // The magnitude bits of the value or of its complement, plus the sign.
    const auto magnitude = static_cast<uint32_t>(value < 0 ? ~value : value);
    // The complement cannot overflow as a negation could: the lowest int32_t has 31 magnitude bits
    // and needs a width of 32.
    return unsignedBits(magnitude) + 1;
}

void SwfBitWriter::u8(uint8_t value)
{
    flush();
    m_bytes.push_back(value);
}

void SwfBitWriter::u16(uint16_t value)
{
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
}

void SwfBitWriter::u32(uint32_t value)
{
    u16(static_cast<uint16_t>(value));
    u16(static_cast<uint16_t>(value >> 16));
}

void SwfBitWriter::f32(float value)
{
    static_assert(sizeof(float) == sizeof(uint32_t));
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
}

void SwfBitWriter::fixed8(double value)
{
    // 1.5 becomes 384, or 0x0180, stored as 80 01. A value out of range throws before anything is
    // written.
    s16(toFixed8(value));
}

void SwfBitWriter::fixed16(double value)
{
    s32(toFixed16(value));
}

void SwfBitWriter::encodedU32(uint32_t value)
{
    bytes(abctest::varintBytes(value));
}

void SwfBitWriter::overlongEncodedU32(uint32_t value, size_t length)
{
    bytes(abctest::overlongVarint(value, length));
}

void SwfBitWriter::string(std::string_view text)
{
    unterminatedString(text);
    u8(0);
}

void SwfBitWriter::unterminatedString(std::string_view text)
{
    flush();
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void SwfBitWriter::bytes(std::span<const uint8_t> data)
{
    flush();
    // The data must not be a view of m_bytes itself, because vector::insert does not accept a
    // range from the same vector.
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

const std::vector<uint8_t>& SwfBitWriter::data()
{
    flush();
    // This refers to the live buffer: later writes change it and take() empties it.
    return m_bytes;
}

std::vector<uint8_t> SwfBitWriter::take()
{
    flush();
    // With the pending bits flushed and the vector moved out, the writer starts again from empty.
    return std::move(m_bytes);
}

int16_t toFixed8(double value)
{
    return static_cast<int16_t>(roundedScaled(value, 256.0, std::numeric_limits<int16_t>::min(),
                                              std::numeric_limits<int16_t>::max()));
}

int32_t toFixed16(double value)
{
    return static_cast<int32_t>(roundedScaled(value, 65536.0, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

uint16_t toFloat16(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF)  // infinity or NaN
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    const int halfExponent = exponent - 127 + 15;
    // Magnitudes too large for a half become infinity here, whereas the fixed-point conversions
    // throw.
    if (halfExponent >= 0x1F)
        return static_cast<uint16_t>(sign | 0x7C00);
    // Below -10 the value is under 2^-25, less than half the smallest subnormal, so only the sign
    // is left. Zero also ends there.
    if (halfExponent <= 0) {
        // Subnormal half: shift the mantissa with its hidden bit, rounding half to even.
        if (halfExponent < -10)
            return sign;
        mantissa |= 0x800000;
        // The shift runs from 14 to 24. At 24, exactly 2^-25 is a tie and rounds to the even
        // result 0.
        const unsigned shift = static_cast<unsigned>(14 - halfExponent);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    // 65520 gives 0x7BFF with a rest of 0x1000; the tie goes to even, so the carry yields 0x7C00,
    // infinity.
    uint32_t half = (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;  // a carry into the exponent is the correct rounding
    return static_cast<uint16_t>(sign | half);
}

}  // namespace swftest
