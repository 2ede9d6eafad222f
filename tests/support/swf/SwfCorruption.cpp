/*
 * Turns well-formed movies and tags into damaged ones, each in one chosen way. The movie functions
 * take the file by value, change the copy and return it, so they can be chained. The tag functions
 * alter the declared length, the flags or the end of a string and leave the result to be placed in
 * a movie. The zlib functions need an intact compressed signature and stream, so they belong
 * before any step that damages the signature or cuts the file.
 */
#include "tests/support/swf/SwfCorruption.h"

#include "tests/support/abc/BlockCorruption.h"
#include "tests/support/media/MediaBytes.h"
#include "tests/support/swf/SwfBitWriter.h"

#include <cctype>
#include <random>
#include <stdexcept>

namespace swftest {

namespace {

// The three letters at the start of a movie: FWS when uncompressed, CWS for zlib and ZWS for LZMA.
constexpr size_t kSignatureBytes = 3;
constexpr uint32_t kTopBit = 0x80000000u;
// Within a zlib stream: the FLG byte, the first deflate block header, and
// the Adler-32 that ends the stream.
constexpr size_t kZlibFlagByte = 1;
constexpr size_t kFirstBlockByte = 2;
constexpr size_t kAdlerBytes = 4;
constexpr uint8_t kReservedBlockType = 0x06;  // BTYPE 3 in bits 1-2

uint32_t statedLength(const std::vector<uint8_t>& movie)
{
    if (movie.size() < kFileHeaderBytes)
        throw std::out_of_range("no file header");
    uint32_t length = 0;
    // The length is little-endian: the bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
    for (size_t i = 0; i < sizeof length; ++i)
        length |= uint32_t {movie[kFileLengthOffset + i]} << (8 * i);
    return length;
}

void checkCompressed(const std::vector<uint8_t>& cws)
{
    // Past the file header there must be room for the two zlib header bytes, one block byte and
    // the checksum, so the edits below stay inside the file and do not overlap. A lower-case
    // signature is refused too.
    if (cws.size() < kFileHeaderBytes + kFirstBlockByte + 1 + kAdlerBytes || cws[kSignatureOffset] != 'C')
        throw std::invalid_argument("not a CWS file");
}

}  // namespace

std::vector<uint8_t> truncatedAt(std::vector<uint8_t> movie, size_t length)
{
    return mediatest::truncated(std::move(movie), length);
}

std::vector<uint8_t> lowerCaseSignature(std::vector<uint8_t> movie)
{
    for (size_t i = 0; i < kSignatureBytes; ++i)
        abctest::patchByte(movie, kSignatureOffset + i, static_cast<uint8_t>(std::tolower(movie.at(i))));
    return movie;
}

std::vector<uint8_t> garbageSignature(std::vector<uint8_t> movie)
{
    // This matches none of the known signatures, though its first and last letters are those of
    // ZWS, so a reader has to check the middle one as well.
    const uint8_t garbage[kSignatureBytes] = {'Z', 'X', 'W'};
    abctest::patchBytes(movie, kSignatureOffset, garbage);
    return movie;
}

std::vector<uint8_t> withVersion(std::vector<uint8_t> movie, uint8_t version)
{
    abctest::patchByte(movie, kVersionOffset, version);
    return movie;
}

std::vector<uint8_t> withFileLength(std::vector<uint8_t> movie, uint32_t length)
{
    SwfBitWriter w;
    w.u32(length);
    abctest::patchBytes(movie, kFileLengthOffset, w.data());
    return movie;
}

std::vector<uint8_t> fileLengthBelowHeader(std::vector<uint8_t> movie)
{
    return withFileLength(std::move(movie), kFileHeaderBytes - 1);
}

std::vector<uint8_t> fileLengthShortOfBody(std::vector<uint8_t> movie, uint32_t by)
{
    // The length is read before the movie is moved from. It is the stated length that shrinks, not
    // the actual size, so repeated calls add up.
    const uint32_t length = statedLength(movie);
    if (by > length)
        throw std::out_of_range("cannot shorten below 0");
    return withFileLength(std::move(movie), length - by);
}

std::vector<uint8_t> fileLengthPastBody(std::vector<uint8_t> movie, uint32_t by)
{
    const uint32_t length = statedLength(movie);
    // The sum is 32 bits wide, so it has to stay below 2^32 to remain larger than the old length.
    return withFileLength(std::move(movie), length + by);
}

SwfTag withTopBitLength(const SwfTag& tag)
{
    // The long header is needed because the short one has only six bits for the length. A body of
    // 10 bytes declares 0x8000000A, which is negative when read as a signed number.
    return tag.withHeader(TagHeader::Long).withDeclaredLength(kTopBit | static_cast<uint32_t>(tag.body.size()));
}

SwfTag runningPastEnd(const SwfTag& tag, uint32_t extra)
{
    // A reader that believes this length takes the first bytes of whatever follows as part of this
    // tag.
    return tag.withDeclaredLength(static_cast<uint32_t>(tag.body.size()) + extra);
}

SwfTag withUnterminatedString(uint16_t code, std::span<const uint8_t> prefix, std::string_view text)
{
    SwfBitWriter w;
    w.bytes(prefix);
    // The text ends exactly where the tag ends, so a search for its zero runs out of the body. The
    // prefix supplies the fields that come before the string.
    w.unterminatedString(text);
    return makeTag(code, w.take());
}

SwfTag placeObject2Announcing(const PlaceObject2& place, uint8_t absent)
{
    PlaceObject2 p = place;
    // Only the announcement changes, since the body is written by presence. Flags already set in
    // the given place are replaced, and a bit for a field that is present has no effect.
    p.flags = static_cast<uint8_t>(presentFlags(place) | absent);
    return placeObject2(p);
}

SwfTag placeObject3Announcing(const PlaceObject3& place, uint16_t absent)
{
    PlaceObject3 p = place;
    p.flags = static_cast<uint16_t>(presentFlags(place) | absent);
    return placeObject3(p);
}

std::vector<uint8_t> damagedZlibStream(std::vector<uint8_t> cws, ZlibDamage damage)
{
    checkCompressed(cws);
    switch (damage) {
    case ZlibDamage::Header:
        // Any change of FLG by one breaks (CMF * 256 + FLG) % 31 == 0.
        cws[kFileHeaderBytes + kZlibFlagByte] ^= 0x01;
        break;
    case ZlibDamage::BlockType:
        // The final-block flag in bit 0 keeps its value, so only the block type becomes invalid.
        cws[kFileHeaderBytes + kFirstBlockByte] |= kReservedBlockType;
        break;
    case ZlibDamage::Checksum:
        // This takes the last byte of the file for the end of the checksum, so bytes after the
        // stream must be added later, not before.
        cws.back() ^= 0xFF;
        break;
    }
    return cws;
}

std::vector<uint8_t> withBytesAfterZlibEnd(std::vector<uint8_t> cws, std::span<const uint8_t> extra)
{
    checkCompressed(cws);
    cws.insert(cws.end(), extra.begin(), extra.end());
    return cws;
}

std::vector<uint8_t> inflatingBeyondLength(const SwfMovieBuilder& movie, uint32_t by)
{
    // The stated length of a compressed movie counts the header plus the uncompressed body.
    // Stating less makes the intact stream inflate to more than was announced.
    const auto real = static_cast<uint32_t>(kFileHeaderBytes + movie.body().size());
    if (by > real)
        throw std::out_of_range("cannot shorten below 0");
    return movie.bytes(Compression::Zlib, real - by);
}

std::vector<uint8_t> flipBytes(std::vector<uint8_t> movie, uint32_t seed, size_t count, size_t from)
{
    // An empty movie also ends here, which keeps the span below from being 0 in the modulo.
    if (from >= movie.size())
        throw std::out_of_range("nothing to flip after the given offset");
    // The standard fixes the sequence of mt19937, so a seed gives the same damage on every
    // platform as long as the position is drawn before the mask.
    std::mt19937 random(seed);
    const size_t span = movie.size() - from;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = from + random() % span;
        // The mask lies between 1 and 255, so each step changes its byte. Positions can repeat, so
        // fewer than count bytes may differ in the end.
        const auto mask = static_cast<uint8_t>(1 + random() % 0xFF);
        movie[at] ^= mask;
    }
    return movie;
}

}  // namespace swftest
