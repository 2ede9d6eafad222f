/*
 * Encodes numbers into bytes, low part first, for the writer class and for callers that need a
 * loose variable-length integer. The canonical encoder, varintBytes, is the base of both
 * ByteWriter::varint and overlongVarint.
 */
#include "tests/support/abc/ByteWriter.h"

#include <cstring>
#include <stdexcept>

namespace abctest {

void ByteWriter::u16(uint16_t value)
{
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::s24(int32_t value)
{
    constexpr int32_t kMin = -(1 << 23);
    constexpr int32_t kMax = (1 << 23) - 1;
    if (value < kMin || value > kMax)
        throw std::out_of_range("s24 offset out of range");
    // Unsigned bits make the shifts plain two's complement: -2 is written as FE FF FF.
    const auto bits = static_cast<uint32_t>(value);
    u8(static_cast<uint8_t>(bits));
    u8(static_cast<uint8_t>(bits >> 8));
    u8(static_cast<uint8_t>(bits >> 16));
}

void ByteWriter::varint(uint32_t value)
{
    bytes(varintBytes(value));
}

void ByteWriter::d64(double value)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting the copied bits gives little-endian output whatever the host's byte order.
    for (size_t i = 0; i < sizeof bits; ++i)
        u8(static_cast<uint8_t>(bits >> (8 * i)));
}

std::vector<uint8_t> varintBytes(uint32_t value)
{
    std::vector<uint8_t> out;
    // The test comes last so that zero still yields one byte. 300 gives AC 02: its low seven bits
    // 0x2C with the continuation bit, then 2.
    do {
        uint8_t low = value & 0x7F;
        value >>= 7;
        out.push_back(value ? (low | 0x80) : low);
    } while (value);
    return out;
}

std::vector<uint8_t> overlongVarint(uint32_t value, size_t length)
{
    std::vector<uint8_t> out = varintBytes(value);
    if (length < out.size())
        throw std::invalid_argument("overlongVarint: shorter than the canonical encoding");
    if (length == out.size())
        return out;
    // Zero groups add nothing to the value; every byte but the last announces another.
    out.back() |= 0x80;
    // Leaves room for the final zero byte: 5 over three bytes becomes 85 80 00.
    out.resize(length - 1, 0x80);
    out.push_back(0x00);
    return out;
}

std::vector<uint8_t> unterminatedVarint(size_t length)
{
    return std::vector<uint8_t>(length, 0x80);
}

}  // namespace abctest
