// The methods of TextField: replacement and selection, character and line
// geometry, line text, formats and format runs, and the field as the
// platform input method's client.
#include "api/text/TextFieldObject.h"

#include "api/text/TextFormatObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/text/StringRep16.h"
#include "text/classic/RichEdit.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <memory>

namespace tolvane {

namespace {

// A double, so dividing twips keeps the fraction: 250 twips become 12.5 pixels. getTextBounds
// divides by a whole 20 instead, because its box is in whole pixels.
constexpr double kTwipsPerPixel = 20.0;

// The running content's compatibility switch under which an unfocused
// field's selection is set live instead of remembered.
constexpr uint8_t kLiveSelectionCompatibility = 0x20;
// A byte index counted from zero, so the switch is looked up in the third byte of the flags, read
// as raw bytes and not as a wider integer.
constexpr int kLiveSelectionCompatibilityByte = 2;

// A borrowed view of UTF-16 text as the engine's buffer (never freed here).
TextBuffer borrowedBuffer(const std::u16string& text)
{
    // The view is valid only while the string it was made from lives and stays unchanged. An empty
    // string gives a null pointer with length 0, and the const is cast away only because the
    // engine's buffer type has no const form.
    TextBuffer buffer;
    buffer.length = static_cast<int32_t>(text.size());
    buffer.chars = text.empty() ? nullptr : reinterpret_cast<uint16_t*>(const_cast<char16_t*>(text.data()));
    return buffer;
}

// A string's UTF-16 units in an engine buffer, freed with the holder.
struct StringUnits {
    explicit StringUnits(const String* text) { buffer.setFromString(text); }
    ~StringUnits() { buffer.free(); }
    // Copying is ruled out because two holders would each free the same buffer.
    StringUnits(const StringUnits&) = delete;
    StringUnits& operator=(const StringUnits&) = delete;
    TextBuffer buffer;
};

}  // namespace

// Raises the illegal-operation error when a style sheet governs the field. Callers run it before
// they change anything, so a refused call leaves text and formats as they were.
void TextFieldObject::styleSheetGuard(RichEdit* field)
{
    if (field->hasStyleSheet())
        throwPlayerError(playerToplevel()->resolveClassById(kIllegalOperationErrorClassId), kStyleSheetAttached);
}

// ---- Replacement and selection

void TextFieldObject::replaceText(int32_t beginIndex, int32_t endIndex, String* newText)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // The engine test comes first, so a field without an engine ignores even a null text and
    // raises nothing.
    PlayerToplevel::of(toplevel())->checkNullArgument(newText ? newText->toAtom() : kNullObjectAtom, "text");
    styleSheetGuard(field);
    // A reversed or negative range is dropped silently: (5, 3) and (-1, 2) do nothing and raise no
    // error. An end past the text is not tested here and goes on to the engine.
    if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0)
        return;
    // The old selection numbers come back as they were, cut to the new
    // length; made now, or when the busy engine is idle.
    const StringUnits units(newText);
    field->replaceTextRange(beginIndex, endIndex, units.buffer.chars, units.buffer.length);
    markDirty();
}

void TextFieldObject::replaceSelectedText(String* value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "text");
    styleSheetGuard(field);
    const StringUnits units(value);
    field->replaceSelectedText(units.buffer.chars, units.buffer.length);
    // This follows the replacement because marking dirty also gives the engine its chance to make
    // the changes it had to postpone.
    markDirty();
}

void TextFieldObject::setSelection(int32_t beginIndex, int32_t endIndex)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // These start as the requested range and are replaced by the current one only in the unfocused
    // case below, so the last call of the method either applies the request or puts the old
    // selection back.
    int32_t finalStart = beginIndex;
    int32_t finalEnd = endIndex;
    const auto* compatibility = reinterpret_cast<const uint8_t*>(core()->currentCompatibilityFlags());
    const bool liveAlways =
        compatibility && (compatibility[kLiveSelectionCompatibilityByte] & kLiveSelectionCompatibility) != 0;
    CorePlayer* player = corePlayer();
    SObject* own = node();
    // Only fields on the main display list take the remembered path; a field on another list has
    // its live selection set even while it is unfocused.
    const bool onMainWindow = player && player->displayListOfNode(own) == player->mainDisplayList();
    if (!liveAlways && onMainWindow && own != focusedNode() && !field->alwaysShowSelection) {
        // An unfocused field keeps the request as its remembered selection.
        finalStart = std::min(field->selStart, field->selEnd);
        // The engine can remember only its live selection, so the request is made live for a
        // moment, remembered and then undone. With 2 to 4 selected, asking for 7 to 9 selects 7 to
        // 9, remembers it, and the final call puts 2 to 4 back. The old ends must be read before
        // the first call overwrites them.
        finalEnd = std::max(field->selStart, field->selEnd);
        field->setSelection(beginIndex, endIndex, false, false, true, false);
        field->rememberSelection();
    }
    field->setSelection(finalStart, finalEnd, false, false, true, false);
}

// ---- Geometry

RectangleObject* TextFieldObject::getCharBoundaries(int32_t charIndex)
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // The stage matrix is brought up to date before the geometry is asked for, as in the point
    // queries below; the box could otherwise come from an outdated placement.
    field->computeStageMatrix();
    SRECT box{};
    // The engine answers false when it has no box for the index, and the script then gets null,
    // not an error.
    if (!field->getCharBoundaries(charIndex, &box, false))
        return nullptr;
    PlayerToplevel* top = playerToplevel();
    // The edges become a position and a size: a box from 40 to 140 twips across gives x 2 and
    // width 5. The signature needs one letter for each number passed.
    return reinterpret_cast<RectangleObject*>(top->constructWithSignature(
        top->resolveClassById(kRectangleClassId), "nnnn", box.xmin / kTwipsPerPixel, box.ymin / kTwipsPerPixel,
        (box.xmax - box.xmin) / kTwipsPerPixel, (box.ymax - box.ymin) / kTwipsPerPixel));
}

int32_t TextFieldObject::getCharIndexAtPoint(double x, double y)
{
    RichEdit* field = engine();
    // Minus one also stands for a missing engine, since 0 is a valid character index.
    if (!field)
        return -1;
    field->computeStageMatrix();
    return field->charIndexAtPoint(x, y);
}

int32_t TextFieldObject::getCharIndexNearestPoint(double x, double y)
{
    RichEdit* field = engine();
    if (!field)
        return -1;
    field->computeStageMatrix();
    return field->charIndexNearestPoint(x, y);
}

int32_t TextFieldObject::getLineIndexAtPoint(double x, double y)
{
    RichEdit* field = engine();
    if (!field)
        return -1;
    field->computeStageMatrix();
    return field->lineIndexAtPoint(x, y);
}

// ---- Index queries

int32_t TextFieldObject::getLineIndexOfChar(int32_t charIndex)
{
    RichEdit* field = engine();
    // The index goes to the engine unchecked, here and in the two paragraph queries. Without an
    // engine the answer is 0, which a caller cannot tell from the first line.
    return field ? field->lineIndexOfChar(charIndex) : 0;
}

int32_t TextFieldObject::getFirstCharInParagraph(int32_t charIndex)
{
    RichEdit* field = engine();
    return field ? field->paragraphStart(charIndex) : 0;
}

int32_t TextFieldObject::getParagraphLength(int32_t charIndex)
{
    RichEdit* field = engine();
    return field ? field->paragraphLength(charIndex) : 0;
}

int32_t TextFieldObject::getLineLength(int32_t lineIndex)
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    // Valid lines run from 0 to lineCount - 1: with three lines, 2 passes and 3 raises the range
    // error. A field without an engine has already answered 0 by then.
    if (lineIndex < 0 || lineIndex >= field->lineCount)
        throwPlayerError(toplevel()->rangeErrorClass(), kIndexOutOfBounds);
    return field->lineLengthOrZero(lineIndex);
}

int32_t TextFieldObject::getLineOffset(int32_t lineIndex)
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    // No bounds test is made here, because the engine answers a negative start for a line it does
    // not have, and that becomes the range error.
    const int32_t start = field->lineStart(lineIndex);
    if (start < 0)
        throwPlayerError(toplevel()->rangeErrorClass(), kIndexOutOfBounds);
    return start;
}

String* TextFieldObject::getLineText(int32_t lineIndex)
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // The engine hands over a new array that is released when the method returns; a null array
    // means there is no such line. The length is asked for separately, so the text is not searched
    // for a terminator.
    std::unique_ptr<uint16_t[]> units(field->getLineText(lineIndex));
    if (!units)
        throwPlayerError(toplevel()->rangeErrorClass(), kIndexOutOfBounds);
    return newStringFromUnits(units.get(), field->lineLength(lineIndex));
}

ScriptObject* TextFieldObject::getLineMetrics(int32_t lineIndex)
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    if (lineIndex < 0 || lineIndex >= field->lineCount)
        throwPlayerError(toplevel()->rangeErrorClass(), kIndexOutOfBounds);
    double x = 0, width = 0, ascent = 0, descent = 0, height = 0, leading = 0;
    // The engine fills height after ascent and descent, while the script constructor takes it
    // before them. The order of the arguments below therefore differs from this one on purpose.
    field->getLineMetricsInPixels(lineIndex, &x, &width, &ascent, &descent, &height, &leading);
    PlayerToplevel* top = playerToplevel();
    return top->constructWithSignature(top->resolveClassById(kTextLineMetricsClassId), "nnnnnn", x, width, height,
                                       ascent, descent, leading);
}

// ---- Formats and runs

void TextFieldObject::formatRange(RichEdit* field, int32_t beginIndex, int32_t endIndex, int32_t* begin,
                                  int32_t* end)
{
    // Turns the script's pair, in which -1 means "not given", into a half-open range. For a text
    // of 5 characters the begin may be -1 to 4 and the end -1 or 1 to 5. An empty field accepts
    // only (-1, -1), which gives 0 to 0.
    const int32_t length = field->textLength;
    const bool beginValid = beginIndex >= -1 && beginIndex <= length - 1;
    const bool endValid = endIndex == -1 || (endIndex > 0 && endIndex <= length);
    if (!beginValid || !endValid)
        throwPlayerError(toplevel()->rangeErrorClass(), kIndexOutOfBounds);
    // Both left out means the whole text. A begin alone means one character, so (2, -1) gives 2 to
    // 3. An end alone counts from the start, so (-1, 3) gives 0 to 3.
    if (beginIndex == -1 && endIndex == -1) {
        *begin = 0;
        *end = length;
    } else if (endIndex == -1) {
        *begin = beginIndex;
        *end = beginIndex + 1;
    } else {
        *begin = std::max(beginIndex, 0);
        *end = endIndex;
    }
}

TextFormatObject* TextFieldObject::getTextFormat(int32_t beginIndex, int32_t endIndex)
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    int32_t begin = 0;
    int32_t end = 0;
    formatRange(field, beginIndex, endIndex, &begin, &end);
    TextFormatObject* format = TextFormatObject::create(toplevel());
    CorePlayer* player = corePlayer();
    // formatRange does not compare the two ends, so an empty or inverted range can arrive here.
    // The format is then returned as it was created, without asking the engine.
    if (format && format->record() && player && begin < end)
        format->record()->getRange(player->textServices(), field, begin, end);
    return format;
}

void TextFieldObject::setTextFormat(TextFormatObject* format, int32_t beginIndex, int32_t endIndex)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // The null test must come before the record is used below, where the format is dereferenced
    // without another check.
    PlayerToplevel::of(toplevel())->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    styleSheetGuard(field);
    int32_t begin = 0;
    int32_t end = 0;
    formatRange(field, beginIndex, endIndex, &begin, &end);
    CorePlayer* player = corePlayer();
    if (!format->record() || !player)
        return;
    format->record()->applyRange(player->textServices(), field, begin, end);
    markDirty();
    if (field->scrollV != 0) {
        const int32_t highest = field->calcMaxScrollV();
        if (field->scrollV > highest)
            field->setScrollV(highest);
    }
}

TextFormatObject* TextFieldObject::get_defaultTextFormat()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // A new object is made for each call and filled from the field's defaults, so two reads do not
    // give the same object.
    TextFormatObject* format = TextFormatObject::create(toplevel());
    CorePlayer* player = corePlayer();
    if (format && format->record() && player)
        format->record()->fromFieldDefaults(player->textServices(), field);
    return format;
}

void TextFieldObject::set_defaultTextFormat(TextFormatObject* format)
{
    RichEdit* field = engine();
    if (!field)
        return;
    PlayerToplevel::of(toplevel())->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    // A field with a style sheet refuses a new default format as it refuses setTextFormat, before
    // its defaults are touched.
    styleSheetGuard(field);
    CorePlayer* player = corePlayer();
    if (!format->record() || !player)
        return;
    format->record()->applyToFieldDefaults(player->textServices(), field);
    markDirty();
}

ArrayObject* TextFieldObject::getTextRuns(int32_t beginIndex, int32_t endIndex)
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // Unlike formatRange, this clamps instead of raising: with 10 characters, (-3, 50) becomes 0
    // to 10. Only a range that is inverted after clamping raises, such as (12, 20), which becomes
    // 12 to 10.
    const int32_t begin = std::max(beginIndex, 0);
    const int32_t end = std::min(endIndex, field->textLength);
    if (end < begin)
        throwPlayerError(toplevel()->argumentErrorClass(), kInvalidArgument, core()->newStringFromUtf8CString("0"),
                         core()->newStringFromUtf8CString("TextField"));
    PlayerToplevel* top = playerToplevel();
    ArrayObject* out = static_cast<ArrayClass*>(top->arrayClass.value())->newArray(0);
    TextRun* raw = nullptr;
    const int count = field->getTextRuns(begin, end, &raw);
    // The run array is allocated by the engine and owned by the caller, so it is taken over at
    // once.
    std::unique_ptr<TextRun[]> runs(raw);
    ClassClosure* runClass = top->resolveClassById(kTextRunClassId);
    CorePlayer* player = corePlayer();
    for (int i = 0; i < count; ++i) {
        TextFormatObject* format = TextFormatObject::create(toplevel());
        // A run without characters keeps the format as created, for the same reason as in
        // getTextFormat.
        if (format && format->record() && player && runs[i].begin < runs[i].end)
            format->record()->getRange(player->textServices(), field, runs[i].begin, runs[i].end);
        ScriptObject* run = top->constructWithSignature(runClass, "iio", runs[i].begin, runs[i].end, format);
        // A run that could not be made is stored as null, so the array keeps one entry for each
        // run and later ones keep their positions.
        const Atom value = run ? run->toAtom() : kNullObjectAtom;
        out->push(&value, 1);
    }
    return out;
}

String* TextFieldObject::getRawText()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // Differs from get_text in the separator passed: null here, a carriage return there. The copy
    // comes without a length, so it is counted up to the terminating zero; a null copy counts as 0
    // and gives the empty string.
    std::unique_ptr<uint16_t[]> units(field->copyText(0, field->textLength, nullptr));
    int32_t count = 0;
    while (units && units[count])
        ++count;
    return newStringFromUnits(units.get(), count);
}

DisplayObject* TextFieldObject::getImageReference(String* id)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(id ? id->toAtom() : kNullObjectAtom, "name");
    SObject* own = node();
    CorePlayer* player = corePlayer();
    if (!own || !player)
        return nullptr;
    StringRep16* wanted = StringRep16::createFromString(player, id);
    // Only direct children are searched, and the first match wins when two share a name. Children
    // whose name is not a string are passed over, and the loop does not start if the wanted name
    // could not be made.
    for (SObject* child = own->firstChild.value(); child && wanted; child = child->nextSibling.value()) {
        const ::ScriptAtom name = child->name.atom();
        if (!name.isStringType() || !name.stringValue())
            continue;
        if (StringRep16::equalsRef(name.stringValue(), wanted))
            return DisplayObject::ofNode(child);
    }
    return nullptr;
}

// ---- The input-method client

RichEdit* TextFieldObject::focusedEngine()
{
    // The input-method calls below act on the field that holds the focus, which need not be the
    // one they are called on. The answer is null when nothing is focused or the focused node has
    // no text engine.
    SObject* focused = focusedNode();
    return focused ? focused->ext().editText.value() : nullptr;
}

bool TextFieldObject::insertText(const std::u16string& text)
{
    RichEdit* field = focusedEngine();
    // Typed text is refused for read-only fields and for fields with a style sheet; false tells
    // the input method that nothing was inserted.
    if (!field || field->isReadOnly() || field->hasStyleSheet())
        return false;
    const TextBuffer typed = borrowedBuffer(text);
    field->insertBuffer(typed, true, true);
    dispatchChangeEvent();
    // The change event may have run script, so the field's node is looked at only after it.
    if (field->node)
        field->node->setDirty(SObject::Changed);
    return true;
}

void TextFieldObject::updateComposition(const std::u16string& text, const std::vector<coreplayer::ImeCompositionClause>&,
                                        int32_t selectionStart, int32_t selectionEnd)
{
    RichEdit* field = focusedEngine();
    if (!field)
        return;
    // The clauses are not used; only the text and the selection inside it reach the engine. No
    // change event is dispatched here, unlike in insertText, because the text is still
    // provisional.
    field->updateComposition(borrowedBuffer(text), selectionStart, selectionEnd);
    if (field->node)
        field->node->setDirty(SObject::Changed);
}

void TextFieldObject::confirmComposition(const std::u16string& text, bool)
{
    RichEdit* field = focusedEngine();
    if (!field)
        return;
    field->confirmComposition(borrowedBuffer(text));
    if (field->node)
        field->node->setDirty(SObject::Changed);
}

bool TextFieldObject::getTextBounds(int32_t start, int32_t, SRECT* bounds)
{
    RichEdit* field = focusedEngine();
    SRECT box{};
    // Only the first character's box is measured; the end of the range is not used, and the bounds
    // are left unwritten on failure.
    if (!field || !field->getCharBoundaries(start, &box, false))
        return false;
    // The box is in twips; the scroll offsets are engine lengths: both
    // become pixels before one is taken from the other.
    const bool throughMatrix = !field->usesEmbeddedFonts() && field->inverseValid;
    // Without embedded fonts the scroll lengths go through the inverse matrix, if it is valid;
    // otherwise they are converted directly, as in lengthToPixels.
    const MATRIX* inverse = throughMatrix ? &field->inverseMatrix : nullptr;
    const auto scrollX = static_cast<int32_t>(twipsToPixelsAlongX(field->swfVersion(), inverse, field->scrollH));
    const auto scrollY = static_cast<int32_t>(twipsToPixelsAlongX(field->swfVersion(), inverse, field->scrollOffsetY()));
    // Whole-number division drops the fraction: a left edge of 410 twips gives 20, and a scroll of
    // 5 pixels leaves 15.
    bounds->xmin = box.xmin / 20 - scrollX;
    bounds->xmax = box.xmax / 20 - scrollX;
    bounds->ymin = box.ymin / 20 - scrollY;
    bounds->ymax = box.ymax / 20 - scrollY;
    return true;
}

bool TextFieldObject::getCompositionRange(int32_t* start, int32_t* end)
{
    RichEdit* field = focusedEngine();
    if (!field)
        return false;
    field->getImeRange(start, end);
    // An empty range means that no composition is under way. Both numbers have been written even
    // then.
    return *start < *end;
}

bool TextFieldObject::getSelectionRange(int32_t* start, int32_t* end, bool* editable)
{
    RichEdit* field = focusedEngine();
    if (!field)
        return false;
    *start = std::min(field->selStart, field->selEnd);
    *end = std::max(field->selStart, field->selEnd);
    *editable = field->isEditable();
    return true;
}

bool TextFieldObject::getTextInRange(int32_t start, int32_t end, std::u16string* text)
{
    RichEdit* field = focusedEngine();
    // A reversed range fails, while an empty one succeeds and gives an empty text.
    if (!field || end < start)
        return false;
    TextBuffer copy;
    field->getTextBuffer(&copy, start, end);
    text->clear();
    if (copy.chars && copy.length > 0)
        text->assign(reinterpret_cast<const char16_t*>(copy.chars), static_cast<size_t>(copy.length));
    // The engine's copy belongs to the caller and can be freed only after its units have been
    // assigned to the result.
    copy.free();
    return true;
}

}  // namespace tolvane
