/*
 * Holds a text block's options and the doubly linked chain of lines made from its content, and
 * keeps line validity in step with both. The setters for content, bidi level, justifier, rotation
 * and tab stops store their value and then call invalidateLines over the whole chain, which also
 * resets the paragraph state. Elements report their own edits through a table of callbacks that
 * leads to the same method. The first invalid line is cached and searched for again only after it
 * was marked stale. Releasing lines cuts a run out of the chain and joins its neighbours.
 */
#include "api/text/engine/TextBlockObject.h"

#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/FontDescriptionObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TabStopObject.h"
#include "api/text/engine/TextElementObject.h"
#include "api/text/engine/TextEngineFonts.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/text/engine/TextJustifierObject.h"
#include "api/text/engine/TextLineObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "vm/core/AvmCore.h"
#include "text/classic/TextDumpWriter.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

// HyphenationHelper is only forward declared in the header, so its deletion has to go through this
// function. releaseParagraph calls it with null too, when no helper was made.
void destroyHyphenationHelper(TextBlockObject::HyphenationHelper* helper);

namespace {

using namespace textengine;

// The codes equal the Baseline enum of the header, since m_baselineZero is stored as the plain
// integer. The entry with the null name ends the table.
const Enum kBaselines[] = {{"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2},
                           {"roman", 3},          {"ascent", 4},            {"descent", 5},
                           {nullptr, 0}};

// What elements ask of the block holding them.
ContentElementObject* blockContent(ScriptObject* block)
{
    return static_cast<TextBlockObject*>(block)->get_content();
}

// Passes true for contentChanged, so an element's edit also resets the paragraph state, even when
// the range lies in no existing line.
void blockInvalidateCharRange(ScriptObject* block, int32_t index, int32_t length)
{
    static_cast<TextBlockObject*>(block)->invalidateCharRange(index, length, true);
}

void blockInvalidateLinesFrom(ScriptObject* block, int32_t index)
{
    auto* self = static_cast<TextBlockObject*>(block);
    // The lookup is quiet because an index at or past the end of the text is legitimate here. With
    // 10 units of text, index 10 finds no line and the last line is taken instead. A block without
    // lines passes two nulls, and only the paragraph state is reset.
    TextLineObject* first = self->lineAtCharIndex(index, true);
    if (!first)
        first = self->get_lastLine();
    self->invalidateLines(first, self->get_lastLine(), true);
}

const ContentElementObject::BlockRequests kBlockRequests = {blockContent, blockInvalidateCharRange,
                                                            blockInvalidateLinesFrom};

// Installed when the program starts: every element a block holds asks that
// block (a program may install requests of its own over them).
const bool kBlockRequestsInstalled = [] {
    ContentElementObject::setBlockRequests(&kBlockRequests);
    return true;
}();

ObjectVectorObject* vectorOf(ScriptObject* value)
{
    return static_cast<ObjectVectorObject*>(value);
}

}  // namespace

// ---- Construction

TextBlockObject::TextBlockObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

// The paragraph goes before the font movie list because those movies own the embedded fonts it
// uses. releaseParagraph only sets the list's count to zero, so the list itself is freed here.
TextBlockObject::~TextBlockObject()
{
    releaseParagraph();
    m_fontMovies.free();
    m_content = nullptr;
    m_firstLine = nullptr;
    m_lastLine = nullptr;
    m_firstInvalidLine = nullptr;
    m_textJustifier = nullptr;
    m_tabStops = nullptr;
    m_baselineFontDescription = nullptr;
    m_textLineCreationResult = nullptr;
    m_graphics = nullptr;
}

TextBlockClass::TextBlockClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    (void)kBlockRequestsInstalled;
}

// ---- Properties

void TextBlockObject::set_baselineFontSize(double value)
{
    if (value < 0)
        throwArgumentError(this, kInvalidArgument);
    m_baselineFontSize = value;
}

String* TextBlockObject::get_baselineZero()
{
    return enumName(this, kBaselines, "baselineZero", m_baselineZero);
}

void TextBlockObject::set_baselineZero(String* value)
{
    m_baselineZero = enumCode(this, kBaselines, "baselineZero", value);
}

void TextBlockObject::set_content(ContentElementObject* value)
{
    if (value) {
        // Only these three element kinds, or classes derived from them, can be the root of a
        // block.
        const bool kind = dynamic_cast<TextElementObject*>(value) || dynamic_cast<GraphicElementObject*>(value)
                          || dynamic_cast<GroupElementObject*>(value);
        // An element that already sits in a group is refused, as it would otherwise have both a
        // group and a block as its direct holder.
        if (!kind || value->get_groupElement())
            throwArgumentError(this, kInvalidArgument);
    }
    // The old element must be detached before the new one is attached. When the same element is
    // set again, the reverse order would leave it as the content but without its block.
    if (ContentElementObject* old = m_content.value())
        old->setTextBlock(nullptr);
    m_content = value;
    if (value)
        value->setTextBlock(this);
    // For a block without lines both arguments are null. The call is still needed, because it
    // drops the paragraph state and the last creation result.
    invalidateLines(m_firstLine.value(), m_lastLine.value(), true);
}

void TextBlockObject::set_bidiLevel(int32_t value)
{
    if (value < 0)
        throwArgumentError(this, kInvalidArgument);
    m_bidiLevel = value;
    invalidateLines(m_firstLine.value(), m_lastLine.value(), true);
}

void TextBlockObject::setTextJustifier(TextJustifierObject* value)
{
    // Unlike the content and the tab stops, the justifier cannot be cleared by setting null.
    checkNotNull(this, value, "textJustifier");
    if (!dynamic_cast<SpaceJustifierObject*>(value) && !dynamic_cast<EastAsianJustifierObject*>(value))
        throwArgumentError(this, kInvalidArgument);
    m_textJustifier = value;
    invalidateLines(m_firstLine.value(), m_lastLine.value(), true);
}

String* TextBlockObject::get_lineRotation()
{
    return enumName(this, kElementRotations, "lineRotation", m_lineRotation);
}

void TextBlockObject::set_lineRotation(String* value)
{
    m_lineRotation = enumCode(this, kElementRotations, "lineRotation", value);
    invalidateLines(m_firstLine.value(), m_lastLine.value(), true);
}

ScriptObject* TextBlockObject::getTabStops()
{
    return m_tabStops.value();
}

void TextBlockObject::setTabStops(ScriptObject* value)
{
    if (value) {
        ObjectVectorObject* stops = vectorOf(value);
        // Starting below every finite position lets the first stop pass wherever it is. Positions
        // may repeat but not fall: 10, 20, 20 is accepted, while 10, 30, 20 throws at the third
        // entry.
        double largest = -INFINITY;
        const uint32_t count = stops->get_length();
        for (uint32_t i = 0; i < count; ++i) {
            const Atom entry = stops->getElement(i);
            // A null entry, or an object of another class, becomes a null stop and is rejected
            // below.
            auto* stop = isNonNullObject(entry) ? dynamic_cast<TabStopObject*>(atomToObject(entry)) : nullptr;
            if (!stop || stop->get_position() < largest)
                throwArgumentError(this, kInvalidArgument);
            largest = std::max(largest, stop->get_position());
        }
    }
    // Reached only after every entry passed, so a throw leaves the previous stops and the lines as
    // they were. Null skips the checks and clears the stops.
    m_tabStops = value;
    invalidateLines(m_firstLine.value(), m_lastLine.value(), true);
}

TextLineObject* TextBlockObject::get_firstInvalidLine()
{
    if (!m_firstInvalidLineStale)
        return m_firstInvalidLine.value();
    // The flag is cleared before the search, so that finding no invalid line is remembered as well
    // and later calls return null without walking the chain.
    m_firstInvalidLineStale = false;
    m_firstInvalidLine = nullptr;
    for (TextLineObject* line = m_firstLine.value(); line; line = line->get_nextLine()) {
        if (!line->isValid()) {
            m_firstInvalidLine = line;
            break;
        }
    }
    return m_firstInvalidLine.value();
}

void TextBlockObject::storeResult(const char* result)
{
    m_textLineCreationResult = result ? core()->internLatin1(result, static_cast<int32_t>(strlen(result))) : nullptr;
}

// ---- The line chain

void TextBlockObject::markFirstInvalidLineStale()
{
    // The pointer is dropped together with the flag, so the block does not hold on to a line that
    // may have left the chain.
    m_firstInvalidLineStale = true;
    m_firstInvalidLine = nullptr;
}

// Marks lines from first to the end of the chain; last does not stop the walk, it only decides how
// strongly later lines are marked. Take lines A, B, C, D and the range B to C. With contentChanged
// all four become invalid, A included. Without it A is untouched, B and C become invalid, and a
// valid D becomes possiblyInvalid.
void TextBlockObject::invalidateLines(TextLineObject* first, TextLineObject* last, bool contentChanged)
{
    if (first && last) {
        String* invalid = core()->internLatin1("invalid", 7);
        String* possiblyInvalid = core()->internLatin1("possiblyInvalid", 15);
        String* valid = core()->internLatin1("valid", 5);
        TextLineObject* line = first;
        // The line before is included because the text after a break can influence where that
        // break falls.
        if (contentChanged && first->get_previousLine())
            line = first->get_previousLine();
        bool passedLast = false;
        for (; line; line = line->get_nextLine()) {
            if (contentChanged || !passedLast) {
                line->setValidityInternal(invalid, false);
            } else {
                // The strings are interned, so comparing pointers is enough. A line in any state
                // other than these two is set to invalid, never raised to possiblyInvalid.
                String* now = line->get_validity();
                line->setValidityInternal(now == valid || now == possiblyInvalid ? possiblyInvalid : invalid, false);
            }
            if (line == last)
                passedLast = true;
        }
        markFirstInvalidLineStale();
    }
    // Runs even when there were no lines to mark. The paragraph itself stays allocated; only its
    // state goes back to 0.
    if (contentChanged) {
        m_paragraphState = 0;
        m_textLineCreationResult = nullptr;
    }
}

void TextBlockObject::invalidateCharRange(int32_t begin, int32_t length, bool contentChanged)
{
    TextLineObject* first = lineAtCharIndex(begin, true);
    // The range's last index is inclusive: begin 5 and length 3 look up index 7. A length of zero
    // or less uses begin alone.
    TextLineObject* last = lineAtCharIndex(length > 0 ? begin + length - 1 : begin, true);
    // Text beyond the existing lines has no line of its own, so the range then reaches to the end
    // of the chain.
    if (!last)
        last = m_lastLine.value();
    invalidateLines(first, last, contentChanged);
}

TextLineObject* TextBlockObject::lineAtCharIndex(int32_t index, bool quiet)
{
    // Without content every index is outside it.
    ContentElementObject* content = m_content.value();
    const int32_t length = content ? content->rawTextLength() : 0;
    if (index < 0 || index >= length) {
        if (!quiet)
            throwRangeError(this, kIndexOutOfBounds);
        return nullptr;
    }
    // Lines hold only their lengths, so the position is found by adding these up from the first
    // line. With lengths 4 and 6, index 3 is in the first line and index 4 in the second, because
    // the sum must exceed the index. The 64-bit sum cannot overflow on the way.
    int64_t sum = 0;
    for (TextLineObject* line = m_firstLine.value(); line; line = line->get_nextLine()) {
        sum += line->get_rawTextLength();
        if (sum > index)
            return line;
    }
    // The index is inside the content, but the lines made so far do not reach it. The
    // script-facing lookup then answers with the last line, which is null if there are none.
    return quiet ? nullptr : m_lastLine.value();
}

void TextBlockObject::doReleaseLines(TextLineObject* first, TextLineObject* last, bool quiet)
{
    if (quiet && (!first || !last))
        return;
    checkNotNull(this, first, "firstLine");
    checkNotNull(this, last, "lastLine");
    // Both lines must belong to this block's chain. Their positions are counted to prove that and
    // to learn which comes first; the walk ends once both are found.
    int32_t firstAt = -1;
    int32_t lastAt = -1;
    int32_t at = 0;
    for (TextLineObject* line = m_firstLine.value(); line && (firstAt < 0 || lastAt < 0);
         line = line->get_nextLine(), ++at) {
        if (line == first)
            firstAt = at;
        if (line == last)
            lastAt = at;
    }
    if (firstAt < 0 || lastAt < 0) {
        if (quiet)
            return;
        throwArgumentError(this, kInvalidArgument);
    }
    // The arguments may come in either order: releasing C to A does the same as A to C.
    if (firstAt > lastAt)
        std::swap(first, last);
    // The neighbours have to be read before the loop below clears the links of the run.
    TextLineObject* before = first->get_previousLine();
    TextLineObject* after = last->get_nextLine();
    String* invalid = core()->internLatin1("invalid", 7);
    bool inRun = true;
    // Goes on past the run to the end of the chain. Lines after it are marked invalid but keep
    // their block and links, since the text before them is no longer laid out.
    for (TextLineObject* line = first; line;) {
        // Read first, because a line inside the run loses its next link below.
        TextLineObject* next = line->get_nextLine();
        line->setValidityInternal(invalid, false);
        if (inRun) {
            const bool end = line == last;
            line->setTextBlock(nullptr);
            line->setNextLine(nullptr);
            line->setPreviousLine(nullptr);
            if (end)
                inRun = false;
        }
        line = next;
    }
    // Joins what is left. Releasing B to C from A, B, C, D links A and D; a run at either end
    // moves m_firstLine or m_lastLine; releasing the whole chain clears both.
    if (before && !after) {
        m_lastLine = before;
        before->setNextLine(nullptr);
    } else if (before && after) {
        before->setNextLine(after);
        after->setPreviousLine(before);
    } else if (after) {
        m_firstLine = after;
        after->setPreviousLine(nullptr);
    } else {
        m_firstLine = nullptr;
        m_lastLine = nullptr;
    }
}

// The content, the lines and their validity are kept; only the data for making further lines is
// given up.
void TextBlockObject::releaseLineCreationData()
{
    releaseParagraph();
    m_paragraphState = 0;
}

// Frees the paragraph and resets what was gathered for it, leaving m_paragraphState to the caller.
// Pointers are nulled, so calling it again, as the destructor may, does nothing more.
void TextBlockObject::releaseParagraph()
{
    if (m_paragraph) {
        tyk::tykParagraphDestroy(m_paragraph);
        m_paragraph = nullptr;
    }
    destroyHyphenationHelper(m_hyphenationHelper);
    m_hyphenationHelper = nullptr;
    m_hasSurrogates = false;
    m_fontMovies.count = 0;
    m_graphics = nullptr;
}

bool TextBlockObject::useNonLinearScaling() const
{
    // This player's platform hook for non-linear font scaling answers no, as
    // the iOS player's does: the scaling mode and the block's flag then
    // never ask the shaper for it.
    constexpr bool kPlatformScalesNonLinearly = false;
    if (!kPlatformScalesNonLinearly)
        return false;
    if (m_scalingMode == 2)
        return true;
    return m_scalingMode == 0 && m_applyNonLinearFontScaling;
}

// A word outside the array, a null entry or an object of another class gives null, so callers must
// expect it.
GraphicElementObject* TextBlockObject::graphicOfSlot(uint32_t clientWord) const
{
    auto* graphics = static_cast<ArrayObject*>(m_graphics.value());
    if (!graphics || clientWord >= graphics->getLength())
        return nullptr;
    const Atom value = graphics->getUintProperty(clientWord);
    return isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr;
}

void TextBlockObject::dispatchEventInMovie(Exception* exception)
{
    // When the core is not a player core, nothing is reported.
    if (auto* player = dynamic_cast<PlayerAvmCore*>(core()))
        player->reportUncaughtError(exception, toplevel());
}

String* TextBlockObject::dump()
{
    // The block's lines from the first, as long as they are valid.
    TextDumpWriter writer(0);
    writer.append(TextLineObject::kDumpHeader);
    writer.openTag("<block>\n");
    ++writer.depth;
    // Stops at the first line that is not valid, even if valid ones follow; a block whose first
    // line is invalid dumps as an empty block element.
    for (TextLineObject* line = m_firstLine.value(); line && line->isValid(); line = line->get_nextLine())
        line->dumpLine(writer);
    --writer.depth;
    writer.openTag("</block>\n");
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(writer.out.data()),
                                     static_cast<int32_t>(writer.out.size()), false);
}

}  // namespace tolvane
