/*
 * Wraps the glyph buffer engine for text blocks, with a paragraph being simply a glyph buffer.
 * Most calls check their arguments and then hand a half-open slot range to the engine. Errors are
 * sticky: once the paragraph's status is nonzero, the calls that would change it do nothing, so a
 * caller can run several steps and read the status afterwards. For a line, tykBreakLine finds its
 * extent, tykParagraphPositionLine sets baseline offsets over its slots, and tykShapedLineCreate
 * encodes it as a separate object.
 */
#include "api/text/engine/TextBlockParagraph.h"

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShapeParagraph.h"

#include <algorithm>

#include <vector>

namespace tyk {

namespace {

// Status kind of a paragraph asked for something outside it.
constexpr tykStatus kBadInput = 3;

// The gate for every call that changes a paragraph: null, or any earlier error, turns the call
// into a no-op.
bool usable(const tykParagraph* paragraph)
{
    return paragraph && paragraph->status == 0;
}

}  // namespace

tykParagraph* tykParagraphCreate(tykMemory* client, tykStatus* status)
{
    return tykGlyphBufferCreate(client, status);
}

void tykParagraphDestroy(tykParagraph* paragraph)
{
    if (paragraph)
        tykGlyphBufferDestroy(paragraph);
}

// Null reports bad input and not success, so a paragraph that could not be created also reads as
// failed.
tykStatus tykParagraphStatus(const tykParagraph* paragraph)
{
    return paragraph ? paragraph->status : kBadInput;
}

uint32_t tykParagraphLength(const tykParagraph* paragraph)
{
    return paragraph ? paragraph->count : 0;
}

void tykParagraphAppendText(tykParagraph* paragraph, const uint16_t* chars, uint32_t from, uint32_t to,
                            uint32_t baseIndex)
{
    if (!usable(paragraph) || from >= to)
        return;
    // The buffer ties the first slot to the index it is given and counts on
    // from there in UTF-16 units.
    tykGlyphBufferAppendText(paragraph, chars, from, to, tykDecodeUtf16, baseIndex);
}

void tykParagraphNest(tykParagraph* paragraph, uint32_t first, uint32_t end)
{
    if (usable(paragraph))
        tykGlyphBufferMakeGroup(paragraph, first, end);
}

void tykParagraphSetNestedBaselines(tykParagraph* paragraph, uint32_t slot, const tykBaselineRecord& record)
{
    // The slot is compared with the count before its kind is read. Only a group slot can take a
    // baseline record; other kinds are left alone.
    if (usable(paragraph) && slot < paragraph->count && tykGlyphKind(paragraph, slot) == tykGlyphGroup)
        tykGlyphSetGroupRecord(paragraph, slot, record.words);
}

void tykParagraphResolveBidi(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t level)
{
    if (usable(paragraph) && first < end)
        tykAnalyseParagraph(paragraph, first, end, level);
}

uint32_t tykParagraphChangeCase(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t mode)
{
    // Returning end unchanged lets the caller continue from the result whether or not anything was
    // done. The result matters because a case change can alter the length of text, as when ß
    // becomes SS.
    if (!usable(paragraph) || first >= end)
        return end;
    return tykApplyCase(paragraph, first, end, mode);
}

void tykParagraphApplyJustifier(tykParagraph* paragraph, uint32_t first, uint32_t end, const tykJustifier* justifier)
{
    if (!usable(paragraph) || first >= end || !justifier)
        return;
    // The classes the formats asked for, before the justifier's assignment
    // replaces them with the composed ones.
    std::vector<uint8_t> asked(end - first + 1);
    // Includes end itself, hence the extra element in the vector. For first 2 and end 5 it keeps
    // the classes of positions 2, 3, 4 and 5.
    for (uint32_t i = first; i <= end; ++i)
        asked[i - first] = static_cast<uint8_t>(tykGlyphBreakClass(paragraph, i));
    tykAssignBreakClasses(paragraph, first, end, justifier);
    // After a failure the assigned classes cannot be relied on, so none are merged.
    if (paragraph->status != 0)
        return;
    // Merges only at positions strictly inside the range: for 2 to 5 these are 3 and 4. The
    // classes at both edges stay as the justifier assigned them.
    for (uint32_t i = first + 1; i < end; ++i) {
        const uint32_t composed = tykGlyphBreakClass(paragraph, i);
        // A composed class of 3 outranks whatever the format asked for.
        if (composed == 3)
            continue;
        switch (asked[i - first]) {
        // A requested 1 replaces the composed class at any inner position.
        case 1:
            tykGlyphSetBreakClass(paragraph, i, 1);
            break;
        case 2:
        case 3:
            // A requested 2 or 3 is written back as 2, so 3 comes only from the justifier. It
            // applies only where a cluster starts, which keeps a break out of the middle of a
            // cluster. Elsewhere the composed class stands.
            if (tykGlyphClusterStart(paragraph, i))
                tykGlyphSetBreakClass(paragraph, i, 2);
            break;
        default:
            break;
        }
    }
}

void tykParagraphResolveAutoRotation(tykParagraph* paragraph, uint32_t first, uint32_t end, uint32_t upright,
                                     uint32_t other)
{
    // The end is cut to the number of slots, so a caller may pass one that lies beyond the
    // paragraph.
    if (usable(paragraph) && first < end)
        tykResolveAutoRotation(paragraph, first, std::min(end, paragraph->count), upright, other);
}

uint32_t tykParagraphShape(tykParagraph* paragraph, uint32_t first, uint32_t end, tykFallbackTable* fallback,
                           uint32_t flags)
{
    // A failed paragraph yields 0, while an empty range yields the current slot count, since
    // nothing was reshaped.
    if (!usable(paragraph))
        return 0;
    if (first >= end)
        return paragraph->count;
    return tykShapeParagraph(paragraph, first, end, fallback, static_cast<int32_t>(flags));
}

uint32_t tykParagraphPositionWord(const tykParagraph* paragraph, uint32_t position)
{
    // A paragraph has one more position than it has slots, so position equal to count is valid and
    // stands for the end of the text.
    if (!paragraph || !paragraph->aux || position > paragraph->count)
        return 0;
    // The position is first mapped to its slot in the buffer's storage; indexing aux with the
    // position directly could read another slot's word.
    return paragraph->aux[tykGlyphSlot(paragraph, position)].index;
}

// Finds the nearest boundary strictly after index, or -1. If clusters start at 0, 1 and 3 in a
// text of 4 units, index 1 gives 3, index 3 gives 4 and index 4 gives -1.
int32_t tykParagraphNextBoundary(const tykParagraph* paragraph, int32_t index, bool word)
{
    if (!paragraph || !paragraph->aux)
        return -1;
    const uint32_t flag = word ? tykAuxWordBoundary : tykAuxClusterStart;
    for (uint32_t i = 0; i <= paragraph->count; ++i) {
        const uint32_t w = tykParagraphPositionWord(paragraph, i);
        // The word packs the text index together with the boundary flags, so the flags must be
        // masked off before comparing.
        const int32_t at = static_cast<int32_t>(w & tykAuxIndexMask);
        // The end position counts as a boundary even without a flag.
        if (at > index && ((w & flag) || i == paragraph->count))
            return at;
    }
    return -1;
}

// The mirror of tykParagraphNextBoundary: with the same clusters, index 3 gives 1 and index 0
// gives -1. Position 0 counts as a boundary without a flag.
int32_t tykParagraphPreviousBoundary(const tykParagraph* paragraph, int32_t index, bool word)
{
    if (!paragraph || !paragraph->aux)
        return -1;
    const uint32_t flag = word ? tykAuxWordBoundary : tykAuxClusterStart;
    // Testing before decrementing lets the unsigned counter run from count down to 0 without
    // wrapping.
    for (uint32_t i = paragraph->count + 1; i-- > 0;) {
        const uint32_t w = tykParagraphPositionWord(paragraph, i);
        const int32_t at = static_cast<int32_t>(w & tykAuxIndexMask);
        if (at < index && ((w & flag) || i == 0))
            return at;
    }
    return -1;
}

void tykParagraphSetPositionProperties(tykParagraph* paragraph, uint32_t position, uint32_t ligatureLevel,
                                       uint32_t breakClass, uint32_t kerning)
{
    // Position may equal count, so the properties of the paragraph's end can be set too.
    if (!usable(paragraph) || !paragraph->aux || position > paragraph->count)
        return;
    tykGlyphSetLigatureLevel(paragraph, position, ligatureLevel);
    tykGlyphSetBreakClass(paragraph, position, breakClass);
    tykGlyphSetKerning(paragraph, position, kerning);
}

uint32_t tykParagraphBreakClass(const tykParagraph* paragraph, uint32_t position)
{
    if (!paragraph || !paragraph->aux || position > paragraph->count)
        return 0;
    return tykGlyphBreakClass(paragraph, position);
}

void tykFontBaselines(tykStatus* status, const tykFont* font, int32_t size, uint32_t baselineIndex, bool vertical,
                      int32_t out[6])
{
    // Cleared first, so the caller gets defined values even if the lookup fails without writing
    // any.
    for (int k = 0; k < 6; ++k)
        out[k] = 0;
    tykBaselineTable(status, font, size, baselineIndex, vertical ? 1 : 0, out);
}

void tykBreakLine(tykParagraph* paragraph, uint32_t start, uint32_t end, uint32_t bidiLevel, int32_t width,
                  bool fitSomething, tykJustifier* justifier, tykTabStopSource* tabStops,
                  tykDecimalTokenMatcher* textCompare, tykBreakAlternativeSource* hyphenation, tykBreakRecord* out)
{
    *out = tykBreakRecord{start, start, 0, 0, false, false};
    // On this return and on the one after composing, out still describes an empty line at start
    // with zero widths. The caller tells a failure from an empty range by the paragraph's status.
    if (!usable(paragraph) || start >= end)
        return;
    tykLineResult result{};
    tykLineCompose(paragraph, start, end, bidiLevel, width, fitSomething ? 1 : 0, justifier, tabStops, textCompare,
                   hyphenation, &result);
    if (paragraph->status != 0)
        return;
    out->breakPosition = result.contentEnd;
    out->endPosition = result.lineEnd;
    out->unjustifiedWidth = result.naturalWidth;
    out->width = result.finalWidth;
    out->hasTabs = result.tabFound != 0;
    out->brokeWithHyphen = result.alternativeApplied != 0;
}

void tykParagraphPositionLine(tykParagraph* paragraph, uint32_t start, uint32_t end, const tykBaselineRecord& record)
{
    if (usable(paragraph) && start < end)
        tykBaselineOffsets(paragraph, start, end, record.words);
}

tykGlyphLine* tykShapedLineCreate(tykParagraph* paragraph, uint32_t start, uint32_t breakPosition, uint32_t end,
                                  uint32_t bidiLevel, const tykBaselineRecord& record)
{
    if (!usable(paragraph))
        return nullptr;
    // The engine takes its own group record type, so the eight baseline words are copied over.
    tykGlyphGroupRecord group{};
    for (int k = 0; k < 8; ++k)
        group.words[k] = record.words[k];
    tykGlyphLine* line = tykGlyphLineEncode(paragraph, start, breakPosition, end, bidiLevel, &group);
    // Gives a null line an error status if the encoder set none, so for a usable paragraph null
    // always comes with a nonzero status.
    if (!line && paragraph->status == 0)
        paragraph->status = 1;
    return line;
}

void tykShapedLineDestroy(tykMemory* client, tykGlyphLine* line)
{
    // Null is accepted, as tykShapedLineCreate returns it on failure.
    if (line)
        tykGlyphLineDestroy(client, line);
}

}  // namespace tyk
