// Touch input: one record of the stage view per call. The display list is
// hit-tested at the touch, one state is kept per touch id from its begin to
// its end, and the touch events go to the display object under the touch:
// "touchBegin", "touchMove", "touchEnd", "touchTap", and the roll-over
// events "touchOver", "touchOut", "touchRollOver", "touchRollOut" as the
// touch moves between nodes.
//
// Also the input paths' shared parts: the player's heap state of input and
// focus, the chains of display ancestors, and the delivery of one event to
// a node's display object.
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <algorithm>

using tolvane::EventDispatcherObject;
using tolvane::PlayerAvmCore;

namespace {

EventDispatcherObject* inputDispatcherOf(SObject* node)
{
    tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
    return object ? asEventDispatcher(object) : nullptr;
}

SObject* touchWeakNode(Krgc::GCWeakRef* ref)
{
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

// Whether the node is the root of the list or lies below it.
bool onStageOf(DisplayList* list, SObject* node)
{
    SObject* root = list ? list->getRootNode() : nullptr;
    return node && root && (node == root || node->isDescendantOf(root));
}

}  // namespace

CorePlayerState::InputState::~InputState()
{
    touchStates.release();
    focusRecords.release();
}

CorePlayer::InputState& CoreInputPart::inputState()
{
    if (!m_inputState)
        m_inputState = new (m_gc) InputState();
    return *m_inputState;
}

void CoreInputPart::ancestorChain(SObject* node, NodeArray* out)
{
    for (SObject* n = node; n; n = n->parent.value())
        out->push(m_gc, n);
}

bool CoreInputPart::nodeReceivesEvents(SObject* node)
{
    return inputDispatcherOf(node) != nullptr;
}

bool CoreInputPart::deliverInputEvent(const InputEvent& event)
{
    PlayerAvmCore* core = PlayerAvmCore::ofOpaque(m_avmCore);
    EventDispatcherObject* target = inputDispatcherOf(event.node);
    if (!core || !target || !event.type)
        return false;
    tolvane::String* type = core->internConstantCString(event.type);
    tolvane::ScriptObject* related = event.related ? event.related->getScriptObject() : nullptr;
    switch (event.kind) {
    case InputEventKind::kTouch:
        return target->dispatchTouchEvent(type, event.bubbles, event.cancelable, event.touch, related, nullptr);
    case InputEventKind::kGesture:
        return target->dispatchGestureEvent(type, event.bubbles, event.cancelable, event.gesture, nullptr);
    case InputEventKind::kFocus:
        return target->dispatchFocusEvent(type, event.bubbles, event.cancelable, related, event.keyCode, nullptr);
    case InputEventKind::kClick:
        return target->dispatchMouseEvent(type, event.bubbles, event.cancelable, m_mousePos.x, m_mousePos.y, nullptr,
                                          0, 1, nullptr);
    }
    return false;
}

bool CoreInputPart::sendTouchEvent(const tolvane::TouchEventData* touch, SObject* node, const char* type, bool bubbles,
                                SObject* related)
{
    InputEvent event = inputEvent(InputEventKind::kTouch, node, type, bubbles, related);
    event.touch = touch;
    return deliverInputEvent(event);
}

CorePlayer::TouchPointState* CoreInputPart::touchPoint(int32_t id)
{
    InputState& state = inputState();
    auto it = std::lower_bound(state.touchIds.begin(), state.touchIds.end(), id);
    if (it == state.touchIds.end() || *it != id)
        return nullptr;
    return static_cast<TouchPointState*>(state.touchStates.at(static_cast<uint32_t>(it - state.touchIds.begin())));
}

bool CoreInputPart::processTouchEvent(DisplayList* list, const tolvane::TouchEventData& touch, uint8_t* handledOut)
{
    if (handledOut)
        *handledOut = 0;
    if (m_paused || !list)
        return false;
    SamplerPseudoFrame sampled(PlayerAvmCore::ofOpaque(m_avmCore), "[touchEvent]");
    const SPOINT point{static_cast<int32_t>(touch.x), static_cast<int32_t>(touch.y)};
    SObject* hit = list->mainSurface ? list->hitTest(point, 0) : nullptr;
    if (hit && hit->kind == SCharacter::kEditText && (editTextFlags(hit) & kTextIgnoresTouch))
        return false;
    // A touch other than the primary one (which the view reports as the
    // mouse) drives the buttons as the secondary pointer: it comes onto the
    // stage where it begins and presses there, stays pressed while it
    // moves, and is lifted and gone from the stage at its end.
    if (!touch.primaryPoint) {
        const bool ends = (touch.stage & kTouchEnd) != 0;
        if (touch.stage & kTouchBegin)
            trackButtonUnderPointer(list, hit, false, kSecondaryPointer);
        trackButtonUnderPointer(list, hit, !ends, kSecondaryPointer);
        if (ends)
            trackButtonUnderPointer(list, nullptr, false, kSecondaryPointer);
    }
    SObject* current = hit ? hit : list->getRootNode();
    if (!current || !nodeReceivesEvents(current))
        return false;
    // The chains and the nodes named below stay alive for the call.
    ScopedList held(m_gc);
    held.items().push(m_gc, current);
    bool handled = false;
    auto send = [&](SObject* node, const char* type, bool bubbles, SObject* related) {
        handled = sendTouchEvent(&touch, node, type, bubbles, related) || handled;
    };
    InputState& input = inputState();
    uint8_t phases = touch.stage;

    if (phases & kTouchBegin) {
        phases &= static_cast<uint8_t>(~kTouchBegin);
        auto* state = new (m_gc) TouchPointState();
        state->touch = touch;
        state->beginTarget = m_gc->weakRefFor(current);
        auto it = std::lower_bound(input.touchIds.begin(), input.touchIds.end(), touch.id);
        const auto index = static_cast<uint32_t>(it - input.touchIds.begin());
        if (it != input.touchIds.end() && *it == touch.id) {
            // A repeated begin replaces the kept state without an end.
            input.touchStates.removeAt(m_gc, index);
            input.touchIds.erase(it);
        }
        input.touchIds.insert(input.touchIds.begin() + index, touch.id);
        // Insert at index: the tail waits on a rooted list meanwhile.
        ScopedList tail(m_gc);
        while (input.touchStates.count() > index)
            tail.pointers().push(m_gc, input.touchStates.pop());
        input.touchStates.push(m_gc, state);
        while (tail.pointers().count())
            input.touchStates.push(m_gc, tail.pointers().pop());
        send(current, "touchBegin", true, nullptr);
    }

    if (phases & kTouchMove) {
        phases &= static_cast<uint8_t>(~kTouchMove);
        if (TouchPointState* state = touchPoint(touch.id)) {
            state->touch = touch;
            if (touch.stage == kTouchMove)
                send(current, "touchMove", true, nullptr);
            touchRollOver(list, state, hit, current);
        }
    }

    if (phases & kTouchEnd) {
        if (TouchPointState* state = touchPoint(touch.id)) {
            held.pointers().push(m_gc, state);
            send(current, "touchEnd", true, nullptr);
            const bool endsWhereBegan = touchWeakNode(state->beginTarget.value()) == current;
            const bool menuButton = hit == current && hit->kind == SCharacter::kButton && hit->getTrackAsMenu();
            if (endsWhereBegan || menuButton)
                send(current, "touchTap", true, nullptr);
            SObject* over = touchWeakNode(state->overTarget.value());
            if (over && onStageOf(list, over)) {
                ScopedList chain(m_gc);
                ancestorChain(over, &chain.items());
                send(over, "touchOut", true, nullptr);
                for (uint32_t i = 0; i < chain.items().count(); ++i)
                    send(chain.items().at(i), "touchRollOut", false, current);
            }
            // The state goes (the states may have changed while script ran).
            auto it = std::lower_bound(input.touchIds.begin(), input.touchIds.end(), touch.id);
            if (it != input.touchIds.end() && *it == touch.id) {
                const auto index = static_cast<uint32_t>(it - input.touchIds.begin());
                if (input.touchStates.at(index) == state) {
                    input.touchStates.removeAt(m_gc, index);
                    input.touchIds.erase(it);
                }
            }
            state->overTarget = nullptr;
            state->beginTarget = nullptr;
        }
    }
    if (handledOut)
        *handledOut = handled ? 1 : 0;
    return true;
}

void CoreInputPart::touchRollOver(DisplayList* list, TouchPointState* state, SObject* hit, SObject* target)
{
    SObject* previous = touchWeakNode(state->overTarget.value());
    if (previous && !onStageOf(list, previous))
        previous = nullptr;
    if (hit == previous && hit)
        return;
    if (!hit && !previous)
        return;
    ScopedList newChain(m_gc);
    ScopedList oldChain(m_gc);
    ancestorChain(target, &newChain.items());
    if (previous)
        ancestorChain(previous, &oldChain.items());
    // The common part towards the stage leaves both chains.
    NodeArray& fresh = newChain.items();
    NodeArray& stale = oldChain.items();
    while (fresh.count() && stale.count() && fresh.top() == stale.top()) {
        fresh.pop();
        stale.pop();
    }
    auto send = [&](SObject* node, const char* type, bool bubbles, SObject* related) {
        sendTouchEvent(&state->touch, node, type, bubbles, related);
    };
    if (hit && !previous) {
        state->overTarget = m_gc->weakRefFor(hit);
        for (uint32_t i = 0; i < fresh.count(); ++i)
            send(fresh.at(i), "touchRollOver", false, nullptr);
        send(target, "touchOver", true, nullptr);
        return;
    }
    if (hit) {
        send(previous, "touchOut", true, target);
        for (uint32_t i = 0; i < stale.count(); ++i)
            send(stale.at(i), "touchRollOut", false, target);
        for (uint32_t i = 0; i < fresh.count(); ++i)
            send(fresh.at(i), "touchRollOver", false, previous);
        send(target, "touchOver", true, previous);
        state->overTarget = m_gc->weakRefFor(hit);
        return;
    }
    send(previous, "touchOut", true, nullptr);
    for (uint32_t i = 0; i < stale.count(); ++i)
        send(stale.at(i), "touchRollOut", false, nullptr);
    state->overTarget = nullptr;
}
