// Conversion between UTF-8 bytes and UTF-16 code units on caller-supplied
// buffers. Nothing here allocates or knows about strings.
//
// Invalid input is part of the contract: the decoder keeps a byte that starts
// no well-formed sequence as a character of its own (or fails in strict mode),
// and the encoder writes U+FFFD for broken surrogates. Counts are signed 32-bit;
// -1 reports failure. No routine writes a terminator.
#pragma once

#include <cstdint>

namespace tolvane {

constexpr bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The sequence rules of UTF-8 decoding, shared by every decoder: decodes the
// sequence that starts at bytes[0] (count >= 1 bytes remain) and answers its
// length (1 to 4) with its value, or 0 when the lead byte starts no
// well-formed sequence. Overlong forms are not well-formed; three-byte
// surrogate values are; four-byte values run up to 0x1FFFFF, and in strict
// mode a lead byte of 0xF8 or above starts nothing.
int32_t decodeUtf8Sequence(const uint8_t* bytes, int32_t count, bool strict, uint32_t& value);

// Decodes UTF-8 into UTF-16 units and returns how many units the text makes,
// or -1 when strict decoding meets an invalid byte, when a unit would pass
// unitCapacity, or when the count passes INT32_MAX. With units null it only
// counts.
int32_t utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* units, int32_t unitCapacity, bool strict);

// Encodes UTF-16 units as UTF-8 and returns the byte count, or -1 when a
// sequence would pass byteCapacity or the count passes INT32_MAX. With bytes
// null it only counts, by the same rules as writing.
int32_t utf16ToUtf8(const uint16_t* units, int32_t unitCount, uint8_t* bytes, int32_t byteCapacity);

// Room a caller provides for utf8EncodeCodePoint.
inline constexpr int32_t kMaxEncodedCodePointBytes = 6;

// Writes the UTF-8 form of codePoint (up to six bytes, surrogate values
// included) and returns the byte count; 0 for values of 0x80000000 and above.
int32_t utf8EncodeCodePoint(uint32_t codePoint, uint8_t* bytes);

// The number of units before the first zero unit.
int32_t wideStringLength(const uint16_t* units);

}  // namespace tolvane
