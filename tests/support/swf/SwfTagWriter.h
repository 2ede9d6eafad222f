#pragma once

// SWF tags: a code, a body and the header that frames them. The short header
// (code << 6 | length) serves bodies below 63 bytes, the long one (code << 6 |
// 0x3F, then a 32-bit length) every other body. A test can force the long
// header for any body, the short one where the length fits, and declare a
// length that is not the body's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swftest {

enum class TagHeader : uint8_t { Auto, Short, Long };

struct SwfTag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
    TagHeader header = TagHeader::Auto;
    // The length the header states; by default the body's.
    std::optional<uint32_t> declaredLength;

    SwfTag withHeader(TagHeader form) const;
    SwfTag withDeclaredLength(uint32_t length) const;
    // Header and body.
    std::vector<uint8_t> bytes() const;
};

SwfTag makeTag(uint16_t code, std::vector<uint8_t> body = {});
// The ShowFrame tags among `tags` (the frame count of a movie or a sprite).
uint16_t countFrames(std::span<const SwfTag> tags);

// Largest length a short header can state.
constexpr uint32_t kMaxShortTagLength = 62;
constexpr uint32_t kLongTagMarker = 0x3F;

class SwfTagWriter {
public:
    // Appends a tag; returns the offset of its header in the stream.
    size_t write(const SwfTag& tag);
    size_t write(uint16_t code, std::span<const uint8_t> body, TagHeader form = TagHeader::Auto);
    void writeAll(std::span<const SwfTag> tags);
    // Bytes that are not a tag (to splice damage into the stream).
    void raw(std::span<const uint8_t> bytes);

    // The header alone: throws std::invalid_argument for a code above 10 bits
    // or a forced short header whose length does not fit in 6 bits.
    static std::vector<uint8_t> header(uint16_t code, uint32_t length, TagHeader form);

    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace swftest
