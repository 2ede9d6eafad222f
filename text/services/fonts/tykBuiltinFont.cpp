// The built-in last-resort font: a CFF-flavoured sfnt with one glyph, a box
// (glyph 0), drawn for every character no other font has. The tables are
// written out below and assembled into the sfnt at compile time, directory
// and checksums included.

#include <array>
#include <cstddef>

#include "text/services/fonts/tykFont.h"

namespace tyk {

namespace {

using Bytes = std::initializer_list<std::uint8_t>;

// 'CFF ': header, Name INDEX ("ZinthBox"), Top DICT INDEX (CharStrings at 39,
// Private of 3 bytes at 55), empty String and Global Subr INDEXes, the
// CharStrings INDEX with the box, and a Private DICT with defaultWidthX 500.
// The box: 100 0 rmoveto 400 700 -400 hlineto endchar.
constexpr std::uint8_t kCff[] = {
    0x01, 0x00, 0x04, 0x01,                                      // header
    0x00, 0x01, 0x01, 0x01, 0x09, 'Z', 'i', 'n', 't', 'h', 'B', 'o', 'x',  // Name INDEX
    0x00, 0x01, 0x01, 0x01, 0x0E,                                // Top DICT INDEX
    0x1D, 0x00, 0x00, 0x00, 0x27, 0x11,                          //   CharStrings 39
    0x8E, 0x1D, 0x00, 0x00, 0x00, 0x37, 0x12,                    //   Private 3 55
    0x00, 0x00,                                                  // String INDEX
    0x00, 0x00,                                                  // Global Subr INDEX
    0x00, 0x01, 0x01, 0x01, 0x0C,                                // CharStrings INDEX
    0xEF, 0x8B, 0x15, 0xF8, 0x24, 0xF9, 0x50, 0xFC, 0x24, 0x06, 0x0E,
    0xF8, 0x88, 0x14,                                            // Private: defaultWidthX 500
};

// One (3,1) format 4 segment that maps only U+FFFF, to glyph 0.
constexpr std::uint8_t kCmap[] = {
    0x00, 0x00, 0x00, 0x01,                          // version, numTables
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C,  // (3,1) at 12
    0x00, 0x04, 0x00, 0x18, 0x00, 0x00,              // format 4, length 24, language
    0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,  // segCountX2, searchRange, entrySelector, rangeShift
    0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,              // endCode, pad, startCode
    0x00, 0x01, 0x00, 0x00,                          // idDelta, idRangeOffset
};

// unitsPerEm 1000, box 100 0 500 700.
constexpr std::uint8_t kHead[] = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // version, fontRevision
    0x00, 0x00, 0x00, 0x00, 0x5F, 0x0F, 0x3C, 0xF5,  // checkSumAdjustment (set below), magic
    0x00, 0x03, 0x03, 0xE8,                          // flags, unitsPerEm
    0, 0, 0, 0, 0, 0, 0, 0,                          // created
    0, 0, 0, 0, 0, 0, 0, 0,                          // modified
    0x00, 0x64, 0x00, 0x00, 0x01, 0xF4, 0x02, 0xBC,  // xMin, yMin, xMax, yMax
    0x00, 0x00, 0x00, 0x08, 0x00, 0x02,              // macStyle, lowestRecPPEM, fontDirectionHint
    0x00, 0x00, 0x00, 0x00,                          // indexToLocFormat, glyphDataFormat
};

// Ascender 800, descender -200, one long metric.
constexpr std::uint8_t kHhea[] = {
    0x00, 0x01, 0x00, 0x00, 0x03, 0x20, 0xFF, 0x38, 0x00, 0x00,  // version, ascender, descender, lineGap
    0x02, 0x58, 0x00, 0x64, 0x00, 0x64, 0x01, 0xF4,              // advanceWidthMax, minLSB, minRSB, xMaxExtent
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // caretSlopeRise, caretSlopeRun, caretOffset
    0, 0, 0, 0, 0, 0, 0, 0,                                      // reserved
    0x00, 0x00, 0x00, 0x01,                                      // metricDataFormat, numberOfHMetrics
};

constexpr std::uint8_t kHmtx[] = {0x02, 0x58, 0x00, 0x64};  // advance 600, lsb 100
constexpr std::uint8_t kMaxp[] = {0x00, 0x00, 0x50, 0x00, 0x00, 0x01};  // version 0.5, one glyph
constexpr std::uint8_t kPost[] = {
    0x00, 0x03, 0x00, 0x00, 0, 0, 0, 0,      // version 3, italicAngle
    0xFF, 0x9C, 0x00, 0x32, 0, 0, 0, 0,      // underline -100, 50, isFixedPitch
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

struct Table {
    std::uint32_t tag;
    const std::uint8_t* bytes;
    std::size_t size;
};

// In tag order, as the directory wants them.
constexpr Table kTables[] = {
    {tykTag('C', 'F', 'F', ' '), kCff, sizeof kCff},   {tykTag('c', 'm', 'a', 'p'), kCmap, sizeof kCmap},
    {tykTag('h', 'e', 'a', 'd'), kHead, sizeof kHead}, {tykTag('h', 'h', 'e', 'a'), kHhea, sizeof kHhea},
    {tykTag('h', 'm', 't', 'x'), kHmtx, sizeof kHmtx}, {tykTag('m', 'a', 'x', 'p'), kMaxp, sizeof kMaxp},
    {tykTag('p', 'o', 's', 't'), kPost, sizeof kPost},
};
constexpr std::size_t kTableCount = sizeof kTables / sizeof kTables[0];

constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t(3); }

constexpr std::size_t totalSize()
{
    std::size_t size = 12 + 16 * kTableCount;
    for (const Table& t : kTables)
        size += padded(t.size);
    return size;
}

template <std::size_t N>
constexpr void put32(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t v)
{
    out[at] = std::uint8_t(v >> 24);
    out[at + 1] = std::uint8_t(v >> 16);
    out[at + 2] = std::uint8_t(v >> 8);
    out[at + 3] = std::uint8_t(v);
}

template <std::size_t N>
constexpr std::uint32_t checksum(const std::array<std::uint8_t, N>& bytes, std::size_t at, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded(size); i += 4)
        sum += std::uint32_t(bytes[at + i]) << 24 | std::uint32_t(bytes[at + i + 1]) << 16 |
               std::uint32_t(bytes[at + i + 2]) << 8 | bytes[at + i + 3];
    return sum;
}

constexpr std::array<std::uint8_t, totalSize()> assemble()
{
    std::array<std::uint8_t, totalSize()> out{};
    put32(out, 0, tykTag('O', 'T', 'T', 'O'));
    // numTables 7, searchRange 64, entrySelector 2, rangeShift 48.
    put32(out, 4, std::uint32_t(kTableCount) << 16 | 64);
    put32(out, 8, 2u << 16 | (16 * kTableCount - 64));
    std::size_t at = 12 + 16 * kTableCount;
    std::size_t headAt = 0;
    for (std::size_t t = 0; t < kTableCount; t++) {
        for (std::size_t i = 0; i < kTables[t].size; i++)
            out[at + i] = kTables[t].bytes[i];
        std::size_t record = 12 + 16 * t;
        put32(out, record, kTables[t].tag);
        put32(out, record + 4, checksum(out, at, kTables[t].size));
        put32(out, record + 8, std::uint32_t(at));
        put32(out, record + 12, std::uint32_t(kTables[t].size));
        if (kTables[t].tag == tykTag('h', 'e', 'a', 'd'))
            headAt = at;
        at += padded(kTables[t].size);
    }
    put32(out, headAt + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
    return out;
}

constexpr auto kBuiltinFont = assemble();

} // namespace

const std::uint8_t* tykBuiltinFontBytes(std::uint32_t* length)
{
    *length = std::uint32_t(kBuiltinFont.size());
    return kBuiltinFont.data();
}

} // namespace tyk
