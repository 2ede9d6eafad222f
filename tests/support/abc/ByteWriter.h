#pragma once

// Little-endian bytes with the variable-length integers of the ABC format,
// including deliberately malformed ones for corrupt-block tests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace abctest {

class ByteWriter {
public:
    void u8(uint8_t value) { m_bytes.push_back(value); }
    void u16(uint16_t value);
    void s24(int32_t value);  // throws std::out_of_range outside the signed 24-bit range
    // Seven bits per byte, low group first; any 32-bit value (u30 fields too,
    // so that values of 2^30 and more can be written on purpose).
    void varint(uint32_t value);
    void s32(int32_t value) { varint(static_cast<uint32_t>(value)); }
    void d64(double value);
    void bytes(std::span<const uint8_t> data) { m_bytes.insert(m_bytes.end(), data.begin(), data.end()); }

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// The canonical encoding of a variable-length integer.
std::vector<uint8_t> varintBytes(uint32_t value);
// `value` spread over `length` bytes (at least its canonical length) with
// continuation bits on every byte but the last; beyond five bytes the fifth
// byte also carries a continuation bit, which a reader stops at.
std::vector<uint8_t> overlongVarint(uint32_t value, size_t length);
// `length` bytes that all announce another byte.
std::vector<uint8_t> unterminatedVarint(size_t length);

}  // namespace abctest
