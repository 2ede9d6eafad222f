#pragma once

// Damage done to a built movie on purpose, one kind per helper, so that a
// reader's every refusal can be reached: a cut file, a wrong signature,
// version or file length, tag lengths that lie (bit 31 set, or past the end),
// a damaged or overlong compressed body, flags that announce absent fields,
// strings that never end, and seeded byte flips. Positions outside the movie
// throw std::out_of_range.

#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace swftest {

// The first `length` bytes.
std::vector<uint8_t> truncatedAt(std::vector<uint8_t> movie, size_t length);

// "fws" or "cws".
std::vector<uint8_t> lowerCaseSignature(std::vector<uint8_t> movie);
// Three bytes that no SWF starts with ("ZXW").
std::vector<uint8_t> garbageSignature(std::vector<uint8_t> movie);
std::vector<uint8_t> withVersion(std::vector<uint8_t> movie, uint8_t version);
std::vector<uint8_t> withFileLength(std::vector<uint8_t> movie, uint32_t length);
// A file length of 7, below the file header.
std::vector<uint8_t> fileLengthBelowHeader(std::vector<uint8_t> movie);
// The stated file length lowered or raised by `by` bytes.
std::vector<uint8_t> fileLengthShortOfBody(std::vector<uint8_t> movie, uint32_t by);
std::vector<uint8_t> fileLengthPastBody(std::vector<uint8_t> movie, uint32_t by);

// A long header whose length has bit 31 set (0x80000000 | the body's length).
SwfTag withTopBitLength(const SwfTag& tag);
// A length `extra` bytes beyond the body: as the last tag, it runs past the end.
SwfTag runningPastEnd(const SwfTag& tag, uint32_t extra);
// A tag whose body is `prefix` followed by `text` without its terminating
// zero: the string runs into the end of the tag.
SwfTag withUnterminatedString(uint16_t code, std::span<const uint8_t> prefix, std::string_view text);
// PlaceObject2/3 whose flags also announce `absent` fields that are not written.
SwfTag placeObject2Announcing(const PlaceObject2& place, uint8_t absent);
SwfTag placeObject3Announcing(const PlaceObject3& place, uint16_t absent);

// Damage to the zlib stream of a CWS file (which must end with the stream):
// a header whose check fails, a first block of the reserved type 3, or a
// wrong Adler-32 at the end.
enum class ZlibDamage : uint8_t { Header, BlockType, Checksum };
std::vector<uint8_t> damagedZlibStream(std::vector<uint8_t> cws, ZlibDamage damage);
std::vector<uint8_t> withBytesAfterZlibEnd(std::vector<uint8_t> cws, std::span<const uint8_t> extra);
// A CWS file that inflates to `by` bytes more than its file length states.
std::vector<uint8_t> inflatingBeyondLength(const SwfMovieBuilder& movie, uint32_t by);

// `count` bytes at or after `from`, each XORed with a nonzero mask, at
// positions and with masks the seed chooses.
std::vector<uint8_t> flipBytes(std::vector<uint8_t> movie, uint32_t seed, size_t count,
                               size_t from = kFileHeaderBytes);

}  // namespace swftest
