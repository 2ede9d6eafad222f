#include "player/foundation/text/UtfConversion.h"

#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/Utf8.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstddef>
#include <cstring>

namespace {

// utf8ToNewUtf16 reserves one unit per byte; it trims the result to size only
// when at least this many units would otherwise be wasted.
constexpr int kShrinkWhenUnusedUnits = 129;

uint16_t* allocateUnits(size_t count) {
    return static_cast<uint16_t*>(Krgc::systemAlloc(count * sizeof(uint16_t)));
}

char* newEmptyUtf8() {
    char* empty = static_cast<char*>(Krgc::systemAlloc(1));
    if (empty) {
        empty[0] = '\0';
    }
    return empty;
}

uint16_t* newEmptyUtf16() {
    uint16_t* empty = allocateUnits(1);
    if (empty) {
        empty[0] = 0;
    }
    return empty;
}

uint16_t swapUnitBytes(uint16_t unit) {
    return static_cast<uint16_t>((unit << 8) | (unit >> 8));
}

// The units a decoded sequence stands for; returns how many (1 or 2).
int unitsForSequence(const Utf8Sequence& sequence, uint16_t units[2]) {
    if (sequence.kind == Utf8Sequence::Kind::Invalid) {
        units[0] = kReplacementCharacter;
        return 1;
    }
    const uint32_t value = sequence.value;
    if (value < 0x10000u) {
        units[0] = isHighSurrogate(value) || isLowSurrogate(value) ? kReplacementCharacter
                                                                   : static_cast<uint16_t>(value);
        return 1;
    }
    if (value <= 0x10FFFFu) {
        const uint32_t offset = value - 0x10000u;
        units[0] = static_cast<uint16_t>(0xD800u + (offset >> 10));
        units[1] = static_cast<uint16_t>(0xDC00u + (offset & 0x3FFu));
        return 2;
    }
    units[0] = kReplacementCharacter;
    return 1;
}

}  // namespace

int utf16ToUtf8Buffer(const uint16_t* units, int n, uint8_t* out, int size) {
    if (!units || n <= 0) {
        return 0;
    }
    if (!out) {
        int needed = 0;
        for (int i = 0; i < n; ++i) {
            needed += utf8BytesReservedFor(units[i]);
        }
        return needed;
    }
    const uint8_t* outEnd = out + (size > 0 ? size : 0);
    int written = 0;
    for (int i = 0; i < n;) {
        const uint16_t next = i + 1 < n ? units[i + 1] : 0;
        const int bytes = encodeUtf8Char(units[i], next, out + written, outEnd);
        if (bytes == 0) {
            // A zero-sized buffer has no first byte to clear.
            if (size > 0) {
                out[0] = 0;
            }
            return 0;
        }
        written += bytes;
        i += bytes == 4 ? 2 : 1;
    }
    return written;
}

char* utf16ToNewUtf8(const uint16_t* units, bool swapBytes) {
    if (!units || units[0] == 0) {
        return newEmptyUtf8();
    }
    const int n = utf16Length(units);
    uint16_t* swapped = nullptr;
    if (swapBytes) {
        swapped = allocateUnits(static_cast<size_t>(n));
        if (!swapped) {
            return nullptr;
        }
        for (int i = 0; i < n; ++i) {
            swapped[i] = swapUnitBytes(units[i]);
        }
        units = swapped;
    }
    const int count = utf16ToUtf8Buffer(units, n, nullptr, 0);
    char* text = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(count) + 1));
    if (text) {
        const int written = utf16ToUtf8Buffer(units, n, reinterpret_cast<uint8_t*>(text), count);
        if (written == 0) {
            Krgc::systemFree(text);
            text = nullptr;
        } else {
            text[written] = '\0';
        }
    }
    Krgc::systemFreeIfSet(swapped);
    return text;
}

int utf8ToUtf16Buffer(const uint8_t* bytes, int n, uint16_t* out, int count) {
    if (!bytes || n <= 0) {
        return 0;
    }
    const uint8_t* end = bytes + n;
    int produced = 0;
    for (const uint8_t* p = bytes; p < end;) {
        // A run of ASCII bytes stands for itself unit for unit: it is copied
        // without decoding (names and values of messages are mostly ASCII).
        if (*p < 0x80) {
            const uint8_t* runEnd = p + 1;
            while (runEnd < end && *runEnd < 0x80) {
                ++runEnd;
            }
            const int run = static_cast<int>(runEnd - p);
            if (out) {
                if (produced + run > count) {
                    out[0] = 0;
                    return 0;
                }
                for (int i = 0; i < run; ++i) {
                    out[produced + i] = p[i];
                }
            }
            produced += run;
            p = runEnd;
            continue;
        }
        const Utf8Sequence sequence = decodeUtf8Sequence(p, end);
        if (sequence.kind == Utf8Sequence::Kind::Truncated) {
            if (!out) {
                return 0;
            }
            if (count > 1) {
                out[produced] = 0;
                return produced + 1;
            }
            out[0] = 0;
            return 0;
        }
        uint16_t units[2];
        const int unitCount = unitsForSequence(sequence, units);
        if (out) {
            if (produced + unitCount > count) {
                out[0] = 0;
                return 0;
            }
            for (int i = 0; i < unitCount; ++i) {
                out[produced + i] = units[i];
            }
        }
        produced += unitCount;
        p += sequence.length;
    }
    return produced;
}

uint16_t* utf8ToNewUtf16(const char* text) {
    const size_t len = text ? std::strlen(text) : 0;
    if (len == 0) {
        return newEmptyUtf16();
    }
    uint16_t* units = allocateUnits(len + 1);
    if (!units) {
        return nullptr;
    }
    // Bytes below 0xC0 stand for themselves: ASCII (the common case) is copied
    // without decoding.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t ascii = 0;
    while (ascii < len && bytes[ascii] < 0xC0) {
        units[ascii] = bytes[ascii];
        ++ascii;
    }
    if (ascii == len) {
        units[len] = 0;
        return units;
    }
    const int rest = static_cast<int>(len - ascii);
    const size_t produced = ascii + static_cast<size_t>(utf8ToUtf16Buffer(bytes + ascii, rest, units + ascii, rest));
    // A sequence never yields more units than it has bytes, and a dropped tail
    // yields none, so even its counted zero unit stays within the text's length.
    assert(produced <= len);
    if (produced == 0) {
        Krgc::systemFree(units);
        return nullptr;
    }
    if (len - produced >= static_cast<size_t>(kShrinkWhenUnusedUnits)) {
        uint16_t* exact = allocateUnits(produced + 1);
        if (exact) {
            std::memcpy(exact, units, produced * sizeof(uint16_t));
            Krgc::systemFree(units);
            units = exact;
        }
    }
    units[produced] = 0;
    return units;
}
