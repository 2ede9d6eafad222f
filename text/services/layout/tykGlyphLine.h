#pragma once
// The encoded glyph line: a composed line as a byte stream of opcodes (one
// per state change or glyph) with operands in a side array, listing glyphs
// in visual order with pen positions, fonts, sizes, colours and rotations,
// inline graphics, nested groups and atoms (the selectable units with their
// edges and character indexes). Played back through callbacks or walked
// record by record with a run iterator.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykFont;

struct tykGlyphLine {
    std::int32_t extents[2];  // across the line, from the group record
    std::uint8_t* opcodes;
    std::uint32_t opcodeCount;
    std::uint32_t opcodeCapacity;
    std::uintptr_t* operands;  // pointer-sized: fonts and nested lines are operands too
    std::uint32_t operandCount;
    std::uint32_t operandCapacity;
    tykMemory* memory;
    // Bit 0, bit 1: the opcodes, the operands lie in the record's own block,
    // after it (an ordinary line is one allocation; such an array is copied
    // out when it grows and is not freed alone). Bit 2: the line names no
    // nested line, so destroying it frees it alone without reading its
    // opcodes. A line with none of these bits set is read as it may be.
    std::uint32_t flags;
};

// Decoder state, in opcode order.
struct tykGlyphLineState {
    std::int32_t x, y;
    std::int32_t horizontalRepeat, secondRepeat, verticalRepeat;
    std::int32_t atomLevel;
    std::int32_t unused;
    std::int32_t characterStep;
    tykFont* font;
    std::int32_t size, rotation, colour, renderMode;
    std::int32_t atomLeft, atomFirst, atomStartWord, atomMiddle, atomRight, atomEnd, atomEndWord;
};

struct tykGlyphLineCallbacks {
    int (*glyph)(tykGlyphLineCallbacks* self, tykFont* font, std::uint32_t glyph, std::int32_t size,
                 std::uint32_t colour, std::uint32_t renderMode, std::int32_t x, std::int32_t y, std::int32_t rotation);
    int (*graphic)(tykGlyphLineCallbacks* self, std::uint32_t code, std::uint32_t colour, std::uint32_t renderMode,
                   std::int32_t x, std::int32_t y, std::int32_t rotation);
    int (*group)(tykGlyphLineCallbacks* self, const tykGlyphLine* line, std::int32_t x, std::int32_t y,
                 std::int32_t rotation);
    int (*atom)(tykGlyphLineCallbacks* self, std::int32_t left, std::int32_t middle, std::int32_t right,
                std::int32_t firstCharacter, std::int32_t endCharacter, std::int32_t startWord, std::int32_t endWord,
                std::int32_t level);
};

enum : std::uint32_t {
    tykRunGlyphs = 1,
    tykRunGraphics = 2,
    tykRunGroups = 4,
    tykRunAtoms = 8,
};

enum : std::uint32_t { tykRunGlyph = 0, tykRunGraphic = 1, tykRunGroup = 2, tykRunAtom = 3 };

// Nine words: the kind, then glyph {font, index, size, colour, render mode,
// x, y, rotation}; graphic {code, colour, render mode, x, y, rotation};
// group {line, x, y, rotation}; atom {left, middle, right, first character,
// end character, start word, end word, level}. Fonts and lines go to
// `object`, everything else to `values` in that order.
struct tykShapingRecord {
    std::uint32_t kind;
    void* object;
    std::int32_t values[8];
};

struct tykShapingRun;

tykGlyphLine* tykGlyphLineEncode(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t contentEnd,
                                 std::uint32_t lineEnd, std::uint32_t paragraphLevel,
                                 const tykGlyphGroupRecord* groupRecord);
void tykGlyphLineDestroy(tykMemory* memory, tykGlyphLine* line);
int tykGlyphLinePlay(const tykGlyphLine* line, tykGlyphLineCallbacks* callbacks);

tykShapingRun* tykShapingRunCreate(const tykGlyphLine* line, std::uint32_t flags, tykMemory* memory,
                                   tykStatus* status);
int tykShapingRunAdvance(tykShapingRun* run);
void tykShapingRunNextCluster(tykShapingRun* run, tykShapingRecord* record, tykStatus* status);
void tykShapingRunDestroy(tykShapingRun* run);

// Ligatures the settled glyph loop of plain runs has written on this thread
// (the rest take the general walk; both write the same bytes).
std::uint64_t tykGlyphLineSettledLigatures();
// Lines this thread wrote in the one walk that also sets their levels
// (plain runs at level 0; the rest take the usual route, with the same
// bytes and levels).
std::uint64_t tykGlyphLineFusedLines();
// false sends this thread's plain lines the usual route (their levels set
// by a walk of their own first), so that the two can be compared. On by
// default; the flat passes being off turns it off too.
void tykGlyphLineUseFusedWalk(bool enabled);

// The advance and placement offset of a glyph along the line as playback
// computes them from the font (11 fractional bits).
void tykGlyphLineMetrics(tykFont* font, std::uint32_t glyph, std::int32_t size, std::int32_t rotation,
                         std::int32_t* offset, std::int32_t* advance);

} // namespace tyk
