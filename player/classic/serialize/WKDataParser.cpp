/*
 * Decodes and encodes big-endian values over one buffer that is either borrowed for reading or
 * owned for writing, with m_ownsBuffer as the mode switch. Reads funnel through take(), which
 * checks the bounds, moves the position and sets the error flag. Writes test for room and
 * otherwise go through ensureCapacity to moveToBuffer, which replaces the buffer. m_size is the
 * byte count given to a reader but the allocated capacity of a writer. beginTag and endTag work as
 * a pair over the remembered start position.
 */
#include "player/classic/serialize/WKDataParser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vm/gc/SystemAlloc.h"

namespace {
constexpr int64_t kLargestPosition = std::numeric_limits<int32_t>::max();
}  // namespace

WKDataParser::WKDataParser(const uint8_t* data, uint32_t length)
{
    // A length above the int32 range is capped; a plain cast would turn it negative, and
    // initReader would take it as empty.
    initReader(data, length > static_cast<uint32_t>(kLargestPosition) ? static_cast<int32_t>(kLargestPosition)
                                                                        : static_cast<int32_t>(length));
}

WKDataParser::WKDataParser()
{
    initWriter();
}

WKDataParser::~WKDataParser()
{
    clear();
}

void WKDataParser::clear()
{
    // This must run before the fields are reset, since it needs both the flag and the pointer. A
    // reader's bytes belong to the caller and are left alone.
    if (m_ownsBuffer)
        Krgc::systemFree(m_buffer);
    m_error = 0;
    m_ownsBuffer = 0;
    m_buffer = nullptr;
    m_position = 0;
    m_size = 0;
    m_tagCode = 0;
    m_tagStart = 0;
    m_tagLong = 0;
}

void WKDataParser::initReader(const uint8_t* data, int32_t size)
{
    clear();
    // Dropping const is sound because each path that stores into the buffer first requires write
    // mode.
    m_buffer = const_cast<uint8_t*>(data);
    m_size = data && size > 0 ? size : 0;
}

void WKDataParser::initWriter()
{
    clear();
    // Set after clear(), which resets it. With a null buffer and size 0, the first write finds no
    // room and allocates.
    m_ownsBuffer = 1;
}

void WKDataParser::advance(int64_t n)
{
    const int64_t next = int64_t{m_position} + n;
    // The position saturates instead of wrapping negative, so reads after a huge skip still fail
    // the bounds check.
    m_position = static_cast<int32_t>(next > kLargestPosition ? kLargestPosition : next);
}

bool WKDataParser::take(uint32_t n, const uint8_t** at)
{
    const int32_t start = m_position;
    // The sum is 64-bit so that a large n cannot wrap. With size 10 and position 8, take(4) sees
    // 12 > 10, fails, and leaves the position at 12.
    const bool whole = !isWriting() && int64_t{start} + n <= m_size;
    advance(n);
    if (!whole) {
        m_error = 1;
        return false;
    }
    *at = m_buffer + start;
    return true;
}

uint8_t WKDataParser::readU8()
{
    const uint8_t* at = nullptr;
    return take(1, &at) ? at[0] : 0;
}

uint16_t WKDataParser::readU16()
{
    const uint8_t* at = nullptr;
    return take(2, &at) ? static_cast<uint16_t>((at[0] << 8) | at[1]) : 0;
}

uint32_t WKDataParser::readU32()
{
    const uint8_t* at = nullptr;
    if (!take(4, &at))
        return 0;
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

uint64_t WKDataParser::readU64()
{
    const uint8_t* at = nullptr;
    if (!take(8, &at))
        return 0;
    // One load, then the big-endian bytes in host order.
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

double WKDataParser::readDouble()
{
    const uint64_t bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int WKDataParser::readTagHeader(uint32_t* length)
{
    const uint16_t word = readU16();
    // The flag is sticky, so a failure from an earlier read also ends here with -1.
    if (m_error)
        return -1;
    uint32_t bodyLength = word & kTagLengthMask;
    if (bodyLength == kTagLengthMask)
        bodyLength = readU32();
    *length = bodyLength;
    return word >> kTagCodeShift;
}

char* WKDataParser::readString(int type)
{
    const uint32_t width = type == kShortString ? 2 : 4;
    // Evaluated before the length is read, because that read moves the position.
    const bool lengthThere = !isWriting() && int64_t{m_position} + width <= m_size;
    const int64_t n = type == kShortString ? int64_t{readU16()} : int64_t{static_cast<int32_t>(readU32())};
    // take() moves the position by n even when the bytes end first; a
    // negative length moves nothing. The length never sizes anything but a
    // copy of bytes that are there.
    const uint8_t* at = nullptr;
    if (lengthThere && n >= 0 && take(static_cast<uint32_t>(n), &at)) {
        auto* text = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(n) + 1));
        std::memcpy(text, at, static_cast<size_t>(n));
        text[n] = 0;
        return text;
    }
    m_error = 1;
    // Even a failure returns an allocated block, so callers free every result the same way.
    auto* empty = static_cast<char*>(Krgc::systemAlloc(1));
    empty[0] = 0;
    return empty;
}

bool WKDataParser::readBytes(void* out, uint32_t n)
{
    const uint8_t* at = nullptr;
    if (!take(n, &at))
        return false;
    std::memcpy(out, at, n);
    return true;
}

bool WKDataParser::ensureCapacity(uint32_t n)
{
    if (!isWriting()) {
        m_error = 1;
        return false;
    }
    const int64_t needed = int64_t{m_position} + n;
    if (needed <= m_size)
        return true;
    // From 256 bytes, a need of 300 gives 512; a need of 1000 exceeds 512 and gives 2024. From
    // 131072 the next step is 196608.
    int64_t capacity = m_size <= kDoublingLimit ? std::max<int64_t>(int64_t{m_size} * 2, kFirstCapacity)
                                                : int64_t{m_size} + kDoublingLimit;
    if (capacity < needed)
        capacity = needed + kSlack;
    if (capacity > kLargestPosition)
        return false;
    return moveToBuffer(capacity);
}

bool WKDataParser::reserve(uint32_t n)
{
    if (!isWriting())
        return false;
    const int64_t needed = int64_t{m_position} + n;
    if (needed <= m_size)
        return true;
    if (needed > kLargestPosition)
        return false;
    // Takes exactly the size needed, without slack.
    return moveToBuffer(needed);
}

bool WKDataParser::moveToBuffer(int64_t capacity)
{
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // written bytes intact.
    auto* grown = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity), Krgc::kSystemAllocCanFail));
    if (!grown)
        return false;
    // Skipped on the first allocation, when m_buffer is still null.
    if (m_position > 0)
        std::memcpy(grown, m_buffer, static_cast<size_t>(m_position));
    Krgc::systemFree(m_buffer);
    m_buffer = grown;
    m_size = static_cast<int32_t>(capacity);
    return true;
}

void WKDataParser::writeBytes(const void* data, uint32_t n)
{
    if (n == 0 || !(hasRoom(n) || ensureCapacity(n)))
        return;
    std::memcpy(m_buffer + m_position, data, n);
    m_position += static_cast<int32_t>(n);
}

void WKDataParser::writeString(const char* text, int type)
{
    // A null text is written as an empty string, a length of zero and no bytes.
    writeString(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, type);
}

void WKDataParser::writeString(const char* text, uint32_t n, int type)
{
    if (type == kLongString) {
        // Length and bytes go in together or not at all.
        if (!(hasRoom(4 + n) || ensureCapacity(4 + n)))
            return;
        writeU32(n);
    } else if (type == kShortString) {
        // A short string has a 16-bit count: a longer one (a member name)
        // cannot be written, and its low 16 bits would make a reader take
        // the rest as values. The write fails instead.
        if (n > 0xFFFF) {
            setError();
            return;
        }
        if (!(hasRoom(2 + n) || ensureCapacity(2 + n)))
            return;
        writeU16(static_cast<uint16_t>(n));
    } else {
        return;
    }
    writeBytes(text, n);
}

void WKDataParser::beginTag(uint16_t code, bool longForm)
{
    m_tagCode = code;
    m_tagLong = longForm ? 1 : 0;
    // Recorded before the placeholder goes in, so endTag can return to the header's first byte.
    m_tagStart = m_position;
    writeU16(0);
    if (longForm)
        writeU32(0);
}

void WKDataParser::endTag()
{
    if (!isWriting())
        return;
    const int32_t headerBytes = m_tagLong ? 6 : 2;
    const int32_t end = m_position;
    // A placeholder that could not be written leaves nothing to patch.
    if (int64_t{m_tagStart} + headerBytes > end) {
        m_tagCode = 0;
        return;
    }
    // For a long tag begun at 10 and ending at 36, the body is 36 - 10 - 6 = 20 bytes.
    const auto bodyLength = static_cast<uint32_t>(end - m_tagStart - headerBytes);
    const auto word = static_cast<uint16_t>(m_tagCode << kTagCodeShift);
    // Rewinding lets the ordinary writers fill in the header. It covers bytes already written, so
    // there is room and no reallocation, which would copy only up to the rewound position and lose
    // the body.
    m_position = m_tagStart;
    if (m_tagLong) {
        writeU16(static_cast<uint16_t>(word | kTagLengthMask));
        writeU32(bodyLength);
    } else {
        // Code 9 with a 5-byte body gives 0x0245.
        writeU16(static_cast<uint16_t>(word | (bodyLength & kTagLengthMask)));
    }
    m_position = end;
    m_tagCode = 0;
}

void WKDataParser::patchU32(uint32_t at, uint32_t value)
{
    // Only bytes already written can be patched; any other position is ignored without setting the
    // error flag.
    if (!isWriting() || int64_t{at} + 4 > m_position)
        return;
    m_buffer[at] = static_cast<uint8_t>(value >> 24);
    m_buffer[at + 1] = static_cast<uint8_t>(value >> 16);
    m_buffer[at + 2] = static_cast<uint8_t>(value >> 8);
    m_buffer[at + 3] = static_cast<uint8_t>(value);
}
