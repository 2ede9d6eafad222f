/*
 * Assembles a whole movie in memory. The setters only store header values, so they may be called
 * before or after the tags, while add() and addRaw() append to one growing stream whose order is
 * the order of the calls. body() joins the rectangle, rate, frame count and stream, and bytes()
 * puts the file header in front, deflating the body for Zlib. Both rebuild their result from the
 * stored state, so one builder can give plain and compressed variants of the same movie.
 */
#include "tests/support/swf/SwfMovieBuilder.h"

#include "host/cg/ZlibCompress.h"
#include "tests/support/swf/SwfBitWriter.h"

#include <random>
#include <stdexcept>

namespace swftest {

namespace {

// Frame rate and frame count after the rectangle.
constexpr size_t kRateAndCountBytes = 4;

}  // namespace

SwfMovieBuilder& SwfMovieBuilder::version(uint8_t version)
{
    m_version = version;
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::frameRect(const Rect& rect)
{
    m_frameRect = rect;
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::frameRate(uint16_t fixed8)
{
    m_frameRate = fixed8;
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::frameCount(uint16_t count)
{
    m_frameCount = count;
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::add(const SwfTag& tag)
{
    // Bytes from addRaw() get no entry here, so tagOffsets() lists only tags that came through
    // add().
    m_tagOffsets.push_back(m_tags.write(tag));
    m_countedFrames = static_cast<uint16_t>(m_countedFrames + countFrames(std::span(&tag, 1)));
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::add(std::span<const SwfTag> tags)
{
    for (const auto& tag : tags)
        add(tag);
    return *this;
}

SwfMovieBuilder& SwfMovieBuilder::addRaw(std::span<const uint8_t> bytes)
{
    m_tags.raw(bytes);
    return *this;
}

size_t SwfMovieBuilder::movieHeaderBytes() const
{
    return kFileHeaderBytes + rectBytes(m_frameRect).size() + kRateAndCountBytes;
}

std::vector<size_t> SwfMovieBuilder::tagOffsets() const
{
    std::vector<size_t> offsets;
    // The rectangle's size depends on its values, so offsets become absolute only here. The
    // default rectangle takes 5 + 4 * 15 = 65 bits, or 9 bytes, which puts the first tag at 8 + 9
    // + 4 = 21.
    for (size_t at : m_tagOffsets)
        offsets.push_back(movieHeaderBytes() + at);
    return offsets;
}

std::vector<uint8_t> SwfMovieBuilder::body() const
{
    SwfBitWriter w;
    writeRect(w, m_frameRect);
    w.u16(m_frameRate);
    w.u16(m_frameCount.value_or(m_countedFrames));
    w.bytes(m_tags.data());
    return w.take();
}

std::vector<uint8_t> SwfMovieBuilder::bytes(Compression compression, std::optional<uint32_t> fileLength) const
{
    const std::vector<uint8_t> plain = body();
    SwfBitWriter w;
    w.u8(compression == Compression::Zlib ? 'C' : 'F');
    w.u8('W');
    w.u8('S');
    w.u8(m_version);
    // The length counts the uncompressed body even for a CWS file.
    w.u32(fileLength.value_or(static_cast<uint32_t>(kFileHeaderBytes + plain.size())));
    w.bytes(compression == Compression::Zlib ? host::zlibCompress(plain) : plain);
    return w.take();
}

std::vector<std::vector<uint8_t>> splitIntoChunks(std::span<const uint8_t> bytes, uint32_t seed, size_t min,
                                                  size_t max)
{
    // A zero minimum could yield empty blocks, and min above max would wrap the unsigned
    // subtraction below.
    if (min == 0 || min > max)
        throw std::invalid_argument("chunk sizes need 0 < min <= max");
    // The engine's output is fixed by the standard; distributions are not, so
    // the size is taken from it directly.
    std::mt19937 random(seed);
    std::vector<std::vector<uint8_t>> chunks;
    size_t at = 0;
    while (at < bytes.size()) {
        // With min 2 and max 5 the remainder is 0 to 3, so the size is 2 to 5.
        const size_t size = min + random() % (max - min + 1);
        const size_t take = std::min(size, bytes.size() - at);
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
    }
    return chunks;
}

}  // namespace swftest
