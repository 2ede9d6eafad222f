#include "player/foundation/text/Utf8.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace {

constexpr std::array<uint8_t, 256> makeSequenceLengths() {
    std::array<uint8_t, 256> lengths{};
    for (int b = 0; b < 256; ++b) {
        lengths[static_cast<size_t>(b)] = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
    }
    return lengths;
}

constexpr std::array<uint8_t, 256> kSequenceLengths = makeSequenceLengths();

// Summing the bytes of a sequence, each shifted by 6 bits per following byte,
// leaves the lead and continuation marker bits in the sum; subtracting this
// offset (per length, index 1 to 6) removes them. The sums wrap on 32 bits.
constexpr uint32_t kDecodeOffsets[kMaxUtf8SequenceLength + 1] = {
    0, 0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u,
};

// The smallest value each length may carry; anything below is an overlong form
// (C0 AF would otherwise decode to '/').
constexpr uint32_t kShortestFormMinimum[kMaxUtf8SequenceLength + 1] = {
    0, 0, 0x80u, 0x800u, 0x10000u, 0x200000u, 0x4000000u,
};

// Lead-byte marks of 1- to 4-byte sequences.
constexpr uint8_t kLeadMarks[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};

constexpr bool isContinuationByte(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

int multiByteCharLength(uint8_t leadByte) {
    return kSequenceLengths[leadByte];
}

int encodeUtf8Char(uint16_t unit, uint16_t nextUnit, uint8_t* out, const uint8_t* outEnd) {
    uint32_t codePoint = unit;
    int count;
    if (isHighSurrogate(unit) && isLowSurrogate(nextUnit)) {
        codePoint = 0x10000u + ((uint32_t{unit} - 0xD800u) << 10) + (uint32_t{nextUnit} - 0xDC00u);
        count = 4;
    } else {
        if (isHighSurrogate(unit)) {
            codePoint = kReplacementCharacter;
        }
        count = utf8BytesReservedFor(static_cast<uint16_t>(codePoint));
    }
    if (outEnd - out < count) {
        return 0;
    }
    for (int i = count - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80u | (codePoint & 0x3Fu));
        codePoint >>= 6;
    }
    out[0] = static_cast<uint8_t>(codePoint | kLeadMarks[count]);
    return count;
}

Utf8Sequence decodeUtf8Sequence(const uint8_t* bytes, const uint8_t* end) {
    assert(bytes < end);
    const int length = multiByteCharLength(bytes[0]);
    if (length == 1) {
        return {Utf8Sequence::Kind::Decoded, bytes[0], 1};
    }
    const ptrdiff_t available = end - bytes;
    const int present = available < length ? static_cast<int>(available) : length;
    uint32_t sum = bytes[0];
    for (int i = 1; i < present; ++i) {
        if (!isContinuationByte(bytes[i])) {
            return {Utf8Sequence::Kind::Invalid, 0, i};
        }
        sum = (sum << 6) + bytes[i];
    }
    if (present < length) {
        return {Utf8Sequence::Kind::Truncated, 0, present};
    }
    const uint32_t value = sum - kDecodeOffsets[length];
    if (value < kShortestFormMinimum[length]) {
        return {Utf8Sequence::Kind::Invalid, 0, length};
    }
    return {Utf8Sequence::Kind::Decoded, value, length};
}
