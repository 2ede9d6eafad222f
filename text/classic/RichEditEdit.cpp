// The editing commands of the classic text field: the command table and its
// map, caret and selection moves, deletions, text set as a whole or as a
// script string, the restrict setter, the input method and the bound
// variable.
#include "player/foundation/text/UtfConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditCommands.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Edits a text field through named commands: executeCommand looks the name up in a CommandMap,
// runs that entry's enabling test and, if it passes, its action. Actions work on the selection
// between selStart and selEnd, where selEnd is the end moveCaretTo moves when it extends. The
// command map and the insert mode flag belong to the TextEditingState that the field's services
// supply; a field with no such state uses one process-wide map and counts as inserting. The
// composition methods share imeStart, imeEnd and imeUpdating, and a commit also writes the field's
// text to the bound variable.
constexpr int kCommandMapBuckets = 64;
constexpr uint16_t kNonBreakingSpace = 0xA0;

// Characters that a rightward word move passes over after the word. Both line-break codes count,
// so the move can run on into the next paragraph, while a no-break space stops it.
bool isCommandSpace(uint16_t c) {
    return c == '\t' || c == ' ' || c == 13 || c == 10;
}

// ---- enabling tests
bool editableTest(RichEdit& f) {
    return f.isEditable();
}
bool selectableTest(RichEdit& f) {
    return f.isSelectable();
}
bool canClearTest(RichEdit& f) {
    return f.canClear();
}
bool canCopyTest(RichEdit& f) {
    return f.canCopy();
}
bool canCutTest(RichEdit& f) {
    return f.canCut();
}
bool canPasteTest(RichEdit& f) {
    return f.isEditable() && f.services && f.services->clipboardHoldsText(f);
}

// ---- actions
bool insertSpaceAction(RichEdit& f) {
    f.typeChar(' ');
    return true;
}
bool insertNonBreakingSpaceAction(RichEdit& f) {
    f.typeChar(kNonBreakingSpace);
    return true;
}
bool insertNewlineAction(RichEdit& f) {
    // A single-line field refuses the newline and reports false. Otherwise typeChar's own result
    // is passed on, whereas the two space actions report true whatever it returns.
    return (f.flags & kEditMultiline) != 0 ? f.typeChar(10) : false;
}
bool clearAction(RichEdit& f) {
    f.deleteSelection(true);
    f.scrollToCaret();
    return true;
}
bool toggleInsertAction(RichEdit& f) {
    if (TextEditingState* state = f.services ? f.services->textEditingState(f) : nullptr) {
        state->insertMode = !state->insertMode;
    }
    // False is returned even when the mode was flipped, so executeCommand also reports false for
    // this command. The new mode shows through overwriteMode.
    return false;
}
bool copyAction(RichEdit& f) {
    f.copyToClipboard();
    return true;
}
bool cutAction(RichEdit& f) {
    if (f.isEditable()) {
        // The copy must come first, because the deletion removes the very text it reads.
        f.copyToClipboard();
        f.deleteSelection(true);
        f.scrollToCaret();
    }
    return true;
}
bool pasteAction(RichEdit& f) {
    return f.pasteFromClipboard();
}
bool selectAllAction(RichEdit& f) {
    f.setSelection(0, f.textLength, false, false, true, false);
    f.setScrollH(0);
    return true;
}
bool forwardDeleteAction(RichEdit& f) {
    if (f.hasSelection()) {
        f.deleteSelection(true);
    } else {
        f.deleteRange(f.selStart, f.selStart + 1);
    }
    f.scrollToCaret();
    return true;
}
bool backwardDeleteAction(RichEdit& f) {
    if (f.hasSelection()) {
        f.deleteSelection(true);
    } else if (f.selStart > 0) {
        // The new caret is worked out before the deletion and set after it: a caret at 5 removes
        // the range 4 to 5 and ends at 4. At position 0 nothing is deleted.
        int caret = f.selStart - 1;
        f.deleteRange(caret, f.selStart);
        f.setSelection(caret, caret, false, false, true, false);
    }
    f.scrollToCaret();
    return true;
}
bool deleteWordForwardAction(RichEdit& f) {
    int low = std::min(f.selStart, f.selEnd);
    // A selection is removed together with the rest of the word after it. With 3 to 5 selected and
    // nextWordEnd giving 9, the range 3 to 9 goes and the caret lands on 3.
    f.deleteRange(f.selStart, f.nextWordEnd(f.selEnd));
    // The deleted range may hold the selection's far end: collapse onto
    // what remains.
    f.setSelection(low, low, false, false, true, false);
    f.scrollToCaret();
    return true;
}
bool deleteWordBackwardAction(RichEdit& f) {
    // Mirror of the forward case: with 6 to 9 selected and previousWordStart giving 4, the range 4
    // to 9 goes and the caret lands on 4.
    int p = f.previousWordStart(f.selStart);
    f.deleteRange(p, f.selEnd);
    f.setSelection(p, p, false, false, true, false);
    f.scrollToCaret();
    return true;
}

// The choices are template parameters so that each combination becomes a plain function of its
// own, which is what the action column of the command table takes.
template <bool Left, bool ByWord, bool Extend>
bool horizontalAction(RichEdit& f) {
    f.moveHorizontal(Left, ByWord, Extend);
    f.scrollToCaret();
    return true;
}
template <bool Up, bool Extend>
bool verticalAction(RichEdit& f) {
    f.moveVertical(Up, Extend);
    f.scrollToCaret();
    return true;
}
template <bool Up, bool Extend>
bool pageAction(RichEdit& f) {
    f.movePage(Up, Extend);
    f.scrollToCaret();
    return true;
}

// Follows selEnd, not selStart, so line commands act on the line of the selection's moving end.
// The result may lie past the last line, so callers compare it with lineCount before indexing.
int caretLineOf(RichEdit& f, int* offset) {
    int line = 0;
    f.locate(f.selEnd, &line, offset);
    return line;
}
// Start of the caret's line (the text's end past the last line).
int caretLineStart(RichEdit& f) {
    int offset = 0;
    int line = caretLineOf(f, &offset);
    return line < f.lineCount ? f.lineStart(line) : f.textLength;
}
// End of the caret's line, before a final paragraph-end cell.
int caretLineEnd(RichEdit& f) {
    int offset = 0;
    int line = caretLineOf(f, &offset);
    if (line >= f.lineCount) {
        return f.textLength;
    }
    const ELine* l = f.lines[line];
    // The caret has to stay in front of the paragraph-end cell. A line starting at 10 with 6 cells
    // gives 15 if its last cell ends the paragraph and 16 if it does not.
    return f.lineStart(line) + (l->endsParagraph() ? l->length - 1 : l->length);
}
// A negative answer from paragraphStart becomes position 0; paragraphEndOf likewise turns a
// negative answer into the text's end.
int paragraphStartOf(RichEdit& f, int pos) {
    return std::max(f.paragraphStart(pos), 0);
}
int paragraphEndOf(RichEdit& f, int pos) {
    int end = f.paragraphEnd(pos);
    return end < 0 ? f.textLength : end;
}
void selectScrolling(RichEdit& f, int start, int end) {
    f.setSelection(start, end, false, false, true, false);
    f.scrollToCaret();
}

// Caret to (or, extending, the caret end to) the start or end of the caret's
// line.
template <bool End, bool Extend>
bool lineEdgeAction(RichEdit& f) {
    f.moveCaretTo(End ? caretLineEnd(f) : caretLineStart(f), Extend);
    f.scrollToCaret();
    return true;
}
// The paragraph commands: the start of selStart's paragraph or the end of
// selEnd's, as a caret or as the new end on that side of the selection;
// StepFirst makes a plain character move (left before a start, right before
// an end) first.
template <bool End, bool Extend, bool StepFirst>
bool paragraphEdgeAction(RichEdit& f) {
    if (StepFirst) {
        // The step has to precede the lookup below: a caret already on a paragraph's start then
        // searches from the character before it, rather than finding the same start again.
        f.moveHorizontal(!End, false, false);
    }
    int p = End ? paragraphEndOf(f, f.selEnd) : paragraphStartOf(f, f.selStart);
    if (!Extend) {
        selectScrolling(f, p, p);
    } else if (End) {
        selectScrolling(f, f.selStart, p);
    } else {
        selectScrolling(f, p, f.selEnd);
    }
    return true;
}
bool documentStartAction(RichEdit& f) {
    selectScrolling(f, 0, 0);
    return true;
}
bool documentStartExtendAction(RichEdit& f) {
    selectScrolling(f, 0, f.selEnd);
    return true;
}
bool documentEndAction(RichEdit& f) {
    selectScrolling(f, f.textLength, f.textLength);
    return true;
}
bool documentEndExtendAction(RichEdit& f) {
    selectScrolling(f, f.selStart, f.textLength);
    return true;
}

// Rows hold the name, the enabling test and the action. A new row is picked up by editCommands and
// by the maps without further registration. The maps keep pointers to these rows and their names,
// so the table has to outlive them, which its static storage ensures.
const EditCommand kEditCommands[] = {
    {"InsertSpace", editableTest, insertSpaceAction},
    {"InsertNonBreakingSpace", editableTest, insertNonBreakingSpaceAction},
    {"InsertNewline", editableTest, insertNewlineAction},
    {"Clear", canClearTest, clearAction},
    {"ToggleInsert", editableTest, toggleInsertAction},
    {"Copy", canCopyTest, copyAction},
    {"Cut", canCutTest, cutAction},
    {"Paste", canPasteTest, pasteAction},
    {"SelectAll", selectableTest, selectAllAction},
    {"ForwardDelete", editableTest, forwardDeleteAction},
    {"BackwardDelete", editableTest, backwardDeleteAction},
    {"DeleteWordForward", editableTest, deleteWordForwardAction},
    {"DeleteWordBackward", editableTest, deleteWordBackwardAction},
    {"MoveLeft", selectableTest, horizontalAction<true, false, false>},
    {"MoveLeftAndModifySelection", selectableTest, horizontalAction<true, false, true>},
    {"MoveRight", selectableTest, horizontalAction<false, false, false>},
    {"MoveRightAndModifySelection", selectableTest, horizontalAction<false, false, true>},
    {"MoveUp", selectableTest, verticalAction<true, false>},
    {"MoveUpAndModifySelection", selectableTest, verticalAction<true, true>},
    {"MoveDown", selectableTest, verticalAction<false, false>},
    {"MoveDownAndModifySelection", selectableTest, verticalAction<false, true>},
    {"MoveWordLeft", selectableTest, horizontalAction<true, true, false>},
    {"MoveWordLeftAndModifySelection", selectableTest, horizontalAction<true, true, true>},
    {"MoveWordRight", selectableTest, horizontalAction<false, true, false>},
    {"MoveWordRightAndModifySelection", selectableTest, horizontalAction<false, true, true>},
    {"MoveToBeginningOfLine", selectableTest, lineEdgeAction<false, false>},
    {"MoveToBeginningOfLineAndModifySelection", selectableTest, lineEdgeAction<false, true>},
    {"MoveToEndOfLine", selectableTest, lineEdgeAction<true, false>},
    {"MoveToEndOfLineAndModifySelection", selectableTest, lineEdgeAction<true, true>},
    {"MoveUpByPageAndModifyCaret", selectableTest, pageAction<true, false>},
    {"MoveDownByPageAndModifyCaret", selectableTest, pageAction<false, false>},
    {"MovePageUpAndModifySelection", selectableTest, pageAction<true, true>},
    {"MovePageDownAndModifySelection", selectableTest, pageAction<false, true>},
    {"MoveBackwardAndToBeginningOfParagraph", selectableTest, paragraphEdgeAction<false, false, true>},
    {"MoveBackwardAndToBeginningOfParagraphAndModifySelection", selectableTest, paragraphEdgeAction<false, true, true>},
    {"MoveForwardAndToEndOfParagraph", selectableTest, paragraphEdgeAction<true, false, true>},
    {"MoveForwardAndToEndOfParagraphAndModifySelection", selectableTest, paragraphEdgeAction<true, true, true>},
    {"MoveToBeginningOfParagraph", selectableTest, paragraphEdgeAction<false, false, false>},
    {"MoveToBeginningOfParagraphAndModifySelection", selectableTest, paragraphEdgeAction<false, true, false>},
    {"MoveToEndOfParagraph", selectableTest, paragraphEdgeAction<true, false, false>},
    {"MoveToEndOfParagraphAndModifySelection", selectableTest, paragraphEdgeAction<true, true, false>},
    {"MoveToBeginningOfDocument", selectableTest, documentStartAction},
    {"MoveToBeginningOfDocumentAndModifySelection", selectableTest, documentStartExtendAction},
    {"MoveToEndOfDocument", selectableTest, documentEndAction},
    {"MoveToEndOfDocumentAndModifySelection", selectableTest, documentEndExtendAction},
};

// The map of a field without a player: made once for the process.
const CommandMap& processCommandMap() {
    static const CommandMap map;
    return map;
}

}  // namespace

// The caller gets the static table itself, not a copy, and must not free it; count must point to a
// valid int.
const EditCommand* editCommands(int* count) {
    *count = static_cast<int>(std::size(kEditCommands));
    return kEditCommands;
}

CommandMap::CommandMap() : HashTable(kCommandMapBuckets) {
    for (const EditCommand& command : kEditCommands) {
        // Key and value are both addresses cast to integers: the name's characters and the table
        // row. Nothing is copied, and the map owns neither.
        insert(reinterpret_cast<uintptr_t>(command.name), reinterpret_cast<uintptr_t>(&command));
    }
}

CommandMap::~CommandMap() {
    removeAll();
}

const EditCommand* CommandMap::find(const char* name) const {
    uintptr_t value = 0;
    // Null is turned away before the lookup, since hashKey and keysEqual read the key as a string.
    // An unknown name also gives null.
    if (!name || !lookup(reinterpret_cast<uintptr_t>(name), &value)) {
        return nullptr;
    }
    return reinterpret_cast<const EditCommand*>(value);
}

// Ignoring case here is compatible with the exact comparison in keysEqual, because identical names
// still hash alike. Names that differ only in case share a hash but do not match.
uint32_t CommandMap::hashKey(uintptr_t key) const {
    return hashStringNoCase(reinterpret_cast<const char*>(key));
}

bool CommandMap::keysEqual(uintptr_t storedKey, uintptr_t key) const {
    return std::strcmp(reinterpret_cast<const char*>(storedKey), reinterpret_cast<const char*>(key)) == 0;
}

TextEditingState::~TextEditingState() {
    delete commandMap;
}

// Builds the map on first use and keeps it until the state is destroyed, so the returned reference
// must not outlive the state.
const CommandMap& TextEditingState::commands() {
    if (!commandMap) {
        commandMap = new CommandMap();
    }
    return *commandMap;
}

bool RichEdit::executeCommand(const char* name) {
    TextEditingState* state = services ? services->textEditingState(*this) : nullptr;
    const CommandMap& map = state ? state->commands() : processCommandMap();
    const EditCommand* command = map.find(name);
    // The enabling test runs at the moment of execution, against the field's current state. False
    // therefore has three sources: an unknown name, a disabled command, or an action that itself
    // returns false.
    if (!command || !command->enabled(*this)) {
        return false;
    }
    return command->action(*this);
}

bool RichEdit::overwriteMode() {
    TextEditingState* state = services ? services->textEditingState(*this) : nullptr;
    return state && !state->insertMode;
}

// Extending keeps selStart as the anchor: with 3 to 7 selected, moving to 10 gives 3 to 10, or 10
// to 10 without extending.
void RichEdit::moveCaretTo(int pos, bool extend) {
    if (extend) {
        setSelection(selStart, pos, false, false, true, false);
    } else {
        setSelection(pos, pos, false, false, true, false);
    }
}

void RichEdit::moveHorizontal(bool left, bool byWord, bool extend) {
    // A pointerState of 1 makes the move extend the selection even when the command did not ask
    // for it.
    bool extending = extend || pointerState == 1;
    int caret = 0;
    if (left) {
        if (byWord) {
            caret = previousWordStart(selEnd);
        } else if (!hasSelection() || extending) {
            caret = std::max(selEnd - 1, 0);
        } else {
            // A plain move with text selected only collapses the selection onto its left end,
            // without a further step. Taking the minimum covers a selection made backwards: 8 to 3
            // gives 3, and the rightward branch gives 8.
            caret = std::min(selStart, selEnd);
            moveCaretTo(caret, false);
            return;
        }
    } else {
        if (byWord) {
            caret = nextWordEnd(selEnd);
            // Blanks after the word are skipped so the caret stops at the next word. If
            // nextWordEnd gives 3 and two spaces follow, the caret goes to 5. The length test
            // comes first to keep charCodeAt within the text.
            while (caret < textLength && isCommandSpace(charCodeAt(caret))) {
                ++caret;
            }
        } else if (!hasSelection() || extending) {
            caret = std::min(selEnd + 1, textLength);
        } else {
            caret = std::max(selStart, selEnd);
            moveCaretTo(caret, false);
            return;
        }
    }
    moveCaretTo(caret, extending);
}

void RichEdit::moveVertical(bool up, bool extend) {
    int line = 0;
    int offset = 0;
    locate(selEnd, &line, &offset);
    int target = lineStartClamped(up ? line - 1 : line + 1, offset);
    moveCaretTo(target, extend || pointerState == 1);
}

void RichEdit::movePage(bool up, bool extend) {
    int n = visibleLineCount();
    int line = 0;
    int offset = 0;
    int target = 0;
    if (up) {
        setScrollVRelative(-n);
        locate(selEnd, &line, &offset);
        int to = line - visibleLineCount();
        target = to < 0 ? 0 : lineStartClamped(to, offset);
    } else {
        setScrollVRelative(n);
        locate(selEnd, &line, &offset);
        int to = line + n;
        int last = lineCount - 1;
        if (to > last) {
            target = textLength;
        } else if (to == last) {
            target = lineStart(last) + std::min(offset, lines[last]->length);
        } else {
            target = lineStartClamped(to, offset);
        }
    }
    moveCaretTo(target, extend);
}

void RichEdit::insertString(const tolvane::String* text, bool userTyped) {
    // Null does nothing, whereas an empty string still reaches insertText with length 0.
    if (!text) {
        return;
    }
    int32_t length = text->length();
    std::vector<uint16_t> units(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        units[static_cast<size_t>(i)] = text->charCodeAt(i);
    }
    insertText(units.data(), length, userTyped, true);
}

// Null is accepted and just empties the field.
void RichEdit::replaceAllText(const char* text) {
    deleteRange(0, textLength);
    if (text) {
        insertNarrowText(text, static_cast<int>(std::strlen(text)));
    }
}

void RichEdit::setRestrict(const tolvane::String* pattern) {
    if (!pattern) {
        return;
    }
    if (pattern->length() > 0) {
        restrict.assignFromString(pattern);
        hasRestrict = true;
        return;
    }
    // An empty pattern depends on the movie version. From 9 on it is recorded as a restriction
    // with empty text; below 9 it only empties an existing one, leaves hasRestrict set, and
    // changes nothing on a field that had none.
    if (swfVersion() >= 9) {
        restrict = "";
        hasRestrict = true;
    } else if (hasRestrict) {
        restrict = "";
    }
}

void RichEdit::updateComposition(const TextBuffer& text, int start, int end) {
    if (isReadOnly()) {
        return;
    }
    // The flag stays up across the selection and text changes of this update, so an early return
    // added below would have to clear it.
    imeUpdating = true;
    selectComposition();
    insertBuffer(text, false, true);
    imeEnd = selEnd;
    // Relies on selEnd standing just after the inserted text. With 3 units inserted and selEnd at
    // 10, the composition spans 7 to 10, and a start of 1 and end of 2 select 8 to 9.
    imeStart = selEnd - text.length;
    setSelection(imeStart + start, imeStart + end, false, false, true, true);
    imeUpdating = false;
}

void RichEdit::commitComposition(const TextBuffer& text) {
    imeUpdating = true;
    selectComposition();
    insertBuffer(text, true, true);
    // Stored after the insertion so that the variable receives the committed text.
    storeToVariable();
    // An empty range marks that no composition is open; confirmComposition tests for exactly that.
    imeStart = 0;
    imeEnd = 0;
    setSelection(selStart, selEnd, false, false, true, true);
    imeUpdating = false;
}

void RichEdit::confirmComposition(const TextBuffer& text) {
    if (isReadOnly() || imeStart >= imeEnd) {
        return;
    }
    char* utf8 = editUnitsToUtf8(text.chars, text.length);
    // The event goes out before the text is committed, so a handler can still refuse it. In that
    // case an empty buffer is committed in place of the composition and no change event follows.
    bool prevented = services && services->dispatchTextInput(*this, utf8);
    Krgc::systemFree(utf8);
    if (prevented) {
        commitComposition(TextBuffer{});
        return;
    }
    commitComposition(text);
    if (services) {
        services->dispatchChange(*this);
    }
}

void RichEdit::storeToVariable() {
    if (!variableName || !variableName[0] || !services) {
        return;
    }
    char* text = getHtmlText();
    // The text is freed right after this call, so the pointer is good only while it runs. A null
    // result from getHtmlText is stored as an empty string.
    services->storeBoundVariable(*this, variableName, text ? text : "");
    Krgc::systemFree(text);
}
