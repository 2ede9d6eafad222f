/*
 * Builds GIF files in memory from colour tables and indexed frames. writeGif() writes the header
 * and global table, then hands each frame to putFrame(), which reorders the rows if needed,
 * compresses them with gifLzwEncode() and cuts the result into sub-blocks. The compressor splits
 * its work: gifLzwEncode() finds the strings, LzwEncoder tracks the decoder's table size and code
 * width, and CodePacker turns codes into bytes. Input that the format cannot express throws
 * std::invalid_argument, so no partial file is returned.
 */
#include "tests/support/media/GifWriter.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace mediatest {

namespace {

constexpr uint32_t kMaxCodes = 4096;
constexpr unsigned kMaxCodeWidth = 12;
constexpr size_t kMaxTableEntries = 256;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;

// Codes least significant bit first.
class CodePacker {
public:
    void put(uint32_t code, unsigned width)
    {
        // Fewer than 8 bits are pending on entry and a code has at most 12, so the 32-bit buffer
        // cannot overflow. Codes 4, 1 and 5 at 3 bits each give 4 | 1 << 3 | 5 << 6 = 0x14C: byte
        // 0x4C goes out and one bit waits.
        m_buffer |= code << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.push_back(static_cast<uint8_t>(m_buffer));
            m_buffer >>= 8;
            m_bits -= 8;
        }
    }
    std::vector<uint8_t> finish()
    {
        // The last partial byte is padded with zero bits at the top. The bytes are moved out, so
        // this is called once, at the end.
        if (m_bits > 0)
            m_bytes.push_back(static_cast<uint8_t>(m_buffer));
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_buffer = 0;
    unsigned m_bits = 0;
};

// The encoder writes every code at the width the decoder will read it with,
// by following the decoder's own table: after each code but the first after
// a clear, the decoder adds an entry, and widens its codes when its next
// entry reaches 2^width.
class LzwEncoder {
public:
    explicit LzwEncoder(uint8_t minCodeSize)
        : m_minCodeSize(minCodeSize), m_clear(1u << minCodeSize), m_end(m_clear + 1), m_width(minCodeSize + 1u),
          m_next(m_clear + 2)
    {
    }

    void clear()
    {
        // The clear code still goes out at the old width, since the decoder resets only after
        // reading it.
        emit(m_clear);
        m_table.clear();
    }

    void data(uint32_t code) { emit(code); }
    void end() { emit(m_end); }

    // The decoder's next entry: where the encoder's newest string goes.
    uint32_t next() const { return m_next; }
    size_t codesSinceClear() const { return m_codesSinceClear; }
    std::unordered_map<uint32_t, uint32_t>& table() { return m_table; }
    std::vector<uint8_t> finish() { return m_packer.finish(); }

private:
    void emit(uint32_t code)
    {
        // The code is written before the width changes, as the decoder widens only after handling
        // it.
        m_packer.put(code, m_width);
        if (code == m_clear) {
            m_width = m_minCodeSize + 1u;
            m_next = m_clear + 2;
            m_afterClear = true;
            m_codesSinceClear = 0;
            return;
        }
        if (code == m_end)
            return;
        ++m_codesSinceClear;
        // The first code after a clear has no predecessor to extend, so it adds no entry. With a
        // minimum code size of 2, next starts at 6 and width at 3; the second code makes it 7, the
        // third makes it 8 = 2^3, and the fourth is written with 4 bits.
        if (!m_afterClear && m_next < kMaxCodes) {
            ++m_next;
            // The width stops at 12 bits even when next reaches 4096, so the clear code that
            // follows is still readable.
            if (m_next == (1u << m_width) && m_width < kMaxCodeWidth)
                ++m_width;
        }
        m_afterClear = false;
    }

    unsigned m_minCodeSize;
    uint32_t m_clear, m_end;
    unsigned m_width;
    uint32_t m_next;
    bool m_afterClear = true;
    size_t m_codesSinceClear = 0;
    std::unordered_map<uint32_t, uint32_t> m_table;  // (prefix code << 8 | byte) -> code
    CodePacker m_packer;
};

void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The size field of a table of `count` entries: 2 << field entries hold them.
uint8_t tableSizeField(size_t count)
{
    if (count < 2 || count > kMaxTableEntries)
        throw std::invalid_argument("a GIF colour table holds 2 to 256 entries");
    // 5 colours give bit_width(4) - 1 = 2, a table of 8 entries; 2 give 0 and 256 give 7.
    return static_cast<uint8_t>(std::bit_width(count - 1) - 1);
}

void putTable(std::vector<uint8_t>& out, const std::vector<GifRgb>& colors)
{
    const size_t entries = size_t {2} << tableSizeField(colors.size());
    for (size_t i = 0; i < entries; ++i) {
        // Entries beyond the given colours are filled with a default GifRgb, because a reader
        // takes the full power of two: 5 colours still occupy 24 bytes.
        const GifRgb c = i < colors.size() ? colors[i] : GifRgb {};
        out.insert(out.end(), {c.red, c.green, c.blue});
    }
}

// Rows in the order an interlaced image stores them.
std::vector<uint32_t> rowOrder(uint32_t height, bool interlaced)
{
    std::vector<uint32_t> rows;
    if (!interlaced) {
        for (uint32_t y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass that starts at or
    // beyond the height adds nothing.
    const uint32_t starts[] = {0, 4, 2, 1};
    const uint32_t steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    return rows;
}

void putFrame(std::vector<uint8_t>& out, const GifFrame& f)
{
    // The row copies below slice the indices by width and height, so this check keeps them in
    // range.
    if (f.indices.size() != size_t {f.width} * f.height)
        throw std::invalid_argument("GIF indices are width x height");
    if (f.transparentIndex || f.graphicControl) {
        out.insert(out.end(), {kExtensionIntroducer, kGraphicControlLabel, 4});
        // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
        // transparent index gives 9.
        out.push_back(static_cast<uint8_t>(((f.disposal & 7) << 2) | (f.transparentIndex ? 1 : 0)));
        put16(out, f.delay);
        out.push_back(f.transparentIndex.value_or(0));
        out.push_back(0);
    }
    out.push_back(kImageSeparator);
    put16(out, f.left);
    put16(out, f.top);
    put16(out, f.width);
    put16(out, f.height);
    // An interlaced frame with 5 local colours ends up as 0x40 | 0x80 | 2 = 0xC2.
    uint8_t flags = f.interlaced ? 0x40 : 0;
    if (!f.localColors.empty())
        flags = static_cast<uint8_t>(flags | 0x80 | tableSizeField(f.localColors.size()));
    out.push_back(flags);
    if (!f.localColors.empty())
        putTable(out, f.localColors);

    std::vector<uint8_t> stored;
    for (uint32_t y : rowOrder(f.height, f.interlaced))
        stored.insert(stored.end(), f.indices.begin() + static_cast<std::ptrdiff_t>(size_t {y} * f.width),
                      f.indices.begin() + static_cast<std::ptrdiff_t>(size_t {y + 1} * f.width));
    out.push_back(f.minCodeSize);
    const std::vector<uint8_t> codes = gifLzwEncode(stored, f.minCodeSize, f.clearEvery);
    // A size of 0 would never advance the loop, and more than 255 does not fit the length byte.
    if (f.subBlockBytes == 0 || f.subBlockBytes > 255)
        throw std::invalid_argument("sub-blocks hold 1 to 255 bytes");
    for (size_t at = 0; at < codes.size(); at += f.subBlockBytes) {
        // 600 bytes cut at 255 become blocks of 255, 255 and 90; a code may straddle two of them.
        const size_t n = std::min(f.subBlockBytes, codes.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    // A block of length zero ends the image data.
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> gifLzwEncode(std::span<const uint8_t> indices, uint8_t minCodeSize, size_t clearEvery)
{
    if (minCodeSize < 2 || minCodeSize > 8)
        throw std::invalid_argument("GIF minimum code sizes are 2 to 8");
    for (uint8_t i : indices)
        if (i >> minCodeSize)
            throw std::invalid_argument("index beyond the minimum code size");
    LzwEncoder lzw(minCodeSize);
    lzw.clear();
    // Without pixels the stream is just clear and end; at code size 2 that is the single byte
    // 0x2C.
    if (indices.empty()) {
        lzw.end();
        return lzw.finish();
    }
    uint32_t current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        // The prefix code stays below 4096 and the index takes the low 8 bits, so no two pairs
        // share a key.
        const uint32_t key = current << 8 | indices[i];
        const auto found = lzw.table().find(key);
        if (found != lzw.table().end()) {
            current = found->second;
            continue;
        }
        lzw.data(current);
        // The code for the prefix is already out, so next() is the number the decoder will give
        // this longer string.
        if (lzw.next() < kMaxCodes)
            lzw.table().emplace(key, lzw.next());
        // A full table, or the requested interval: the decoder must start
        // again before it would add an entry beyond the table.
        if (lzw.next() >= kMaxCodes || (clearEvery && lzw.codesSinceClear() >= clearEvery))
            lzw.clear();
        // The index that broke the match was not emitted yet, so it begins the next string, also
        // after a clear.
        current = indices[i];
    }
    // The loop always leaves one string pending; a single index 1 at code size 2 yields codes 4,
    // 1, 5, or bytes 0x4C 0x01.
    lzw.data(current);
    lzw.end();
    return lzw.finish();
}

std::vector<uint8_t> writeGif(const GifImage& img)
{
    const std::string_view signature = img.gif89a ? "GIF89a" : "GIF87a";
    std::vector<uint8_t> out(signature.begin(), signature.end());
    put16(out, img.screenWidth);
    put16(out, img.screenHeight);
    // With 256 global colours this becomes 0x70 | 0x80 | 7 = 0xF7.
    uint8_t flags = 0x70;  // 8 bits of colour resolution
    if (!img.globalColors.empty())
        flags = static_cast<uint8_t>(flags | 0x80 | tableSizeField(img.globalColors.size()));
    out.push_back(flags);
    out.push_back(img.backgroundIndex);
    out.push_back(0);  // aspect ratio
    if (!img.globalColors.empty())
        putTable(out, img.globalColors);
    for (const auto& f : img.frames)
        putFrame(out, f);
    if (img.trailer)
        out.push_back(kTrailer);
    return out;
}

}  // namespace mediatest
