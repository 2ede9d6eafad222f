#pragma once

// Whole SWF movies: the 8-byte file header ("FWS", or "CWS" with the rest
// deflated through compress2), the frame rectangle, the 8.8 frame rate, the
// frame count and the tags, in the order they were added. Nothing is added
// that the test did not ask for: a movie ends with End only when the test
// adds it.
//
//     SwfMovieBuilder movie;
//     movie.add(fileAttributes()).add(showFrame()).add(end());
//     auto fws = movie.bytes();
//     auto cws = movie.bytes(Compression::Zlib);

#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swftest {

enum class Compression : uint8_t { None, Zlib };

// Offsets of the file header's fields.
constexpr size_t kSignatureOffset = 0;
constexpr size_t kVersionOffset = 3;
constexpr size_t kFileLengthOffset = 4;
constexpr size_t kFileHeaderBytes = 8;

class SwfMovieBuilder {
public:
    SwfMovieBuilder& version(uint8_t version);
    SwfMovieBuilder& frameRect(const Rect& rect);
    SwfMovieBuilder& frameRate(uint16_t fixed8);  // 8.8: 0x1800 is 24 frames per second
    // The frame count as written; by default the ShowFrame tags added.
    SwfMovieBuilder& frameCount(uint16_t count);

    SwfMovieBuilder& add(const SwfTag& tag);
    SwfMovieBuilder& add(std::span<const SwfTag> tags);
    // Bytes that are not a tag, spliced into the tag stream as they are.
    SwfMovieBuilder& addRaw(std::span<const uint8_t> bytes);

    uint16_t countedFrames() const { return m_countedFrames; }
    // The offsets of the tags' headers in the uncompressed file.
    std::vector<size_t> tagOffsets() const;
    // The uncompressed bytes from offset 8: rectangle, rate, count and tags.
    std::vector<uint8_t> body() const;

    // The file. Its length field holds the uncompressed length unless a
    // length is given.
    std::vector<uint8_t> bytes(Compression compression = Compression::None,
                               std::optional<uint32_t> fileLength = {}) const;

private:
    size_t movieHeaderBytes() const;

    uint8_t m_version = 10;
    Rect m_frameRect {0, 11000, 0, 8000, {}};
    uint16_t m_frameRate = 0x1800;
    std::optional<uint16_t> m_frameCount;
    uint16_t m_countedFrames = 0;
    SwfTagWriter m_tags;
    std::vector<size_t> m_tagOffsets;  // within the tag stream
};

// Cuts the bytes into consecutive blocks of min to max bytes (the last one
// may be shorter), as the seed chooses; the same seed gives the same cuts.
std::vector<std::vector<uint8_t>> splitIntoChunks(std::span<const uint8_t> bytes, uint32_t seed, size_t min,
                                                  size_t max);

}  // namespace swftest
