// The core player's side of keyboard focus: the focus records it keeps per
// display list, the display services' focus line, the focus-change offer to
// ActionScript 3 script, the focus rectangle's refresh, and the classic
// focus notifications.
#include "player/core/CorePlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

namespace {

// Turns a missing object into script null, so a handler still gets its argument when the other
// side of the focus change has no classic object.
ScriptAtom focusArgument(ScriptObject* object)
{
    return object ? ScriptAtom::object(object) : ScriptAtom::null();
}

}  // namespace

// Searches the player's records in order and adds one on the first request for a list. A caller
// that must not create state searches the array itself, as getFocusedTextObject does.
CorePlayer::FocusRecord* CoreInputPart::focusRecord(DisplayList* list)
{
    PointerArray& records = inputState().focusRecords;
    for (uint32_t i = 0; i < records.count(); ++i) {
        auto* record = static_cast<FocusRecord*>(records.at(i));
        if (record->list == list)
            return record;
    }
    auto* record = new (m_gc) FocusRecord();
    record->list = list;
    records.push(m_gc, record);
    return record;
}

void CoreDisplayAnswers::setFocus(SObject* node)
{
    // A null node names no list of its own, so the request goes to the main list. A node without a
    // display list is ignored.
    DisplayList* list = node ? displayListOfNode(node) : mainDisplayList();
    if (!list)
        return;
    DisplayListFocus(&self(), list).setFocus(node, DisplayListFocus::kReasonScript, true, 0);
}

SObject* CoreSwfAnswers::viewFocusNode(coreplayer::View* view)
{
    // The view handle is the display list's own address under another type, so only a pointer that
    // came from a list may be passed in.
    auto* list = reinterpret_cast<DisplayList*>(view);
    return list ? list->focusNode.value() : nullptr;
}

void CoreClassicAnswers::setFocusRectProperty(ScriptThread* timeline, int state)
{
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node)
        return;
    node->setFocusRect(state);
    refreshFocusRectFor(node);
}

void CoreClassicAnswers::refreshFocusedTextSelection()
{
    DisplayList* list = mainDisplayList();
    if (!list)
        return;
    if (SObject* field = DisplayListFocus(&self(), list).textFocus())
        editTextSelectionDisplay(field, true);
}

// Offers the change to script before it happens: kind 1 is a mouse change, kind 2 a key change.
// The result is true only if script prevented it; false also covers the cases where no event was
// sent.
bool CoreInputPart::dispatchFocusChange(DisplayList* list, SObject* newNode, int kind, uint32_t keyCode)
{
    if (!list || (kind != 1 && kind != 2))
        return false;
    ScriptPlayer* movie = list->rootMovie.value();
    if (!movie)
        movie = rootMovie();
    if (!movie || !movie->m_isAS3)
        return false;
    // The event goes to the node about to lose focus, so without one there is nothing to send.
    // With newNode equal to current, kind 1 stops here while kind 2 is still delivered.
    SObject* current = list->focusNode.value();
    if (!current || (newNode == current && kind != 2))
        return false;
    InputEvent event =
        inputEvent(InputEventKind::kFocus, current, kind == 1 ? "mouseFocusChange" : "keyFocusChange", true, newNode);
    event.cancelable = true;
    event.keyCode = kind == 2 ? keyCode : 0;
    return deliverInputEvent(event);
}

void CoreInputPart::refreshFocusRect(DisplayList* list)
{
    SObject* focused = list ? list->focusNode.value() : nullptr;
    if (!focused || isQuitting() || m_shutDown)
        return;
    FocusRecord* record = focusRecord(list);
    // An xmin of kRectEmptyCoordinate marks a rectangle that is not on display. This method only
    // moves a visible rectangle and never makes one appear.
    if (!record->showsRect || list->focusRect.xmin == kRectEmptyCoordinate)
        return;
    nodeGlobalBounds(focused, &list->focusRect);
    list->setNeedsRedraw();
}

void CoreInputPart::refreshFocusRectFor(SObject* changed)
{
    DisplayList* list = displayListOfNode(changed);
    SObject* focused = list ? list->focusNode.value() : nullptr;
    // A change inside the focused node counts as a change to it; a change in a sibling leaves the
    // rectangle alone.
    if (focused && (changed == focused || changed->isDescendantOf(focused)))
        refreshFocusRect(list);
}

// Gives null for an ActionScript 3 node and for one without a timeline, which is how the
// notifications below skip such nodes.
ScriptObject* CoreInputPart::classicFocusObject(SObject* node)
{
    if (!node || (node->flags & SObject::ScriptVersion3))
        return nullptr;
    ScriptThread* timeline = node->thread.value();
    return timeline ? timelineScriptObject(timeline) : nullptr;
}

SecurityDomain* CoreInputPart::nodeSecurityDomain(SObject* node)
{
    ScriptObject* object = classicFocusObject(node);
    SecurityContext* context = object ? object->securityContext() : nullptr;
    return context ? context->strictDomain() : nullptr;
}

void CoreInputPart::callClassicFocusMethod(SObject* receiverNode, SObject* argumentNode, const char* method)
{
    ScriptObject* receiver = classicFocusObject(receiverNode);
    if (!receiver)
        return;
    // Pushed only once the receiver is known, so the early return leaves nothing on the stack. The
    // 1 in the call matches this single argument.
    pushArgument(focusArgument(classicFocusObject(argumentNode)));
    if (callMethodByName(receiver, method, 1))
        doActions(0);
    // Runs whether or not the call succeeded, after any queued actions.
    popResult();
}

void CoreInputPart::classicKillFocus(SObject* oldNode, SObject* newNode)
{
    callClassicFocusMethod(oldNode, newNode, "onKillFocus");
}

void CoreInputPart::classicSetFocus(SObject* newNode, SObject* oldNode)
{
    callClassicFocusMethod(newNode, oldNode, "onSetFocus");
}

bool CoreInputPart::hasClassicFocusObject(SObject* node)
{
    return classicFocusObject(node) != nullptr;
}

void CoreInputPart::callSelectionOnSetFocus(SObject* oldNode, SObject* newNode, SecurityDomain* domain)
{
    const ScriptAtom args[2] = {focusArgument(classicFocusObject(oldNode)), focusArgument(classicFocusObject(newNode))};
    self().callGlobalFunctionByPath("Selection", "onSetFocus", args, 2, domain);
}

void CoreInputPart::classicSelectionBroadcast(SObject* oldNode, SObject* newNode)
{
    const bool oldTakesPart = hasClassicFocusObject(oldNode);
    const bool newTakesPart = hasClassicFocusObject(newNode);
    if (!oldTakesPart && !newTakesPart)
        return;
    // Both domains are read before any handler runs, so script in the first call cannot change the
    // comparison that decides on the second.
    SecurityDomain* oldDomain = oldTakesPart ? nodeSecurityDomain(oldNode) : nullptr;
    SecurityDomain* newDomain = newTakesPart ? nodeSecurityDomain(newNode) : nullptr;
    // From a classic node in domain A to one in B, the call is made in A, then in B. If both are
    // in A it is made once, and if only the new node is classic, once in B with null as the old
    // focus.
    callSelectionOnSetFocus(oldNode, newNode, oldTakesPart ? oldDomain : newDomain);
    // Focus that crosses security domains is told in both.
    if (oldTakesPart && newTakesPart && oldDomain != newDomain)
        callSelectionOnSetFocus(oldNode, newNode, newDomain);
}
