// The focus of one display list: focus changes with their notifications,
// the text-editing focus, keyboard activation, and the Tab and arrow moves.
#include "player/core/input/DisplayListFocus.h"

#include "player/display/buttons/ButtonTrack.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <climits>

namespace {

// Emptiness is judged by xmin alone (see focusPointInside); the other three sides carry the same
// value only so that the rectangle is uniform.
constexpr SRECT kEmptyFocusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate,
                                kRectEmptyCoordinate};

// Null answers false, so callers pass a node unchecked. Edit text is left out on purpose: a field
// shows its focus through the caret, and setFocus therefore stores the empty rectangle for it.
bool takesFocusRect(const SObject* node)
{
    return node && (node->kind == SCharacter::kButton || node->kind == SCharacter::kSprite ||
                    node->kind == SCharacter::kLoadedMovie);
}

// All four edges count as inside. The xmin test comes first because the empty marker must not be
// compared as if it were a coordinate.
bool focusPointInside(const SRECT& r, SPOINT p)
{
    return r.xmin != kRectEmptyCoordinate && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// Whether the player's pointer lies inside the field's rectangle (its own
// coordinates, twips).
bool pointerInsideFieldRect(CorePlayer* player, SObject* node)
{
    RichEdit* field = node->ext().editText.value();
    if (!field)
        return false;
    // A copy: the mapping below works in place and must not move the player's own pointer.
    SPOINT local = player->pointerPosition();
    player->globalToLocalPoint(node, &local, true);
    return focusPointInside(field->bounds, local);
}

}  // namespace

// The handle keeps no focus state of its own; everything lasting sits in the list and in the
// record, so it can be dropped after any operation.
DisplayListFocus::DisplayListFocus(CorePlayer* player, DisplayList* list)
    : m_player(player), m_list(list), m_record(player->focusRecord(list))
{
}

int DisplayListFocus::version() const
{
    // The list's own movie decides, then the player's root movie. Without either the answer is 0,
    // which the callers treat like any version below 9: script is offered no cancelable change.
    ScriptPlayer* movie = m_list->rootMovie.value();
    if (!movie)
        movie = m_player->rootMovie();
    return movie ? movie->m_version : 0;
}

SObject* DisplayListFocus::focusNode() const
{
    return m_list->focusNode.value();
}

SObject* DisplayListFocus::tabFocusNode() const
{
    return m_record->tabFocusNode.value();
}

SRECT DisplayListFocus::tabFocusRect() const
{
    return m_record->tabFocusRect;
}

SObject* DisplayListFocus::textFocus() const
{
    // Held weakly: a field that was collected reads as no text focus.
    Krgc::GCWeakRef* ref = m_record->textFocus.value();
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

bool DisplayListFocus::offerFocusChange(SObject* newNode, uint8_t reason, uint32_t keyCode)
{
    // False means "not cancelled", so changes made for other reasons go ahead without asking
    // script.
    if (reason != kReasonPointer && reason != kReasonKey)
        return false;
    return m_player->dispatchFocusChange(m_list, newNode, reason, reason == kReasonKey ? keyCode : 0);
}

// Clears the old focus, places the new one, then notifies. The order matters: sendFocusChange
// compares against the list's focused node, which stays the old one until then.
void DisplayListFocus::setFocus(SObject* node, uint8_t reason, bool redraw, uint32_t keyCode)
{
    setFocusNode(nullptr, 0, reason, redraw);
    // Needed besides the call above, since setFocusNode with null clears only the rectangle side
    // and leaves a field's caret alone.
    setTextFocus(nullptr, false);
    // Set before the notifications: sendFocusChange looks at this pointer around the classic
    // kill-focus call to learn whether the focus was cleared meanwhile.
    m_player->setLastFocusNode(node);
    if (node)
        setFocusNode(node, 0, reason, redraw);
    m_record->tabFocusNode = node;
    if (takesFocusRect(node))
        m_player->nodeGlobalBounds(node, &m_record->tabFocusRect);
    else
        m_record->tabFocusRect = kEmptyFocusRect;
    sendFocusChange(m_record->tabFocusNode.value(), keyCode);
    // Overrides the state that the setFocusNode calls above have set from their kind.
    m_player->setMouseState(-1);
}

// Works in two branches: an edit text gets the caret and a selection, while a button, sprite or
// loaded movie, or null, goes to the focus rectangle. Other kinds of node are ignored.
void DisplayListFocus::setFocusNode(SObject* node, uint8_t kind, uint8_t reason, bool redraw)
{
    if (node && node->kind == SCharacter::kEditText) {
        // A field of another list, or one that already has the caret, is left untouched, its
        // selection and the mouse state included.
        if (m_player->displayListOfNode(node) != m_list || textFocus() == node)
            return;
        if (version() >= 9 && reason == kReasonPointer && offerFocusChange(node, kReasonPointer, 0))
            return;
        setTextFocus(node, true);
        if (textFocus() == node) {
            // The first entry selects everything; later entries by key, and
            // restorations, bring back the selection the field had.
            PointerArray& seen = m_record->selectedFields;
            bool enteredBefore = false;
            for (uint32_t i = 0; i < seen.count(); ++i)
                enteredBefore = enteredBefore || seen.at(i) == node;
            // For example, the first Tab into a field selects all and the second restores its old
            // selection, while a pointer or script entry selects all each time.
            const bool restoring = reason == kReasonRestore || reason == kReasonDeactivate ||
                                   (reason == kReasonKey && enteredBefore);
            if (restoring && (m_player->editTextSelectable(node) || (node->flags & SObject::ScriptVersion3)))
                m_player->editTextRestoreSelection(node);
            else
                m_player->editTextSelectAll(node);
            if (!enteredBefore)
                seen.push(m_player->playerGC(), node);
            node->setDirty(SObject::Changed);
            // The pointer resting on the field leaves the list's primary
            // pointer record over it and not pressed: a press that gave the
            // caret went to the text, not to a button.
            if (pointerInsideFieldRect(m_player, node))
                m_list->buttonTrack[0].state = ButtonTrack::kOverUp;
        }
        m_player->setMouseState(kind);
        return;
    }
    if (node && !takesFocusRect(node))
        return;
    SObject* previous = m_record->rectNode.value();
    m_record->rectNode = node;
    // The list's remembered node is the one its focus overlay is drawn for.
    m_list->rememberedNode = node;
    // The same node again skips all this, so a second call with another kind changes just the
    // mouse state; clickFocus relies on it. Null passes even when nothing was set, so the
    // rectangle is cleared for certain.
    if (previous != node || !node) {
        bool shown = false;
        if (node) {
            // Negative means the node has no setting of its own and the stage's decides; 0 hides
            // the rectangle and a positive value shows it.
            const int own = node->getFocusRect();
            shown = own < 0 ? m_list->stageFocusRect != 0 : own != 0;
        }
        m_record->showsRect = shown;
        if (shown)
            m_player->nodeGlobalBounds(node, &m_list->focusRect);
        else
            m_list->focusRect = kEmptyFocusRect;
        // Runs after the node and rectangle are stored, so actions that read them find the new
        // state.
        m_player->doActions(0);
        if (redraw)
            m_list->setNeedsRedraw();
        if (node && focusPointInside(m_list->focusRect, m_player->pointerPosition()))
            m_player->setPointerCursor();
    }
    m_player->setMouseState(kind);
}

bool DisplayListFocus::setTextFocus(SObject* field, bool beginEditing)
{
    SObject* current = textFocus();
    // Also covers null to null, so clearing twice notifies nobody.
    if (current == field)
        return false;
    // A composition still pending goes into the field being left.
    m_player->onFocusChange(m_list->asView(), field != nullptr);
    m_player->viewEditingChanged(m_list, field, beginEditing && field);
    if (current)
        m_player->editTextSelectionDisplay(current, false);
    // This comes after the view and player calls above, during which textFocus() still names the
    // field being left.
    m_record->textFocus = field ? m_player->playerGC()->weakRefFor(field) : nullptr;
    if (field) {
        m_player->editTextSelectionDisplay(field, true);
        m_player->nodeGlobalBounds(field, &m_list->focusRect);
    } else {
        m_list->focusRect = kEmptyFocusRect;
    }
    return field && beginEditing;
}

void DisplayListFocus::sendFocusChange(SObject* newNode, uint32_t keyCode)
{
    SObject* oldNode = focusNode();
    // Leaves before the security context is swapped, so there is nothing to restore here. Past
    // this point the method must run to its end.
    if (newNode == oldNode)
        return;
    // Notifications run with no active security context.
    SecurityContext* savedContext = m_player->activeSecurityContext();
    m_player->setActiveSecurityContext(nullptr);
    // Both nodes stay reachable while script runs in the notifications.
    CorePlayer::ScopedList held(m_player->playerGC());
    if (oldNode)
        held.items().push(m_player->playerGC(), oldNode);
    if (newNode)
        held.items().push(m_player->playerGC(), newNode);
    // Only a pointer that was set before and is null after the call counts as cleared; one that
    // was null all along does not drop the new node.
    const bool hadFocusPointer = m_player->lastFocusNode() != nullptr;
    m_player->classicKillFocus(oldNode, newNode);
    // A focus cleared meanwhile drops the new node.
    if (hadFocusPointer && !m_player->lastFocusNode())
        newNode = nullptr;
    if (oldNode)
        m_player->viewEditingChanged(m_list, nullptr, false);
    // The view's input method commits a composition into what is left
    // behind, unless the platform keeps it across the move (a move of the
    // text focus has committed it already).
    m_player->onFocusChange(m_list->asView(), newNode != nullptr);
    // The fields' engines hear of the move: the one left behind keeps its
    // selection for its script and collapses what it shows.
    RichEdit* leftField = oldNode && oldNode->kind == SCharacter::kEditText ? oldNode->ext().editText.value() : nullptr;
    if (leftField)
        leftField->onFocusChange(false);
    // Stored between the two classic calls: during kill-focus the list still reports the old node,
    // during set-focus the new one.
    m_list->focusNode = newNode;
    if (RichEdit* gained = newNode && newNode->kind == SCharacter::kEditText ? newNode->ext().editText.value() : nullptr)
        gained->onFocusChange(true);
    m_player->classicSetFocus(newNode, oldNode);
    m_player->classicSelectionBroadcast(oldNode, newNode);
    // One record serves both events; each branch fills in node, type, related node and key code.
    // Neither event is cancelable.
    CorePlayer::InputEvent event = CorePlayer::inputEvent(CorePlayer::InputEventKind::kFocus, nullptr, nullptr, true);
    if (oldNode && m_player->nodeReceivesEvents(oldNode)) {
        event.node = oldNode;
        event.type = "focusOut";
        event.related = newNode;
        event.keyCode = 0;
        m_player->deliverInputEvent(event);
        m_record->lastFocused = oldNode;
    }
    if (newNode && m_player->nodeReceivesEvents(newNode)) {
        event.node = newNode;
        event.type = "focusIn";
        event.related = oldNode;
        event.keyCode = keyCode;
        m_player->deliverInputEvent(event);
        m_record->lastFocused = newNode;
    }
    m_player->setActiveSecurityContext(savedContext);
}

// Acts on the tab focus node, and only when it is a button or acts as one. Press and release are
// played as kind 1 then kind 0 before the click is delivered.
bool DisplayListFocus::clickFocus()
{
    SObject* node = tabFocusNode();
    if (!node)
        return false;
    if (node->kind != SCharacter::kButton && !node->actsAsButton()) {
        m_player->setMouseState(-1);
        return false;
    }
    setFocusNode(node, 1, kReasonActivate, true);
    setFocusNode(node, 0, kReasonActivate, true);
    if (m_player->nodeReceivesEvents(node)) {
        m_player->deliverInputEvent(CorePlayer::inputEvent(CorePlayer::InputEventKind::kClick, node, "click", true));
    }
    m_player->setMouseState(-1);
    return true;
}

std::vector<DisplayListFocus::TabStop> DisplayListFocus::collectTabStops()
{
    return m_player->buildTabOrder(m_list);
}

void DisplayListFocus::findArrowCandidates(TabStop out[4])
{
    m_player->findDirectionalFocus(m_list, tabFocusNode(), m_record->tabFocusRect, out);
}

bool DisplayListFocus::tabFocus(bool backwards, int* wrapReport)
{
    const bool scriptOffers = version() >= 9;
    // Older content loses the focus rectangle before the search, even if no stop is found. From
    // version 9 on, moveByKey clears it once script has not cancelled.
    if (!scriptOffers)
        setFocusNode(nullptr, 0, kReasonKey, true);
    std::vector<TabStop> stops = collectTabStops();
    if (stops.empty())
        return false;
    const int32_t count = static_cast<int32_t>(stops.size());
    SObject* current = tabFocusNode();
    // The reference key: the current node's place among the stops, else its
    // tab index or its reading-order key; before every stop without one.
    int64_t reference = backwards ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MIN} - 1;
    // The start value lies one outside the 32-bit range, so without a current node even a stop
    // with an extreme key is found.
    if (current) {
        bool placed = false;
        for (const TabStop& stop : stops) {
            if (stop.node == current) {
                reference = stop.key;
                placed = true;
                break;
            }
        }
        if (!placed) {
            const int32_t index = current->ext().tabIndex;
            reference = index != SObjectExtension::kNoTabIndex ? index
                                                                : CorePlayer::tabOrderKey(m_record->tabFocusRect);
        }
    }
    int32_t found = -1;
    // With keys 3, 7, 12 and the current stop at 7, forwards finds 12 and backwards finds 3. From
    // 12 forwards nothing is found and the wrap below applies.
    if (!backwards) {
        for (int32_t i = 0; i < count && found < 0; ++i) {
            if (stops[i].key > reference)
                found = i;
        }
    } else {
        for (int32_t i = count - 1; i >= 0 && found < 0; --i) {
            if (stops[i].key < reference)
                found = i;
        }
    }
    if (found < 0) {
        // The caller handles the wrap and the focus is not moved. The report is written in this
        // case alone, so it must be initialised before the call.
        if (wrapReport) {
            *wrapReport = backwards ? -1 : 1;
            return false;
        }
        found = backwards ? count - 1 : 0;
    }
    // Two stops sharing key 5 show the need: from the first, no key is greater, the wrap returns
    // to index 0, and this step goes on to index 1. A lone stop is focused again.
    if (stops[found].node == current && count > 1)
        found = backwards ? (found + count - 1) % count : (found + 1) % count;
    return moveByKey(stops[found], kTabKeyCode, scriptOffers);
}

bool DisplayListFocus::moveByKey(const TabStop& stop, uint32_t keyCode, bool scriptOffers)
{
    if (scriptOffers) {
        // A cancelled move returns with the tab focus and the rectangle as they were.
        if (offerFocusChange(stop.node, kReasonKey, keyCode))
            return false;
        setFocusNode(nullptr, 0, kReasonKey, true);
    }
    m_record->tabFocusNode = stop.node;
    m_record->tabFocusRect = stop.bounds;
    // The key code goes only into the offer above; the focusIn event of a key move carries 0.
    setFocus(stop.node, kReasonKey, true, 0);
    return true;
}

bool DisplayListFocus::arrowFocus(int direction)
{
    // The direction indexes both the candidates and the key codes, so it is checked before
    // anything changes.
    if (direction < 0 || direction > 3)
        return false;
    SObject* rememberedNode = tabFocusNode();
    const SRECT rememberedRect = m_record->tabFocusRect;
    const bool scriptOffers = version() >= 9;
    if (!scriptOffers)
        setFocusNode(nullptr, 0, kReasonKey, true);
    TabStop candidates[4];
    findArrowCandidates(candidates);
    const TabStop& candidate = candidates[direction];
    // Nothing lies that way: the tab focus taken before the clearing is put back, so the next
    // arrow starts from the same place.
    if (!candidate.node) {
        m_record->tabFocusNode = rememberedNode;
        m_record->tabFocusRect = rememberedRect;
        return false;
    }
    // Direction 2 (right), for instance, offers key code 39.
    return moveByKey(candidate, kArrowKeyCodes[direction], scriptOffers);
}

// Copies only: the live focus stays, clearing it is the caller's step, and a second call
// overwrites the first save.
void DisplayListFocus::saveFocus()
{
    m_record->savedFocusNode = m_record->tabFocusNode.value();
    m_record->savedFocusRect = m_record->tabFocusRect;
}
