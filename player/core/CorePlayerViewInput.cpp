// The view's side of input and of the platform's notifications. The
// pointer as the platform hands it to a display list seen as its view:
// presses paired with releases, moves skipped when nothing moved, the stage
// dragged when content shows only part of it, the pointer captured while a
// button or a field holds it, the soft keyboard shown for a field that
// needs it; the events content listens for come from the core's mouse,
// touch and gesture processing, which these call. What the platform tells
// the view (full screen entered or left, the interface about to turn and
// turned) reaches the content as the stage's events and the classic Stage
// listeners' calls.
//
// These run inside the runtime entry their caller holds: the shell wraps
// each platform call in its entry scope (which destroys a player that ran
// out of memory instead of calling in).
#include "player/core/CorePlayer.h"

#include "api/toplevel/PlayerToplevel.h"
#include "api/events/EventDispatcherObject.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/core/input/ViewInputAnswers.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/ClipActions.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "text/classic/RichEdit.h"

#include <algorithm>
#include <cmath>

namespace {

tolvane::EventDispatcherObject* viewStageDispatcher(coreplayer::View* view)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    tolvane::ScriptObject* stage = list ? CoreScriptPart::stageOf(list) : nullptr;
    return stage ? dynamic_cast<tolvane::EventDispatcherObject*>(stage) : nullptr;
}

// Whether the focused node's object asks for the soft keyboard: its
// needsSoftKeyboard, or the classic property of the same name.
bool focusNeedsSoftKeyboard(SObject* focused)
{
    if (!focused)
        return false;
    tolvane::ScriptObject* object = focused->getScriptObject();
    if (object && object->toplevel()) {
        const tolvane::Atom value =
            tolvane::PlayerToplevel::of(object->toplevel())->getPublicProperty(object, "needsSoftKeyboard");
        return value == tolvane::kTrueAtom;
    }
    return focused->getBooleanProperty("needsSoftKeyboard", false);
}

constexpr SRECT kNoRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
constexpr int32_t kNowhere = 0x7FFFFFF;
// The display object's flag word bit that says it asked for the soft
// keyboard (its needsSoftKeyboard).
constexpr uint32_t kDisplayNeedsSoftKeyboard = 0x80;

SObject* viewWeakNode(Krgc::GCWeakRef* ref)
{
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

}  // namespace

// The pointer state the view keeps between platform events.
struct CorePlayer::ViewInputState {
    // A press reached the view and its release has not.
    bool pressedByView = false;
    bool buttonDown = false;
    // The stage drag: the visible part of the stage (stage twips), whether a
    // drag runs, and the pointer at the last drag step.
    SRECT stageDragRect = kNoRect;
    bool stageDragging = false;
    SPOINT dragPoint{0, 0};
    // The last pointer position the view took (none before the first).
    SPOINT lastPoint{kNowhere, kNowhere};
    bool hasLastPoint = false;
    // Set from a press until its release.
    bool mouseDownByte = false;
    // The cursor: the last one chosen, the script's (0: none), and the
    // object whose useHandCursor was read last with its answer.
    int32_t cursor = 1;
    int32_t scriptCursor = 0;
    const void* handObject = nullptr;
    bool handAnswer = true;
    // The soft keyboard: who asked for it and where it covers the stage.
    Krgc::GCWeakRef* requester = nullptr;
    SRECT keyboardRect{0, 0, 0, 0};
    // The input method's composition, made on first use.
    std::unique_ptr<TextBuffer> compositionText;
    std::unique_ptr<std::vector<int32_t>> compositionClauses;
    ~ViewInputState()
    {
        if (compositionText)
            compositionText->free();
    }
};

void CorePlayer::ViewInputDeleter::operator()(ViewInputState* state) const
{
    delete state;
}

CorePlayer::ViewInputState& CorePlayer::viewInput()
{
    if (!m_viewInput)
        m_viewInput.reset(new ViewInputState);
    return *m_viewInput;
}

const char* CorePlayer::buttonFrameLabel(int32_t code, bool flag)
{
    switch (code) {
    case 10:
    case 15:
        return "_down";
    case 11:
    case 13:
        return "_over";
    case 16:
        return flag ? "_up" : "_over";
    case 12:
    case 14:
        return "_up";
    default:
        return nullptr;
    }
}

bool CorePlayer::viewInputRefused(DisplayList* list, bool move)
{
    (void)move;
    return !list || isShuttingDown() || isQuitting() || m_paused || !stageMovieOf(list);
}

void CorePlayer::setStageDragRect(coreplayer::View* view, const SRECT& rect)
{
    if (view)
        viewInput().stageDragRect = rect;
}

SRECT CorePlayer::stageDragRect(coreplayer::View* view)
{
    return view ? viewInput().stageDragRect : kNoRect;
}

bool CorePlayer::stageDragging(coreplayer::View* view)
{
    return view && viewInput().stageDragging;
}

bool CorePlayer::insideContent(int32_t x, int32_t y)
{
    int32_t width = 0;
    int32_t height = 0;
    viewContentSize(&width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

bool CorePlayer::mouseDown(coreplayer::View* view, int32_t x, int32_t y, int32_t modifiers)
{
    (void)modifiers;
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || isShuttingDown() || isQuitting())
        return false;
    ViewInputState& state = viewInput();
    state.pressedByView = true;
    state.buttonDown = true;
    bool handled = false;
    if (!viewInputRefused(list, false)) {
        // The press's point is the pointer's before the press is heard: a
        // drag started by a press listener anchors there, not where the
        // pointer was last seen (a finger lands without moving first).
        state.lastPoint = SPOINT{x, y};
        state.hasLastPoint = true;
        setPointerPosition(state.lastPoint);
        setMouseState(1);
        handled = broadcastClipEvent(clipevent::kMouseDown, true) != 0;
        handled = processMouseEvent(list, kMouseDown, x, y, 1, nullptr) || handled;
        // A press that a button, an interactive object or a field holds
        // keeps the pointer until the release.
        SObject* over = viewWeakNode(m_pointerRefs.m_mouseOverRef);
        // From version 9 any interactive object under the pointer tracks
        // it; before, only buttons.
        ScriptPlayer* content = stageMovieOf(list);
        const bool interactive = content && content->m_version >= 9;
        const bool onTarget = over && over != list->getRootNode() &&
                              (interactive || over->actsAsButton() || over->kind == SCharacter::kButton);
        const bool onSelectableField = activeTextField(list) && activeTextField(list)->isSelectable();
        const auto onField = [&] {
            // The press's own hit test left its node as the pressed one (the
            // root: nothing was hit); a press that a static-text stand-in
            // swallowed left none after the last release, and is looked up
            // again.
            SObject* hit = viewWeakNode(m_pointerRefs.m_mouseDownRef);
            if (!hit)
                hit = list->hitTest(SPOINT{x, y}, 0);
            return hit && hit != list->getRootNode() && hit->kind == SCharacter::kEditText;
        };
        if (onTarget || onField())
            viewClient()->captureMouse();
        else if (!onSelectableField && !rectIsEmpty(&state.stageDragRect)) {
            state.dragPoint = SPOINT{x, y};
            state.stageDragging = true;
            viewClient()->captureMouse();
        }
    }
    state.mouseDownByte = true;
    refreshCursor(view);
    return handled;
}

bool CorePlayer::mouseMove(coreplayer::View* view, int32_t x, int32_t y, bool force)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (viewInputRefused(list, true))
        return false;
    ViewInputState& state = viewInput();
    if (!force && state.hasLastPoint && state.lastPoint.x == x && state.lastPoint.y == y)
        return false;
    state.lastPoint = SPOINT{x, y};
    state.hasLastPoint = true;
    setPointerPosition(state.lastPoint);
    // Earlier content, and a pointer not pressed, hear of moves inside the
    // content only.
    ScriptPlayer* shown = stageMovieOf(list);
    const bool anywhere = shown && shown->m_version >= 6 && state.buttonDown;
    const bool clipHandled =
        (anywhere || insideContent(x, y)) && broadcastClipEvent(clipevent::kMouseMove, true) != 0;
    // A script drag (startDrag) follows the pointer inside the content.
    bool dragged = false;
    if (dragRecord().timeline && insideContent(x, y)) {
        SPOINT point{x, y};
        updateDrag(&point);
        dragged = true;
    }
    if (state.stageDragging) {
        // The stage never shows more than itself: each axis's shift stays
        // between the stage's and the content's facing edges.
        ScriptPlayer* movie = stageMovieOf(list);
        // The device matrix of the stage scales and moves it (no turn).
        const SRECT frame = movie ? movie->m_frameRect : SRECT{0, 0, 0, 0};
        const double a = matrixGetA(&list->stageMatrix);
        const double d = matrixGetD(&list->stageMatrix);
        const auto device = [](int32_t twips, double scale, int32_t offset) {
            return static_cast<int32_t>(std::clamp(std::floor(twips * scale) + offset, -2147483648.0, 2147483647.0));
        };
        const SRECT stage{device(frame.xmin, a, list->stageMatrix.tx), device(frame.xmax, a, list->stageMatrix.tx),
                          device(frame.ymin, d, list->stageMatrix.ty), device(frame.ymax, d, list->stageMatrix.ty)};
        int32_t width = 0;
        int32_t height = 0;
        viewContentSize(&width, &height);
        const SRECT content{0, width, 0, height};
        const auto clampShift = [](int64_t shift, int32_t stageLow, int32_t stageHigh, int32_t contentLow,
                                   int32_t contentHigh) {
            const int64_t low = std::min<int64_t>(int64_t{stageLow} - contentLow, 0);
            const int64_t high = std::max<int64_t>(int64_t{stageHigh} - contentHigh, 0);
            return static_cast<int32_t>(std::clamp(shift, low, high));
        };
        const int32_t dx = clampShift(int64_t{state.dragPoint.x} - x, stage.xmin, stage.xmax, content.xmin,
                                      content.xmax);
        const int32_t dy = clampShift(int64_t{state.dragPoint.y} - y, stage.ymin, stage.ymax, content.ymin,
                                      content.ymax);
        SRECT moved = content;
        rectOffset(dx, dy, &moved);
        // Back into stage twips: the device matrix only scales and moves
        // the stage, so each axis maps by the stage's own two rectangles.
        const auto back = [](int32_t device, int32_t deviceLow, int32_t deviceHigh, int32_t low, int32_t high) {
            const int64_t span = int64_t{deviceHigh} - deviceLow;
            if (span == 0)
                return low;
            return static_cast<int32_t>(low + (int64_t{device} - deviceLow) * (int64_t{high} - low) / span);
        };
        state.stageDragRect = SRECT{back(moved.xmin, stage.xmin, stage.xmax, frame.xmin, frame.xmax),
                                    back(moved.xmax, stage.xmin, stage.xmax, frame.xmin, frame.xmax),
                                    back(moved.ymin, stage.ymin, stage.ymax, frame.ymin, frame.ymax),
                                    back(moved.ymax, stage.ymin, stage.ymax, frame.ymin, frame.ymax)};
        state.dragPoint = SPOINT{x, y};
        updateScreen(view);
        refreshCursor(view);
        return true;
    }
    const bool processed = processMouseEvent(list, kMouseMove, x, y, 0, nullptr);
    refreshCursor(view);
    return processed || dragged || clipHandled;
}

bool CorePlayer::mouseUp(coreplayer::View* view, int32_t x, int32_t y, int32_t modifiers)
{
    (void)modifiers;
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || isQuitting())
        return false;
    viewClient()->releaseMouse();
    if (isShuttingDown())
        return false;
    ViewInputState& state = viewInput();
    // A release without a press is dropped.
    if (!state.pressedByView)
        return false;
    state.pressedByView = false;
    state.buttonDown = false;
    bool handled = false;
    if (!viewInputRefused(list, false)) {
        handled = broadcastClipEvent(clipevent::kMouseUp, true) != 0;
        if (state.stageDragging)
            state.stageDragging = false;
        else
            softKeyboardDecision(list, SPOINT{x, y});
        // A running script drag ends where the pointer is let go.
        if (dragRecord().timeline) {
            SPOINT point{x, y};
            updateDrag(&point);
        }
        handled = processMouseEvent(list, kMouseUp, x, y, 1, nullptr) || handled;
        state.lastPoint = SPOINT{x, y};
        state.hasLastPoint = true;
        setPointerPosition(state.lastPoint);
        setMouseState(0);
    }
    state.mouseDownByte = false;
    refreshCursor(view);
    return handled;
}

void CorePlayer::softKeyboardDecision(DisplayList* list, SPOINT at)
{
    coreplayer::ViewClient* client = viewClient();
    if (!client->supportsSoftKeyboard(false))
        return;
    RichEdit* field = activeTextField(list);
    const bool styled = field && ((field->flags & kEditHtml) != 0 || field->hasStyleSheet());
    if (!field || styled) {
        SObject* focused = list->focusNode.value();
        if (focusNeedsSoftKeyboard(focused))
            client->showSoftKeyboard(true);  // the scroll-into-view hook does nothing here
        else
            client->hideSoftKeyboard();
        return;
    }
    // Only a release on the active field itself asks for the keyboard.
    SObject* released = list->hitTest(at, 0);
    if (released && released->kind == SCharacter::kEditText && released->ext().editText == field)
        client->showSoftKeyboard(true);
}

void CorePlayer::mouseLeave(coreplayer::View* view, bool left)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || isShuttingDown())
        return;
    ViewInputState& state = viewInput();
    state.stageDragging = false;
    if (!left) {
        setMouseState(0);
        refreshCursor(view);
        return;
    }
    setMouseState(-1);
    if (scriptCore())
        dispatchMouseLeave(stageOf(list));
    // Nothing is under the pointer any more: every roll-over ends.
    processMouseEvent(list, kMouseLeave, kNowhere, kNowhere, 0, nullptr);
    state.hasLastPoint = false;
}

bool CorePlayer::handleTouch(coreplayer::View* view, const tolvane::TouchEventData& touch)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    // A stationary finger tells nothing.
    if ((touch.stage & (kTouchMove | kTouchBegin | kTouchEnd)) == 0)
        return false;
    if (viewInputRefused(list, touch.stage == kTouchMove))
        return false;
    const bool processed = processTouchEvent(list, touch, nullptr);
    if (touch.stage & (kTouchBegin | kTouchEnd))
        viewClient()->releaseMouse();
    return processed;
}

bool CorePlayer::handleGesture(coreplayer::View* view, const char* type, const tolvane::GestureEventData& gesture)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (viewInputRefused(list, true))
        return false;
    const bool continuation = gesture.phaseBits != 2 && gesture.phaseBits != 8;
    const bool dispatched = processGestureEvent(list, type, gesture, continuation, nullptr);
    viewClient()->releaseMouse();
    return dispatched;
}

bool CorePlayer::viewNotificationsRefused() const
{
    return isShuttingDown() || isQuitting();
}

void CorePlayer::notifyFullScreen(coreplayer::View* view, bool fullScreen)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || viewNotificationsRefused())
        return;
    if (scriptCore())
        broadcastFullScreen(stageOf(list), fullScreen);
    ScriptAtom flag;
    flag.setBool(fullScreen ? 1 : 0);
    callGlobalFunctionByPath("Stage", "onFullScreen", &flag, 1, nullptr);
}

bool CorePlayer::dispatchOrientationEvent(coreplayer::View* view, const char* type, bool cancelable,
                                          const char* before, const char* after)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    tolvane::EventDispatcherObject* stage = viewStageDispatcher(view);
    if (!core || !stage || viewNotificationsRefused())
        return false;
    return stage->dispatchStageOrientationEvent(core->internConstantCString(type), false, cancelable,
                                                core->internConstantCString(before ? before : "unknown"),
                                                core->internConstantCString(after ? after : "unknown"));
}

bool CorePlayer::dispatchOrientationChanging(coreplayer::View* view, const char* before, const char* after)
{
    return dispatchOrientationEvent(view, "orientationChanging", true, before, after);
}

void CorePlayer::dispatchOrientationChange(coreplayer::View* view, const char* before, const char* after)
{
    dispatchOrientationEvent(view, "orientationChange", false, before, after);
}

// ---- The cursor

void CorePlayer::setScriptCursor(int32_t cursor)
{
    viewInput().scriptCursor = cursor;
}

int32_t CorePlayer::scriptCursor()
{
    return m_viewInput ? m_viewInput->scriptCursor : 0;
}

void CorePlayer::refreshCursor(coreplayer::View* view)
{
    // Only a client that shows a cursor is told one; the choice costs a
    // hit test, which a touch screen need not pay on every move.
    if (viewClient()->isCursorSupported())
        updateMouseCursor(view);
}

int32_t CorePlayer::viewCursor(coreplayer::View* view)
{
    return view ? viewInput().cursor : 1;
}

int32_t CorePlayer::updateMouseCursor(coreplayer::View* view)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list)
        return 0;
    ViewInputState& state = viewInput();
    coreplayer::ViewClient* client = viewClient();
    const auto finish = [&](int32_t cursor) {
        state.cursor = cursor;
        if (client->isCursorSupported())
            setCursor(cursor);
        return cursor;
    };
    if (state.scriptCursor != 0)
        return finish(mouseHidden() ? 0 : state.scriptCursor);
    SObject* over = m_pointerRefs.m_mouseOverRef ? static_cast<SObject*>(m_pointerRefs.m_mouseOverRef->get())
                                                 : nullptr;
    if (over == list->getRootNode())
        over = nullptr;
    int32_t cursor = 1;
    if (mouseHidden()) {
        cursor = 0;
    } else if (over) {
        // The object that takes the pointer: the innermost button, or
        // object acting as one, on the way up from the node under it.
        SObject* button = over;
        while (button && button != list->getRootNode() && button->kind != SCharacter::kButton &&
               !button->actsAsButton())
            button = button->parent.value();
        if (button == list->getRootNode())
            button = nullptr;
        if (button) {
            over = button;
            // The property is read again only for a new object.
            if (state.handObject != over) {
                state.handObject = over;
                state.handAnswer = nodeUsesHandCursor(over);
            }
            cursor = state.handAnswer ? 2 : 1;
        }
    } else {
        cursor = rectIsEmpty(&state.stageDragRect) ? 1 : 3;
    }
    // Text under the pointer overrides: a link shows the hand, selectable
    // text the I-beam (the arrow in a full screen without keyboard).
    const SPOINT at = pointerPosition();
    SObject* hit = state.hasLastPoint ? list->hitTest(at, 0) : nullptr;
    if (hit && hit->kind == SCharacter::kEditText) {
        if (RichEdit* field = hit->ext().editText) {
            SPOINT local = at;
            globalToLocalPoint(hit, &local, true);
            if (richEditLinkAtPoint(field, local))
                cursor = 2;
            else if (field->isSelectable())
                cursor = client->isFullScreen() && !client->isFullScreenInteractive() ? 1 : 4;
        }
    }
    return finish(cursor);
}

bool CorePlayer::nodeUsesHandCursor(SObject* node)
{
    tolvane::ScriptObject* object = node->getScriptObject();
    if (object && object->toplevel()) {
        const tolvane::Atom value =
            tolvane::PlayerToplevel::of(object->toplevel())->getPublicProperty(object, "useHandCursor");
        return value != tolvane::kFalseAtom;
    }
    return node->getBooleanProperty("useHandCursor", true);
}

// ---- The soft keyboard

void CorePlayer::setSoftKeyboardRequester(coreplayer::View* view, tolvane::ScriptObject* requester)
{
    if (view)
        viewInput().requester = requester ? m_gc->weakRefFor(requester) : nullptr;
}

tolvane::ScriptObject* CorePlayer::softKeyboardRequester(coreplayer::View* view)
{
    Krgc::GCWeakRef* ref = view ? viewInput().requester : nullptr;
    return ref ? static_cast<tolvane::ScriptObject*>(ref->get()) : nullptr;
}

SRECT CorePlayer::softKeyboardRect(coreplayer::View* view)
{
    return view ? viewInput().keyboardRect : SRECT{0, 0, 0, 0};
}

bool CorePlayer::notifySoftKeyboard(coreplayer::View* view, int32_t kind)
{
    return notifySoftKeyboard(view, kind, 0, 0, 0, 0);
}

bool CorePlayer::notifySoftKeyboard(coreplayer::View* view, int32_t kind, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!list || !core)
        return true;
    ViewInputState& state = viewInput();
    const auto dispatcher = [](tolvane::ScriptObject* object) {
        return object ? dynamic_cast<tolvane::EventDispatcherObject*>(object) : nullptr;
    };
    // The stage's softKeyboardRect follows the view's own record.
    const auto publishRect = [&](int32_t left, int32_t top, int32_t w, int32_t h) {
        state.keyboardRect = SRECT{left, left + w, top, top + h};
        const ViewInputAnswers* answers = ViewInputAnswers::installed();
        if (tolvane::ScriptObject* stage = CoreScriptPart::stageOf(list); answers && stage)
            answers->setSoftKeyboardRect(stage, left, top, w, h);
    };
    SObject* focusedNode = list->focusNode.value();
    tolvane::ScriptObject* focused = focusedNode ? focusedNode->getScriptObject() : nullptr;
    tolvane::String* trigger = core->internConstantCString("contentTriggered");
    switch (kind) {
    case 0: {
        // Only an object that asked for the keyboard, and still says it
        // needs one, hears it go.
        tolvane::EventDispatcherObject* target = dispatcher(softKeyboardRequester(view));
        if (!target || (target->displayFlags() & kDisplayNeedsSoftKeyboard) == 0)
            return true;
        publishRect(0, 0, 0, 0);
        state.requester = nullptr;
        return target->dispatchSoftKeyboardEvent(core->internConstantCString("softKeyboardDeactivate"), true, false,
                                                 focused, trigger);
    }
    case 1: {
        tolvane::EventDispatcherObject* target = dispatcher(focused);
        if (!target)
            return true;
        publishRect(x, y, width, height);
        return target->dispatchSoftKeyboardEvent(core->internConstantCString("softKeyboardActivate"), true, false,
                                                 softKeyboardRequester(view), trigger);
    }
    case 2: {
        tolvane::EventDispatcherObject* target = dispatcher(focused);
        if (!target)
            return true;
        publishRect(0, 0, 0, 0);
        return target->dispatchSoftKeyboardEvent(core->internConstantCString("softKeyboardActivating"), true, true,
                                                 softKeyboardRequester(view), trigger);
    }
    default:
        return true;
    }
}

// ---- The input method's composition

TextBuffer* CorePlayer::compositionText(coreplayer::View* view)
{
    if (!view)
        return nullptr;
    ViewInputState& state = viewInput();
    if (!state.compositionText)
        state.compositionText = std::make_unique<TextBuffer>();
    return state.compositionText.get();
}

std::vector<int32_t>* CorePlayer::compositionClauses(coreplayer::View* view)
{
    if (!view)
        return nullptr;
    ViewInputState& state = viewInput();
    if (!state.compositionClauses)
        state.compositionClauses = std::make_unique<std::vector<int32_t>>();
    return state.compositionClauses.get();
}

void CorePlayer::commitComposition(coreplayer::View* view, bool flag)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || isShuttingDown())
        return;
    ViewInputState& state = viewInput();
    if (state.compositionText) {
        if (RichEdit* field = activeTextField(list)) {
            field->commitComposition(*state.compositionText);
            if (field->node)
                field->node->setDirty(SObject::Changed);
        } else if (SObject* focused = list->focusNode.value()) {
            // Without a classic field the focused object's input-method
            // client takes the text.
            const ViewInputAnswers* answers = ViewInputAnswers::installed();
            if (tolvane::ScriptObject* object = focused->getScriptObject(); answers && object)
                answers->confirmComposition(object, *state.compositionText, flag);
        }
    }
    // The composition is over either way.
    if (state.compositionClauses)
        state.compositionClauses->clear();
    if (state.compositionText) {
        state.compositionText->free();
        state.compositionText.reset();
    }
}

void CorePlayer::onFocusChange(coreplayer::View* view, bool gained)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list)
        return;
    coreplayer::ViewClient* client = viewClient();
    if (client->compositionActive())
        return;
    if (client->isIMEComposing(activeTextField(list)))
        return;
    if (!client->imeFocusChanged(gained) || getImeClient())
        commitComposition(view, gained);
}
