#include "player/classic/serialize/WKDataParser.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
constexpr uint32_t kFirstWriterCapacity = 256;
}  // namespace

WKDataParser::WKDataParser(const uint8_t* data, uint32_t length)
    : m_buffer(const_cast<uint8_t*>(data)), m_length(data ? length : 0) {}

WKDataParser::WKDataParser() : m_writing(true) {}

WKDataParser::~WKDataParser() {
    if (m_writing) {
        std::free(m_buffer);
    }
}

bool WKDataParser::take(uint32_t n, const uint8_t** at) {
    const uint32_t start = m_position;
    const bool whole = !m_writing && n <= remaining();
    const uint64_t next = uint64_t{m_position} + n;
    m_position = next > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                              : static_cast<uint32_t>(next);
    if (!whole) {
        m_error = true;
        return false;
    }
    *at = m_buffer + start;
    return true;
}

uint8_t WKDataParser::readU8() {
    const uint8_t* at = nullptr;
    return take(1, &at) ? at[0] : 0;
}

uint16_t WKDataParser::readU16() {
    const uint8_t* at = nullptr;
    return take(2, &at) ? static_cast<uint16_t>((at[0] << 8) | at[1]) : 0;
}

uint32_t WKDataParser::readU32() {
    const uint8_t* at = nullptr;
    if (!take(4, &at)) {
        return 0;
    }
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

double WKDataParser::readDouble() {
    const uint8_t* at = nullptr;
    if (!take(8, &at)) {
        return 0;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | at[i];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

char* WKDataParser::readString(int type) {
    const uint32_t n = type == kShortString ? readU16() : readU32();
    if (m_error) {
        return nullptr;
    }
    // The length is checked against the bytes left before the text is sized.
    const uint8_t* at = nullptr;
    if (!take(n, &at)) {
        return nullptr;
    }
    char* text = new char[size_t{n} + 1];
    std::memcpy(text, at, n);
    text[n] = 0;
    return text;
}

bool WKDataParser::readBytes(void* out, uint32_t n) {
    const uint8_t* at = nullptr;
    if (!take(n, &at)) {
        return false;
    }
    std::memcpy(out, at, n);
    return true;
}

bool WKDataParser::ensureCapacity(uint32_t n) {
    if (!m_writing) {
        m_error = true;
        return false;
    }
    const uint64_t needed = uint64_t{m_length} + n;
    if (needed <= m_capacity) {
        return true;
    }
    if (needed > std::numeric_limits<uint32_t>::max()) {
        m_error = true;
        return false;
    }
    uint64_t capacity = m_capacity ? m_capacity : kFirstWriterCapacity;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > std::numeric_limits<uint32_t>::max()) {
        capacity = std::numeric_limits<uint32_t>::max();
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(m_buffer, capacity));
    if (!grown) {
        m_error = true;
        return false;
    }
    m_buffer = grown;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

void WKDataParser::writeBytes(const void* data, uint32_t n) {
    if (n == 0 || !ensureCapacity(n)) {
        return;
    }
    std::memcpy(m_buffer + m_length, data, n);
    m_length += n;
    m_position = m_length;
}

void WKDataParser::writeU8(uint8_t value) { writeBytes(&value, 1); }

void WKDataParser::writeU16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    writeBytes(bytes, 2);
}

void WKDataParser::writeU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    writeBytes(bytes, 4);
}

void WKDataParser::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
    writeBytes(bytes, 8);
}

void WKDataParser::writeString(const char* text, uint32_t n, int type) {
    if (type == kLongString) {
        writeU32(n);
    } else {
        writeU16(static_cast<uint16_t>(n));
    }
    writeBytes(text, n);
}

void WKDataParser::patchU32(uint32_t at, uint32_t value) {
    if (!m_writing || uint64_t{at} + 4 > m_length) {
        return;
    }
    m_buffer[at] = static_cast<uint8_t>(value >> 24);
    m_buffer[at + 1] = static_cast<uint8_t>(value >> 16);
    m_buffer[at + 2] = static_cast<uint8_t>(value >> 8);
    m_buffer[at + 3] = static_cast<uint8_t>(value);
}
