#pragma once
// Writes sfnt fonts and collections from table bytes, byte for byte, with
// builders for the tables the text services read. Layout tables (GSUB, GPOS,
// GDEF) are built from nodes that hold their own bytes and Offset16 links to
// child nodes, laid out after their parent and patched on flattening.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tyk::test {

using ByteVector = std::vector<std::uint8_t>;

constexpr std::uint32_t tag(const char (&t)[5])
{
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint8_t(t[3]);
}

// Big-endian appenders and patchers over a byte vector.
struct Writer {
    ByteVector bytes;
    Writer& u8(std::uint32_t v);
    Writer& u16(std::uint32_t v);
    Writer& s16(std::int32_t v) { return u16(std::uint32_t(v) & 0xFFFF); }
    Writer& u24(std::uint32_t v);
    Writer& u32(std::uint32_t v);
    Writer& zeros(std::size_t n);
    Writer& append(const ByteVector& more);
    void patch16(std::size_t at, std::uint32_t v);
    void patch32(std::size_t at, std::uint32_t v);
    std::size_t size() const { return bytes.size(); }
};

struct Table {
    std::uint32_t tag;
    ByteVector bytes;
};

// One font; tables are sorted by tag in the directory.
ByteVector sfnt(std::vector<Table> tables, std::uint32_t version = 0x00010000);
// A "ttcf" collection of fonts (each its own tables, offsets absolute).
ByteVector collection(const std::vector<std::vector<Table>>& fonts);

// ---- font-wide tables

struct HeadSpec {
    std::uint32_t unitsPerEm = 1000;
    std::int32_t xMin = 0, yMin = -200, xMax = 1000, yMax = 800;
    std::uint32_t macStyle = 0;
    std::int32_t indexToLocFormat = 0;
    std::uint32_t majorVersion = 1;
};
ByteVector head(const HeadSpec& spec = {});
// hhea or vhea.
ByteVector hhea(std::int32_t ascender, std::int32_t descender, std::int32_t lineGap, std::uint32_t longMetrics,
                std::uint32_t majorVersion = 1);
// Long metrics (advance, side bearing), then side bearings alone.
ByteVector hmtx(const std::vector<std::pair<std::uint32_t, std::int32_t>>& longMetrics,
                const std::vector<std::int32_t>& bearings = {});
ByteVector maxp(std::uint32_t glyphs);

struct Os2Spec {
    std::uint32_t version = 4;
    std::uint32_t weightClass = 400;
    std::int32_t subscript[4] = {650, 600, 0, 75};
    std::int32_t superscript[4] = {650, 600, 0, 350};
    std::int32_t strikeoutSize = 50, strikeoutPosition = 250;
    std::uint8_t contrast = 0;
    std::int32_t typoAscender = 800, typoDescender = -200, typoLineGap = 90;
    std::int32_t xHeight = 500;
    std::size_t length = 96;
};
ByteVector os2(const Os2Spec& spec = {});
ByteVector post(std::int32_t underlinePosition, std::int32_t underlineThickness);

struct NameRecord {
    std::uint32_t platform, encoding, language, name;
    ByteVector text;
};
ByteVector name(const std::vector<NameRecord>& records);

// ---- cmap

using CharMap = std::map<std::uint32_t, std::uint32_t>;  // code point -> glyph

struct CmapEncoding {
    std::uint32_t platform, encoding;
    ByteVector subtable;
};
ByteVector cmap(const std::vector<CmapEncoding>& encodings);
ByteVector cmapFormat0(const CharMap& map);
// One-byte codes through subheader 0 and two-byte codes with the given lead bytes.
ByteVector cmapFormat2(const CharMap& map);
// Segments from runs of consecutive code points; delta segments where the
// glyphs run with the codes, idRangeOffset arrays elsewhere.
ByteVector cmapFormat4(const CharMap& map);
ByteVector cmapFormat6(std::uint32_t firstCode, const std::vector<std::uint32_t>& glyphs);
ByteVector cmapFormat8(const CharMap& map);
ByteVector cmapFormat10(std::uint32_t startCode, const std::vector<std::uint32_t>& glyphs);
ByteVector cmapFormat12(const CharMap& map);

struct VariationSelector {
    std::uint32_t selector;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> defaultRanges;  // start, additional count
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mappings;       // code point, glyph
};
ByteVector cmapFormat14(const std::vector<VariationSelector>& selectors);

// ---- other tables

struct KernPair {
    std::uint32_t left, right;
    std::int32_t value;
};
// Older-format kern table with one format 0 subtable (coverage 1).
ByteVector kernFormat0(std::vector<KernPair> pairs, bool newerFormat = false);
// One format 2 subtable: a row index per left glyph and a column index per
// right glyph (stored as the byte offsets the table wants), values row by row.
ByteVector kernFormat2(std::uint32_t leftFirst, const std::vector<std::uint32_t>& leftClasses, std::uint32_t rightFirst,
                       const std::vector<std::uint32_t>& rightClasses, std::uint32_t rows, std::uint32_t columns,
                       const std::vector<std::int32_t>& values, bool newerFormat = false);

struct BaseAxis {
    std::vector<std::uint32_t> tags;
    // Scripts in order: tag and a coordinate per baseline tag (nullopt: no BaseCoord).
    std::vector<std::pair<std::uint32_t, std::vector<std::optional<std::int32_t>>>> scripts;
};
ByteVector base(const std::optional<BaseAxis>& horizontal, const std::optional<BaseAxis>& vertical);
ByteVector vorg(std::int32_t defaultOrigin, const std::vector<std::pair<std::uint32_t, std::int32_t>>& origins);
// Device records: pixel size and one width per glyph.
ByteVector hdmx(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& records);

// ---- layout nodes

struct Node;
using NodeRef = std::shared_ptr<Node>;

struct Node {
    Writer w;
    std::vector<std::pair<std::size_t, NodeRef>> links16;
    std::vector<std::pair<std::size_t, NodeRef>> links32;
    Node& u16(std::uint32_t v) { w.u16(v); return *this; }
    Node& s16(std::int32_t v) { w.s16(v); return *this; }
    Node& u32(std::uint32_t v) { w.u32(v); return *this; }
    // An Offset16 (0 when child is null) to child, relative to this node.
    Node& off16(NodeRef child);
    Node& off32(NodeRef child);
    ByteVector flatten() const;
};
NodeRef node();

NodeRef coverage(std::vector<std::uint32_t> glyphs, bool ranges = false);
// Glyph -> class; format 2 by default, format 1 over [first, last] glyph when asked.
NodeRef classDef(const std::map<std::uint32_t, std::uint32_t>& classes, bool format1 = false);
NodeRef anchor(std::int32_t x, std::int32_t y, std::uint32_t format = 1);

struct ValueRecord {
    std::int32_t xPlacement = 0, yPlacement = 0, xAdvance = 0, yAdvance = 0;
};
void valueRecord(Node& n, std::uint32_t format, const ValueRecord& v);

// GSUB subtables.
NodeRef singleSubstitution1(std::vector<std::uint32_t> glyphs, std::int32_t delta);
NodeRef singleSubstitution2(const std::map<std::uint32_t, std::uint32_t>& map);
NodeRef multipleSubstitution(const std::map<std::uint32_t, std::vector<std::uint32_t>>& map);
NodeRef alternateSubstitution(const std::map<std::uint32_t, std::vector<std::uint32_t>>& map);
// Ligatures in the order given per first glyph: components (first included) -> ligature glyph.
NodeRef ligatureSubstitution(const std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>>& ligatures);

// GPOS subtables.
NodeRef singleAdjustment1(std::vector<std::uint32_t> glyphs, std::uint32_t format, const ValueRecord& v);
NodeRef singleAdjustment2(const std::map<std::uint32_t, ValueRecord>& values, std::uint32_t format);
struct PairValue {
    std::uint32_t first, second;
    ValueRecord v1, v2;
};
NodeRef pairAdjustment1(const std::vector<PairValue>& pairs, std::uint32_t format1, std::uint32_t format2);
NodeRef pairAdjustment2(std::vector<std::uint32_t> coverageGlyphs, const std::map<std::uint32_t, std::uint32_t>& classes1,
                        const std::map<std::uint32_t, std::uint32_t>& classes2, std::uint32_t class1Count,
                        std::uint32_t class2Count, const std::vector<std::pair<ValueRecord, ValueRecord>>& matrix,
                        std::uint32_t format1, std::uint32_t format2);
struct CursiveGlyph {
    std::uint32_t glyph;
    std::optional<std::pair<std::int32_t, std::int32_t>> entry, exit;
};
NodeRef cursiveAttachment(const std::vector<CursiveGlyph>& glyphs);
struct MarkGlyph {
    std::uint32_t glyph, markClass;
    std::int32_t x, y;
};
using Anchors = std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>>;  // one per mark class
// Types 4 (mark to base) and 6 (mark to mark): per base glyph, its anchors.
NodeRef markAttachment(const std::vector<MarkGlyph>& marks, std::uint32_t classCount,
                       const std::vector<std::pair<std::uint32_t, Anchors>>& bases);
// Type 5: per ligature glyph, per component, its anchors.
NodeRef markToLigature(const std::vector<MarkGlyph>& marks, std::uint32_t classCount,
                       const std::vector<std::pair<std::uint32_t, std::vector<Anchors>>>& ligatures);

// Contextual subtables (GSUB 5/6, GPOS 7/8). Nested records: sequence index, lookup index.
using Nested = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
struct ChainRule {
    std::vector<std::uint32_t> backtrack, input, lookahead;  // glyphs or classes; input includes the first
    Nested nested;
};
NodeRef contextGlyphs(const std::vector<ChainRule>& rules);  // format 1, backtrack/lookahead unused
NodeRef chainGlyphs(const std::vector<ChainRule>& rules);    // format 1
NodeRef chainClasses(const std::map<std::uint32_t, std::uint32_t>& backtrackClasses,
                     const std::map<std::uint32_t, std::uint32_t>& inputClasses,
                     const std::map<std::uint32_t, std::uint32_t>& lookaheadClasses, std::uint32_t inputClassCount,
                     const std::vector<ChainRule>& rules);  // format 2; first input class picks the set
NodeRef contextCoverages(const std::vector<std::vector<std::uint32_t>>& input, const Nested& nested);  // format 3
NodeRef chainCoverages(const std::vector<std::vector<std::uint32_t>>& backtrack,
                       const std::vector<std::vector<std::uint32_t>>& input,
                       const std::vector<std::vector<std::uint32_t>>& lookahead, const Nested& nested);
NodeRef extension(std::uint32_t type, NodeRef subtable);

struct LayoutLookup {
    std::uint32_t type, flag;
    std::vector<NodeRef> subtables;
};
struct LayoutScript {
    std::uint32_t tag;
    std::optional<std::vector<std::uint32_t>> defaultFeatures;  // feature indices
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> languages;
};
struct LayoutSpec {
    std::vector<LayoutScript> scripts;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> features;  // tag, lookup indices
    std::vector<LayoutLookup> lookups;
};
ByteVector layout(const LayoutSpec& spec);

struct GdefSpec {
    std::map<std::uint32_t, std::uint32_t> glyphClasses;
    std::map<std::uint32_t, std::uint32_t> markClasses;
    // Ligature glyph -> caret (format, coordinate) list.
    std::vector<std::pair<std::uint32_t, std::vector<std::pair<std::uint32_t, std::int32_t>>>> carets;
};
ByteVector gdef(const GdefSpec& spec);

// A small complete font: head, hhea, hmtx (advance 100 * (g + 1) per glyph),
// maxp, a (3,1) format 4 cmap of map, post; extra tables added or replacing.
std::vector<Table> basicFont(std::uint32_t glyphs, const CharMap& map, std::vector<Table> extra = {});

} // namespace tyk::test
