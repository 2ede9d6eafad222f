/*
 * Builds font files for tests, byte by byte and big-endian. Simple tables are written straight
 * into a Writer, where lengths and offsets not yet known are put down as zeros and patched later.
 * Layout tables are trees of Node: builders return nodes, parents link children through off16 or
 * off32, and flatten lays out the tree and fills in the offsets. sfnt, or collection for several
 * fonts, puts a directory in front of the finished tables. coverage sorts its glyphs, so arrays
 * that run beside it must be in glyph order too.
 */
#include "tests/support/text/SfntWriter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <stdexcept>

namespace tyk::test {

// ---- Writer

Writer& Writer::u8(std::uint32_t v)
{
    // The cast keeps the low 8 bits, which lets the wider writers below pass a shifted value
    // without masking it: u16(0x1234) pushes 0x12 and then 0x34.
    bytes.push_back(std::uint8_t(v));
    return *this;
}
Writer& Writer::u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
Writer& Writer::u24(std::uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
Writer& Writer::u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
Writer& Writer::zeros(std::size_t n)
{
    bytes.insert(bytes.end(), n, 0);
    return *this;
}
Writer& Writer::append(const ByteVector& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}
void Writer::patch16(std::size_t at, std::uint32_t v)
{
    // Overwrites two bytes that are already there and does not grow the buffer, so at + 1 must lie
    // below the current size.
    bytes[at] = std::uint8_t(v >> 8);
    bytes[at + 1] = std::uint8_t(v);
}
void Writer::patch32(std::size_t at, std::uint32_t v)
{
    patch16(at, v >> 16);
    patch16(at + 2, v);
}

// ---- sfnt and collections

namespace {

std::uint32_t checksum(const ByteVector& b, std::size_t at, std::size_t size)
{
    // Sums the table as big-endian 32-bit words, wrapping on overflow. A last word that is cut
    // short is filled up with zero bytes: the five bytes 00 00 00 01 02 give 1 + 0x02000000.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; k++)
            word = word << 8 | (i + k < size ? b[at + i + k] : 0);
        sum += word;
    }
    return sum;
}

// Appends the directory of one font at out's end and its tables after
// everything; offsets are absolute in out.
void writeFont(Writer& out, std::vector<Table> tables, std::uint32_t version)
{
    // The directory has to be in ascending tag order, as readers may binary search it. The tables
    // came by value, so the caller's list keeps its order.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    std::size_t directory = out.size();
    std::uint32_t n = std::uint32_t(tables.size());
    // power ends as the largest power of two not above n, and log as its exponent. With 6 tables
    // they are 4 and 2, so the header gets 64, 2 and 96 - 64 = 32.
    std::uint32_t power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        log++;
    }
    out.u32(version).u16(n).u16(power * 16).u16(log).u16(n * 16 - power * 16);
    std::size_t records = out.size();
    // The records are reserved here and patched in the loop, because a table's offset is known
    // only once the tables before it are written.
    out.zeros(16 * n);
    for (std::uint32_t i = 0; i < n; i++) {
        std::size_t at = out.size();
        out.append(tables[i].bytes);
        // Pads to a multiple of four counted from the start of out, which aligns the next table.
        // The record below still gets the length without the padding.
        while (out.size() % 4)
            out.u8(0);
        std::size_t r = records + 16 * i;
        out.patch32(r, tables[i].tag);
        out.patch32(r + 4, checksum(out.bytes, at, tables[i].bytes.size()));
        out.patch32(r + 8, std::uint32_t(at));
        out.patch32(r + 12, std::uint32_t(tables[i].bytes.size()));
    }
    (void)directory;
}

} // namespace

ByteVector sfnt(std::vector<Table> tables, std::uint32_t version)
{
    Writer out;
    writeFont(out, std::move(tables), version);
    return out.bytes;
}

ByteVector collection(const std::vector<std::vector<Table>>& fonts)
{
    Writer out;
    out.u32(tag("ttcf")).u32(0x00010000).u32(std::uint32_t(fonts.size()));
    std::size_t offsets = out.size();
    out.zeros(4 * fonts.size());
    // The fonts follow one another in the same Writer, so the table offsets that writeFont stores
    // count from the start of the collection, as the format wants. Nothing is shared: a table that
    // two fonts have in common is written twice.
    for (std::size_t i = 0; i < fonts.size(); i++) {
        out.patch32(offsets + 4 * i, std::uint32_t(out.size()));
        writeFont(out, fonts[i], 0x00010000);
    }
    return out.bytes;
}

// ---- font-wide tables

ByteVector head(const HeadSpec& s)
{
    // The fields go out in file order, 54 bytes in total, so one added or dropped here would shift
    // those after it.
    Writer w;
    w.u16(s.majorVersion).u16(0).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(3).u16(s.unitsPerEm).zeros(16);
    w.s16(s.xMin).s16(s.yMin).s16(s.xMax).s16(s.yMax).u16(s.macStyle).u16(8).s16(2).s16(s.indexToLocFormat).u16(0);
    return w.bytes;
}

ByteVector hhea(std::int32_t ascender, std::int32_t descender, std::int32_t lineGap, std::uint32_t longMetrics,
                std::uint32_t majorVersion)
{
    Writer w;
    w.u16(majorVersion).u16(0).s16(ascender).s16(descender).s16(lineGap).u16(1000).s16(0).s16(0).s16(1000);
    // longMetrics closes the 36 bytes. It must equal the number of pairs given to hmtx, since a
    // reader uses it to tell where the pairs end and the lone bearings begin.
    w.u16(1).u16(0).u16(0).zeros(8).u16(0).u16(longMetrics);
    return w.bytes;
}

ByteVector hmtx(const std::vector<std::pair<std::uint32_t, std::int32_t>>& longMetrics,
                const std::vector<std::int32_t>& bearings)
{
    Writer w;
    // A pair takes 4 bytes and a lone bearing 2. With 3 pairs and 2 bearings the table covers 5
    // glyphs in 16 bytes, and glyphs 3 and 4 take the advance of the last pair.
    for (auto [advance, bearing] : longMetrics)
        w.u16(advance).s16(bearing);
    for (std::int32_t bearing : bearings)
        w.s16(bearing);
    return w.bytes;
}

ByteVector maxp(std::uint32_t glyphs)
{
    Writer w;
    w.u32(0x00005000).u16(glyphs);
    return w.bytes;
}

ByteVector os2(const Os2Spec& s)
{
    Writer w;
    w.u16(s.version).s16(500).u16(s.weightClass).u16(5).u16(0);
    for (std::int32_t v : s.subscript)
        w.s16(v);
    for (std::int32_t v : s.superscript)
        w.s16(v);
    w.s16(s.strikeoutSize).s16(s.strikeoutPosition).s16(0);
    w.u8(2).u8(0).u8(5).u8(0).u8(s.contrast).zeros(5);  // panose, contrast at byte 36
    w.zeros(16).u32(tag("ZNTH")).u16(0x40).u16(0x20).u16(0xFFFF);
    w.s16(s.typoAscender).s16(s.typoDescender).s16(s.typoLineGap).u16(900).u16(300).zeros(8);
    w.s16(s.xHeight).s16(700).u16(0).u16(32).u16(2);
    // Comes last because it decides how much of the table survives: a short length cuts off the
    // final fields, and a long one adds zeros.
    w.bytes.resize(s.length, 0);
    return w.bytes;
}

ByteVector post(std::int32_t underlinePosition, std::int32_t underlineThickness)
{
    Writer w;
    w.u32(0x00030000).u32(0).s16(underlinePosition).s16(underlineThickness).zeros(20);
    return w.bytes;
}

ByteVector name(const std::vector<NameRecord>& records)
{
    Writer w;
    std::uint32_t count = std::uint32_t(records.size());
    // The string storage starts after the 6-byte header and 12 bytes per record, at 30 for two
    // records. The offset in a record counts from there, so it is the size of strings before the
    // record's own text is added. Records keep the order they were given.
    w.u16(0).u16(count).u16(6 + 12 * count);
    ByteVector strings;
    for (const NameRecord& r : records) {
        w.u16(r.platform).u16(r.encoding).u16(r.language).u16(r.name).u16(std::uint32_t(r.text.size()));
        w.u16(std::uint32_t(strings.size()));
        strings.insert(strings.end(), r.text.begin(), r.text.end());
    }
    w.append(strings);
    return w.bytes;
}

// ---- cmap

ByteVector cmap(const std::vector<CmapEncoding>& encodings)
{
    Writer w;
    std::uint32_t n = std::uint32_t(encodings.size());
    w.u16(0).u16(n);
    // The first subtable follows the header and the encoding records. With two encodings that is
    // at 4 + 16 = 20, and if the first subtable has 262 bytes the second lies at 282. The last
    // loop must append them in the same order for this to hold.
    std::uint32_t at = 4 + 8 * n;
    for (const CmapEncoding& e : encodings) {
        w.u16(e.platform).u16(e.encoding).u32(at);
        at += std::uint32_t(e.subtable.size());
    }
    for (const CmapEncoding& e : encodings)
        w.append(e.subtable);
    return w.bytes;
}

ByteVector cmapFormat0(const CharMap& map)
{
    Writer w;
    w.u16(0).u16(262).u16(0);
    std::uint8_t glyphs[256] = {};
    // Codes from 256 up have no slot and are dropped. A glyph number is cut to its low 8 bits, so
    // it has to be below 256 to survive. Codes missing from the map get glyph 0.
    for (auto [cp, g] : map)
        if (cp < 256)
            glyphs[cp] = std::uint8_t(g);
    for (std::uint8_t g : glyphs)
        w.u8(g);
    return w.bytes;
}

ByteVector cmapFormat2(const CharMap& map)
{
    // Subheader 0 serves one-byte codes; each lead byte gets a subheader
    // over all 256 trail bytes.
    std::vector<std::uint32_t> leads;
    // Gathers the high bytes of the two-byte codes, each once. The position in leads fixes the
    // subheader: the first lead gets subheader 1.
    for (auto [cp, g] : map)
        if (cp > 0xFF && cp <= 0xFFFF && std::find(leads.begin(), leads.end(), cp >> 8) == leads.end())
            leads.push_back(cp >> 8);
    std::uint32_t subheaders = 1 + std::uint32_t(leads.size());
    Writer w;
    w.u16(2).u16(0).u16(0);
    for (std::uint32_t hb = 0; hb < 256; hb++) {
        auto found = std::find(leads.begin(), leads.end(), hb);
        // The key is the distance to the subheader in bytes, 8 for each: the first lead gives 8
        // and the second 16. A key of 0 marks a byte that is a code by itself.
        w.u16(found == leads.end() ? 0 : 8 * std::uint32_t(1 + (found - leads.begin())));
    }
    // Subheader k's array starts after all subheaders, 512 bytes per array.
    for (std::uint32_t k = 0; k < subheaders; k++) {
        // 518 is the 6-byte header plus 256 keys of 2 bytes, and the range field sits 6 bytes into
        // its subheader. The stored offset counts from that field. With one lead, subheader 0 has
        // its field at 524 and its array at 534 and stores 10; subheader 1 has them at 532 and
        // 1046 and stores 514.
        std::uint32_t rangeField = 518 + 8 * k + 6;
        std::uint32_t array = 518 + 8 * subheaders + 512 * k;
        w.u16(0).u16(256).s16(0).u16(array - rangeField);
    }
    for (std::uint32_t k = 0; k < subheaders; k++)
        for (std::uint32_t low = 0; low < 256; low++) {
            std::uint32_t cp = k == 0 ? low : leads[k - 1] << 8 | low;
            auto found = map.find(cp);
            w.u16(found == map.end() ? 0 : found->second);
        }
    w.patch16(2, std::uint32_t(w.size()));
    return w.bytes;
}

ByteVector cmapFormat4(const CharMap& map)
{
    struct Segment {
        std::uint32_t start, end;
        std::vector<std::uint32_t> glyphs;
    };
    std::vector<Segment> segments;
    // Needs the map to hand out codes in ascending order, both for the break and for joining
    // neighbours. 0xFFFF is left out because the closing segment added below takes that code.
    for (auto [cp, g] : map) {
        if (cp >= 0xFFFF)
            break;
        if (!segments.empty() && segments.back().end + 1 == cp) {
            segments.back().end = cp;
            segments.back().glyphs.push_back(g);
        } else {
            segments.push_back({cp, cp, {g}});
        }
    }
    segments.push_back({0xFFFF, 0xFFFF, {0}});
    std::uint32_t segCount = std::uint32_t(segments.size());
    std::vector<std::int32_t> deltas(segCount);
    std::vector<std::uint32_t> rangeOffsets(segCount);
    std::vector<std::uint32_t> array;
    for (std::uint32_t i = 0; i < segCount; i++) {
        const Segment& s = segments[i];
        // runs stays true while the glyphs rise by one along with the codes, and then a single
        // delta serves the segment. Codes 65 to 67 with glyphs 5 to 7 get the delta 5 - 65 = -60.
        bool runs = true;
        for (std::size_t k = 0; k < s.glyphs.size(); k++)
            runs &= s.glyphs[k] == ((s.glyphs[0] + k) & 0xFFFF);
        if (i + 1 == segCount) {
            // 0xFFFF + 1 wraps to 0 in 16 bits, so the closing segment maps its one code to glyph
            // 0.
            deltas[i] = 1;
        } else if (runs) {
            deltas[i] = std::int32_t(s.glyphs[0]) - std::int32_t(s.start);
        } else {
            // The offset counts from this segment's own slot: over the slots that remain, this one
            // included, and then over the glyphs already stored. For segment 1 of 3 with nothing
            // stored yet it is 2 * 2 = 4. The delta stays 0, so the stored glyphs are used as they
            // are.
            rangeOffsets[i] = 2 * (segCount - i) + 2 * std::uint32_t(array.size());
            array.insert(array.end(), s.glyphs.begin(), s.glyphs.end());
        }
    }
    Writer w;
    std::uint32_t power = 1, log = 0;
    while (power * 2 <= segCount) {
        power *= 2;
        log++;
    }
    w.u16(4).u16(0).u16(0).u16(2 * segCount).u16(2 * power).u16(log).u16(2 * segCount - 2 * power);
    for (const Segment& s : segments)
        w.u16(s.end);
    w.u16(0);
    for (const Segment& s : segments)
        w.u16(s.start);
    // A negative delta is stored modulo 65536: -60 becomes 0xFFC4, and 65 + 0xFFC4 is 5 again in
    // 16 bits.
    for (std::int32_t d : deltas)
        w.u16(std::uint32_t(d) & 0xFFFF);
    for (std::uint32_t r : rangeOffsets)
        w.u16(r);
    for (std::uint32_t g : array)
        w.u16(g);
    w.patch16(2, std::uint32_t(w.size()));
    return w.bytes;
}

ByteVector cmapFormat6(std::uint32_t firstCode, const std::vector<std::uint32_t>& glyphs)
{
    // The glyphs belong to firstCode, firstCode + 1 and so on, so a gap in the codes needs an
    // explicit 0 in the list.
    Writer w;
    w.u16(6).u16(0).u16(0).u16(firstCode).u16(std::uint32_t(glyphs.size()));
    for (std::uint32_t g : glyphs)
        w.u16(g);
    w.patch16(2, std::uint32_t(w.size()));
    return w.bytes;
}

namespace {

// Groups of consecutive code points with consecutive glyphs.
std::vector<std::array<std::uint32_t, 3>> groups(const CharMap& map)
{
    std::vector<std::array<std::uint32_t, 3>> out;
    for (auto [cp, g] : map) {
        // A group grows only if both the code and the glyph continue it. Codes 65, 66 and 67 with
        // glyphs 5, 6 and 9 give the groups 65 to 66 from glyph 5 and 67 to 67 from glyph 9.
        if (!out.empty() && out.back()[1] + 1 == cp && out.back()[2] + (cp - out.back()[0]) == g)
            out.back()[1] = cp;
        else
            out.push_back({cp, cp, g});
    }
    return out;
}

} // namespace

ByteVector cmapFormat8(const CharMap& map)
{
    auto gs = groups(map);
    Writer w;
    w.u16(8).u16(0).u32(0).u32(0);
    std::uint8_t is32[8192] = {};
    for (auto [cp, g] : map)
        if (cp > 0xFFFF) {
            // Sets the bit for the upper 16 bits of the code, counting from the top bit of a byte.
            // For U+1F600 the upper half is 1, which sets 0x40 in byte 0.
            is32[(cp >> 16) / 8] |= std::uint8_t(0x80 >> ((cp >> 16) % 8));
        }
    for (std::uint8_t b : is32)
        w.u8(b);
    w.u32(std::uint32_t(gs.size()));
    for (auto& g : gs)
        w.u32(g[0]).u32(g[1]).u32(g[2]);
    w.patch32(4, std::uint32_t(w.size()));
    return w.bytes;
}

ByteVector cmapFormat10(std::uint32_t startCode, const std::vector<std::uint32_t>& glyphs)
{
    // Like format 6, but with a 32-bit start code, count and length. The header takes 20 bytes and
    // the length sits at byte 4, not 2.
    Writer w;
    w.u16(10).u16(0).u32(0).u32(0).u32(startCode).u32(std::uint32_t(glyphs.size()));
    for (std::uint32_t g : glyphs)
        w.u16(g);
    w.patch32(4, std::uint32_t(w.size()));
    return w.bytes;
}

ByteVector cmapFormat12(const CharMap& map)
{
    auto gs = groups(map);
    Writer w;
    w.u16(12).u16(0).u32(0).u32(0).u32(std::uint32_t(gs.size()));
    // A group takes 12 bytes after the 16-byte header, so three groups make a subtable of 52
    // bytes.
    for (auto& g : gs)
        w.u32(g[0]).u32(g[1]).u32(g[2]);
    w.patch32(4, std::uint32_t(w.size()));
    return w.bytes;
}

ByteVector cmapFormat14(const std::vector<VariationSelector>& selectors)
{
    Writer w;
    std::uint32_t n = std::uint32_t(selectors.size());
    w.u16(14).u32(0).u32(n);
    std::size_t records = w.size();
    // Reserves 11 bytes per selector: 3 for the selector and 4 for each of two offsets. The lists
    // follow the records, and their offsets count from the start of the subtable. An empty list
    // keeps offset 0, which reads as absent.
    w.zeros(11 * n);
    for (std::uint32_t i = 0; i < n; i++) {
        const VariationSelector& s = selectors[i];
        std::size_t r = records + 11 * i;
        w.bytes[r] = std::uint8_t(s.selector >> 16);
        w.bytes[r + 1] = std::uint8_t(s.selector >> 8);
        w.bytes[r + 2] = std::uint8_t(s.selector);
        if (!s.defaultRanges.empty()) {
            w.patch32(r + 3, std::uint32_t(w.size()));
            w.u32(std::uint32_t(s.defaultRanges.size()));
            // more is the number of codes after start, so a range of a single code has 0 here.
            for (auto [start, more] : s.defaultRanges)
                w.u24(start).u8(more);
        }
        if (!s.mappings.empty()) {
            w.patch32(r + 7, std::uint32_t(w.size()));
            w.u32(std::uint32_t(s.mappings.size()));
            for (auto [cp, g] : s.mappings)
                w.u24(cp).u16(g);
        }
    }
    // The length comes straight after the 16-bit format number in this format, hence byte 2, where
    // formats 8, 10 and 12 have it at byte 4.
    w.bytes[2] = std::uint8_t(w.size() >> 24);
    w.bytes[3] = std::uint8_t(w.size() >> 16);
    w.bytes[4] = std::uint8_t(w.size() >> 8);
    w.bytes[5] = std::uint8_t(w.size());
    return w.bytes;
}

// ---- other tables

namespace {

Writer kernHeader(bool newer, std::uint32_t nTables)
{
    Writer w;
    // The newer header has 32-bit fields, 8 bytes in all, and the older one 16-bit fields, 4
    // bytes. kernSubtable has to be called with the same flag, or the table mixes two layouts.
    if (newer)
        w.u32(0x00010000).u32(nTables);
    else
        w.u16(0).u16(nTables);
    return w;
}

// Appends one subtable with the given format and data, fixing its length.
void kernSubtable(Writer& w, bool newer, std::uint32_t format, const ByteVector& data)
{
    // The length patched in below includes the subtable's own header, 8 bytes in the newer layout
    // and 6 in the older. It is the first field of the newer header but lies 2 bytes into the
    // older one.
    std::size_t at = w.size();
    if (newer)
        w.u32(0).u16(format).u16(0);
    else
        w.u16(0).u16(0).u16(format << 8 | 1);
    w.append(data);
    if (newer)
        w.patch32(at, std::uint32_t(w.size() - at));
    else
        w.patch16(at + 2, std::uint32_t(w.size() - at));
}

} // namespace

ByteVector kernFormat0(std::vector<KernPair> pairs, bool newerFormat)
{
    // Left and right glyph form one 32-bit key, so pairs sort by left and then by right, the order
    // a binary search expects. This holds as long as glyph numbers fit in 16 bits.
    std::sort(pairs.begin(), pairs.end(), [](const KernPair& a, const KernPair& b) {
        return (a.left << 16 | a.right) < (b.left << 16 | b.right);
    });
    Writer data;
    data.u16(std::uint32_t(pairs.size())).u16(0).u16(0).u16(0);
    for (const KernPair& p : pairs)
        data.u16(p.left).u16(p.right).s16(p.value);
    Writer w = kernHeader(newerFormat, 1);
    kernSubtable(w, newerFormat, 0, data.bytes);
    return w.bytes;
}

ByteVector kernFormat2(std::uint32_t leftFirst, const std::vector<std::uint32_t>& leftRows, std::uint32_t rightFirst,
                       const std::vector<std::uint32_t>& rightColumns, std::uint32_t rows, std::uint32_t columns,
                       const std::vector<std::int32_t>& values, bool newerFormat)
{
    // Offsets count from the start of the subtable, so its header is included, and 8 more bytes
    // cover the four fields written first. In the older layout with 2 left rows and 3 right
    // columns, the left table is at 14, the right one at 14 + 4 + 4 = 22 and the array at 22 + 4 +
    // 6 = 32.
    std::uint32_t header = newerFormat ? 8 : 6;
    std::uint32_t leftTable = header + 8;
    std::uint32_t rightTable = leftTable + 4 + 2 * std::uint32_t(leftRows.size());
    std::uint32_t array = rightTable + 4 + 2 * std::uint32_t(rightColumns.size());
    std::uint32_t rowWidth = 2 * columns;
    Writer data;
    data.u16(rowWidth).u16(leftTable).u16(rightTable).u16(array);
    data.u16(leftFirst).u16(std::uint32_t(leftRows.size()));
    // A left entry already contains the array's offset, while a right entry is a bare distance
    // within the row; a reader adds the two. With the array at 32 and 2 columns, row 1 stores 36
    // and column 1 stores 2, which leads to the value at 38, number 3 in values.
    for (std::uint32_t row : leftRows)
        data.u16(array + row * rowWidth);
    data.u16(rightFirst).u16(std::uint32_t(rightColumns.size()));
    for (std::uint32_t column : rightColumns)
        data.u16(2 * column);
    // values runs row by row. Those missing at its end are written as 0, and any beyond rows *
    // columns are ignored.
    for (std::uint32_t i = 0; i < rows * columns; i++)
        data.s16(i < values.size() ? values[i] : 0);
    Writer w = kernHeader(newerFormat, 1);
    kernSubtable(w, newerFormat, 2, data.bytes);
    return w.bytes;
}

namespace {

NodeRef baseAxis(const BaseAxis& axis)
{
    auto tags = node();
    tags->u16(std::uint32_t(axis.tags.size()));
    for (std::uint32_t t : axis.tags)
        tags->u32(t);
    auto scripts = node();
    scripts->u16(std::uint32_t(axis.scripts.size()));
    // Coordinates go with the tags by position: the first one of a script belongs to the first tag
    // of the axis, so both lists must use the same order.
    for (const auto& [scriptTag, coords] : axis.scripts) {
        auto values = node();
        values->u16(0).u16(std::uint32_t(coords.size()));
        for (const auto& c : coords) {
            NodeRef coord;
            // Without a value coord stays null and off16 writes a zero for it, which keeps the
            // coordinates after it in their places.
            if (c) {
                coord = node();
                coord->u16(1).s16(*c);
            }
            values->off16(coord);
        }
        auto script = node();
        script->off16(values).u16(0).u16(0);
        scripts->u32(scriptTag).off16(script);
    }
    auto a = node();
    a->off16(tags).off16(scripts);
    return a;
}

} // namespace

ByteVector base(const std::optional<BaseAxis>& horizontal, const std::optional<BaseAxis>& vertical)
{
    auto b = node();
    // An axis that is not given leaves a zero offset in its slot, so the vertical one stays second
    // even when it is alone.
    b->u16(1).u16(0).off16(horizontal ? baseAxis(*horizontal) : nullptr).off16(vertical ? baseAxis(*vertical) : nullptr);
    return b->flatten();
}

ByteVector vorg(std::int32_t defaultOrigin, const std::vector<std::pair<std::uint32_t, std::int32_t>>& origins)
{
    Writer w;
    w.u16(1).u16(0).s16(defaultOrigin).u16(std::uint32_t(origins.size()));
    // The origins are written in the order given. Readers may binary search them, so the caller
    // should pass them by ascending glyph.
    for (auto [g, y] : origins)
        w.u16(g).s16(y);
    return w.bytes;
}

ByteVector hdmx(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& records)
{
    std::size_t glyphs = records.empty() ? 0 : records[0].second.size();
    // Rounds two leading bytes plus one byte per glyph up to a multiple of four: 5 glyphs make 7
    // bytes and a size of 8. The size comes from the first record, so the others need the same
    // number of widths for the padding below to come out right.
    std::uint32_t size = std::uint32_t((2 + glyphs + 3) & ~std::size_t(3));
    Writer w;
    w.u16(0).u16(std::uint32_t(records.size())).u32(size);
    for (const auto& [ppem, widths] : records) {
        std::size_t at = w.size();
        w.u8(ppem).u8(*std::max_element(widths.begin(), widths.end()));
        for (std::uint8_t width : widths)
            w.u8(width);
        w.zeros(at + size - w.size());
    }
    return w.bytes;
}

// ---- layout nodes

NodeRef node() { return std::make_shared<Node>(); }

Node& Node::off16(NodeRef child)
{
    // Notes the position of the slot, which is the size before the zero placeholder is written. A
    // null child leaves no link, so the zero stays and reads as an absent table.
    if (child)
        links16.emplace_back(w.size(), std::move(child));
    w.u16(0);
    return *this;
}

Node& Node::off32(NodeRef child)
{
    if (child)
        links32.emplace_back(w.size(), std::move(child));
    w.u32(0);
    return *this;
}

ByteVector Node::flatten() const
{
    // Works on a copy of w, so the node itself is unchanged. Each child is flattened alone and
    // appended, so its inner offsets count from its own start and hold wherever it lands. A 4-byte
    // node with children of 10 and 6 bytes puts them at 4 and 14. A child linked twice is written
    // twice, and a cycle of links would recurse without end.
    Writer out = w;
    auto place = [&](std::size_t at, const NodeRef& child, bool wide) {
        std::size_t offset = out.size();
        if (wide) {
            out.patch32(at, std::uint32_t(offset));
        } else {
            // A 16-bit slot cannot hold more. Without the throw the offset would be cut to its low
            // 16 bits and point into other data.
            if (offset > 0xFFFF)
                throw std::length_error("Offset16 beyond 65535");
            out.patch16(at, std::uint32_t(offset));
        }
        out.append(child->flatten());
    };
    // The 16-bit links are placed first, so that children behind 32-bit offsets do not use up
    // their reach.
    for (const auto& [at, child] : links16)
        place(at, child, false);
    for (const auto& [at, child] : links32)
        place(at, child, true);
    return out.bytes;
}

NodeRef coverage(std::vector<std::uint32_t> glyphs, bool ranges)
{
    // A glyph's coverage index is its position in this sorted list without duplicates. Builders
    // that store data per glyph must follow the same order and have exactly one entry for each
    // glyph.
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    auto n = node();
    if (!ranges) {
        n->u16(1).u16(std::uint32_t(glyphs.size()));
        for (std::uint32_t g : glyphs)
            n->u16(g);
        return n;
    }
    std::vector<std::array<std::uint32_t, 3>> rs;
    // A range holds its first glyph, its last glyph and the coverage index of the first. Glyphs 3,
    // 4, 5 and 9 become 3 to 5 from index 0 and 9 to 9 from index 3.
    for (std::uint32_t i = 0; i < glyphs.size(); i++) {
        if (!rs.empty() && rs.back()[1] + 1 == glyphs[i])
            rs.back()[1] = glyphs[i];
        else
            rs.push_back({glyphs[i], glyphs[i], i});
    }
    n->u16(2).u16(std::uint32_t(rs.size()));
    for (auto& r : rs)
        n->u16(r[0]).u16(r[1]).u16(r[2]);
    return n;
}

NodeRef classDef(const std::map<std::uint32_t, std::uint32_t>& classes, bool format1)
{
    auto n = node();
    // Format 1 stores a class for each glyph from first to last, with 0 in the gaps. Glyph 5 in
    // class 1 and glyph 7 in class 2 give first 5, count 3 and the classes 1, 0, 2. An empty map
    // is written with count 0.
    if (format1) {
        std::uint32_t first = classes.empty() ? 0 : classes.begin()->first;
        std::uint32_t last = classes.empty() ? 0 : classes.rbegin()->first;
        n->u16(1).u16(first).u16(classes.empty() ? 0 : last - first + 1);
        for (std::uint32_t g = first; !classes.empty() && g <= last; g++) {
            auto found = classes.find(g);
            n->u16(found == classes.end() ? 0 : found->second);
        }
        return n;
    }
    // Format 2 gets one range per glyph, even where neighbours have the same class, so it takes 6
    // bytes for each entry.
    n->u16(2).u16(std::uint32_t(classes.size()));
    for (auto [g, c] : classes)
        n->u16(g).u16(g).u16(c);
    return n;
}

NodeRef anchor(std::int32_t x, std::int32_t y, std::uint32_t format)
{
    auto n = node();
    n->u16(format).s16(x).s16(y);
    // Format 2 has one more field and format 3 has two. They are zero here but must be present for
    // the anchor to have its full length.
    if (format == 2)
        n->u16(0);
    if (format == 3)
        n->u16(0).u16(0);
    return n;
}

void valueRecord(Node& n, std::uint32_t format, const ValueRecord& v)
{
    // Fields are written from the lowest set bit up and a clear bit writes nothing, so format 5
    // gives xPlacement and xAdvance in 4 bytes. Bits 4 to 7 stand for device table offsets, which
    // stay null. The format must be the one the subtable announces, as a reader works out the
    // record's size from it.
    const std::int32_t fields[4] = {v.xPlacement, v.yPlacement, v.xAdvance, v.yAdvance};
    for (std::uint32_t bit = 0; bit < 8; bit++)
        if (format & (1u << bit))
            n.s16(bit < 4 ? fields[bit] : 0);
}

NodeRef singleSubstitution1(std::vector<std::uint32_t> glyphs, std::int32_t delta)
{
    auto n = node();
    // The one delta is added to each covered glyph: with a delta of 20, glyphs 10 and 11 become 30
    // and 31.
    n->u16(1).off16(coverage(glyphs)).s16(delta);
    return n;
}

NodeRef singleSubstitution2(const std::map<std::uint32_t, std::uint32_t>& map)
{
    // The map iterates by ascending glyph, which is also the coverage order, so the substitutes
    // written below line up with the covered glyphs.
    std::vector<std::uint32_t> glyphs;
    for (auto [g, s] : map)
        glyphs.push_back(g);
    auto n = node();
    n->u16(2).off16(coverage(glyphs)).u16(std::uint32_t(map.size()));
    for (auto [g, s] : map)
        n->u16(s);
    return n;
}

namespace {

// Serves the two builders below, as multiple and alternate substitution have the same layout, a
// list of glyphs for each covered glyph. The lookup type the caller files it under decides whether
// the list is a replacement or a choice.
NodeRef sequenceSubstitution(const std::map<std::uint32_t, std::vector<std::uint32_t>>& map)
{
    std::vector<std::uint32_t> glyphs;
    for (const auto& [g, s] : map)
        glyphs.push_back(g);
    auto n = node();
    n->u16(1).off16(coverage(glyphs)).u16(std::uint32_t(map.size()));
    for (const auto& [g, s] : map) {
        auto seq = node();
        seq->u16(std::uint32_t(s.size()));
        for (std::uint32_t x : s)
            seq->u16(x);
        n->off16(seq);
    }
    return n;
}

} // namespace

NodeRef multipleSubstitution(const std::map<std::uint32_t, std::vector<std::uint32_t>>& map)
{
    return sequenceSubstitution(map);
}

NodeRef alternateSubstitution(const std::map<std::uint32_t, std::vector<std::uint32_t>>& map)
{
    return sequenceSubstitution(map);
}

NodeRef ligatureSubstitution(const std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>>& ligatures)
{
    std::map<std::uint32_t, std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>>> byFirst;
    // Ligatures are grouped by their first component, so each needs at least one. Within a group
    // the given order stays. A reader takes the first match, so a longer ligature has to be listed
    // before one that is its beginning.
    for (const auto& l : ligatures)
        byFirst[l.first[0]].push_back(l);
    std::vector<std::uint32_t> firsts;
    for (const auto& [g, ls] : byFirst)
        firsts.push_back(g);
    auto n = node();
    n->u16(1).off16(coverage(firsts)).u16(std::uint32_t(byFirst.size()));
    for (const auto& [g, ls] : byFirst) {
        auto set = node();
        set->u16(std::uint32_t(ls.size()));
        for (const auto& [components, lig] : ls) {
            auto l = node();
            // The count includes the first component, but the list leaves it out, since the
            // coverage table has already matched it. Ligature 50 made of 10, 11 and 12 is written
            // as 50, 3, 11, 12.
            l->u16(lig).u16(std::uint32_t(components.size()));
            for (std::size_t k = 1; k < components.size(); k++)
                l->u16(components[k]);
            set->off16(l);
        }
        n->off16(set);
    }
    return n;
}

NodeRef singleAdjustment1(std::vector<std::uint32_t> glyphs, std::uint32_t format, const ValueRecord& v)
{
    auto n = node();
    n->u16(1).off16(coverage(glyphs)).u16(format);
    // A single record follows the format and applies to each covered glyph, unlike format 2 below,
    // which has one record per glyph.
    valueRecord(*n, format, v);
    return n;
}

NodeRef singleAdjustment2(const std::map<std::uint32_t, ValueRecord>& values, std::uint32_t format)
{
    std::vector<std::uint32_t> glyphs;
    for (const auto& [g, v] : values)
        glyphs.push_back(g);
    auto n = node();
    n->u16(2).off16(coverage(glyphs)).u16(format).u16(std::uint32_t(values.size()));
    // The records lie back to back without offsets, in map order and so in coverage order.
    for (const auto& [g, v] : values)
        valueRecord(*n, format, v);
    return n;
}

NodeRef pairAdjustment1(const std::vector<PairValue>& pairs, std::uint32_t format1, std::uint32_t format2)
{
    std::map<std::uint32_t, std::vector<PairValue>> byFirst;
    // Pairs are grouped by first glyph, and within a group they keep the order given. OpenType
    // wants them by ascending second glyph there, which is up to the caller.
    for (const PairValue& p : pairs)
        byFirst[p.first].push_back(p);
    std::vector<std::uint32_t> firsts;
    for (const auto& [g, ps] : byFirst)
        firsts.push_back(g);
    auto n = node();
    n->u16(1).off16(coverage(firsts)).u16(format1).u16(format2).u16(std::uint32_t(byFirst.size()));
    for (const auto& [g, ps] : byFirst) {
        auto set = node();
        set->u16(std::uint32_t(ps.size()));
        for (const PairValue& p : ps) {
            set->u16(p.second);
            // Both records are written in place, and a format of 0 writes nothing. With format1 4
            // and format2 0 a pair takes 4 bytes, the second glyph and an x advance.
            valueRecord(*set, format1, p.v1);
            valueRecord(*set, format2, p.v2);
        }
        n->off16(set);
    }
    return n;
}

NodeRef pairAdjustment2(std::vector<std::uint32_t> coverageGlyphs, const std::map<std::uint32_t, std::uint32_t>& classes1,
                        const std::map<std::uint32_t, std::uint32_t>& classes2, std::uint32_t class1Count,
                        std::uint32_t class2Count, const std::vector<std::pair<ValueRecord, ValueRecord>>& matrix,
                        std::uint32_t format1, std::uint32_t format2)
{
    auto n = node();
    n->u16(2).off16(coverage(coverageGlyphs)).u16(format1).u16(format2);
    n->off16(classDef(classes1)).off16(classDef(classes2)).u16(class1Count).u16(class2Count);
    // The matrix runs by first class and then by second: with 3 second classes, the pair of
    // classes 1 and 2 is entry 1 * 3 + 2 = 5. Entries missing at the end count as zero values, but
    // their records are still written, since a reader finds them by position.
    for (std::uint32_t i = 0; i < class1Count * class2Count; i++) {
        std::pair<ValueRecord, ValueRecord> v = i < matrix.size() ? matrix[i] : std::pair<ValueRecord, ValueRecord>{};
        valueRecord(*n, format1, v.first);
        valueRecord(*n, format2, v.second);
    }
    return n;
}

NodeRef cursiveAttachment(const std::vector<CursiveGlyph>& glyphs)
{
    std::vector<CursiveGlyph> sorted = glyphs;
    // Sorted to match the order coverage gives the glyphs. A glyph listed twice would leave more
    // records than covered glyphs and shift those after it, so each may appear once.
    std::sort(sorted.begin(), sorted.end(), [](const CursiveGlyph& a, const CursiveGlyph& b) { return a.glyph < b.glyph; });
    std::vector<std::uint32_t> ids;
    for (const CursiveGlyph& g : sorted)
        ids.push_back(g.glyph);
    auto n = node();
    n->u16(1).off16(coverage(ids)).u16(std::uint32_t(sorted.size()));
    for (const CursiveGlyph& g : sorted) {
        // A missing entry or exit anchor becomes a zero offset, so a glyph has two slots whichever
        // it has.
        n->off16(g.entry ? anchor(g.entry->first, g.entry->second) : nullptr);
        n->off16(g.exit ? anchor(g.exit->first, g.exit->second) : nullptr);
    }
    return n;
}

namespace {

NodeRef markArray(const std::vector<MarkGlyph>& sorted)
{
    // The marks must come in sorted by glyph, since a mark's coverage index picks its record here.
    // Anchor offsets count from the start of this array, which is why the anchors are linked to it
    // and not to the subtable.
    auto a = node();
    a->u16(std::uint32_t(sorted.size()));
    for (const MarkGlyph& m : sorted)
        a->u16(m.markClass).off16(anchor(m.x, m.y));
    return a;
}

void anchorRow(Node& n, const Anchors& anchors, std::uint32_t classCount)
{
    for (std::uint32_t c = 0; c < classCount; c++) {
        // The conditional yields a temporary optional, which the reference keeps alive for this
        // turn of the loop. A row shorter than classCount is filled up with zero offsets, because
        // a reader expects classCount slots in each row.
        const auto& a = c < anchors.size() ? anchors[c] : std::nullopt;
        n.off16(a ? anchor(a->first, a->second) : nullptr);
    }
}

std::vector<MarkGlyph> sortedMarks(std::vector<MarkGlyph> marks)
{
    std::sort(marks.begin(), marks.end(), [](const MarkGlyph& a, const MarkGlyph& b) { return a.glyph < b.glyph; });
    return marks;
}

} // namespace

NodeRef markAttachment(const std::vector<MarkGlyph>& marks, std::uint32_t classCount,
                       const std::vector<std::pair<std::uint32_t, Anchors>>& bases)
{
    // Mark-to-base and mark-to-mark attachment have this same layout; in the second case the bases
    // are marks themselves. The two lists are sorted separately, as each has its own coverage
    // table.
    auto sorted = sortedMarks(marks);
    auto sortedBases = bases;
    std::sort(sortedBases.begin(), sortedBases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> markIds, baseIds;
    for (const MarkGlyph& m : sorted)
        markIds.push_back(m.glyph);
    for (const auto& b : sortedBases)
        baseIds.push_back(b.first);
    auto array = node();
    array->u16(std::uint32_t(sortedBases.size()));
    // The rows lie back to back in one array: with 2 classes, the anchor of base 1 for class 1 is
    // in slot 1 * 2 + 1 = 3. Their offsets count from the start of that array.
    for (const auto& b : sortedBases)
        anchorRow(*array, b.second, classCount);
    auto n = node();
    n->u16(1).off16(coverage(markIds)).off16(coverage(baseIds)).u16(classCount).off16(markArray(sorted)).off16(array);
    return n;
}

NodeRef markToLigature(const std::vector<MarkGlyph>& marks, std::uint32_t classCount,
                       const std::vector<std::pair<std::uint32_t, std::vector<Anchors>>>& ligatures)
{
    auto sorted = sortedMarks(marks);
    auto sortedLigs = ligatures;
    std::sort(sortedLigs.begin(), sortedLigs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> markIds, ligIds;
    for (const MarkGlyph& m : sorted)
        markIds.push_back(m.glyph);
    for (const auto& l : sortedLigs)
        ligIds.push_back(l.first);
    auto array = node();
    array->u16(std::uint32_t(sortedLigs.size()));
    for (const auto& [g, components] : sortedLigs) {
        // A ligature gets a table of its own, because the number of components varies from one to
        // the next. It has a row of anchors per component, in component order, and the anchor
        // offsets count from this table.
        auto attach = node();
        attach->u16(std::uint32_t(components.size()));
        for (const Anchors& row : components)
            anchorRow(*attach, row, classCount);
        array->off16(attach);
    }
    auto n = node();
    n->u16(1).off16(coverage(markIds)).off16(coverage(ligIds)).u16(classCount).off16(markArray(sorted)).off16(array);
    return n;
}

namespace {

void nestedRecords(Node& n, const Nested& nested)
{
    // sequence is a position in the matched input, counted from 0, and lookup is a position in the
    // lookup list.
    for (auto [sequence, lookup] : nested)
        n.u16(sequence).u16(lookup);
}

NodeRef contextRule(const ChainRule& r, bool chained)
{
    auto rule = node();
    // In both layouts the input count includes the first item, but the list starts at the second,
    // as the coverage table or class has already chosen the first. The chained layout puts each
    // count before its own list, while the plain one writes the input and nested counts together
    // ahead of the input. Backtrack items are written as given, and OpenType reads them outwards
    // from the input, nearest first.
    if (chained) {
        rule->u16(std::uint32_t(r.backtrack.size()));
        for (std::uint32_t g : r.backtrack)
            rule->u16(g);
        rule->u16(std::uint32_t(r.input.size()));
        for (std::size_t k = 1; k < r.input.size(); k++)
            rule->u16(r.input[k]);
        rule->u16(std::uint32_t(r.lookahead.size()));
        for (std::uint32_t g : r.lookahead)
            rule->u16(g);
        rule->u16(std::uint32_t(r.nested.size()));
    } else {
        rule->u16(std::uint32_t(r.input.size())).u16(std::uint32_t(r.nested.size()));
        for (std::size_t k = 1; k < r.input.size(); k++)
            rule->u16(r.input[k]);
    }
    nestedRecords(*rule, r.nested);
    return rule;
}

NodeRef glyphRuleSets(const std::vector<ChainRule>& rules, bool chained)
{
    std::map<std::uint32_t, std::vector<const ChainRule*>> byFirst;
    // Rules are grouped by their first input glyph, so the input must not be empty. The order
    // within a group is kept, as a reader applies the first rule that matches. The pointers refer
    // to the caller's rules, which outlive this call.
    for (const ChainRule& r : rules)
        byFirst[r.input[0]].push_back(&r);
    std::vector<std::uint32_t> firsts;
    for (const auto& [g, rs] : byFirst)
        firsts.push_back(g);
    auto n = node();
    n->u16(1).off16(coverage(firsts)).u16(std::uint32_t(byFirst.size()));
    for (const auto& [g, rs] : byFirst) {
        auto set = node();
        set->u16(std::uint32_t(rs.size()));
        for (const ChainRule* r : rs)
            set->off16(contextRule(*r, chained));
        n->off16(set);
    }
    return n;
}

NodeRef coverages(Node& n, const std::vector<std::vector<std::uint32_t>>& list)
{
    // The offsets go straight into n, one per position of the sequence, so the caller has to write
    // the matching count just before or in its header.
    for (const auto& glyphs : list)
        n.off16(coverage(glyphs));
    return nullptr;
}

} // namespace

NodeRef contextGlyphs(const std::vector<ChainRule>& rules) { return glyphRuleSets(rules, false); }
NodeRef chainGlyphs(const std::vector<ChainRule>& rules) { return glyphRuleSets(rules, true); }

NodeRef chainClasses(const std::map<std::uint32_t, std::uint32_t>& backtrackClasses,
                     const std::map<std::uint32_t, std::uint32_t>& inputClasses,
                     const std::map<std::uint32_t, std::uint32_t>& lookaheadClasses, std::uint32_t inputClassCount,
                     const std::vector<ChainRule>& rules)
{
    // Here a rule's input holds classes, not glyphs. A glyph is covered if its class starts some
    // rule; one that starts several is pushed more than once, and coverage removes the repeats.
    // Glyphs outside inputClasses belong to class 0 and are not covered, even if a rule starts
    // with 0.
    std::vector<std::uint32_t> covered;
    for (auto [g, c] : inputClasses)
        for (const ChainRule& r : rules)
            if (r.input[0] == c)
                covered.push_back(g);
    auto n = node();
    n->u16(2).off16(coverage(covered)).off16(classDef(backtrackClasses)).off16(classDef(inputClasses));
    n->off16(classDef(lookaheadClasses)).u16(inputClassCount);
    for (std::uint32_t k = 0; k < inputClassCount; k++) {
        std::vector<const ChainRule*> rs;
        for (const ChainRule& r : rules)
            if (r.input[0] == k)
                rs.push_back(&r);
        // Rule sets are found by class number, so a class that starts no rule still needs its
        // slot, with a zero offset.
        if (rs.empty()) {
            n->off16(nullptr);
            continue;
        }
        auto set = node();
        set->u16(std::uint32_t(rs.size()));
        for (const ChainRule* r : rs)
            set->off16(contextRule(*r, true));
        n->off16(set);
    }
    return n;
}

NodeRef contextCoverages(const std::vector<std::vector<std::uint32_t>>& input, const Nested& nested)
{
    auto n = node();
    // Both counts come before the coverage offsets, unlike the chained form below, where each
    // count stands directly before its own list.
    n->u16(3).u16(std::uint32_t(input.size())).u16(std::uint32_t(nested.size()));
    coverages(*n, input);
    nestedRecords(*n, nested);
    return n;
}

NodeRef chainCoverages(const std::vector<std::vector<std::uint32_t>>& backtrack,
                       const std::vector<std::vector<std::uint32_t>>& input,
                       const std::vector<std::vector<std::uint32_t>>& lookahead, const Nested& nested)
{
    auto n = node();
    // The four parts have varying lengths, so a reader finds each one by walking over the one
    // before. Their order, and the count ahead of each, must stay as it is.
    n->u16(3).u16(std::uint32_t(backtrack.size()));
    coverages(*n, backtrack);
    n->u16(std::uint32_t(input.size()));
    coverages(*n, input);
    n->u16(std::uint32_t(lookahead.size()));
    coverages(*n, lookahead);
    n->u16(std::uint32_t(nested.size()));
    nestedRecords(*n, nested);
    return n;
}

NodeRef extension(std::uint32_t type, NodeRef subtable)
{
    auto n = node();
    // The node has 8 bytes and a single child, so flatten stores an offset of 8. The 32-bit slot
    // frees the subtable from the limit of off16, but a node that a parent places after it must
    // still be within the reach of its own offset.
    n->u16(1).u16(type).off32(std::move(subtable));
    return n;
}

ByteVector layout(const LayoutSpec& spec)
{
    auto langSys = [](const std::vector<std::uint32_t>& features) {
        auto l = node();
        // Features are given as positions in spec.features, and a feature in turn names its
        // lookups by position in spec.lookups. Reordering either list changes what these numbers
        // refer to.
        l->u16(0).u16(0xFFFF).u16(std::uint32_t(features.size()));
        for (std::uint32_t f : features)
            l->u16(f);
        return l;
    };
    auto scripts = node();
    scripts->u16(std::uint32_t(spec.scripts.size()));
    for (const LayoutScript& s : spec.scripts) {
        auto script = node();
        // A script without default features gets a zero offset here. One whose default list is
        // present but empty still gets a table, with count 0.
        script->off16(s.defaultFeatures ? langSys(*s.defaultFeatures) : nullptr).u16(std::uint32_t(s.languages.size()));
        for (const auto& [language, features] : s.languages)
            script->u32(language).off16(langSys(features));
        scripts->u32(s.tag).off16(script);
    }
    auto features = node();
    features->u16(std::uint32_t(spec.features.size()));
    // Features are written in the order given, since the language tables refer to them by
    // position; sorting them here would break those references.
    for (const auto& [featureTag, lookups] : spec.features) {
        auto f = node();
        f->u16(0).u16(std::uint32_t(lookups.size()));
        for (std::uint32_t l : lookups)
            f->u16(l);
        features->u32(featureTag).off16(f);
    }
    auto lookups = node();
    lookups->u16(std::uint32_t(spec.lookups.size()));
    for (const LayoutLookup& l : spec.lookups) {
        auto lookup = node();
        // The type belongs to the whole lookup, so its subtables must all be of that type;
        // subtables made by extension carry their real type inside.
        lookup->u16(l.type).u16(l.flag).u16(std::uint32_t(l.subtables.size()));
        for (const NodeRef& s : l.subtables)
            lookup->off16(s);
        lookups->off16(lookup);
    }
    auto table = node();
    // None of the three children is null, so links16 holds scripts, features and lookups at 0, 1
    // and 2, which the swap below relies on. It changes the order in which flatten places them and
    // nothing else, as a link carries the position of its own slot.
    table->u16(1).u16(0).off16(scripts).off16(features).off16(lookups);
    // The FeatureList goes last, so that a long feature does not push the
    // lookups beyond the reach of an Offset16.
    std::swap(table->links16[1], table->links16[2]);
    return table->flatten();
}

ByteVector gdef(const GdefSpec& spec)
{
    // Stays null when there are no carets, and off16 then writes a zero offset in its slot.
    NodeRef carets;
    if (!spec.carets.empty()) {
        auto sorted = spec.carets;
        // Sorted by glyph so that the caret lists line up with the coverage table built from ids.
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::uint32_t> ids;
        for (const auto& c : sorted)
            ids.push_back(c.first);
        carets = node();
        carets->off16(coverage(ids)).u16(std::uint32_t(sorted.size()));
        for (const auto& [g, list] : sorted) {
            auto lig = node();
            lig->u16(std::uint32_t(list.size()));
            for (auto [format, x] : list) {
                auto caret = node();
                caret->u16(format).s16(x);
                // Format 3 ends in a device table offset, left null here; the other formats stop
                // after the value.
                if (format == 3)
                    caret->u16(0);
                lig->off16(caret);
            }
            carets->off16(lig);
        }
    }
    auto table = node();
    table->u16(1).u16(0);
    // The slots have a fixed order, so an absent part is written as a zero offset and not skipped.
    // The second slot is always null.
    table->off16(spec.glyphClasses.empty() ? nullptr : classDef(spec.glyphClasses)).off16(nullptr).off16(carets);
    table->off16(spec.markClasses.empty() ? nullptr : classDef(spec.markClasses));
    return table->flatten();
}

std::vector<Table> basicFont(std::uint32_t glyphs, const CharMap& map, std::vector<Table> extra)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> metrics;
    // Glyph g gets the advance 100 * (g + 1), so glyph 0 has 100 and glyph 4 has 500. The
    // differing widths let a test tell from the advances which glyphs it got.
    for (std::uint32_t g = 0; g < glyphs; g++)
        metrics.emplace_back(100 * (g + 1), 0);
    std::vector<Table> tables = {
        {tag("head"), head()},
        {tag("hhea"), hhea(800, -200, 0, glyphs)},
        {tag("hmtx"), hmtx(metrics)},
        {tag("maxp"), maxp(glyphs)},
        {tag("cmap"), cmap({{3, 1, cmapFormat4(map)}})},
        {tag("post"), post(-100, 50)},
    };
    // A table in extra replaces the basic one with the same tag, and otherwise it is added. The
    // rest is not adjusted: a maxp with another glyph count needs hhea and hmtx to go with it. The
    // position in the list does not matter, as writeFont sorts by tag.
    for (Table& t : extra) {
        auto same = std::find_if(tables.begin(), tables.end(), [&](const Table& x) { return x.tag == t.tag; });
        if (same != tables.end())
            same->bytes = std::move(t.bytes);
        else
            tables.push_back(std::move(t));
    }
    return tables;
}

} // namespace tyk::test
