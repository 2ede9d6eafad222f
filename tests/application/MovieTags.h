// An uncompressed movie as its header and its tags, read by the tests' own walk of the format
// (short and long tag headers, nothing else) and written back: the application's tests read
// the embedded movie's tags and damage chosen ones.
#pragma once

#include "tests/support/swf/SwfTagWriter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace application_test {

struct MovieTags {
    // Signature, version and the stated length are rewritten; the RECT, frame rate and count kept.
    std::vector<uint8_t> header;
    std::vector<swftest::SwfTag> tags;
};

// The tags of a stream from its offset to its End tag (included) or its last whole tag.
inline std::vector<swftest::SwfTag> splitTags(std::span<const uint8_t> data, size_t from)
{
    std::vector<swftest::SwfTag> out;
    size_t at = from;
    while (at + 2 <= data.size()) {
        const uint16_t word = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        uint32_t length = word & 0x3Fu;
        if (length == 0x3F) {
            if (at + 4 > data.size())
                break;
            length = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                     static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
            at += 4;
        }
        if (length > data.size() - at)
            break;
        out.push_back(swftest::makeTag(static_cast<uint16_t>(word >> 6),
                                       std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                            data.begin() + static_cast<std::ptrdiff_t>(at + length))));
        at += length;
        if (out.back().code == 0)
            break;
    }
    return out;
}

// The bytes of an FWS movie: the header's RECT has its width in its first five bits.
inline MovieTags splitMovie(std::span<const uint8_t> movie)
{
    MovieTags out;
    if (movie.size() < 9)
        return out;
    const size_t rectBits = 5 + 4 * static_cast<size_t>(movie[8] >> 3);
    const size_t headerBytes = 8 + (rectBits + 7) / 8 + 4;
    if (movie.size() < headerBytes)
        return out;
    out.header.assign(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(headerBytes));
    out.tags = splitTags(movie, headerBytes);
    return out;
}

inline std::vector<uint8_t> joinMovie(const MovieTags& movie)
{
    std::vector<uint8_t> out = movie.header;
    for (const swftest::SwfTag& tag : movie.tags) {
        const std::vector<uint8_t> bytes = tag.bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<uint8_t>(length >> (8 * k));
    return out;
}

}  // namespace application_test
