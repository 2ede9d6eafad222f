// The paragraph operations a text block lays its lines out with, over the
// text services' glyph buffer: a paragraph is a glyph buffer whose slots are
// the code points (and graphics) of the block's content and whose boundary
// words carry the block's character indexes; composing it runs the services'
// analysis (bidi levels, clusters, words), line-break classes and shaping,
// and a line is composed by the services' line composer and encoded as a
// glyph line (the shaped line the text line reads its atoms and draws from).
//
// Lengths are fixed point with 11 fractional bits (1/2048 pixel), y up.
#pragma once

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"

#include <cstdint>

namespace tyk {

struct tykFallbackTable;

using tykParagraph = tykGlyphBuffer;

// The baseline record of a line range: the six baseline offsets
// ("ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
// "ascent", "descent"), relative to the block's zero baseline, then the
// line's ascent and descent.
struct tykBaselineRecord {
    int32_t words[8];
};

// What breaking one line answers.
struct tykBreakRecord {
    uint32_t breakPosition;  // end of the line's content (trailing spaces excluded)
    uint32_t endPosition;    // where the next line starts
    int32_t unjustifiedWidth;
    int32_t width;
    bool hasTabs;
    bool brokeWithHyphen;
};

tykParagraph* tykParagraphCreate(tykMemory* client, tykStatus* status);
void tykParagraphDestroy(tykParagraph* paragraph);
tykStatus tykParagraphStatus(const tykParagraph* paragraph);
uint32_t tykParagraphLength(const tykParagraph* paragraph);

// One slot per code point of chars[from, to) (a surrogate pair is one
// slot), each tied to baseIndex plus its UTF-16 offset from `from`.
void tykParagraphAppendText(tykParagraph* paragraph, const uint16_t* chars, uint32_t from, uint32_t to,
                            uint32_t baseIndex);
// Slots [first, end) become one nested slot at first.
void tykParagraphNest(tykParagraph* paragraph, uint32_t first, uint32_t end);
void tykParagraphSetNestedBaselines(tykParagraph* paragraph, uint32_t slot, const tykBaselineRecord& record);
// Bidi levels, clusters (atom boundaries), word boundaries, scripts and
// kerning of [first, end).
void tykParagraphResolveBidi(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t level);
// Mode 1 upper, 2 lower, 3 caps and small caps; the new end.
uint32_t tykParagraphChangeCase(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t mode);
// Line-break, trim and justification classes from the justifier; a
// position whose format asked for "none" keeps no break opportunity, one
// that asked for "any" or "all" gets one.
void tykParagraphApplyJustifier(tykParagraph* paragraph, uint32_t first, uint32_t end, const tykJustifier* justifier);
// Glyph slots whose rotation is "auto" (4) get upright or other.
void tykParagraphResolveAutoRotation(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t upright,
                                     uint32_t other);
// Maps and shapes [first, end) with the fallback fonts; the composed length.
uint32_t tykParagraphShape(tykParagraph* paragraph, uint32_t first, uint32_t end, tykFallbackTable* fallback,
                           uint32_t flags);

// The boundary word of a position: character index (low 28 bits), atom
// boundary bit 29, word boundary bit 30.
uint32_t tykParagraphPositionWord(const tykParagraph* paragraph, uint32_t position);
// The character index of the next (previous) flagged position after
// (before) the character index; word picks word boundaries, else atom
// boundaries. -1 when there is none.
int32_t tykParagraphNextBoundary(const tykParagraph* paragraph, int32_t index, bool word);
int32_t tykParagraphPreviousBoundary(const tykParagraph* paragraph, int32_t index, bool word);
// Ligature level, break class (0 auto, 1 none, 2 any, 3 all) and kerning
// (0 off, 1 on, 2 auto) of a position.
void tykParagraphSetPositionProperties(tykParagraph* paragraph, uint32_t position, uint32_t ligatureLevel,
                                       uint32_t breakClass, uint32_t kerning);
// The composed break class of a position (1: no break opportunity).
uint32_t tykParagraphBreakClass(const tykParagraph* paragraph, uint32_t position);

// The six baseline offsets of a font at a size (fixed point), relative to
// the baseline of baselineIndex (0..5); vertical text reads the vertical
// baseline table.
void tykFontBaselines(tykStatus* status, const tykFont* font, int32_t size, uint32_t baselineIndex, bool vertical,
                      int32_t out[6]);

// Breaks one line of [start, end) for the width (fixed point): false with
// the paragraph's status set when the composer failed.
void tykBreakLine(tykParagraph* paragraph, uint32_t start, uint32_t end, uint32_t bidiLevel, int32_t width,
                  bool fitSomething, tykJustifier* justifier, tykTabStopSource* tabStops,
                  tykDecimalTokenMatcher* textCompare, tykBreakAlternativeSource* hyphenation, tykBreakRecord* out);
// Places every slot of [start, end) on the baseline it aligns to.
void tykParagraphPositionLine(tykParagraph* paragraph, uint32_t start, uint32_t end, const tykBaselineRecord& record);

// The shaped (encoded) line of [start, end) broken at breakPosition; null
// with the paragraph's status set on failure.
tykGlyphLine* tykShapedLineCreate(tykParagraph* paragraph, uint32_t start, uint32_t breakPosition, uint32_t end,
                                  uint32_t bidiLevel, const tykBaselineRecord& record);
void tykShapedLineDestroy(tykMemory* client, tykGlyphLine* line);

}  // namespace tyk
