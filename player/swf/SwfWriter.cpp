/*
 * Builds a movie as a byte stream that grows at its end. Byte fields go straight to the buffer,
 * while bit fields collect in a one-byte accumulator that reaches the buffer when full or on
 * flushBits. The byte writers do not look at that accumulator, so bits must be flushed before
 * bytes follow them. A tag is framed by beginTag, the body writes and then endTag, which computes
 * the body length from how far the buffer has grown; one tag can be open at a time.
 */
#include "player/swf/SwfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "player/foundation/geometry/SRECT.h"
#include "vm/gc/SystemAlloc.h"

// Counts the magnitude's binary digits and adds the sign bit: 0 gives 1, 5 (101) gives 4, and -5
// also gives 4.
int SwfWriter::signedFieldBits(int64_t value)
{
    uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    int bits = 1;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// Grows by allocating, copying and only then freeing, so a failed allocation leaves the old bytes
// and length intact. A successful growth moves the buffer, so pointers taken from data() go stale.
bool SwfWriter::ensureRoom(int32_t n)
{
    if (n < 0)
        return false;
    const int64_t needed = int64_t{m_length} + n;
    if (needed <= m_capacity)
        return true;
    // Capacities run 256, 512 and so on to 65536, then 131072, then 196608 in fixed steps. A
    // request for 1000 bytes on an empty buffer exceeds 256 and gets 1000 + 1024 = 2024.
    int64_t capacity = m_capacity > kLinearGrowthFrom ? int64_t{m_capacity} + kLinearGrowthStep
                                                      : std::max<int64_t>(int64_t{m_capacity} * 2, kFirstCapacity);
    if (capacity < needed)
        capacity = needed + kOversizeSlack;
    if (capacity > std::numeric_limits<int32_t>::max())
        return false;
    auto* grown = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity), Krgc::kSystemAllocCanFail));
    if (!grown)
        return false;
    if (m_length > 0)
        std::memcpy(grown, m_data, static_cast<size_t>(m_length));
    freeBuffer(m_data);
    m_data = grown;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

// m_freeBits is also the position just above the next bit. From an empty accumulator, value 5 with
// n = 3 sets bits 7 and 5, giving 0xA0 with 5 bits free.
void SwfWriter::writeBits(uint32_t value, int n)
{
    for (int bit = std::min(n, 32) - 1; bit >= 0; --bit) {
        --m_freeBits;
        m_bitBuffer = static_cast<uint8_t>(m_bitBuffer | ((value >> bit) & 1) << m_freeBits);
        if (m_freeBits == 0) {
            if (ensureRoom(1))
                put(m_bitBuffer);
            // Reset even when the byte was dropped, so later bits keep their alignment.
            m_bitBuffer = 0;
            m_freeBits = 8;
        }
    }
}

void SwfWriter::flushBits()
{
    if (m_freeBits < 8 && ensureRoom(1))
        put(m_bitBuffer);
    m_bitBuffer = 0;
    m_freeBits = 8;
}

void SwfWriter::writeU8(uint8_t value)
{
    if (ensureRoom(1))
        put(value);
}

// Checks no bounds: callers must have made room or verified the offset.
void SwfWriter::putU16At(int32_t offset, uint16_t value)
{
    m_data[offset] = static_cast<uint8_t>(value);
    m_data[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void SwfWriter::putU32At(int32_t offset, uint32_t value)
{
    putU16At(offset, static_cast<uint16_t>(value));
    putU16At(offset + 2, static_cast<uint16_t>(value >> 16));
}

void SwfWriter::writeU16(uint16_t value)
{
    if (!ensureRoom(2))
        return;
    putU16At(m_length, value);
    m_length += 2;
}

void SwfWriter::writeU32(uint32_t value)
{
    if (!ensureRoom(4))
        return;
    putU32At(m_length, value);
    m_length += 4;
}

void SwfWriter::writeBytes(const uint8_t* bytes, int32_t n)
{
    if (n <= 0 || !ensureRoom(n))
        return;
    std::memcpy(m_data + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
}

void SwfWriter::writeRect(const SRECT& rect)
{
    // The rectangle starts on a byte boundary; bits still pending are discarded, not written, so
    // flush them first.
    m_freeBits = 8;
    m_bitBuffer = 0;
    // Widened to 64 bits because the absolute value of the smallest int32_t does not fit in 32.
    // One width serves all four fields, so the largest magnitude decides: 11000 takes 14 + 1 = 15
    // bits.
    const int64_t largest = std::max({std::abs(int64_t{rect.xmin}), std::abs(int64_t{rect.xmax}),
                                      std::abs(int64_t{rect.ymin}), std::abs(int64_t{rect.ymax})});
    const int n = std::max(signedFieldBits(largest), kMinRectBits);
    writeBits(static_cast<uint32_t>(n), 5);
    for (int32_t value : {rect.xmin, rect.xmax, rect.ymin, rect.ymax})
        writeBits(static_cast<uint32_t>(value), n);
    flushBits();
}

void SwfWriter::writeStraightEdge(int32_t delta, bool vertical)
{
    // The record stores n - 2 in 4 bits, so n must lie in 2 to 17, which limits the delta's
    // magnitude to 65535. A delta of 100 gives n = 8, a stored 6 and a 16-bit record.
    const int n = std::max(signedFieldBits(delta), 2);
    writeBits(1, 1);
    writeBits(1, 1);
    writeBits(static_cast<uint32_t>(n - 2), 4);
    writeBits(0, 1);
    writeBits(vertical ? 1 : 0, 1);
    writeBits(static_cast<uint32_t>(delta), n);
}

void SwfWriter::beginTag(uint16_t code, bool longHeader)
{
    m_tagCode = code;
    // Kept as an offset, not a pointer, because writing the body may move the buffer.
    m_tagStart = m_length;
    m_longHeader = longHeader;
    const int32_t reserved = longHeader ? kLongHeaderBytes : kShortHeaderBytes;
    if (!ensureRoom(reserved))
        return;
    std::memset(m_data + m_length, 0, static_cast<size_t>(reserved));
    m_length += reserved;
}

// Pending bits are not counted in the body length, so flush them before closing the tag.
void SwfWriter::endTag()
{
    const int32_t headerBytes = m_longHeader ? kLongHeaderBytes : kShortHeaderBytes;
    const uint16_t codeWord = static_cast<uint16_t>(m_tagCode << 6);
    const int32_t bodyLength = m_length - m_tagStart - headerBytes;
    m_tagCode = 0;
    // A header whose reservation was lost has no room to be written into.
    if (bodyLength < 0)
        return;
    if (m_longHeader) {
        putU16At(m_tagStart, static_cast<uint16_t>(codeWord | 0x3F));
        putU32At(m_tagStart + 2, static_cast<uint32_t>(bodyLength));
    } else {
        // Code 9 with a 3-byte body gives 0x243. The short form holds lengths up to 62, since 63
        // (0x3F) marks a long header; bigger bodies need longHeader in beginTag.
        putU16At(m_tagStart, static_cast<uint16_t>(codeWord | (bodyLength & 0x3F)));
    }
}

void SwfWriter::patchU16(int32_t offset, uint16_t value)
{
    // The 64-bit sum keeps an offset near the int32_t maximum from overflowing past the check.
    if (offset >= 0 && int64_t{offset} + 2 <= m_length)
        putU16At(offset, value);
}

void SwfWriter::patchU32(int32_t offset, uint32_t value)
{
    if (offset >= 0 && int64_t{offset} + 4 <= m_length)
        putU32At(offset, value);
}

uint8_t* SwfWriter::release()
{
    uint8_t* data = m_data;
    // Clearing the pointer stops the destructor from freeing what the caller now owns.
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    return data;
}

void SwfWriter::freeBuffer(uint8_t* data)
{
    if (data)
        Krgc::systemFree(data);
}
