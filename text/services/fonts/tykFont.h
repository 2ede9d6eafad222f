#pragma once
// sfnt fonts: the in-memory and built-in font sources, the font record with
// its tables, metrics and baselines, and the font queries that composition
// and shaping ask. Every byte is read through a tykTableReader; every metric
// is in font units.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "text/services/fonts/tykCmap.h"
#include "text/services/fonts/tykFontRequest.h"
#include "text/services/tykFontSource.h"
#include "text/services/tykTableReader.h"

namespace tyk {

// ---- sources and the sfnt header

// The result of reading an sfnt header (or a collection's header and the
// directory of one of its fonts).
struct tykSfntHeader {
    std::uint32_t numFonts;
    std::uint32_t fontIndex;
    std::uint32_t version;  // 0 when the version is not one we read
    std::uint32_t directoryOffset;
    std::uint32_t numTables;
    std::uint32_t collection;
};

struct tykTableRecord {
    std::uint32_t tag;
    std::uint32_t offset;
    std::uint32_t length;
};

// Every read is bounded by length: a header, directory or record outside the
// bytes reports kind 7 and leaves the result empty.
tykSfntHeader tykReadSfntHeader(tykStatus* status, const std::uint8_t* bytes, std::uint32_t length,
                                std::uint32_t fontIndex);
// Collection mode 2: offsets in the directory are relative to it.
tykTableRecord tykFindTableRecord(tykStatus* status, const std::uint8_t* bytes, std::uint32_t length,
                                  std::uint32_t collectionMode, std::uint32_t fontIndex, std::uint32_t tag);

// A kind-0 source over sfnt bytes (not copied; they must outlive the source
// and every font built on it).
struct tykMemorySource : tykFontSource {
    const std::uint8_t* data;
    std::uint32_t dataLength;
    std::uint32_t collection;
};

tykFontSource* tykMemorySourceCreate(tykMemory* memory, tykStatus* status, const std::uint8_t* bytes,
                                     std::uint32_t length, std::uintptr_t clientWord, std::uint32_t* fontCount);
// The built-in last-resort font: a small CFF-flavoured font whose glyph 0 is a box.
tykFontSource* tykBuiltinFontSourceCreate(tykMemory* memory, tykStatus* status);
const std::uint8_t* tykBuiltinFontBytes(std::uint32_t* length);

// ---- the font

// Horizontal or vertical metrics (hmtx, vmtx).
struct tykMetrics {
    tykMemory* memory;
    tykTableReader* reader;  // the font's reader, not owned
    std::uint32_t longMetrics;
    std::uint32_t lastAdvance;
};

// glyf and loca of a TrueType-flavoured font (readers are the font's).
struct tykGlyphLocations {
    tykMemory* memory;
    tykTableReader* glyf;
    tykTableReader* loca;
};

enum : std::uint32_t {
    tykBaselineIdeographicTop = 0,
    tykBaselineIdeographicCentre = 1,
    tykBaselineIdeographicBottom = 2,
    tykBaselineRoman = 3,
    tykBaselineRomanAscender = 4,
    tykBaselineRomanDescender = 5,
    tykBaselineCount = 6,
};

using tykUserDataRelease = void (*)(void* data);

struct tykFont {
    tykMemory* memory;
    tykFontSource* source;
    std::uintptr_t key;
    std::uint32_t syntheticBold;
    std::uint32_t syntheticItalic;
    std::uint32_t reserved;
    void* userData;
    tykUserDataRelease userDataRelease;
    tykCmap* cmap;
    tykCmapSubtable* unicodeSubtable;
    tykCmapSubtable* variationSubtable;
    std::uint32_t symbol;
    tykMetrics* hmtx;
    tykMetrics* vmtx;
    tykGlyphLocations* glyphLocations;
    // Readers, each nothing when the table is absent.
    tykTableReader* cmapReader;
    tykTableReader* hmtxReader;
    tykTableReader* vmtxReader;
    tykTableReader* gsub;
    tykTableReader* gpos;
    tykTableReader* gdef;
    tykTableReader* vorg;
    tykTableReader* kern;
    tykTableReader* name;
    tykTableReader* cff;
    tykTableReader* loca;
    tykTableReader* glyf;
    tykTableReader* hdmx;
    tykTableReader* cvt;
    tykTableReader* prep;
    tykTableReader* fpgm;
    tykTableReader* maxp;
    std::uint32_t headFlags;
    std::int32_t unitsPerEm;
    std::int32_t xMin, yMin, xMax, yMax;
    std::uint32_t macStyle;
    std::int32_t indexToLocFormat;
    std::int32_t ascender, descender, lineGap;
    std::int32_t subscriptXSize, subscriptYSize, subscriptXOffset, subscriptYOffset;
    std::int32_t superscriptXSize, superscriptYSize, superscriptXOffset, superscriptYOffset;
    std::int32_t underlinePosition, underlineThickness;
    std::int32_t strikeoutPosition, strikeoutSize;
    std::int32_t xHeight;
    std::int32_t highContrast;
    std::int32_t hheaDescender;
    std::int32_t weightClass;
    std::int32_t toolBuilt;  // -1 until the name test ran
    std::int32_t constantOne;
    std::int32_t horizontalBaselines[tykBaselineCount];
    std::int32_t verticalBaselines[tykBaselineCount];
};

tykFont* tykFontCreate(tykMemory* memory, tykStatus* status, tykFontSource* source, std::uintptr_t key,
                       const tykFontRequest* request);
tykFont* tykFontCreateUnstyled(tykMemory* memory, tykStatus* status, tykFontSource* source, std::uintptr_t key);
void tykFontDestroy(tykFont* font);
// How many fonts have been destroyed so far, on any thread. A cache keyed by
// a font's address stays valid while this count is unchanged (no other font
// can have taken the address since). Read inline: encoders ask on every line.
extern std::atomic<std::uint64_t> tykFontsDestroyedCount;
inline std::uint64_t tykFontsDestroyed() { return tykFontsDestroyedCount.load(std::memory_order_acquire); }
// Low-memory protocol: every reader of the font, then its source, drops cached data.
void tykFontPurgeTables(tykFont* font);

void tykFontSetUserData(tykFont* font, void* data, tykUserDataRelease release);
void* tykFontUserData(const tykFont* font);
int tykFontHasCFF(const tykFont* font);
std::uintptr_t tykFontFormatWord(const tykFont* font);
std::int32_t tykFontUnitsPerEm(tykStatus* status, const tykFont* font);
void tykFontBounds(const tykFont* font, std::int32_t* xMin, std::int32_t* yMin, std::int32_t* xMax,
                   std::int32_t* yMax);
void tykFontSubscript(const tykFont* font, std::int32_t* xSize, std::int32_t* ySize, std::int32_t* xOffset,
                      std::int32_t* yOffset);
void tykFontSuperscript(const tykFont* font, std::int32_t* xSize, std::int32_t* ySize, std::int32_t* xOffset,
                        std::int32_t* yOffset);
void tykFontUnderline(const tykFont* font, std::int32_t* position, std::int32_t* thickness);
void tykFontStrikeout(const tykFont* font, std::int32_t* position, std::int32_t* size);
void tykFontLineMetrics(const tykFont* font, std::int32_t* ascender, std::int32_t* descender,
                        std::int32_t* lineGap);
int tykFontHasGSUB(const tykFont* font);
int tykFontHasGPOS(const tykFont* font);
int tykFontHasKern(const tykFont* font);
tykTableReader* tykFontCFF(const tykFont* font);
std::uint32_t tykFontSyntheticBold(const tykFont* font);
std::uint32_t tykFontStyleFlags(const tykFont* font);
std::int32_t tykFontBoldAdvance(const tykFont* font);
std::int32_t tykFontBoldStroke(const tykFont* font);

std::int32_t tykFontBaseline(tykStatus* status, const tykFont* font, std::uint32_t index, int vertical);
void tykFontIdeographicBaselines(tykStatus* status, const tykFont* font, std::int32_t* verticalBottom,
                                 std::int32_t* horizontalBottom, std::int32_t* verticalTop,
                                 std::int32_t* horizontalTop);

std::uint32_t tykFontGlyphForChar(tykStatus* status, const tykFont* font, std::uint32_t codePoint);
std::uint32_t tykFontVariantGlyph(tykStatus* status, const tykFont* font, std::uint32_t base,
                                  std::uint32_t selector);
std::int32_t tykFontAdvanceWidth(tykStatus* status, const tykFont* font, std::uint32_t glyph);
std::int32_t tykFontAdvanceHeight(tykStatus* status, const tykFont* font, std::uint32_t glyph);
std::int32_t tykFontVerticalOrigin(tykStatus* status, const tykFont* font, std::uint32_t glyph);
std::int32_t tykFontAdvanceAtSize(tykStatus* status, const tykFont* font, std::uint32_t glyph,
                                  std::uint32_t ppem);
// Sums the kern table's pair values of (left, right): value is horizontal,
// second the cross-stream value (0 for every subtable read here).
void tykFontKernValue(tykStatus* status, const tykFont* font, std::int32_t left, std::int32_t right,
                      std::int32_t* value, std::int32_t* second);
// 1 when the name table's version string shows the tool that stores chained
// backtrack coverages in reading order. Cached in the font.
int tykFontHasReversedBacktrack(tykFont* font);

// The BASE coordinate of a baseline tag for a script and direction (0
// horizontal, 1 vertical); found is 0 when the table does not give one.
std::int32_t tykBaseLookup(tykStatus* status, tykTableReader* base, std::uint32_t script, std::uint32_t baselineTag,
                           std::uint32_t direction, int* found);
// A glyph's box from glyf/loca; an empty glyph gives zeros.
void tykGlyfBox(tykStatus* status, const tykGlyphLocations* locations, std::int32_t indexToLocFormat,
                 std::uint32_t glyph, std::int32_t* xMin, std::int32_t* yMin, std::int32_t* xMax,
                 std::int32_t* yMax);

} // namespace tyk

namespace tyk {
// The seventeen readers follow one another: destroy and purge walk them.
static_assert(offsetof(tykFont, maxp) - offsetof(tykFont, cmapReader) == 16 * sizeof(tykTableReader*));
} // namespace tyk
