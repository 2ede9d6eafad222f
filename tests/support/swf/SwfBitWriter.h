#pragma once

// The bytes of a SWF movie as a test writes them: bit fields most significant
// bit first, little-endian integers, fixed-point numbers, EncodedU32 and
// strings. Every width is explicit; unsignedBits/signedBits give the minimal
// ones. A value that does not fit its width throws std::out_of_range, so a
// test never writes a field other than the one it meant.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace swftest {

class SwfBitWriter {
public:
    // Bit fields, appended to the pending byte from its most significant bit.
    void ub(uint32_t value, unsigned width);
    void sb(int32_t value, unsigned width);
    // A signed 16.16 fixed-point field (the raw 32-bit value).
    void fb(int32_t fixed, unsigned width) { sb(fixed, width); }
    void bit(bool set) { ub(set ? 1 : 0, 1); }
    // Completes a pending partial byte with zero bits.
    void flush();
    unsigned pendingBits() const { return m_pendingBits; }

    // Minimal widths: unsignedBits(0) is 0; signedBits counts the sign bit,
    // so signedBits(1) is 2, signedBits(-16) is 5 and signedBits(0) is 0.
    static unsigned unsignedBits(uint32_t value);
    static unsigned signedBits(int32_t value);

    // Byte-aligned fields; each one flushes a pending partial byte first.
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void s16(int16_t value) { u16(static_cast<uint16_t>(value)); }
    void s32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void f32(float value);
    void fixed8(double value);   // 8.8, rounded to the nearest 1/256
    void fixed16(double value);  // 16.16, rounded to the nearest 1/65536
    // Seven bits per byte, low group first, 1 to 5 bytes.
    void encodedU32(uint32_t value);
    // The same value spread over `length` bytes (overlong forms, up to 5 and beyond).
    void overlongEncodedU32(uint32_t value, size_t length);
    void string(std::string_view text);             // with its terminating zero
    void unterminatedString(std::string_view text);  // without it
    void bytes(std::span<const uint8_t> data);

    // Bytes written so far (a pending partial byte is not counted).
    size_t size() const { return m_bytes.size(); }
    // The bytes, after flushing.
    const std::vector<uint8_t>& data();
    std::vector<uint8_t> take();

private:
    std::vector<uint8_t> m_bytes;
    uint8_t m_pending = 0;
    unsigned m_pendingBits = 0;
};

// 8.8 and 16.16 fixed-point values, rounded to the nearest step.
int16_t toFixed8(double value);
int32_t toFixed16(double value);
// A FLOAT16 (IEEE half precision) value, rounded to the nearest.
uint16_t toFloat16(float value);

}  // namespace swftest
