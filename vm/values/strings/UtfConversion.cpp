#include "vm/values/strings/UtfConversion.h"

#include <cassert>

namespace tolvane {
namespace {

constexpr uint16_t kReplacementCharacter = 0xFFFD;

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

int32_t decodeUtf8Sequence(const uint8_t* bytes, int32_t count, bool strict, uint32_t& value)
{
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0) {
        if (count < 2 || !isContinuation(bytes[1]))
            return 0;
        value = (uint32_t{lead & 0x1Fu} << 6) | (bytes[1] & 0x3Fu);
        return value >= 0x80 ? 2 : 0;
    }
    if (lead < 0xF0) {
        if (count < 3 || !isContinuation(bytes[1]) || !isContinuation(bytes[2]))
            return 0;
        value = (uint32_t{lead & 0x0Fu} << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
        return value >= 0x800 ? 3 : 0;
    }
    if (strict && lead >= 0xF8)
        return 0;
    if (count < 4 || !isContinuation(bytes[1]) || !isContinuation(bytes[2]) || !isContinuation(bytes[3]))
        return 0;
    // The lead byte's low three bits enter the value, so values up to 0x1FFFFF decode.
    value = (uint32_t{lead & 0x07u} << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) | (bytes[3] & 0x3Fu);
    return value >= 0x10000 ? 4 : 0;
}

namespace {

// Output of one conversion: counts always, writes while a buffer is given.
template <class Unit>
class Sink {
public:
    Sink(Unit* buffer, int32_t capacity)
        : m_buffer(buffer)
        , m_capacity(capacity)
    {
    }

    // Appends n units (given in this width, or ASCII in another one,
    // converted one for one); false when they would pass the capacity or the
    // count would pass INT32_MAX (the answer is then -1).
    template <class From>
    bool put(const From* units, int32_t n)
    {
        if (m_count > INT32_MAX - n)
            return false;
        if (m_buffer) {
            if (m_count + n > m_capacity)
                return false;
            Unit* out = m_buffer + m_count;
            for (int32_t i = 0; i < n; ++i)
                out[i] = static_cast<Unit>(units[i]);
        }
        m_count += n;
        return true;
    }

    int32_t count() const { return m_count; }

private:
    Unit* m_buffer;
    int32_t m_capacity;
    int32_t m_count = 0;
};

// The length of the run of ASCII units at units (at most count).
template <class Unit>
int32_t asciiRun(const Unit* units, int32_t count)
{
    int32_t run = 0;
    while (run < count && units[run] < 0x80)
        ++run;
    return run;
}

}  // namespace

int32_t utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* units, int32_t unitCapacity, bool strict)
{
    assert(byteCount >= 0);
    Sink<uint16_t> out(units, unitCapacity);
    int32_t i = 0;
    while (i < byteCount) {
        // Runs of ASCII are copied at once.
        if (const int32_t run = asciiRun(bytes + i, byteCount - i)) {
            if (!out.put(bytes + i, run))
                return -1;
            i += run;
            continue;
        }
        uint32_t value = 0;
        const int32_t length = decodeUtf8Sequence(bytes + i, byteCount - i, strict, value);
        uint16_t produced[2];
        int32_t producedCount = 1;
        if (length == 0) {
            if (strict)
                return -1;
            // The byte stands for itself and decoding resumes at the next byte.
            produced[0] = bytes[i];
            i += 1;
        } else if (length < 4) {
            produced[0] = static_cast<uint16_t>(value);
            i += length;
        } else {
            const uint32_t offset = value - 0x10000;
            produced[0] = static_cast<uint16_t>(0xD800 | ((offset >> 10) & 0x3FF));
            produced[1] = static_cast<uint16_t>(0xDC00 | (value & 0x3FF));
            producedCount = 2;
            i += length;
        }
        if (!out.put(produced, producedCount))
            return -1;
    }
    return out.count();
}

int32_t utf16ToUtf8(const uint16_t* units, int32_t unitCount, uint8_t* bytes, int32_t byteCapacity)
{
    assert(unitCount >= 0);
    Sink<uint8_t> out(bytes, byteCapacity);
    for (int32_t i = 0; i < unitCount; ++i) {
        // Runs of ASCII are copied at once.
        if (const int32_t run = asciiRun(units + i, unitCount - i)) {
            if (!out.put(units + i, run))
                return -1;
            i += run - 1;
            continue;
        }
        uint32_t codePoint = units[i];
        if (isLowSurrogate(codePoint)) {
            codePoint = kReplacementCharacter;
        } else if (isHighSurrogate(codePoint)) {
            if (i + 1 == unitCount) {
                // A high surrogate that ends the text is broken like any other
                // lone surrogate: it becomes U+FFFD instead of failing the whole
                // conversion (which every caller would take for an empty text).
                codePoint = kReplacementCharacter;
            } else {
                const uint32_t next = units[++i];
                // Without its low half the pair becomes U+FFFD and the second
                // unit goes with it.
                codePoint = isLowSurrogate(next) ? 0x10000 + ((codePoint - 0xD800) << 10) + (next - 0xDC00)
                                                 : kReplacementCharacter;
            }
        }
        uint8_t encoded[kMaxEncodedCodePointBytes];
        if (!out.put(encoded, utf8EncodeCodePoint(codePoint, encoded)))
            return -1;
    }
    return out.count();
}

int32_t utf8EncodeCodePoint(uint32_t codePoint, uint8_t* bytes)
{
    // Lead-byte marks and value limits by sequence length (index = length - 1).
    static constexpr uint8_t kLeadMark[kMaxEncodedCodePointBytes] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    static constexpr uint32_t kLimit[kMaxEncodedCodePointBytes] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};
    int32_t length = 0;
    while (length < kMaxEncodedCodePointBytes && codePoint >= kLimit[length])
        ++length;
    if (length == kMaxEncodedCodePointBytes)
        return 0;
    const int32_t continuationCount = length;
    bytes[0] = static_cast<uint8_t>(kLeadMark[length] | (codePoint >> (6 * continuationCount)));
    for (int32_t k = 1; k <= continuationCount; ++k)
        bytes[k] = static_cast<uint8_t>(0x80 | ((codePoint >> (6 * (continuationCount - k))) & 0x3F));
    return length + 1;
}

int32_t wideStringLength(const uint16_t* units)
{
    int32_t length = 0;
    while (units[length] != 0)
        ++length;
    return length;
}

}  // namespace tolvane
