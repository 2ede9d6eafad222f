// Pointer input of a classic text field: presses select by character, word
// (double click) or paragraph (triple click), moves drag the selection or
// scroll the text, releases follow links; while a selection is dragged
// outside the field the text scrolls toward the pointer.
//
// Without a native text-input client on the display list the field selects
// by itself: a move with the button down drags the selection.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The same codes arrive as handlePointer's type and go out to the hooks' clientTakesPointer, so
// both sides must keep the same numbers.
constexpr int kPointerPress = 0;
constexpr int kPointerMove = 1;
constexpr int kPointerRelease = 2;
constexpr int kPointerIgnored = 3;
// A link follows a release that moved at most this far from the press.
constexpr int kLinkClickSlop = 4;
// Dragging sideways scrolls by this step once the pointer moved more than
// kDragScrollSlop units.
constexpr int kDragScrollSlop = 5;
constexpr int kDragScrollStep = 16;
constexpr int64_t kAutoScrollIntervalMs = 100;

// Kept in selectUnit after the click that chose it, so a drag that follows a double click goes on
// selecting whole words.
constexpr int kUnitChar = 0;
constexpr int kUnitWord = 1;
constexpr int kUnitParagraph = 2;

// The player's view of the field for one event; the hooks' neutral answers
// when the field has none.
struct PointerContext {
    explicit PointerContext(RichEdit& f) : field(f), hooks(f.playerHooks) {}
    bool hasClient() const { return hooks && hooks->hasTextInputClient(field); }
    // Both client questions go through hasClient, so a field without hooks or without a client
    // gets false here and the pointer to the hooks is not followed.
    bool editsNatively() const { return hasClient() && hooks->editsNatively(field); }
    bool clientTakes(int type) const { return hasClient() && hooks->clientTakesPointer(field, type); }
    int64_t now() const { return hooks ? hooks->elapsedMilliseconds() : 0; }

    RichEdit& field;
    RichEditPlayerHooks* hooks;
};

// The word around a character ends before a paragraph end; the model's
// word end steps over one.
int wordEndOf(RichEdit& field, int pos) {
    // If the word end found is 3 and the character at 2 is a paragraph end, the result is 2. The
    // test end > pos keeps the result from falling before pos when the search did not advance.
    const int end = field.wordEndFrom(pos);
    return end > pos && isParagraphEnd(field.charCodeAt(end - 1)) ? end - 1 : end;
}

// The paragraph around a character, its paragraph end included.
int paragraphEndWithBreak(RichEdit& field, int pos) {
    // The bounds test comes before the character is read: a last paragraph that ends with the text
    // has no break to include, and a negative end is passed on unchanged.
    const int end = field.paragraphEnd(pos);
    return end >= 0 && end < field.textLength && isParagraphEnd(field.charCodeAt(end)) ? end + 1 : end;
}

// The anchor stays where the drag began and the point follows the pointer, so either may be the
// larger. An anchor of 12 and a point of 5 give low 5 and high 12, and both ends are then widened
// to the unit.
void selectByUnit(RichEdit& field) {
    const int low = std::min(field.dragAnchor, field.dragPoint);
    const int high = std::max(field.dragAnchor, field.dragPoint);
    switch (field.selectUnit) {
    case kUnitWord:
        // The + 1 puts the character at low itself in front of the position searched from, so a
        // word that begins exactly at low is found and not the one before it.
        field.setSelection(field.wordStartBefore(low + 1), wordEndOf(field, high), true, false, false, false);
        break;
    case kUnitParagraph:
        field.setSelection(field.paragraphStart(low), paragraphEndWithBreak(field, high), true, false, false, false);
        break;
    default:
        field.setSelection(low, high, true, false, true, false);
        break;
    }
}

// The unit is reset first because selectByUnit reads it: a word or paragraph unit left from an
// earlier click would widen the caret into a selection.
void placeCaret(RichEdit& field, int at) {
    field.selectUnit = kUnitChar;
    field.dragAnchor = at;
    field.dragPoint = at;
    selectByUnit(field);
}

// Returns true for a link in a field that cannot be selected and for a press whose caret waits for
// the release. In the other cases the selection is settled, or deliberately kept, at once.
bool singleClick(PointerContext& context, int x, int y) {
    RichEdit& field = context.field;
    const bool link = field.isLinkAtPoint(x, y);
    if (!field.isSelectable()) {
        return link;
    }
    const int at = field.pointToCharIndex(x, y);
    // With 5 to 10 selected, a press at 3 anchors at 10 and selects 3 to 10, while a press at 14
    // anchors at 5 and selects 5 to 14. On a link Shift is ignored, so the press goes on like a
    // plain one.
    if (context.hooks && context.hooks->shiftKeyDown() && !link) {
        // Extend from the selection's far end.
        field.dragAnchor = at < field.selStart ? field.selEnd : field.selStart;
        field.dragPoint = at;
        selectByUnit(field);
        field.mouseSelecting = true;
        return false;
    }
    // The range is half open: with 5 to 10 selected, a press at 9 is inside and one at 10 is not.
    // The selection survives the press, and release collapses it if no drag began.
    if (field.hasSelection() && at >= std::min(field.selStart, field.selEnd) &&
        at < std::max(field.selStart, field.selEnd)) {
        field.pressInSelection = true;
        return false;
    }
    // The caret is not placed yet. Release does it while pendingPress is still set; a move that
    // selects, or a scroll that moves the caret, clears the flag first.
    if (context.hasClient() && !context.editsNatively()) {
        field.pendingPress = true;
        return true;
    }
    placeCaret(field, at);
    return false;
}

void doubleClick(RichEdit& field, int x, int y) {
    if (!field.isSelectable()) {
        return;
    }
    // A selection that is already there is kept as it is, and only the drag state is switched on.
    if (field.hasSelection()) {
        field.mouseSelecting = true;
        return;
    }
    const int at = field.pointToCharIndex(x, y);
    field.setSelection(field.wordStartBefore(at + 1), wordEndOf(field, at), true, false, false, false);
    // Set after the selection for the drag that may follow. The anchor is not stored here: if no
    // drag is under way, move takes it from the press point.
    field.selectUnit = kUnitWord;
}

void tripleClick(RichEdit& field, int x, int y) {
    if (!field.isSelectable()) {
        return;
    }
    const int at = field.pointToCharIndex(x, y);
    field.setSelection(field.paragraphStart(at), paragraphEndWithBreak(field, at), true, false, false, false);
    // The drag state is set only when something was selected, so a triple click that selects
    // nothing leaves the anchor and the unit alone.
    if (field.hasSelection()) {
        field.dragAnchor = at;
        field.dragPoint = at;
        field.selectUnit = kUnitParagraph;
        field.mouseSelecting = true;
    }
}

bool press(PointerContext& context, int x, int y, int clickCount) {
    RichEdit& field = context.field;
    field.pressTime = static_cast<int32_t>(context.now());
    // The press point is stored three times for different readers: pressX and pressY give move its
    // anchor, the raw pair gives release its link distance, and the dragScroll pair advances as
    // the text scrolls.
    field.pressX = x;
    field.pressY = y;
    field.pressRawX = x;
    field.pressRawY = y;
    field.dragScrollX = x;
    field.dragScrollY = y;
    // Cleared before the click is handled, because singleClick may set it again for this very
    // press.
    field.pressInSelection = false;
    field.pressActive = true;
    // With a client that does not edit natively and pointerState 1, the press itself starts the
    // selection. One already under way keeps its anchor and unit; every other press clears the
    // flag, so that move takes a new anchor.
    if (field.isSelectable() && context.hasClient() && !context.editsNatively() && field.pointerState == 1) {
        if (!field.mouseSelecting) {
            field.selectUnit = kUnitChar;
            field.dragAnchor = field.pointToCharIndex(x, y);
            field.mouseSelecting = true;
        }
    } else {
        field.mouseSelecting = false;
    }
    // A press without a click count records the point and the drag state but leaves the selection
    // as it is.
    if (clickCount <= 0) {
        return false;
    }
    if (clickCount == 1) {
        return singleClick(context, x, y);
    }
    if (clickCount == 2) {
        doubleClick(field, x, y);
    } else {
        tripleClick(field, x, y);
    }
    return false;
}

// The text follows the pointer: a line per line height of vertical travel,
// 16 units per sideways step.
void dragScroll(RichEdit& field, int x, int y) {
    if (!field.mouseDown) {
        return;
    }
    LineMetrics first{};
    field.lineMetrics(0, &first);
    const int h = first.height;
    const int oldV = field.scrollV;
    int step = 0;
    // With a line height of 240 and a press at y 1000, a move to 1241 scrolls one line back and
    // makes 1241 the new reference. One event scrolls one line at most, however far the pointer
    // went.
    if (y - field.dragScrollY > h) {
        step = -1;
    } else if (field.dragScrollY - y > h) {
        step = 1;
    }
    if (step != 0) {
        field.dragScrollY = y;
        // The inner max keeps the upper bound at 0 or more, since std::clamp needs its bounds in
        // order.
        field.scrollV = std::clamp(field.scrollV + step, 0, std::max(field.calcMaxScrollV(), 0));
    }
    // Sideways scrolling is tried only when the vertical scroll did not change, which includes a
    // step stopped at the first or last position.
    if (field.scrollV == oldV) {
        if (!field.wordWrap() || (field.flags & kEditScriptSetScrollH) != 0) {
            int h2 = field.scrollH;
            // The text moves with the pointer: 6 units to the left add 16 to scrollH, while 5
            // units do nothing and leave the reference where it was.
            if (field.dragScrollX - x > kDragScrollSlop) {
                h2 += kDragScrollStep;
                field.dragScrollX = x;
            } else if (x - field.dragScrollX > kDragScrollSlop) {
                h2 -= kDragScrollStep;
                field.dragScrollX = x;
            }
            field.scrollH = std::clamp(h2, 0, std::max(field.calcMaxScrollH(), 0));
        }
        return;
    }
    // The caret moves by as many lines as the text did and keeps its offset in the line. Clearing
    // pendingPress stops the release from placing it again.
    if (field.isSelectable()) {
        int line = 0;
        int offset = 0;
        field.locate(field.selEnd, &line, &offset);
        line = std::clamp(line + (field.scrollV - oldV), 0, field.lineCount - 1);
        const int at = std::clamp(field.lineStartClamped(line, offset), 0, field.textLength);
        field.setSelection(at, at, true, false, true, false);
        field.pendingPress = false;
    }
}

void move(PointerContext& context, int x, int y) {
    RichEdit& field = context.field;
    if (!field.isSelectable()) {
        if (!context.clientTakes(kPointerMove)) {
            dragScroll(field, x, y);
        }
        return;
    }
    // A pointer that merely passes over the field, with no press and no selection under way,
    // changes nothing.
    if (!field.pressActive && !field.mouseSelecting) {
        return;
    }
    const bool canSelect = !context.hasClient() || field.pointerState == 1;
    if (context.clientTakes(kPointerMove) || (canSelect && field.mouseDown)) {
        if (!field.mouseSelecting) {
            // The anchor comes from the press point, not from this move, so the text crossed
            // before the first move event is selected too.
            field.dragAnchor = field.pointToCharIndex(field.pressX, field.pressY);
            field.mouseSelecting = true;
        }
        field.dragPoint = field.pointToCharIndex(x, y);
        selectByUnit(field);
        field.pendingPress = false;
    } else {
        dragScroll(field, x, y);
    }
}

bool release(PointerContext& context, int x, int y) {
    RichEdit& field = context.field;
    // The client is asked before anything else. When it takes the release, no link is followed and
    // the selection is not touched here.
    if (context.clientTakes(kPointerRelease)) {
        return true;
    }
    field.pressActive = false;
    const char* target = nullptr;
    if (const char* link = field.getLinkAtPoint(x, y, &target, true)) {
        // A linked image follows its link however far the pointer travelled. For linked text, a
        // press at (100, 50) and a release at (104, 46) still count as a click, but a release at
        // (105, 50) does not.
        const bool onImage = field.imageAtPoint(x, y) != nullptr;
        if (onImage || (std::abs(x - field.pressRawX) <= kLinkClickSlop &&
                        std::abs(y - field.pressRawY) <= kLinkClickSlop)) {
            // Copies: following a link may change the field's formats.
            const std::string url(link);
            const std::string linkTarget =
                (context.hooks && context.hooks->linksOpenInNewWindow()) ? "_blank" : (target ? target : "");
            field.followLink(url.c_str(), linkTarget.c_str());
            if (onImage && !field.mouseSelecting) {
                return true;
            }
        }
    }
    // Looked up after the link was followed, so the index belongs to the text as it stands now.
    const int at = field.pointToCharIndex(x, y);
    if (field.pressInSelection && !field.mouseSelecting && field.hasSelection()) {
        field.setSelection(at, at, true, false, true, false);
        return true;
    }
    // A client that edits natively keeps charge of the selection; for it only the drag flag is
    // cleared below.
    if (!context.editsNatively()) {
        if (field.isSelectable() && field.mouseSelecting) {
            field.dragPoint = at;
            selectByUnit(field);
            // The drag ends with the release: a selection left marked as
            // under way would keep scrolling the text after the button is up.
            field.mouseSelecting = false;
            return false;
        }
        if (field.pendingPress) {
            placeCaret(field, at);
            field.pendingPress = false;
        }
    }
    field.mouseSelecting = false;
    return false;
}

}  // namespace

bool RichEdit::handlePointer(int x, int y, int type, int clickCount) {
    if (type == kPointerIgnored || type < kPointerPress || type > kPointerRelease) {
        return false;
    }
    // Stored for autoScrollSelection, which has no event of its own and works from the last known
    // position.
    mouseX = x;
    mouseY = y;
    PointerContext context(*this);
    bool result = false;
    if (type == kPointerPress) {
        result = press(context, x, y, clickCount);
        mouseDown = true;
    } else if (type == kPointerMove) {
        move(context, x, y);
    } else {
        result = release(context, x, y);
        mouseDown = false;
    }
    return result;
}

// Each call scrolls by one step at most, so a pointer resting outside the box needs repeated calls
// to keep the text moving. The selection's ends are not changed here.
void RichEdit::autoScrollSelection() {
    PointerContext context(*this);
    if (!isSelectable() || context.editsNatively() || !mouseSelecting) {
        return;
    }
    if (mouseX >= layoutBox.xmin && mouseX <= layoutBox.xmax && mouseY >= layoutBox.ymin &&
        mouseY <= layoutBox.ymax) {
        return;
    }
    const int64_t now = context.now();
    // After a step at 1000 ms, a call at 1050 returns and one at 1100 scrolls again.
    if (now - lastAutoScrollTime < kAutoScrollIntervalMs) {
        return;
    }
    lastAutoScrollTime = static_cast<int32_t>(now);
    EDrawingSection section(device);
    // Scrolling down stops once the selection's end has reached the end of the text, and scrolling
    // up once it is at 0.
    if (mouseY > layoutBox.ymax && selEnd < textLength) {
        scrollV = std::min(scrollV + 1, std::max(calcMaxScrollV(), 0));
    } else if (mouseY < layoutBox.ymin && selEnd > 0) {
        scrollV = std::max(scrollV - 1, 0);
    }
    if (!wordWrap()) {
        if (mouseX > layoutBox.xmax) {
            // The step equals the overshoot, so a pointer 30 units past the right edge asks for 30
            // more, and setScrollH limits the result.
            setScrollH(scrollH + (mouseX - layoutBox.xmax));
        } else if (mouseX < layoutBox.xmin) {
            setScrollH(scrollH - (layoutBox.xmin - mouseX));
        }
    }
}
