#pragma once
// The glyph buffer: the one working structure of composition and shaping.
// One packed record per glyph (tykGlyph), one boundary record before each
// glyph and one at the end (tykGlyphAux), and attribute records
// (tykGlyphAttr) that glyphs share with a read-only default until one of
// them is written (copy on write). A group glyph holds a nested buffer.

#include <cstddef>
#include <cstdint>

#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykGlyphBuffer;
struct tykLocale;
struct tykFont;

struct tykGlyphAttr {
    std::int32_t baselineShift;   // negated client value, 11 fractional bits
    std::uint32_t baselines;      // low byte alignment index, high byte dominant index
    tykGlyphBuffer* replaced;     // glyphs an alternative stands in for, or nothing
    std::uint32_t alternativeCount;
    std::int32_t trackingBefore;
    std::int32_t trackingAfter;
    std::int32_t baselineOffset;
    std::uint32_t* componentList;  // caret data of a ligature, or nothing
    std::uint32_t components;      // low 16 bits component index, high 16 bits component count
    std::int32_t xPlacement;
    std::int32_t yPlacement;
    std::int32_t yAdvance;
    std::int32_t extentBefore;
    std::int32_t leadingSpace;
};

struct tykGlyph {
    std::uint32_t code;   // character code (kind 0), glyph index afterwards
    std::uint32_t bits;   // kind, levels, rotation, justification class, flags
    std::uint32_t renderMode;
    std::uint32_t colour;
    tykGlyphAttr* attr;   // never nothing: the shared default until the glyph owns one
    std::int32_t advance;
    std::int32_t extentAfter;
    std::int32_t fontSize;  // 11 fractional bits
    std::int32_t trailingSpace;
    void* content;  // locale of a character glyph, nested buffer of a group, box of a graphic
    void* owner;    // font of a character glyph, group record of a group
    std::uint32_t bits2;  // trim class, case mark, digit forms, script, shaping form
};

struct tykGlyphAux {
    std::uint32_t index;  // bits 0-27 character index; 29 cluster start; 30 word boundary; 31 may end line
    std::uint32_t flags;  // ligature level, break class, line end, kerning, attached to previous
};

struct tykGlyphBox {
    std::int32_t start, end, over, under;
};

struct tykGlyphGroupRecord {
    std::int32_t words[8];  // six baselines, then the two extents across the line
};

static_assert(sizeof(tykGlyph) == 64, "glyph record (48 bytes with 32-bit pointers)");
static_assert(sizeof(tykGlyphAttr) == 64, "attribute record (56 bytes with 32-bit pointers)");
static_assert(sizeof(tykGlyphAux) == 8 && sizeof(tykGlyphBox) == 16 && sizeof(tykGlyphGroupRecord) == 32);

struct tykGlyphBuffer {
    tykStatus status;
    tykMemory* memory;
    std::uint32_t count;
    std::uint32_t capacity;
    tykGlyph* records;
    tykGlyphAux* aux;  // capacity + 1 entries
    std::uint32_t clusterMapCount;
    std::uint32_t* clusterMap;
    // While the lookup engine walks the buffer, edits leave a gap of free
    // records (and boundaries) at the last edit instead of moving the whole
    // tail: logical index i lives at i, or at i + gapSize from gapStart on.
    // Outside a walk (holdGap 0) the gap is always closed (gapSize 0), so
    // records and aux can be indexed directly.
    std::uint32_t gapStart;
    std::uint32_t gapSize;
    std::uint32_t holdGap;
    // Line composition's record of where alternatives replaced glyphs: the
    // range [alternativeLow, alternativeHigh) holds every glyph that carries
    // replaced glyphs (empty when both are 0), so undoing them scans no more.
    std::uint32_t alternativeLow;
    std::uint32_t alternativeHigh;
};

// The array slot of logical glyph (or boundary) index i.
inline std::uint32_t tykGlyphSlot(const tykGlyphBuffer* b, std::uint32_t i)
{
    return i < b->gapStart ? i : i + b->gapSize;
}

// Keeps edits' gap open until the matching release; the last release closes
// it. For walks that edit from the front to the back.
void tykGlyphBufferHoldGap(tykGlyphBuffer* buffer);
void tykGlyphBufferReleaseGap(tykGlyphBuffer* buffer);

// Glyph kinds.
enum : std::uint32_t {
    tykGlyphCharacter = 0,
    tykGlyphMapped = 1,
    tykGlyphSkipped = 2,
    tykGlyphFixedSpace = 3,
    tykGlyphGroup = 4,
    tykGlyphGraphic = 5,
};

// Boundary bits (first word of tykGlyphAux).
enum : std::uint32_t {
    tykAuxIndexMask = 0x0FFFFFFF,
    tykAuxClusterStart = 1u << 29,
    tykAuxWordBoundary = 1u << 30,
    tykAuxMayEndLine = 1u << 31,
};

constexpr std::uint32_t tykMaxCharacterIndex = (1u << 28) - 1;

const tykGlyphAttr* tykGlyphAttrDefault();

tykGlyphBuffer* tykGlyphBufferCreate(tykMemory* memory, tykStatus* status);
void tykGlyphBufferReserve(tykGlyphBuffer* buffer, std::uint32_t n);
void tykGlyphBufferDestroy(tykGlyphBuffer* buffer);

// Gives one code point per call and advances *position; negative to stop.
using tykTextDecoder = std::int32_t (*)(const void* text, std::uint32_t* position, std::uint32_t end);
// A decoder over UTF-16 units (unpaired surrogates come out as themselves).
std::int32_t tykDecodeUtf16(const void* text, std::uint32_t* position, std::uint32_t end);

void tykGlyphBufferAppendText(tykGlyphBuffer* buffer, const void* text, std::uint32_t first, std::uint32_t end,
                              tykTextDecoder decoder, std::uint32_t firstCharacterIndex);

void tykGlyphSetGraphicBox(tykGlyphBuffer* buffer, std::uint32_t index, std::int32_t start, std::int32_t end,
                           std::int32_t over, std::int32_t under);
void tykGlyphSetGroupRecord(tykGlyphBuffer* buffer, std::uint32_t index, const std::int32_t* record);

void tykGlyphBufferDelete(tykGlyphBuffer* buffer, std::uint32_t index);
void tykGlyphBufferRemoveBetween(tykGlyphBuffer* buffer, std::uint32_t keep, std::uint32_t next);
void tykGlyphBufferMove(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t target);
void tykGlyphBufferLigate(tykGlyphBuffer* buffer, const std::uint32_t* positions, std::uint32_t n,
                          std::uint32_t code);
void tykGlyphBufferLigateRange(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t code);
void tykGlyphBufferExpand(tykGlyphBuffer* buffer, std::uint32_t index, const std::uint32_t* codes, std::uint32_t n);
void tykGlyphBufferMakeGroup(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::int32_t tykGlyphBufferReplace(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                   tykGlyphBuffer* alternative, std::uint32_t altFirst, std::uint32_t altEnd);
std::int32_t tykGlyphBufferRestore(tykGlyphBuffer* buffer, std::uint32_t index, bool all);

std::uint32_t tykGlyphCount(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::int32_t tykGlyphWidthSum(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);

void tykClusterMapBuild(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t count, std::uint32_t n);
std::int32_t tykClusterMapNext(const tykGlyphBuffer* buffer, std::uint32_t characterIndex, std::uint32_t kind);
std::int32_t tykClusterMapPrevious(const tykGlyphBuffer* buffer, std::uint32_t characterIndex, std::uint32_t kind);

// ---- field accessors: one getter and one setter per field.

// The record of logical glyph i, for loops that read several of its fields
// (each field also has a getter taking the record).
inline const tykGlyph& tykGlyphRecord(const tykGlyphBuffer* b, std::uint32_t i)
{
    return b->records[tykGlyphSlot(b, i)];
}

// Where the records of a buffer live, copied out for loops that read many
// glyphs while no record moves: the slot arithmetic then runs on values held
// in registers instead of being re-read from the buffer after every store
// into a record. Take a new view after any edit that moves records
// (insertion, deletion, replacement, restoring, growth).
struct tykGlyphView {
    tykGlyph* records;
    tykGlyphAux* aux;
    std::uint32_t gapStart;
    std::uint32_t gapSize;

    explicit tykGlyphView(const tykGlyphBuffer* b)
        : records(b->records), aux(b->aux), gapStart(b->gapStart), gapSize(b->gapSize)
    {
    }
    std::uint32_t slot(std::uint32_t i) const { return i < gapStart ? i : i + gapSize; }
    tykGlyph& operator[](std::uint32_t i) const { return records[slot(i)]; }
    tykGlyphAux& boundary(std::uint32_t i) const { return aux[slot(i)]; }
};

// The same reads over a buffer whose gap is closed (gapSize 0, as it always
// is outside a lookup walk): logical indexes are array slots, so the hottest
// loops take this form when they can and spend nothing on the gap.
struct tykGlyphClosedView {
    tykGlyph* records;
    tykGlyphAux* aux;

    explicit tykGlyphClosedView(const tykGlyphBuffer* b) : records(b->records), aux(b->aux) {}
    tykGlyph& operator[](std::uint32_t i) const { return records[i]; }
    tykGlyphAux& boundary(std::uint32_t i) const { return aux[i]; }
};

// A bit field of a record word.
template <unsigned shift, unsigned width>
inline std::uint32_t tykBitField(std::uint32_t word)
{
    return (word >> shift) & ((1u << width) - 1);
}
template <unsigned shift, unsigned width>
inline void tykSetBitField(std::uint32_t& word, std::uint32_t v)
{
    constexpr std::uint32_t mask = ((1u << width) - 1) << shift;
    word = (word & ~mask) | ((v << shift) & mask);
}

#define TYK_GLYPH_BITS(Name, member, shift, width)                                                       \
    inline std::uint32_t tykGlyph##Name(const tykGlyph& g) { return tykBitField<shift, width>(g.member); } \
    inline void tykGlyphSet##Name(tykGlyph& g, std::uint32_t v) { tykSetBitField<shift, width>(g.member, v); } \
    inline std::uint32_t tykGlyph##Name(const tykGlyphBuffer* b, std::uint32_t i)                        \
    {                                                                                                    \
        return tykGlyph##Name(tykGlyphRecord(b, i));                                                     \
    }                                                                                                    \
    inline void tykGlyphSet##Name(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v)                   \
    {                                                                                                    \
        tykGlyphSet##Name(b->records[tykGlyphSlot(b, i)], v);                                            \
    }

TYK_GLYPH_BITS(Kind, bits, 0, 3)
TYK_GLYPH_BITS(Level, bits, 3, 7)
TYK_GLYPH_BITS(LineLevel, bits, 10, 7)  // lineLevel: the level after line adjustments
TYK_GLYPH_BITS(Rotation, bits, 17, 3)
TYK_GLYPH_BITS(JustificationClass, bits, 20, 8)
TYK_GLYPH_BITS(ZeroAdvance, bits, 28, 1)
TYK_GLYPH_BITS(Invisible, bits, 29, 1)
TYK_GLYPH_BITS(FallbackFont, bits, 30, 1)
TYK_GLYPH_BITS(TrimClass, bits2, 0, 2)
TYK_GLYPH_BITS(CaseMark, bits2, 2, 2)
TYK_GLYPH_BITS(DigitCase, bits2, 4, 2)
TYK_GLYPH_BITS(DigitWidth, bits2, 6, 2)
TYK_GLYPH_BITS(SlashedZero, bits2, 8, 1)
TYK_GLYPH_BITS(DefaultPositionPending, bits2, 9, 1)
TYK_GLYPH_BITS(Script, bits2, 10, 7)
TYK_GLYPH_BITS(ShapingForm, bits2, 17, 8)
#undef TYK_GLYPH_BITS

#define TYK_GLYPH_WORD(Name, member, Type)                                                               \
    inline Type tykGlyph##Name(const tykGlyph& g) { return g.member; }                                   \
    inline Type tykGlyph##Name(const tykGlyphBuffer* b, std::uint32_t i) { return b->records[tykGlyphSlot(b, i)].member; } \
    inline void tykGlyphSet##Name(tykGlyphBuffer* b, std::uint32_t i, Type v) { b->records[tykGlyphSlot(b, i)].member = v; }

TYK_GLYPH_WORD(Code, code, std::uint32_t)
TYK_GLYPH_WORD(RenderMode, renderMode, std::uint32_t)
TYK_GLYPH_WORD(Colour, colour, std::uint32_t)
TYK_GLYPH_WORD(Advance, advance, std::int32_t)
TYK_GLYPH_WORD(ExtentAfter, extentAfter, std::int32_t)
TYK_GLYPH_WORD(FontSize, fontSize, std::int32_t)
TYK_GLYPH_WORD(TrailingSpace, trailingSpace, std::int32_t)
#undef TYK_GLYPH_WORD

inline const tykLocale* tykGlyphLocale(const tykGlyphBuffer* b, std::uint32_t i)
{
    return static_cast<const tykLocale*>(b->records[tykGlyphSlot(b, i)].content);
}
inline void tykGlyphSetLocale(tykGlyphBuffer* b, std::uint32_t i, const tykLocale* locale)
{
    b->records[tykGlyphSlot(b, i)].content = const_cast<tykLocale*>(locale);
}
inline tykFont* tykGlyphFont(const tykGlyph& g) { return static_cast<tykFont*>(g.owner); }
inline tykFont* tykGlyphFont(const tykGlyphBuffer* b, std::uint32_t i)
{
    return static_cast<tykFont*>(b->records[tykGlyphSlot(b, i)].owner);
}
inline void tykGlyphSetFont(tykGlyphBuffer* b, std::uint32_t i, tykFont* font) { b->records[tykGlyphSlot(b, i)].owner = font; }
inline tykGlyphBuffer* tykGlyphGroupContent(const tykGlyphBuffer* b, std::uint32_t i)
{
    return static_cast<tykGlyphBuffer*>(b->records[tykGlyphSlot(b, i)].content);
}
inline const tykGlyphGroupRecord* tykGlyphGroupRecordOf(const tykGlyphBuffer* b, std::uint32_t i)
{
    return static_cast<const tykGlyphGroupRecord*>(b->records[tykGlyphSlot(b, i)].owner);
}
inline const tykGlyphBox* tykGlyphGraphicBox(const tykGlyphBuffer* b, std::uint32_t i)
{
    return static_cast<const tykGlyphBox*>(b->records[tykGlyphSlot(b, i)].content);
}

#define TYK_AUX_BITS(Name, member, shift, width)                                                         \
    inline std::uint32_t tykGlyph##Name(const tykGlyphAux& a) { return tykBitField<shift, width>(a.member); } \
    inline void tykGlyphSet##Name(tykGlyphAux& a, std::uint32_t v) { tykSetBitField<shift, width>(a.member, v); } \
    inline std::uint32_t tykGlyph##Name(const tykGlyphBuffer* b, std::uint32_t i)                        \
    {                                                                                                    \
        return tykGlyph##Name(b->aux[tykGlyphSlot(b, i)]);                                               \
    }                                                                                                    \
    inline void tykGlyphSet##Name(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v)                   \
    {                                                                                                    \
        tykGlyphSet##Name(b->aux[tykGlyphSlot(b, i)], v);                                                \
    }

TYK_AUX_BITS(CharacterIndex, index, 0, 28)
TYK_AUX_BITS(ClusterStart, index, 29, 1)
TYK_AUX_BITS(WordBoundary, index, 30, 1)
TYK_AUX_BITS(MayEndLine, index, 31, 1)
TYK_AUX_BITS(LigatureLevel, flags, 0, 3)
TYK_AUX_BITS(BreakClass, flags, 3, 2)
TYK_AUX_BITS(LineEnd, flags, 5, 1)  // lineEnd: set by line composition
TYK_AUX_BITS(Kerning, flags, 6, 2)
TYK_AUX_BITS(Attached, flags, 8, 1)
#undef TYK_AUX_BITS

// Attribute fields: reading never allocates; writing a new value gives the
// glyph its own record first (error in the buffer's status on failure).
#define TYK_GLYPH_ATTR_FIELDS(X)                                                                        \
    X(BaselineShift, baselineShift, std::int32_t)                                                        \
    X(Baselines, baselines, std::uint32_t)                                                               \
    X(TrackingBefore, trackingBefore, std::int32_t)                                                      \
    X(TrackingAfter, trackingAfter, std::int32_t)                                                        \
    X(BaselineOffset, baselineOffset, std::int32_t)                                                      \
    X(XPlacement, xPlacement, std::int32_t)                                                              \
    X(YPlacement, yPlacement, std::int32_t)                                                              \
    X(YAdvance, yAdvance, std::int32_t)                                                                  \
    X(ExtentBefore, extentBefore, std::int32_t)                                                          \
    X(LeadingSpace, leadingSpace, std::int32_t)

#define TYK_ATTR_FIELD(Name, member, Type)                                                                \
    inline Type tykGlyph##Name(const tykGlyph& g) { return g.attr->member; }                             \
    inline Type tykGlyph##Name(const tykGlyphBuffer* b, std::uint32_t i) { return b->records[tykGlyphSlot(b, i)].attr->member; } \
    void tykGlyphSet##Name(tykGlyphBuffer* b, std::uint32_t i, Type v);
TYK_GLYPH_ATTR_FIELDS(TYK_ATTR_FIELD)
#undef TYK_ATTR_FIELD

inline std::uint32_t tykGlyphComponentIndex(const tykGlyphBuffer* b, std::uint32_t i)
{
    return b->records[tykGlyphSlot(b, i)].attr->components & 0xFFFF;
}
inline std::uint32_t tykGlyphComponentCount(const tykGlyphBuffer* b, std::uint32_t i)
{
    return b->records[tykGlyphSlot(b, i)].attr->components >> 16;
}
void tykGlyphSetComponentIndex(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v);
void tykGlyphSetComponentCount(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v);
inline const std::uint32_t* tykGlyphComponentList(const tykGlyphBuffer* b, std::uint32_t i)
{
    return b->records[tykGlyphSlot(b, i)].attr->componentList;
}
inline bool tykGlyphOwnsAttr(const tykGlyphBuffer* b, std::uint32_t i)
{
    return b->records[tykGlyphSlot(b, i)].attr != tykGlyphAttrDefault();
}

} // namespace tyk
