// A text block's paragraph and its lines: the content tree appended slot by
// slot with the formats of its elements, the paragraph composed once, and
// each line broken from where the previous one ended.
#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/FontDescriptionObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TabStopObject.h"
#include "api/text/engine/TextElementObject.h"
#include "api/text/engine/TextEngineFonts.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/text/engine/TextJustifierObject.h"
#include "api/text/engine/TextLineObject.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykPositioning.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tolvane {

namespace {

using namespace textengine;

constexpr int32_t kIncorrectType = 2005;
constexpr int32_t kInvalidLineUse = 2160;
constexpr int32_t kInternalLayoutError = 2161;
constexpr int32_t kNullElementFormat = 2175;
constexpr int32_t kUnpairedSurrogate = 2192;
// An alignmentBaseline of this value is replaced by the format's dominant baseline in
// applyElementFormat.
constexpr int32_t kUseDominantBaseline = 6;
constexpr uint16_t kSoftHyphen = 0x00AD;

bool hasUnpairedSurrogate(const std::u16string& text)
{
    // A high surrogate followed by a low one is stepped over as a pair; any other surrogate counts
    // as unpaired, including a high one at the end of the text. D83D DE00 passes, DE00 D83D does
    // not.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

ContentElementObject* elementAt(ObjectVectorObject* list, uint32_t index)
{
    // The checked cast turns an entry of another type into null, as for a null entry, so callers
    // have one case to refuse.
    const Atom value = list->getElement(index);
    return isNonNullObject(value) ? dynamic_cast<ContentElementObject*>(atomToObject(value)) : nullptr;
}

// The tab-stop and text-compare records line breaking calls back through.
struct TabStopRecord {
    // Must stay the first member: the callback receives a pointer to it and casts that back to the
    // whole record.
    tyk::tykTabStopSource source;
    TextBlockObject* block;
    double lineOffset;
    std::vector<std::u16string> tokens;
};

// The content's text, widened on the first comparison only (most lines have
// no decimal tab and never ask).
struct TextCompareRecord {
    // Must stay the first member, for the same cast in textCompareCallback.
    tyk::tykDecimalTokenMatcher matcher;
    TextBlockObject* block;
    String* source = nullptr;
    std::u16string rawText;
    bool widened = false;
};

bool isVertical(int32_t lineRotation)
{
    // Rotations count quarter turns, so the odd ones set the line upright.
    return lineRotation == 1 || lineRotation == 3;
}

}  // namespace

int32_t countCodePoints(const uint16_t* chars, int32_t from, int32_t to);
int32_t findSoftHyphen(const uint16_t* chars, int32_t from, int32_t to);
int tabStopCallback(tyk::tykTabStopSource* record, int32_t penPosition, tyk::tykTabStop* out);
int textCompareCallback(tyk::tykDecimalTokenMatcher* record, uint32_t begin, const void* text, uint32_t length);
void appendTextToParagraph(TextBlockObject* block, tyk::tykParagraph* paragraph, const uint16_t* chars,
                           uint32_t from, uint32_t to, uint32_t baseIndex);

// Counts paragraph slots, in which a surrogate pair takes one. A, D83D, DE00, B gives 3. A pair
// cut by the end of the range counts its first half as one.
int32_t countCodePoints(const uint16_t* chars, int32_t from, int32_t to)
{
    int32_t count = 0;
    for (int32_t i = from; i < to; ++i) {
        if (chars[i] >= 0xD800 && chars[i] <= 0xDBFF && i + 1 < to && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
            ++i;
        ++count;
    }
    return count;
}

int32_t findSoftHyphen(const uint16_t* chars, int32_t from, int32_t to)
{
    // Answers the first soft hyphen in [from, to), or -1; a negative from is raised to 0.
    for (int32_t i = std::max(from, 0); i < to; ++i) {
        if (chars[i] == kSoftHyphen)
            return i;
    }
    return -1;
}

int tabStopCallback(tyk::tykTabStopSource* source, int32_t penPosition, tyk::tykTabStop* out)
{
    auto* record = reinterpret_cast<TabStopRecord*>(source);
    // Stops are kept in block coordinates and the breaker works from the line's start, so the
    // line's offset is taken off each stop. A stop at 100 pixels on a line offset by 20 becomes 80
    // pixels, or 163840 in 1/2048 pixel. Stops are tried in list order without sorting here, and
    // the first one past the pen is used.
    const int32_t offset = fixedRound(record->lineOffset);
    if (ObjectVectorObject* stops = static_cast<ObjectVectorObject*>(record->block->getTabStops())) {
        const uint32_t count = stops->get_length();
        for (uint32_t i = 0; i < count; ++i) {
            const Atom value = stops->getElement(i);
            auto* stop = isNonNullObject(value) ? dynamic_cast<TabStopObject*>(atomToObject(value)) : nullptr;
            if (!stop)
                continue;
            // Widened before the subtraction so that extreme positions and offsets do not
            // overflow; the result is clamped to 32 bits when stored.
            const int64_t position = int64_t{fixedRound(stop->get_position())} - offset;
            // A stop exactly at the pen is skipped as well, so the tab moves the pen forward.
            if (position <= penPosition)
                continue;
            static constexpr uint32_t kAlignments[] = {tyk::tykTabStart, tyk::tykTabCenter, tyk::tykTabEnd,
                                                       tyk::tykTabDecimal};
            out->position = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
            // The table follows the codes of TabStopObject. The clamp keeps the index inside it.
            out->alignment = kAlignments[std::clamp(stop->alignment(), 0, 3)];
            out->token = nullptr;
            out->tokenLength = 0;
            if (out->alignment == tyk::tykTabDecimal) {
                // A stop without a token gives an empty one.
                record->tokens.push_back((stop->get_decimalAlignmentToken() ? utf16Of(stop->get_decimalAlignmentToken()) : std::u16string()));
                out->token = record->tokens.back().data();
                out->tokenLength = static_cast<uint32_t>(record->tokens.back().size());
            }
            return 1;
        }
    }
    // The next multiple of 48 pixels in block coordinates.
    const double next = (std::floor((record->lineOffset + penPosition / 2048.0) / 48.0) + 1) * 48.0
                        - record->lineOffset;
    *out = tyk::tykTabStop{fixedRound(next), tyk::tykTabStart, nullptr, 0};
    return 1;
}

int textCompareCallback(tyk::tykDecimalTokenMatcher* matcher, uint32_t begin, const void* text, uint32_t length)
{
    auto* record = reinterpret_cast<TextCompareRecord*>(matcher);
    if (!record->block->get_content() || !text)
        return 0;
    // The flag marks the conversion as done; testing the text for emptiness would convert an empty
    // text again on each call.
    if (!record->widened) {
        record->rawText = utf16Of(record->source);
        record->widened = true;
    }
    const std::u16string& raw = record->rawText;
    // Testing begin first keeps the subtraction from wrapping. With 10 units, begin 8 and length
    // 3, only 2 units remain and the answer is no match.
    if (begin > raw.size() || length > raw.size() - begin)
        return 0;
    return raw.compare(begin, length, static_cast<const char16_t*>(text), length) == 0 ? 1 : 0;
}

void appendTextToParagraph(TextBlockObject* block, tyk::tykParagraph* paragraph, const uint16_t* chars,
                           uint32_t from, uint32_t to, uint32_t baseIndex)
{
    tyk::tykParagraphAppendText(paragraph, chars, from, to, baseIndex);
    // The low byte of the status tells the kind of failure: 3 becomes the surrogate error, and the
    // rest goes to the general check.
    const tyk::tykStatus status = tyk::tykParagraphStatus(paragraph);
    if ((status & 0xFF) == 3)
        throwPlainError(block, kUnpairedSurrogate);
    throwIfTextServicesFailed(status, block->toplevel());
}

// ---- Soft hyphens

// The break alternatives of a word that holds soft hyphens: each candidate is
// the word broken at one of them, a hyphen in its place. The line breaker
// takes the first candidate that it prefers to breaking before the word, so
// the candidates come from the last soft hyphen of the word to the first
// (the longest line first).
struct TextBlockObject::HyphenationHelper {
    // Must stay the first member, since helperOf casts a source pointer straight to the helper.
    tyk::tykBreakAlternativeSource source;
    tyk::tykBreakAlternativeIterator iterator;
    TextBlockObject* block;
    // The text of the block's whole content, so that word bounds and hyphen positions are plain
    // indexes into it.
    std::u16string rawText;
    int32_t wordStart = 0;
    int32_t wordEnd = 0;
    int32_t current = -1;  // the candidate's soft hyphen, -1 when none is left
    int32_t chosen = -1;   // the soft hyphen of the paragraph last built
};

namespace {

using HyphenationHelper = TextBlockObject::HyphenationHelper;

HyphenationHelper* helperOf(tyk::tykBreakAlternativeSource* source)
{
    return reinterpret_cast<HyphenationHelper*>(source);
}

HyphenationHelper* helperOf(tyk::tykBreakAlternativeIterator* iterator)
{
    // The iterator lies inside the helper, so its offset is taken off to reach the start. This
    // holds only for an iterator that is a helper's member.
    return reinterpret_cast<HyphenationHelper*>(reinterpret_cast<char*>(iterator)
                                                - offsetof(HyphenationHelper, iterator));
}

// The last soft hyphen in [from, to) of the raw text, or -1.
int32_t lastSoftHyphen(const std::u16string& text, int32_t from, int32_t to)
{
    // Both ends are clamped to the text, so a word range that reaches past it finds nothing there.
    to = std::min<int32_t>(to, static_cast<int32_t>(text.size()));
    for (int32_t i = to - 1; i >= std::max(from, 0); --i) {
        if (text[static_cast<size_t>(i)] == kSoftHyphen)
            return i;
    }
    return -1;
}

tyk::tykBreakAlternativeIterator* openSoftHyphens(tyk::tykBreakAlternativeSource* source, tyk::tykStatus*,
                                                  uint32_t firstCharacter, uint32_t endCharacter)
{
    // There is one helper for each block, and opening a word overwrites its state, so the words
    // must be gone through one at a time. For a word over [10, 20) the search covers 11 to 18. A
    // null answer means that the word has no place to be hyphenated.
    HyphenationHelper* helper = helperOf(source);
    helper->wordStart = static_cast<int32_t>(firstCharacter);
    helper->wordEnd = static_cast<int32_t>(endCharacter);
    // Not at the word's first or last character.
    helper->current = lastSoftHyphen(helper->rawText, helper->wordStart + 1, helper->wordEnd - 1);
    helper->chosen = -1;
    return helper->current < 0 ? nullptr : &helper->iterator;
}

int hasSoftHyphenCandidate(tyk::tykBreakAlternativeIterator* iterator, tyk::tykStatus*)
{
    return helperOf(iterator)->current >= 0 ? 1 : 0;
}

void nextSoftHyphen(tyk::tykBreakAlternativeIterator* iterator, tyk::tykStatus*)
{
    HyphenationHelper* helper = helperOf(iterator);
    // Searching up to the current hyphen, itself excluded, moves towards the word's start. Hyphens
    // at 13 and 16 are offered as 16, then 13, and then current becomes -1, which ends the
    // iteration.
    helper->current = lastSoftHyphen(helper->rawText, helper->wordStart + 1, helper->current);
}

tyk::tykGlyphBuffer* buildHyphenatedParagraph(tyk::tykBreakAlternativeIterator* iterator, tyk::tykStatus* status,
                                              uint32_t* first, uint32_t* count)
{
    HyphenationHelper* helper = helperOf(iterator);
    // Kept apart from current, which moves on as soon as the next candidate is asked for.
    helper->chosen = helper->current;
    return helper->block->buildHyphenated(helper->wordStart, helper->chosen, helper->wordEnd, status, first, count);
}

void destroyHyphenatedParagraph(tyk::tykBreakAlternativeIterator*, tyk::tykStatus*, tyk::tykGlyphBuffer* paragraph)
{
    // Releases what buildHyphenated handed over on success.
    tyk::tykParagraphDestroy(paragraph);
}

}  // namespace

void destroyHyphenationHelper(TextBlockObject::HyphenationHelper* helper)
{
    // The deletion has to happen where the helper's full type is visible, so that the destructors
    // of its members run.
    delete helper;
}

tyk::tykGlyphBuffer* TextBlockObject::buildHyphenated(int32_t wordStart, int32_t hyphen, int32_t wordEnd,
                                                       tyk::tykStatus* status, uint32_t* first, uint32_t* count)
{
    *first = 0;
    *count = 0;
    // Builds the whole word anew with a visible hyphen in place of the soft one. For a word over
    // [0, 14) with its soft hyphen at 5, units 0 to 4 are appended, then the dash under index 5,
    // then units 6 to 13. One character replaces one, so the indexes still match the raw text. The
    // steps after that repeat those of composeParagraph on this small paragraph.
    tyk::tykStatus made = 0;
    tyk::tykParagraph* paragraph = tyk::tykParagraphCreate(textServicesMemory(), &made);
    if (!paragraph) {
        // An earlier failure in status is kept. A creation that fails without giving a reason is
        // reported as 1.
        if (*status == 0)
            *status = made ? made : 1;
        return nullptr;
    }
    const auto* raw = reinterpret_cast<const uint16_t*>(m_hyphenationHelper->rawText.data());
    const uint16_t dash = u'-';
    tyk::tykParagraphAppendText(paragraph, raw, static_cast<uint32_t>(wordStart), static_cast<uint32_t>(hyphen),
                                static_cast<uint32_t>(wordStart));
    // Taken from the paragraph's length and not from hyphen - wordStart, because a surrogate pair
    // before the hyphen fills one slot with two units.
    const uint32_t hyphenSlot = tyk::tykParagraphLength(paragraph);
    tyk::tykParagraphAppendText(paragraph, &dash, 0, 1, static_cast<uint32_t>(hyphen));
    tyk::tykParagraphAppendText(paragraph, raw, static_cast<uint32_t>(hyphen + 1), static_cast<uint32_t>(wordEnd),
                                static_cast<uint32_t>(hyphen + 1));
    ContentElementObject* lastElement = nullptr;
    // Covers the soft hyphen's own index too, so the dash gets the format of the element in which
    // the soft hyphen stands.
    appendFormattedRange(paragraph, wordStart, wordEnd, 0, lastElement);
    const uint32_t length = tyk::tykParagraphLength(paragraph);
    if (hyphenSlot < length) {
        // The dash must neither join a ligature nor be kerned with its neighbours.
        tyk::tykGlyphSetLigatureLevel(paragraph, hyphenSlot, 0);
        tyk::tykGlyphSetKerning(paragraph, hyphenSlot, 0);
    }
    tyk::tykParagraphResolveBidi(paragraph, 0, length, static_cast<uint32_t>(m_bidiLevel));
    // Clears the word boundary on both sides of the dash, so the word still counts as one.
    // Positions run one past the last slot, hence the test against length inclusive.
    for (uint32_t i = hyphenSlot; i <= hyphenSlot + 1 && i <= length; ++i)
        tyk::tykGlyphSetWordBoundary(paragraph, i, 0);
    tyk::tykParagraphApplyJustifier(paragraph, 0, length, servicesJustifier());
    // The second half may hold more soft hyphens, which must not become plain breaks here either.
    keepSoftHyphensUnbroken(paragraph, length);
    tyk::tykParagraphResolveAutoRotation(paragraph, 0, length, m_lineRotation == 3 ? 1 : 0, 0);
    TextServicesContext* context = currentTextServices();
    const uint32_t shaped = tyk::tykParagraphShape(paragraph, 0, length, context ? context->fallback : nullptr,
                                                   useNonLinearScaling() ? 0x24000 : 0);
    // On failure the paragraph is destroyed here and null is answered; on success it belongs to
    // the caller.
    if (tyk::tykParagraphStatus(paragraph) != 0) {
        if (*status == 0)
            *status = tyk::tykParagraphStatus(paragraph);
        tyk::tykParagraphDestroy(paragraph);
        return nullptr;
    }
    *count = shaped;
    return paragraph;
}

void TextBlockObject::appendFormattedRange(tyk::tykParagraph* paragraph, int32_t begin, int32_t end,
                                           uint32_t position, ContentElementObject*& lastElement)
{
    // The content's leaves in order, each at its character index, with a
    // stack of open groups.
    std::vector<std::pair<ObjectVectorObject*, uint32_t>> open;
    // Gives formats to text that is already in the paragraph, for the raw range [begin, end). Take
    // "abc", a graphic and "def" with the range [2, 6): "c" is formatted at slot 0, the graphic at
    // slot 1, and "de" at slots 2 and 3. The running index moves past elements before the range
    // without touching the paragraph.
    int32_t at = 0;
    ContentElementObject* pending = m_content.value();
    while (at < end) {
        if (!pending) {
            if (open.empty())
                return;
            auto& [list, next] = open.back();
            if (!list || next >= list->get_length()) {
                open.pop_back();
                continue;
            }
            pending = elementAt(list, next++);
            if (!pending)
                throwArgumentError(this, kIncorrectType);
        }
        ContentElementObject* element = pending;
        pending = nullptr;
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            open.emplace_back(group->elements(), 0);
        } else if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
            // The marker character came in with the raw text, so appendGraphic is told not to
            // append another one.
            if (at >= begin)
                appendGraphic(paragraph, position++, lastElement, graphic, false, static_cast<uint32_t>(at));
            at += 1;
        } else if (auto* text = dynamic_cast<TextElementObject*>(element)) {
            const std::u16string units = text->rawTextValue() ? utf16Of(text->rawTextValue()) : std::u16string();
            const int32_t length = static_cast<int32_t>(units.size());
            const int32_t from = std::max(begin, at);
            const int32_t to = std::min(end, at + length);
            if (from < to) {
                const auto* chars = reinterpret_cast<const uint16_t*>(units.data());
                // Units and slots differ once the content holds surrogate pairs. The flag is set
                // while the block's main paragraph is built, and without it the plain difference
                // is enough.
                const int32_t slots = m_hasSurrogates ? countCodePoints(chars, from - at, to - at) : to - from;
                applyElementFormat(paragraph, position, position + static_cast<uint32_t>(slots), lastElement, text);
                position += static_cast<uint32_t>(slots);
            }
            at += length;
        } else {
            throwArgumentError(this, kIncorrectType);
        }
    }
}

// ---- Building the paragraph

void TextBlockObject::buildParagraph()
{
    // Drops an earlier paragraph first. The caller sets m_paragraphState after this returns, so an
    // error thrown on the way leaves the block still in need of a build.
    releaseParagraph();
    tyk::tykStatus status = 0;
    m_paragraph = tyk::tykParagraphCreate(textServicesMemory(), &status);
    if (!m_paragraph && status == 0)
        status = 1;
    throwIfTextServicesFailed(status, toplevel());
    // A new array for each build: the slots of graphics store indexes into it, which have to start
    // again from 0.
    m_graphics = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    m_hasEventMirror = false;
    ContentElementObject* lastElement = nullptr;
    ContentElementObject* content = m_content.value();
    appendElement(m_paragraph, lastElement, content, 0);
    const uint32_t length = tyk::tykParagraphLength(m_paragraph);
    // A paragraph has one more position than it has slots. When the content is a group with a
    // format, that format rules both outer positions, replacing what the first element wrote at 0.
    // Otherwise the position after the last slot takes the last element's properties.
    if (dynamic_cast<GroupElementObject*>(content) && content->get_elementFormat()) {
        applyPositionProperties(m_paragraph, 0, 0, content);
        applyPositionProperties(m_paragraph, length, length, content);
    } else if (lastElement) {
        applyPositionProperties(m_paragraph, length, length, lastElement);
    }
    // Direction is resolved over the complete text, so it has to wait until all elements are in.
    tyk::tykParagraphResolveBidi(m_paragraph, 0, length, static_cast<uint32_t>(m_bidiLevel));
    throwIfTextServicesFailed(tyk::tykParagraphStatus(m_paragraph), toplevel());
}

void TextBlockObject::appendElement(tyk::tykParagraph* paragraph, ContentElementObject*& lastElement,
                                    ContentElementObject* element, uint32_t characterIndex)
{
    // Groups are walked with a stack of their own (script can nest groups
    // deeper than the machine stack); a finished element's slots are nested
    // into one rotated slot when it has a rotation.
    struct Open {
        ContentElementObject* element;
        uint32_t lengthBefore;
        uint32_t next;
    };
    std::vector<Open> open;
    // Called once an element and all below it are in the paragraph. An element that added no slots
    // or has no rotation needs no nesting.
    auto finish = [&](ContentElementObject* done, uint32_t lengthBefore) {
        const uint32_t lengthAfter = tyk::tykParagraphLength(paragraph);
        if (lengthAfter <= lengthBefore || done->rotation() == 0)
            return;
        tyk::tykBaselineRecord record{};
        // Must come before the nesting, while the element's slots can still be read one by one.
        // The search for the largest font skips graphics, so the loop below widens the extents for
        // them.
        computeBaselines(paragraph, lengthBefore, lengthAfter, false, &record);
        for (uint32_t i = lengthBefore; i < lengthAfter; ++i) {
            if (tyk::tykGlyphKind(paragraph, i) != tyk::tykGlyphGraphic)
                continue;
            const tyk::tykGlyphBox* box = tyk::tykGlyphGraphicBox(paragraph, i);
            if (!box)
                continue;
            int32_t x0 = box->start, x1 = box->end, y0 = box->over, y1 = box->under;
            // The box is turned with its slot first, which may exchange the edges; top and bottom
            // are therefore taken afresh with max and min.
            tyk::tykRotateBox(tyk::tykGlyphRotation(paragraph, i), &x0, &x1, &y0, &y1);
            // The same packing as in applyElementFormat: alignment in the low byte, dominant
            // baseline in the next.
            const uint32_t word = tyk::tykGlyphBaselines(paragraph, i);
            const uint32_t alignment = word & 0xFF;
            const uint32_t dominant = (word >> 8) & 0xFF;
            const int32_t top = std::max(y0, y1);
            const int32_t bottom = std::min(y0, y1);
            // Moves the box so that its dominant baseline lies at 0. With top 0 and bottom -20, an
            // ideographic bottom or roman baseline gives an offset of 20 and an extent from 20 to
            // 0, while the ideographic centre gives 10 and an extent from 10 to -10.
            int64_t offset = 0;
            if (dominant == kIdeographicTop)
                offset = -int64_t{top};
            else if (dominant == kIdeographicCenter)
                offset = -((int64_t{top} + bottom) * 1024 / 2048);
            else if (dominant == kIdeographicBottom || dominant == kRoman)
                offset = -int64_t{bottom};
            // Words 0 to 5 are baselines an element can align to; 6 and 7 hold the top and bottom
            // extents and are no alignment target.
            if (alignment < 6)
                offset += record.words[alignment];
            offset += tyk::tykGlyphBaselineShift(paragraph, i);
            // The extents only grow here: word 6 takes the higher top, word 7 the lower bottom.
            record.words[6] = static_cast<int32_t>(std::max<int64_t>(record.words[6], top + offset));
            record.words[7] = static_cast<int32_t>(std::min<int64_t>(record.words[7], bottom + offset));
        }
        // The slots become one at lengthBefore, which is why rotation and baselines are then set
        // at that index. Later elements of the outer list follow directly after it.
        tyk::tykParagraphNest(paragraph, lengthBefore, lengthAfter);
        tyk::tykGlyphSetRotation(paragraph, lengthBefore, static_cast<uint32_t>(done->rotation()));
        tyk::tykParagraphSetNestedBaselines(paragraph, lengthBefore, record);
        throwIfTextServicesFailed(tyk::tykParagraphStatus(paragraph), toplevel());
    };

    ContentElementObject* pending = element;
    for (;;) {
        if (pending) {
            ContentElementObject* at = pending;
            pending = nullptr;
            const uint32_t lengthBefore = tyk::tykParagraphLength(paragraph);
            if (at->get_eventMirror())
                m_hasEventMirror = true;
            if (auto* text = dynamic_cast<TextElementObject*>(at)) {
                String* raw = text->rawTextValue();
                // An element without characters is passed over before its format is looked at, so
                // an empty text element may lack one.
                if (raw && raw->length() > 0) {
                    if (!text->get_elementFormat())
                        throwIllegalOperation(this, kNullElementFormat);
                    const std::u16string units = utf16Of(raw);
                    // Checked before appending, so that text with a lone surrogate does not enter
                    // the paragraph.
                    if (hasUnpairedSurrogate(units))
                        throwPlainError(this, kUnpairedSurrogate);
                    appendTextToParagraph(this, paragraph, reinterpret_cast<const uint16_t*>(units.data()), 0,
                                          static_cast<uint32_t>(units.size()), characterIndex);
                    // Measured before applyElementFormat, whose change of case may alter the
                    // number of slots and would spoil the comparison below.
                    const uint32_t lengthAfter = tyk::tykParagraphLength(paragraph);
                    // This element's slots against its own UTF-16 length: a
                    // surrogate pair in any element counts.
                    if (lengthAfter - lengthBefore < units.size())
                        m_hasSurrogates = true;
                    applyElementFormat(paragraph, lengthBefore, lengthAfter, lastElement, text);
                    // Character indexes count UTF-16 units, as the raw text does, even where a
                    // pair fills one slot.
                    characterIndex += static_cast<uint32_t>(units.size());
                    const auto* chars = reinterpret_cast<const uint16_t*>(units.data());
                    // Made once, at the first soft hyphen found anywhere in the content. It takes
                    // the raw text of the whole content and not just this element's, because a
                    // word may run across several elements.
                    if (!m_hyphenationHelper
                        && findSoftHyphen(chars, 0, static_cast<int32_t>(units.size())) >= 0) {
                        auto* helper = new HyphenationHelper;
                        helper->source = {openSoftHyphens, nullptr};
                        helper->iterator = {hasSoftHyphenCandidate, nextSoftHyphen, buildHyphenatedParagraph,
                                            destroyHyphenatedParagraph};
                        helper->block = this;
                        if (ContentElementObject* content = m_content.value())
                            helper->rawText = utf16Of(content->rawTextValue());
                        m_hyphenationHelper = helper;
                    }
                }
                finish(at, lengthBefore);
            } else if (auto* graphic = dynamic_cast<GraphicElementObject*>(at)) {
                // lengthBefore is the index the marker's slot is about to get.
                appendGraphic(paragraph, lengthBefore, lastElement, graphic, true, characterIndex);
                characterIndex += 1;
                finish(at, lengthBefore);
            } else if (auto* group = dynamic_cast<GroupElementObject*>(at)) {
                // The group is finished later, when its last child is done, and needs the length
                // from before its first child to know its slots.
                open.push_back(Open{group, lengthBefore, 0});
            } else {
                toplevel()->throwArgumentErrorArgs2(kIncorrectType, core()->newStringFromConstantCString("content"),
                                                    core()->newStringFromConstantCString("ContentElement"));
            }
        }
        if (open.empty())
            return;
        Open& top = open.back();
        auto* group = static_cast<GroupElementObject*>(top.element);
        ObjectVectorObject* list = group->elements();
        if (!list || top.next >= list->get_length()) {
            // Copied out, since pop_back ends the entry that top refers to.
            const Open done = top;
            open.pop_back();
            finish(done.element, done.lengthBefore);
            if (open.empty())
                return;
            continue;
        }
        pending = elementAt(list, top.next++);
        if (!pending) {
            toplevel()->throwArgumentErrorArgs2(kIncorrectType, core()->newStringFromConstantCString("content"),
                                                core()->newStringFromConstantCString("ContentElement"));
        }
    }
}

void TextBlockObject::appendGraphic(tyk::tykParagraph* paragraph, uint32_t position,
                                    ContentElementObject*& lastElement, GraphicElementObject* element,
                                    bool appendText, uint32_t characterIndex)
{
    String* raw = element->rawTextValue();
    if (!raw || raw->length() == 0)
        return;
    if (!element->get_elementFormat())
        throwIllegalOperation(this, kNullElementFormat);
    if (appendText) {
        const uint16_t mark = ContentElementObject::kGraphicElementChar;
        appendTextToParagraph(this, paragraph, &mark, 0, 1, characterIndex);
    }
    // A position beyond the paragraph has no slot to turn into a graphic.
    if (position >= tyk::tykParagraphLength(paragraph))
        return;
    // The kind has to be set before the format is applied, because applyElementFormat reads it to
    // decide which properties the slot receives.
    tyk::tykGlyphSetKind(paragraph, position, tyk::tykGlyphGraphic);
    // The box reaches from 0 to the width, and from 0 down to minus the height. A graphic of 30 by
    // 20 pixels gets the edges 0, 61440, 0 and -40960; the baselines decide later where it stands.
    tyk::tykGlyphSetGraphicBox(paragraph, position, 0, fixedRound(element->get_elementWidth()), 0,
                               -fixedRound(element->get_elementHeight()));
    applyElementFormat(paragraph, position, tyk::tykParagraphLength(paragraph), lastElement, element);
    tyk::tykGlyphSetRotation(paragraph, position, static_cast<uint32_t>(element->rotation()));
    // The slot's client word: the element's place in the block's graphics.
    auto* graphics = static_cast<ArrayObject*>(m_graphics.value());
    // The third graphic to be added gets 2, and its slot's code then leads back to the element in
    // m_graphics.
    const uint32_t client = graphics->getLength();
    graphics->setUintProperty(client, element->toAtom());
    tyk::tykGlyphSetCode(paragraph, position, client);
    throwIfTextServicesFailed(tyk::tykParagraphStatus(paragraph), toplevel());
}

void TextBlockObject::applyElementFormat(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end,
                                         ContentElementObject*& lastElement, ContentElementObject* element)
{
    ElementFormatObject* formatObject = element->get_elementFormat();
    if (!formatObject)
        throwIllegalOperation(this, kNullElementFormat);
    ElementFormatState* format = formatObject->state();
    // A size of 0 stands for 12 pixels, both here and as 0x6000 (12 * 2048) below. It also keeps
    // the tracking divisions from dividing by 0.
    const double size = format->fontSize == 0 ? 12.0 : format->fontSize;
    const int32_t slotSize = format->fontSize == 0 ? 0x6000 : fixedRound(format->fontSize);
    tyk::tykFont* font = resolveTextEngineFont(toplevel(), format->fontState);
    // Notes the font's movie in the block's m_fontMovies.
    collectFontMovie(&m_fontMovies, font);
    const uint32_t formatWord = tyk::tykFontFormatWord(font) != 0
                                    ? 1u
                                    : (format->fontState ? static_cast<uint32_t>(format->fontState->renderingMode << 8
                                                                                 | format->fontState->cffHinting)
                                                         : 0x101u);
    const tyk::tykLocale* locale = format->localeRecord(core());
    const int32_t alignment =
        format->alignmentBaseline == kUseDominantBaseline ? format->dominantBaseline : format->alignmentBaseline;
    // Dominant baseline 4 with alignment 2 gives 0x402; appendElement unpacks the same word for
    // graphics.
    const uint32_t baselines = static_cast<uint32_t>(format->dominantBaseline << 8 | alignment);
    // Tracking is stored as a share of the font size: 3 pixels at size 12 give 0.25, or 512 in
    // fixed point.
    const int32_t trackingLeft = fixedRound(format->trackingLeft / size);
    const int32_t trackingRight = fixedRound(format->trackingRight / size);
    // The sign is turned over: a shift of 2 pixels is stored as -4096.
    const int32_t baselineShift = -fixedRound(format->baselineShift);
    // NaN has to be caught before the cast to an integer, where it has no defined result. The cast
    // drops the fraction, so an alpha of 0.5 with colour 0xFF0000 gives 0x7FFF0000.
    const double alpha = std::isnan(format->alpha) ? 0 : std::clamp(format->alpha, 0.0, 1.0);
    const uint32_t colour = static_cast<uint32_t>(alpha * 255) << 24 | (format->color & 0xFFFFFF);
    end = std::min(end, tyk::tykParagraphLength(paragraph));
    for (uint32_t i = first; i < end; ++i) {
        tyk::tykGlyphSetBaselineShift(paragraph, i, baselineShift);
        tyk::tykGlyphSetBaselines(paragraph, i, baselines);
        tyk::tykGlyphSetTrackingBefore(paragraph, i, trackingLeft);
        tyk::tykGlyphSetTrackingAfter(paragraph, i, trackingRight);
        tyk::tykGlyphSetColour(paragraph, i, colour);
        tyk::tykGlyphSetRenderMode(paragraph, i, formatWord);
        tyk::tykGlyphSetFontSize(paragraph, i, slotSize);
        // Font, locale, digit forms and text rotation go to the kinds up to the fixed space; the
        // properties above are given to every slot in the range.
        if (tyk::tykGlyphKind(paragraph, i) <= tyk::tykGlyphFixedSpace) {
            tyk::tykGlyphSetFont(paragraph, i, font);
            tyk::tykGlyphSetLocale(paragraph, i, locale);
            tyk::tykGlyphSetDigitCase(paragraph, i, static_cast<uint32_t>(format->digitCase));
            tyk::tykGlyphSetDigitWidth(paragraph, i, static_cast<uint32_t>(format->digitWidth));
            tyk::tykGlyphSetRotation(paragraph, i, static_cast<uint32_t>(format->textRotation));
        }
    }
    // Typographic case: 1..3 are marks the shaper reads, 4..6 convert the
    // text here.
    static constexpr uint32_t kConversions[] = {0, 0, 0, 0, tyk::tykCaseUpper, tyk::tykCaseLower,
                                                tyk::tykCaseSmallCaps};
    const int32_t typographicCase = std::clamp(format->typographicCase, 0, 6);
    if (typographicCase >= 4) {
        // The conversion answers a new end, as changed case can need another number of slots: an
        // upper-case sharp s may become two letters. The position properties below must use that
        // end.
        end = tyk::tykParagraphChangeCase(paragraph, first, end, kConversions[typographicCase]);
    } else {
        for (uint32_t i = first; i < end; ++i) {
            if (tyk::tykGlyphKind(paragraph, i) <= tyk::tykGlyphFixedSpace)
                tyk::tykGlyphSetCaseMark(paragraph, i, static_cast<uint32_t>(typographicCase));
        }
    }
    throwIfTextServicesFailed(tyk::tykParagraphStatus(paragraph), toplevel());
    // Position properties: the first position takes those of the nearest
    // group holding both this element and the one before it (when that
    // group has a format), else the previous element's.
    if (end > first) {
        // Position i lies before slot i. If the last element filled slots 0 to 2 and this one
        // fills 3 to 5, positions 4 and 5 are inside this element and take its properties.
        // Position 3 is the seam between the two and is decided separately. The first element of
        // all has no seam and covers its own first position.
        if (!lastElement) {
            applyPositionProperties(paragraph, first, end - 1, element);
        } else {
            if (end > first + 1)
                applyPositionProperties(paragraph, first + 1, end - 1, element);
            ContentElementObject* common = nullptr;
            // Climbs from the previous element and compares each group with all groups above this
            // one. The first match is the innermost group that holds both.
            for (GroupElementObject* a = lastElement->get_groupElement(); a && !common; a = a->get_groupElement()) {
                for (GroupElementObject* b = element->get_groupElement(); b; b = b->get_groupElement()) {
                    if (a == b) {
                        common = a;
                        break;
                    }
                }
            }
            applyPositionProperties(paragraph, first, first,
                                    common && common->get_elementFormat() ? common : lastElement);
        }
    }
    // Carried across calls, so the next element, whichever group it is in, can settle the seam
    // with this one.
    lastElement = element;
}

void TextBlockObject::applyPositionProperties(tyk::tykParagraph* paragraph, uint32_t first, uint32_t last,
                                              ContentElementObject* element)
{
    // An element without a format leaves the positions as they are. Note that last is inclusive
    // here, unlike the end of the slot ranges.
    ElementFormatObject* formatObject = element->get_elementFormat();
    if (!formatObject)
        return;
    const ElementFormatState* format = formatObject->state();
    for (uint32_t i = first; i <= last; ++i) {
        tyk::tykParagraphSetPositionProperties(paragraph, i, static_cast<uint32_t>(format->ligatureLevel),
                                               static_cast<uint32_t>(format->breakOpportunity),
                                               static_cast<uint32_t>(format->kerning));
    }
}

void TextBlockObject::findLargestFont(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end, int32_t* ioSize,
                                      tyk::tykFont** outFont)
{
    // Nested paragraphs are searched from a list of their own.
    struct Range {
        tyk::tykParagraph* paragraph;
        uint32_t first, end;
    };
    std::vector<Range> ranges{{paragraph, first, std::min(end, tyk::tykParagraphLength(paragraph))}};
    while (!ranges.empty()) {
        // Copied and removed before the loop, which may push nested ranges and move the vector's
        // entries.
        const Range range = ranges.back();
        ranges.pop_back();
        for (uint32_t i = range.first; i < range.end; ++i) {
            const uint32_t kind = tyk::tykGlyphKind(range.paragraph, i);
            if (kind == tyk::tykGlyphGroup) {
                if (tyk::tykParagraph* nested = tyk::tykGlyphGroupContent(range.paragraph, i))
                    ranges.push_back(Range{nested, 0, nested->count});
                continue;
            }
            if (kind == tyk::tykGlyphGraphic)
                continue;
            if (kind > tyk::tykGlyphGraphic)
                throwPlainError(this, kInternalLayoutError);
            const int32_t size = tyk::tykGlyphFontSize(range.paragraph, i);
            // Strictly larger, so among slots of equal size the first one seen keeps the font.
            // Starting from size 0, a slot of size 0 is never chosen.
            if (size > *ioSize && tyk::tykGlyphFont(range.paragraph, i)) {
                *ioSize = size;
                *outFont = tyk::tykGlyphFont(range.paragraph, i);
            }
        }
    }
}

void TextBlockObject::computeBaselines(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end, bool vertical,
                                       tyk::tykBaselineRecord* out)
{
    *out = tyk::tykBaselineRecord{};
    tyk::tykFont* font = nullptr;
    int32_t size = 0;
    // A baseline font set on the block wins over what the text holds and makes the range
    // irrelevant. With neither that nor any font in the range, the record stays all zero, which is
    // what an empty line without a baseline font gets.
    if (FontDescriptionObject* description = m_baselineFontDescription.value()) {
        font = resolveTextEngineFont(toplevel(), description->state());
        size = fixedRound(m_baselineFontSize);
    } else if (paragraph) {
        findLargestFont(paragraph, first, end, &size, &font);
    }
    if (!font)
        return;
    tyk::tykStatus status = 0;
    tyk::tykFontBaselines(&status, font, size, static_cast<uint32_t>(m_baselineZero), vertical, out->words);
    throwIfTextServicesFailed(status, toplevel());
    // Words 6 and 7 are the extents above and below: the ideographic box when the block's zero is
    // one of the ideographic baselines, else ascent and descent.
    const bool ideographic = m_baselineZero <= kIdeographicBottom;
    out->words[6] = ideographic ? out->words[kIdeographicTop] : out->words[kAscent];
    out->words[7] = ideographic ? out->words[kIdeographicBottom] : out->words[kDescent];
}

// ---- Line creation

void TextBlockObject::keepSoftHyphensUnbroken(tyk::tykParagraph* paragraph, uint32_t length)
{
    // A word breaks at its soft hyphens only through the hyphenated
    // alternatives (which show the hyphen), never as at a plain break.
    for (uint32_t i = 0; i + 1 < length; ++i) {
        // Class 2 after a soft hyphen is lowered to 1, the class that DoCreateTextLine reports as
        // an emergency break when a line ends there.
        if (tyk::tykGlyphKind(paragraph, i) == tyk::tykGlyphCharacter && tyk::tykGlyphCode(paragraph, i) == kSoftHyphen
            && tyk::tykParagraphBreakClass(paragraph, i + 1) == 2)
            tyk::tykGlyphSetBreakClass(paragraph, i + 1, 1);
    }
}

tyk::tykBreakAlternativeSource* TextBlockObject::hyphenation()
{
    // Null while the content has shown no soft hyphen, so the breaker gets no alternatives to try.
    return m_hyphenationHelper ? &m_hyphenationHelper->source : nullptr;
}

tyk::tykJustifier* TextBlockObject::servicesJustifier()
{
    TextJustifierObject* justifier = m_textJustifier.value();
    return justifier ? justifier->getTextServicesJustifier() : nullptr;
}

void TextBlockObject::composeParagraph(bool* freshlyComposed, uint32_t* total)
{
    *freshlyComposed = false;
    *total = 0;
    // The state goes from 0 (nothing built) through 1 (text and formats in) to 2 (shaped). The
    // tests follow one another, so a call in state 0 does both steps, and one after findBoundary,
    // which stops at 1, does the second alone.
    if (m_paragraphState == 0) {
        buildParagraph();
        m_paragraphState = 1;
    }
    if (m_paragraphState == 1) {
        // Justifier, soft hyphens and automatic rotation must be settled before shaping. The total
        // is the slot count that shaping answers, which need not be the length read here.
        const uint32_t length = tyk::tykParagraphLength(m_paragraph);
        tyk::tykParagraphApplyJustifier(m_paragraph, 0, length, servicesJustifier());
        if (m_hyphenationHelper)
            keepSoftHyphensUnbroken(m_paragraph, length);
        tyk::tykParagraphResolveAutoRotation(m_paragraph, 0, length, m_lineRotation == 3 ? 1 : 0, 0);
        const uint32_t flags = useNonLinearScaling() ? 0x24000 : 0;
        TextServicesContext* context = getTextServices(toplevel());
        *total = tyk::tykParagraphShape(m_paragraph, 0, length, context ? context->fallback : nullptr, flags);
        m_paragraphState = 2;
        *freshlyComposed = true;
    } else if (m_paragraphState == 2) {
        *total = tyk::tykParagraphLength(m_paragraph);
    }
    throwIfTextServicesFailed(tyk::tykParagraphStatus(m_paragraph), toplevel());
}

TextLineObject* TextBlockObject::DoCreateTextLine(TextLineObject* previousLine, double width, double lineOffset,
                                                  bool fitSomething, TextLineObject* lineToReuse)
{
    // A width the breaker cannot take in fixed point is refused before
    // anything changes (the compiled check lets NaN through).
    if (!std::isfinite(width) || width * 2048.0 >= 2147483647.0 || width * 2048.0 <= -2147483648.0)
        toplevel()->throwArgumentErrorWithName(kInvalidArgument, "width");
    // The line is released from whichever block holds it before it is filled again; that may be
    // another block than this one.
    if (lineToReuse) {
        if (TextBlockObject* owner = lineToReuse->get_textBlock())
            owner->doReleaseLines(lineToReuse, lineToReuse, true);
    }
    bool locked = false;
    // The lock is held for the whole of the guarded body, early returns included, and released on
    // both ways out.
    textServicesLock(&locked, false);
    TextLineObject* made = nullptr;
    ExceptionFrame guard;
    guard.run(
        core(),
        [&] {
            // Content compatible with older players keeps graphics without
            // a display object in the text: the line is handed that choice.
            const bool compatFlag = true;
            const bool vertical = isVertical(m_lineRotation);
            // A reused line that has no content, or no width and no demand to fit something, is
            // turned into an empty line and marked invalid. Baselines are still computed, so a
            // baseline font on the block counts. null is answered in this case, not the line.
            if (lineToReuse && (!m_content.value() || (width == 0 && !fitSomething))) {
                tyk::tykBaselineRecord empty{};
                computeBaselines(nullptr, 0, 0, vertical, &empty);
                TextLineObject::initEmpty(lineToReuse, this, empty, m_lineRotation, compatFlag);
                lineToReuse->setValidityInternal(core()->internLatin1("invalid", 7), false);
                if (width == 0)
                    storeResult("insufficientWidth");
                return;
            }
            tyk::tykJustifier* justifier = servicesJustifier();
            bool freshlyComposed = false;
            uint32_t total = 0;
            composeParagraph(&freshlyComposed, &total);
            // The previous line's end is the new start, so lines have to be made in order. A start
            // at or past the total means that all the text has been broken, which also covers a
            // block without content.
            const uint32_t start = previousLine ? previousLine->paragraphEnd() : 0;
            if (start >= total) {
                storeResult("complete");
                return;
            }
            // Both records live on the stack and serve the repeated breaks below as well as the
            // new one; the callbacks hold nothing beyond this call.
            TabStopRecord tabs{{tabStopCallback}, this, lineOffset, {}};
            TextCompareRecord compare{{textCompareCallback}, this, nullptr, {}, false};
            if (ContentElementObject* content = m_content.value())
                compare.source = content->rawTextValue();
            const int32_t fixedWidth = fixedRound(width);
            // Lines broken with a hyphen change the paragraph: the valid
            // lines up to the previous one are broken again from there.
            if (previousLine && freshlyComposed && m_firstLine.value()) {
                bool replaying = false;
                // Ends after previousLine itself, as the next line is the one whose previous line
                // is previousLine. An invalid line ends it too.
                for (TextLineObject* line = m_firstLine.value();
                     line && line->isValid() && line->get_previousLine() != previousLine; line = line->get_nextLine()) {
                    // Lines before the first hyphenated one left the slots alone, so they are
                    // skipped. From that one on, each line is broken again in order, since each
                    // start refers to the paragraph as changed by the lines before it.
                    if (line->brokeWithHyphen())
                        replaying = true;
                    if (!replaying)
                        continue;
                    const uint32_t from = line->get_previousLine() ? line->get_previousLine()->paragraphEnd() : 0;
                    tyk::tykBreakRecord again{};
                    // Uses the width and the fit choice the line was made with, so that it breaks
                    // in the same place as before. The result is not kept; the change to the
                    // paragraph is what counts.
                    tyk::tykBreakLine(m_paragraph, from, total, static_cast<uint32_t>(m_bidiLevel),
                                      fixedRound(line->get_specifiedWidth()), line->fitSomething(), justifier,
                                      &tabs.source, &compare.matcher, hyphenation(), &again);
                    // Read again because a hyphenated break can change the number of slots, and
                    // the next break needs the current one.
                    total = tyk::tykParagraphLength(m_paragraph);
                }
            }
            tyk::tykBreakRecord record{};
            tyk::tykBreakLine(m_paragraph, start, total, static_cast<uint32_t>(m_bidiLevel), fixedWidth, fitSomething,
                              justifier, &tabs.source, &compare.matcher, hyphenation(), &record);
            throwIfTextServicesFailed(tyk::tykParagraphStatus(m_paragraph), toplevel());
            // Not even one slot fitted. No line has been linked or invalidated up to here, so the
            // block's chain is unchanged.
            if (record.endPosition == start) {
                storeResult("insufficientWidth");
                return;
            }
            tyk::tykBaselineRecord baselines{};
            // Needs the final end of the line, as the largest font is searched in the line's own
            // slots. Positioning then uses the result.
            computeBaselines(m_paragraph, start, record.endPosition, vertical, &baselines);
            tyk::tykParagraphPositionLine(m_paragraph, start, record.endPosition, baselines);
            throwIfTextServicesFailed(tyk::tykParagraphStatus(m_paragraph), toplevel());
            // Turns a paragraph position into an index into the raw text. The two drift apart
            // where surrogate pairs or nested groups put several characters into one slot.
            const auto charOf = [&](uint32_t position) {
                return static_cast<int32_t>(tyk::tykParagraphPositionWord(m_paragraph, position) & tyk::tykAuxIndexMask);
            };
            const int32_t charStart = charOf(start);
            const int32_t charBreak = charOf(record.breakPosition);
            const int32_t charEnd = charOf(record.endPosition);
            TextLineObject* lineAfter = lineAtCharIndex(charEnd, true);
            // The old text length in front of the following line. It must be summed before the
            // links are cut below, since the sum walks back over them.
            int64_t oldLength = 0;
            if (lineAfter == lineToReuse) {
                lineAfter = nullptr;
            } else if (lineAfter) {
                for (TextLineObject* line = lineAfter->get_previousLine(); line; line = line->get_previousLine())
                    oldLength += line->get_rawTextLength();
            }
            // Marks whatever lines covered these characters before, ahead of the new line taking
            // them over.
            invalidateCharRange(charStart, charEnd - charStart, false);
            TextLineObject* line = lineToReuse;
            if (!line) {
                auto* cls = static_cast<TextLineClass*>(playerToplevelOf(this)->resolveClassById(TextLineObject::kClassId));
                line = cls->newLine();
            } else {
                // A reused line leaves its old neighbours first, so that no line still points to
                // it from its former place.
                if (TextLineObject* next = line->get_nextLine())
                    next->setPreviousLine(nullptr);
                if (TextLineObject* previous = line->get_previousLine())
                    previous->setNextLine(nullptr);
            }
            // The line that followed previousLine loses its back link, and below the line before
            // lineAfter loses its forward link. The new line then goes between the two without any
            // old line pointing into the chain.
            if (previousLine) {
                if (TextLineObject* next = previousLine->get_nextLine())
                    next->setPreviousLine(nullptr);
            }
            if (lineAfter) {
                if (TextLineObject* previous = lineAfter->get_previousLine())
                    previous->setNextLine(nullptr);
            }
            TextLineObject::Fill fill{this,       previousLine, lineAfter,        width,     start,
                                      charStart,  charBreak,    charEnd,          m_paragraph, baselines,
                                      m_lineRotation, record,   fitSomething,     lineToReuse, compatFlag,
                                      m_scalingMode == 3, static_cast<uint32_t>(m_bidiLevel)};
            TextLineObject::initFromBreak(line, fill);
            // Without a previous line this one starts the chain.
            if (!previousLine)
                m_firstLine = line;
            if (!lineAfter) {
                m_lastLine = line;
            } else {
                int64_t newLength = 0;
                bool allValid = true;
                // Sums from the new line back to the first one, to be compared with oldLength.
                for (TextLineObject* at = line; at; at = at->get_previousLine()) {
                    newLength += at->get_rawTextLength();
                    allValid = allValid && at->isValid();
                }
                // The same length in front, all of it valid, means that the following lines still
                // begin where they did. The run of possibly invalid lines is made valid again, up
                // to the first line in another state.
                if (newLength == oldLength && allValid) {
                    // Both names are interned, so the loop can compare validity by pointer.
                    String* valid = core()->internLatin1("valid", 5);
                    String* possiblyInvalid = core()->internLatin1("possiblyInvalid", 15);
                    for (TextLineObject* at = lineAfter; at && at->get_validity() == possiblyInvalid;
                         at = at->get_nextLine())
                        at->setValidityInternal(valid, false);
                } else if (newLength != oldLength) {
                    // Keeps the chain's total length unchanged. If 20 units stood before the
                    // following line and 23 do now, a following line of 10 units is left with 7.
                    lineAfter->setRawTextLength(
                        static_cast<int32_t>(lineAfter->get_rawTextLength() - (newLength - oldLength)));
                }
            }
            markFirstInvalidLineStale();
            // Break class 1 at the line's end means that the text was cut where it offers no
            // regular break.
            storeResult(tyk::tykParagraphBreakClass(m_paragraph, record.endPosition) == 1 ? "emergency" : "success");
            made = line;
        },
        [&](Exception* exception) {
            // Unlocked before the exception is dispatched, so that whatever the dispatch runs does
            // not find the text services locked by this call.
            textServicesUnlock(&locked);
            dispatchEventInMovie(exception);
            made = nullptr;
        });
    textServicesUnlock(&locked);
    return made;
}

// ---- Boundaries

int32_t TextBlockObject::findBoundary(int32_t index, bool forward, bool word)
{
    ContentElementObject* content = m_content.value();
    const int32_t length = content ? content->rawTextLength() : 0;
    // The index must name an existing character; the length itself is refused, and so is every
    // index of an empty block.
    if (index < 0 || index >= length)
        throwRangeError(this, kIndexOutOfBounds);
    // An index that lies in no line is accepted; one in a line that is not valid is refused.
    TextLineObject* line = lineAtCharIndex(index, false);
    if (line && !line->isValid())
        throwIllegalOperation(this, kInvalidLineUse);
    // Boundaries need the text and formats but no shaping, so the build stops at state 1 and
    // composeParagraph goes on from there when a line is made.
    if (m_paragraphState == 0) {
        bool locked = false;
        textServicesLock(&locked, false);
        ExceptionFrame guard;
        guard.run(
            core(),
            [&] {
                buildParagraph();
                m_paragraphState = 1;
            },
            [&](Exception* exception) {
                textServicesUnlock(&locked);
                dispatchEventInMovie(exception);
            });
        textServicesUnlock(&locked);
    }
    const int32_t result = forward ? tyk::tykParagraphNextBoundary(m_paragraph, index, word)
                                   : tyk::tykParagraphPreviousBoundary(m_paragraph, index, word);
    // The services answer -1 when they find no boundary, which reaches script as an argument error
    // and not as an index.
    if (result == -1)
        throwArgumentError(this, kIndexOutOfBounds);
    return result;
}

}  // namespace tolvane
