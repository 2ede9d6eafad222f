#pragma once
// CFF font data: a bounded reader over the "CFF " table, the typed operand
// stack shared by DICTs and charstrings, INDEX records, and the font record
// that the charstring interpreter and the hinting code read.
//
// Number forms: 16.16 fixed (1.0 = 0x10000), 2.30 fraction (1.0 =
// 0x40000000) and plain integers, all int32_t. Table positions are uint32_t;
// every sum of a position and an offset from the font is taken in 64 bits and
// checked against the table before it is used.

#include <cstdint>

#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"
#include "text/services/tykTableReader.h"

namespace tyk {

constexpr std::uint32_t tykComponentCff = 0x2d;
constexpr std::uint32_t tykComponentOperandStack = 0x33;

// Reads of the table: a read outside it reports kind 6 and gives 0.
struct tykCffReader {
    tykTableReader* table;
    tykStatus* status;
    std::uint32_t position;
};

void tykCffReaderInit(tykCffReader* reader, tykTableReader* table, tykStatus* status, std::uint32_t position);
void tykCffReaderSeek(tykCffReader* reader, std::uint32_t position);
void tykCffReaderSkip(tykCffReader* reader, std::uint32_t count);
std::uint32_t tykCffReaderTell(const tykCffReader* reader);
std::uint32_t tykCffReaderU8(tykCffReader* reader);
std::uint32_t tykCffReaderU16(tykCffReader* reader);
std::uint32_t tykCffReaderU32(tykCffReader* reader);
std::uint32_t tykCffReaderOffset(tykCffReader* reader, std::uint32_t size);
// The table's length in bytes (after resolving it).
std::uint32_t tykCffReaderLength(const tykCffReader* reader);

enum : std::int32_t {
    tykOperandFixed = 0,
    tykOperandFraction = 1,
    tykOperandInteger = 2,
};

struct tykOperand {
    std::int32_t value;
    std::int32_t type;
};

constexpr std::int32_t tykOperandStackCapacity = 48;

struct tykOperandStack {
    tykMemory* memory;
    tykStatus* status;
    std::int32_t top;  // number of entries
    tykOperand entries[tykOperandStackCapacity];
};

// Nothing when allocation fails (no status is set here: the caller reports).
tykOperandStack* tykOperandStackCreate(tykMemory* memory, tykStatus* status);
void tykOperandStackDestroy(tykOperandStack* stack);
std::int32_t tykOperandStackCount(const tykOperandStack* stack);
void tykOperandStackClear(tykOperandStack* stack);
void tykOperandStackDrop(tykOperandStack* stack, std::int32_t count);
// Entry k from the bottom, as 16.16.
std::int32_t tykOperandStackGet(tykOperandStack* stack, std::int32_t k);
std::int32_t tykOperandStackPopFixed(tykOperandStack* stack);
std::int32_t tykOperandStackPopFraction(tykOperandStack* stack);
std::int32_t tykOperandStackPopInteger(tykOperandStack* stack);
void tykOperandStackPushFixed(tykOperandStack* stack, std::int32_t value);
void tykOperandStackPushFraction(tykOperandStack* stack, std::int32_t value);
void tykOperandStackPushInteger(tykOperandStack* stack, std::int32_t value);

struct tykCffIndex {
    std::uint32_t count;
    std::uint32_t offSize;
    std::uint32_t offsetArray;  // INDEX start + 3
    std::uint32_t dataBase;     // offset array end; item k lies at dataBase + offset[k] - 1
};

// A blue or stem-snap array: count values in absolute form.
struct tykCffBlueArray {
    std::int32_t count;
    std::int32_t values[14];
};

struct tykCffFontMatrixValues {
    std::int32_t a, b, c, d, e, f;  // 2.30
};

struct tykCffPrivate {
    tykCffIndex localSubrs;
    std::int32_t defaultWidthX;  // 16.16
    std::int32_t nominalWidthX;  // 16.16
    std::int32_t fontName;
    std::int32_t paintType;
    tykCffBlueArray blueValues;        // at most 14
    tykCffBlueArray otherBlues;        // 10
    tykCffBlueArray familyBlues;       // 14
    tykCffBlueArray familyOtherBlues;  // 10
    tykCffBlueArray stemSnapH;         // 12
    tykCffBlueArray stemSnapV;         // 12
    std::int32_t blueScale;  // 16.16
    std::int32_t blueShift;  // 16.16
    std::int32_t blueFuzz;   // 16.16
    std::int32_t stdHW;      // 16.16, -1 when absent
    std::int32_t stdVW;      // 16.16, -1 when absent
    std::int32_t languageGroup;
};

struct tykCffFont {
    tykMemory* memory;
    tykStatus* status;
    tykCffReader reader;
    std::int32_t cid;

    std::int32_t version, notice, notice2, fullName, familyName, weight;
    std::int32_t isFixedPitch;
    std::int32_t italicAngle, underlinePosition, underlineThickness;  // 16.16
    tykCffFontMatrixValues fontMatrix;
    tykCffFontMatrixValues savedFontMatrix;
    std::int32_t uniqueId;
    std::int32_t bboxXMin, bboxYMin, bboxXMax, bboxYMax;  // 16.16
    std::int32_t strokeWidth;                              // 16.16
    std::int32_t postScript, baseFontName;
    std::int32_t registry, ordering, supplement;
    std::int32_t cidFontVersion;  // 16.16
    std::int32_t cidFontRevision, cidCount, uidBase;

    std::uint32_t major, minor, hdrSize, offSize;

    tykCffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, fdArray, charStrings;

    std::uint32_t charStringsPosition;
    std::uint32_t fdSelectPosition;
    std::uint32_t fdArrayPosition;
    std::uint32_t privatePosition;
    std::uint32_t privateSize;
    std::uint32_t subrsPosition;
    // Which of the positions above an operator has named (an offset may
    // legitimately be 0 relative to the base, so presence is kept apart).
    std::int32_t hasCharStrings, hasFdSelect, hasFdArray, hasPrivate, hasSubrs;

    std::int32_t currentFontDict;  // -1 when none is selected
    tykCffPrivate priv;
    std::uint32_t base;
};

tykCffFont* tykCffOpen(tykMemory* memory, tykStatus* status, const tykCffReader* reader);
void tykCffClose(tykCffFont* font);
std::uint32_t tykCffGlyphCount(const tykCffFont* font);
tykCffFontMatrixValues tykCffFontMatrix(const tykCffFont* font);
std::int32_t tykCffStdVW(const tykCffFont* font);
bool tykCffHighContrast(const tykCffFont* font);
bool tykCffSelectFontDict(tykCffFont* font, std::uint32_t glyph);

struct tykCffItem {
    std::uint32_t position;
    std::uint32_t length;
};
tykCffItem tykCffIndexItem(tykCffFont* font, const tykCffIndex* index, std::uint32_t item);
std::uint32_t tykCffReadIndex(tykCffFont* font, std::uint32_t position, tykCffIndex* index);
void tykCffParseDict(tykCffFont* font, std::uint32_t position, std::uint32_t length);
void tykCffParsePrivate(tykCffFont* font);
std::uint32_t tykCffFdSelectLookup(tykCffFont* font, std::uint32_t glyph);
void tykCffPrivateDefaults(tykCffFont* font);
// Reads one real operand whose nibbles start at the reader position; false
// (with the status set) when it is malformed or runs past end.
bool tykCffParseReal(tykCffFont* font, tykOperandStack* stack, std::uint64_t end);
void tykCffDeltaArray(tykCffBlueArray* slots, tykOperandStack* stack, std::int32_t limit);
// digits x 10^exponent, signed, in the form the DICT keeps it.
void tykCffRealToNumber(std::uint32_t digits, std::int32_t exponent, bool negative, std::int32_t* value,
                        std::int32_t* type);
// The bias added to subroutine numbers of an INDEX with count subroutines.
std::int32_t tykCffSubroutineBias(std::uint32_t count);

} // namespace tyk
