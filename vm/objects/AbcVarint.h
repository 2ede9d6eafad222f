// The variable-length integers of ABC bytes that the loader has already
// checked: the constant pools decode multinames and strings lazily from
// bytes whose every field was verified to lie inside the block at load time,
// so these readers need no bounds.
//
// Seven bits per byte, least significant group first, a set top bit meaning
// another byte follows, at most five bytes; the fifth byte supplies the top
// four bits. Branch offsets and case tables hold three-byte signed
// integers, least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

inline constexpr int kMaxVarintBytes = 5;

inline uint32_t readVarintTrusted(const uint8_t*& p)
{
    uint32_t result = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        const uint8_t byte = *p++;
        result |= uint32_t{byte & 0x7Fu} << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    return result;
}

// The bytes of a signed 24-bit offset.
inline constexpr size_t kS24Bytes = 3;

inline int32_t readS24(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return static_cast<int32_t>(bits << 8) >> 8;
}

}  // namespace tolvane
