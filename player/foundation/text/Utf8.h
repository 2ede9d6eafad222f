// UTF-8 sequences: lengths, encoding of one UTF-16 character and decoding of
// one sequence. The conversions of whole strings build on these.
#pragma once

#include <cstdint>

// Byte length of the sequence a lead byte starts: 0x00-0xBF give 1 (a stray
// continuation byte counts as a one-byte character), 0xC0-0xDF 2, 0xE0-0xEF 3,
// 0xF0-0xF7 4, 0xF8-0xFB 5, 0xFC-0xFF 6.
int multiByteCharLength(uint8_t leadByte);

inline constexpr uint16_t kReplacementCharacter = 0xFFFD;
inline constexpr int kMaxUtf8SequenceLength = 6;

constexpr bool isHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes one character as UTF-8 and returns its byte count 1 to 4; 4 means a
// surrogate pair, so nextUnit was consumed as well. A high surrogate without a
// low one after it becomes U+FFFD; a lone low surrogate is written as the
// 3-byte form of its own value. Returns 0 and writes nothing when the bytes
// would pass outEnd.
int encodeUtf8Char(uint16_t unit, uint16_t nextUnit, uint8_t* out, const uint8_t* outEnd);

// Bytes the counting pass reserves for one unit: 1 below 0x80, 2 below 0x800,
// else 3 (a surrogate pair reserves 6 for the 4 it needs).
constexpr int utf8BytesReservedFor(uint16_t unit) {
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

struct Utf8Sequence {
    enum class Kind : uint8_t {
        Decoded,    // value holds the code point (the byte itself for length 1)
        Invalid,    // an overlong form or a missing continuation byte
        Truncated,  // the sequence runs past the end of the input
    };
    Kind kind;
    uint32_t value;  // meaningful for Decoded only
    int length;      // bytes consumed (for Truncated: the bytes that remain)
};

// Decodes the sequence at bytes, reading no byte at or past end (bytes < end).
// An invalid sequence consumes the lead byte and the continuation bytes that
// follow it up to the first byte that is not one, or, for an overlong form,
// the whole sequence.
Utf8Sequence decodeUtf8Sequence(const uint8_t* bytes, const uint8_t* end);
