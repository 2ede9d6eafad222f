#pragma once
// Line composition: break classes for a paragraph, the justifier record that
// decides classes and spacing, and the composer that picks where the next
// line ends and how much space each cluster of it receives. Widths and
// spacing keep 11 fractional bits; sums are kept in 64 bits and clamped to
// the 32-bit range where they are stored.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykLocale;

// Shrink priority, minimum, optimum, maximum (ems, 2048 = 1 em), stretch priority.
struct tykSpacingRecord {
    std::int32_t shrinkPriority;
    std::int32_t minimum;
    std::int32_t optimum;
    std::int32_t maximum;
    std::int32_t stretchPriority;
    bool operator==(const tykSpacingRecord&) const = default;
};

// Width accumulator: [0] natural width, [1..10] shrink capacity per priority,
// [11..20] stretch capacity per priority, [21..30] font-size sums per shrink
// priority.
struct tykWidthAccumulator {
    std::int64_t words[31];
};

void tykSpacingAccumulate(tykWidthAccumulator* accumulator, const tykSpacingRecord* record, std::int64_t size);
// How far the accumulator must stretch (or shrink) to the width, in levels
// of 2048; 0x7ffff7ff / 0x7fffffff when it cannot.
std::int32_t tykSpacingBadness(const tykWidthAccumulator* accumulator, std::int64_t width);

struct tykJustifier {
    tykMemory* memory;
    std::uint32_t mode;  // 0 unjustified, 1 all lines but the paragraph's last, 2 all lines
    std::uint32_t (*lineBreakClass)(const tykJustifier* self, std::uint32_t character);
    std::uint32_t (*trimClass)(const tykJustifier* self, std::uint32_t character, int vertical);
    void (*classify)(const tykJustifier* self, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
    int (*deferred)(const tykJustifier* self, std::uint32_t justificationClass);
    const tykSpacingRecord* (*ownSpacing)(const tykJustifier* self, std::uint32_t justificationClass);
    const tykSpacingRecord* (*pairSpacing)(const tykJustifier* self, std::uint32_t justificationClass,
                                           std::uint32_t neighbour, std::uint32_t side);
    int (*tracking)(const tykJustifier* self, std::uint32_t justificationClass, std::uint32_t neighbour,
                    std::uint32_t side);
    int (*compare)(const tykJustifier* self, const tykWidthAccumulator* a, std::uint32_t endA,
                   const tykWidthAccumulator* b, std::uint32_t endB, std::int32_t width,
                   const tykGlyphBuffer* buffer);
    std::uint32_t style;  // first byte: the justifier's own style
};

enum : std::uint32_t { tykTabNone = 0, tykTabStart = 1, tykTabCenter = 2, tykTabDecimal = 3, tykTabEnd = 4 };

struct tykTabStop {
    std::int32_t position;
    std::uint32_t alignment;
    const void* token;
    std::uint32_t tokenLength;
};

struct tykTabStopSource {
    int (*find)(tykTabStopSource* self, std::int32_t currentWidth, tykTabStop* out);
};

struct tykDecimalTokenMatcher {
    int (*matches)(tykDecimalTokenMatcher* self, std::uint32_t characterIndex, const void* token,
                   std::uint32_t tokenLength);
};

struct tykBreakAlternativeIterator {
    int (*hasNext)(tykBreakAlternativeIterator* self, tykStatus* status);
    void (*advance)(tykBreakAlternativeIterator* self, tykStatus* status);
    tykGlyphBuffer* (*take)(tykBreakAlternativeIterator* self, tykStatus* status, std::uint32_t* first,
                            std::uint32_t* count);
    void (*release)(tykBreakAlternativeIterator* self, tykStatus* status, tykGlyphBuffer* buffer);
};

struct tykBreakAlternativeSource {
    tykBreakAlternativeIterator* (*open)(tykBreakAlternativeSource* self, tykStatus* status,
                                         std::uint32_t firstCharacter, std::uint32_t endCharacter);
    void (*close)(tykBreakAlternativeSource* self, tykStatus* status, tykBreakAlternativeIterator* iterator);
};

struct tykLineState {
    std::uint32_t baseLevel;
    std::uint32_t first;
    std::uint32_t tabFound;
    std::uint32_t pendingTab;
    std::int64_t lastTab;  // first - 1 when none
    std::int64_t owed;
    std::uint32_t alternativeApplied;
    tykWidthAccumulator line;
    std::uint32_t contentEnd;
    std::int64_t held;  // width of the held-back whitespace
    std::uint32_t lineEnd;
    std::uint32_t one[2];
    std::int64_t lengthChange;
};

struct tykLineResult {
    std::uint32_t contentEnd;
    std::uint32_t lineEnd;
    std::int32_t naturalWidth;
    std::int32_t finalWidth;
    std::uint32_t tabFound;
    std::uint32_t alternativeApplied;
};

// Break classes (auxiliary records): 1 no break, 2 opportunity, 3 mandatory.
void tykAssignBreakClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                           const tykJustifier* justifier);
void tykAssignTrimClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                          const tykJustifier* justifier);
void tykAssignJustificationClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                   const tykJustifier* justifier);
std::uint32_t tykBreakClassOfGlyph(const tykGlyphBuffer* buffer, std::uint32_t index, const tykJustifier* justifier);

// The break finder's walk (tykLineBreaksIn) as a table, for a walk that
// takes glyphs' classes and breaks in one pass: from a state (a multiple of
// tykLineBreakStepClasses; tykLineBreakStepStart before a paragraph's first
// glyph), the entry at state + c for the glyph's mapped line-break class c
// holds the next state shifted left by tykLineBreakStepShift and, in bits 3
// and 4 (where a boundary keeps it), the break class of the boundary before
// the glyph: 1 no break, 2 opportunity, 3 mandatory (the start state's is 3).
constexpr std::uint32_t tykLineBreakStepClasses = 32;
constexpr std::uint32_t tykLineBreakStepStart = 55 * tykLineBreakStepClasses;
constexpr std::uint32_t tykLineBreakStepShift = 5;
const std::uint16_t* tykLineBreakSteps();

// Composing one line.
void tykLineStateInit(tykLineState* state, std::uint32_t first, std::uint32_t baseLevel);
std::uint32_t tykLineAddCluster(tykGlyphBuffer* buffer, std::uint32_t index, std::uint32_t end, tykLineState* state,
                                std::int32_t width, const tykJustifier* justifier, tykTabStopSource* tabStops,
                                tykDecimalTokenMatcher* decimalMatcher);
void tykLineFlushPending(tykLineState* state, const tykJustifier* justifier, tykGlyphBuffer* buffer);
void tykLineMeasureCluster(tykLineState* state, const tykJustifier* justifier, tykGlyphBuffer* buffer,
                           std::uint32_t first, std::uint32_t end);
// The first glyphs of the clusters visually before and after the cluster at
// index once [first, end) is reordered by bidi level; -1 for none.
void tykLineFindNeighbours(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                           std::uint32_t baseLevel, std::uint32_t index, std::int64_t* previous, std::int64_t* next);
// Class and font size of a neighbour (class 2, size 0 when there is none).
void tykLineNeighbourClasses(const tykGlyphBuffer* buffer, std::int64_t neighbour, std::uint32_t* justificationClass,
                             std::int32_t* size);
std::int32_t tykSpacingAmount(bool shrinking, const tykSpacingRecord* record, const std::int32_t* ratios,
                              std::int32_t size, bool beforeLastTab, std::int32_t excessLevel, std::int64_t excess,
                              std::int64_t excessSizes);

std::uint32_t tykLineCompose(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                             std::int32_t width, int fitAtLeastOne, tykJustifier* justifier,
                             tykTabStopSource* tabStops, tykDecimalTokenMatcher* decimalMatcher,
                             tykBreakAlternativeSource* alternatives, tykLineResult* result);

// Lines of plain text (one even level needing no reordering, no tabs) are
// composed by a flat pass over their clusters, and lines shown in logical
// order are encoded straight from their glyphs; both give exactly what the
// general walks give. false sends this thread's lines through the general
// walks (and works out every cluster's spacing afresh instead of once per
// combination of classes and size on a line), so that the two can be
// compared. On by default.
void tykLinesUseFlatPasses(bool enabled);
bool tykLinesFlatPassesEnabled();
// How many lines this thread's flat passes have composed and encoded, and
// how many of the encoded ones (not counting empty lines) were written in
// one walk over their glyphs (every cluster visible glyphs, every atom with
// width).
std::uint64_t tykLinesFlatComposed();
std::uint64_t tykLinesFlatEncoded();
std::uint64_t tykLinesRunEncoded();
// Of those, the lines that were plain runs (one glyph a cluster, one font,
// size, colour and render mode at rotation 0), written
// with their glyph state set once and their advances from a table.
std::uint64_t tykLinesPlainRunEncoded();

// The built-in justifiers.
tykJustifier* tykEastAsianJustifierCreate(tykMemory* memory, tykStatus* status, const void* owner);
void tykEastAsianSetStyle(tykJustifier* justifier, std::uint32_t style);
std::uint32_t tykEastAsianTrimClass(const tykJustifier* justifier, std::uint32_t character, int vertical);
std::uint32_t tykEastAsianCharacterClass(std::uint32_t character, int vertical);
void tykEastAsianClassify(const tykJustifier* justifier, tykGlyphBuffer* buffer, std::uint32_t first,
                          std::uint32_t end);
const tykSpacingRecord* tykEastAsianPairSpacing(const tykJustifier* justifier, std::uint32_t justificationClass,
                                                std::uint32_t neighbour, std::uint32_t side);
int tykEastAsianPreferBreak(const tykJustifier* justifier, const tykWidthAccumulator* a, std::uint32_t endA,
                            const tykWidthAccumulator* b, std::uint32_t endB, std::int32_t width,
                            const tykGlyphBuffer* buffer);
tykJustifier* tykEastAsianJustifierTouch(tykJustifier* justifier);

struct tykSpaceJustifier {
    tykJustifier common;
    tykSpacingRecord records[3];  // 0 fixed spaces, 1 word spaces, 2 thin spaces
    tykSpacingRecord letterSpacing;
};

tykJustifier* tykSpaceJustifierCreate(tykMemory* memory, tykStatus* status, const tykLocale* locale);
void tykSpaceSetSpacing(tykJustifier* justifier, std::uint32_t index, std::int32_t minimum, std::int32_t optimum,
                        std::int32_t maximum);
void tykSpaceSetLetterSpacing(tykJustifier* justifier, std::int32_t minimum, std::int32_t optimum,
                              std::int32_t maximum);
void tykSpaceSetFrench(tykJustifier* justifier, std::uint32_t flag);
void tykSpaceClassify(const tykJustifier* justifier, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
const tykSpacingRecord* tykSpaceOwnSpacing(const tykJustifier* justifier, std::uint32_t justificationClass);
int tykSpaceTrackingApplies(const tykJustifier* justifier, std::uint32_t justificationClass, std::uint32_t neighbour,
                            std::uint32_t side);
const tykSpacingRecord* tykSpacePairSpacing(const tykJustifier* justifier, std::uint32_t justificationClass,
                                            std::uint32_t neighbour, std::uint32_t side);
int tykSpacePreferBreak(const tykJustifier* justifier, const tykWidthAccumulator* a, std::uint32_t endA,
                        const tykWidthAccumulator* b, std::uint32_t endB, std::int32_t width,
                        const tykGlyphBuffer* buffer);
tykJustifier* tykSpaceJustifierTouch(tykJustifier* justifier);

// What the composer's answers from a justifier (pair and own spacing,
// tracking, deferral) depend on: for the built-in justifiers, their address
// (records are answered by pointer), their operations and the fields those
// read. Two equal keys give the same answers, so a composer may keep them
// from one line to the next. false for any other justifier, whose
// operations may answer differently from call to call.
struct tykJustifierAnswersKey {
    const tykJustifier* justifier;
    const void* operations[7];
    std::uint32_t style;
    tykSpacingRecord records[4];  // a space justifier's records, then its letter spacing
    bool operator==(const tykJustifierAnswersKey&) const = default;
};
bool tykJustifierAnswersKeyOf(const tykJustifier* justifier, tykJustifierAnswersKey* key);

void tykJustifierSetMode(tykJustifier* justifier, std::uint32_t mode);
std::uint32_t tykJustifierGetMode(const tykJustifier* justifier);
void tykJustifierRelease(tykJustifier* justifier);

} // namespace tyk
