// Mouse input: one pointer event of the platform view becomes the mouse
// events of the display list. The player keeps which node the pointer is
// over, which node each button went down on and which node was clicked
// last, all through weak references, so that a removed and collected node
// drops out of every state silently.
//
// Listeners run in the middle of this work and may change the tree, remove
// nodes and force collections: nothing read before a dispatch is trusted
// after it except through a weak reference read again (the roll chains are
// lists of weak references, freed on every exit by their owners).
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCWeakRef.h"

namespace {

constexpr int kLeftButton = 0;
constexpr int kMiddleButton = 1;
constexpr int kRightButton = 2;
// Content of this version and later gets roll events innermost first.
constexpr int kInnermostRollVersion = 10;

SObject* referentNode(Krgc::GCWeakRef* ref)
{
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

tolvane::EventDispatcherObject* pointerDispatcherOf(tolvane::ScriptObject* object)
{
    return object ? tolvane::asEventDispatcher(object) : nullptr;
}

// The sampler entry of the event, popped on every exit.
class MouseSamplerScope {
public:
    MouseSamplerScope(CorePlayer* player, const char* label) : m_player(player), m_pushed(player->pushSamplerEntry(label)) {}
    ~MouseSamplerScope()
    {
        if (m_pushed)
            m_player->popSamplerEntry();
    }
    MouseSamplerScope(const MouseSamplerScope&) = delete;
    MouseSamplerScope& operator=(const MouseSamplerScope&) = delete;

private:
    CorePlayer* m_player;
    bool m_pushed;
};

struct ButtonNames {
    const char* press;
    const char* release;
    const char* click;
};
// The event kinds of each button's press and release.
struct ButtonKinds {
    int press;
    int release;
};
constexpr ButtonKinds kButtonKinds[3] = {
    {CorePlayer::kMouseDown, CorePlayer::kMouseUp},
    {CorePlayer::kMiddleMouseDown, CorePlayer::kMiddleMouseUp},
    {CorePlayer::kRightMouseDown, CorePlayer::kRightMouseUp},
};

constexpr ButtonNames kButtonNames[3] = {
    {"mouseDown", "mouseUp", "click"},
    {"middleMouseDown", "middleMouseUp", "middleClick"},
    {"rightMouseDown", "rightMouseUp", "rightClick"},
};

// A button's press reference and last-click reference.
struct ButtonRefs {
    Krgc::GCWeakRef** down;
    Krgc::GCWeakRef** lastClick;
};
ButtonRefs buttonRefs(CorePlayer::PointerRefs& refs, int button)
{
    if (button == kLeftButton)
        return {&refs.m_mouseDownRef, &refs.m_lastClickRef};
    if (button == kMiddleButton)
        return {&refs.m_middleDownRef, &refs.m_lastMiddleClickRef};
    return {&refs.m_rightDownRef, &refs.m_lastRightClickRef};
}

}  // namespace

void CoreInputPart::processMouseEvent(int kind, int32_t x, int32_t y)
{
    processMouseEvent(mainDisplayList(), kind, x, y, 0, nullptr);
}

bool CoreInputPart::processMouseEvent(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount,
                                   bool* defaultPrevented)
{
    if (defaultPrevented)
        *defaultPrevented = false;
    bool dispatched = false;
    if (m_paused || !list)
        return false;
    MouseSamplerScope sampled(&self(), "[mouseEvent]");
    m_eventPos = SPOINT{x, y};

    SObject* hit = nullptr;
    if (kind != kMouseLeave) {
        hit = list->hitTest(SPOINT{x, y}, 0);
        // A field standing in for static text swallows the pointer whole.
        if (hit && hit->kind == SCharacter::kEditText) {
            if (RichEdit* engine = hit->ext().editText; engine && editTextWasStatic(engine))
                return false;
        }
    }
    SObject* target = hit ? hit : list->getRootNode();
    // Which buttons are held; the buttons' state machine follows the node
    // under the pointer and the left button. It runs before a text field
    // takes the press: a field that takes the caret under the pointer
    // leaves the record over it and not pressed.
    for (int button = kLeftButton; button <= kRightButton; ++button) {
        if (kind == kButtonKinds[button].press)
            m_mouseButtonDown[button] = true;
        else if (kind == kButtonKinds[button].release)
            m_mouseButtonDown[button] = false;
    }
    trackButtonUnderPointer(list, hit, m_mouseButtonDown[kLeftButton], kPrimaryPointer);
    // Presses, drags and releases of a text field reach its engine.
    deliverFieldPointer(list, kind, x, y, clickCount);
    // The link under the pointer in each styled field takes its hover or
    // active style (the buttons as they are now); another link, or none,
    // gets its own cells back.
    if (kind != kMouseLeave)
        updateStyledTextHover(list->getRootNode(), SPOINT{x, y});

    if (kind == kMouseMove || kind == kMouseRecheck || kind == kMouseLeave) {
        updateMouseOver(hit, target, kind == kMouseMove, &dispatched);
        return dispatched;
    }
    // The handlers of a user's press or release may navigate: the flag is
    // set while they run and restored after (an inner event keeps it).
    const bool savedScriptCall = m_scriptCallFlag;
    m_scriptCallFlag = true;
    struct ScriptCallRestore {
        bool& flag;
        bool saved;
        ~ScriptCallRestore() { flag = saved; }
    } restoreScriptCall{m_scriptCallFlag, savedScriptCall};
    for (int button = kLeftButton; button <= kRightButton; ++button) {
        if (kind == kButtonKinds[button].press)
            pressButton(button, target, clickCount, defaultPrevented, &dispatched);
        else if (kind == kButtonKinds[button].release)
            releaseButton(button, hit, target, clickCount, &dispatched);
    }
    return dispatched;
}

void CoreInputPart::trackButtonUnderPointer(DisplayList* list, SObject* hit, bool pressed, int32_t pointer)
{
    if (!list)
        return;
    // The transition may run script that removes the list's nodes; the
    // list itself belongs to the view and stays.
    list->updateButtonTracking(hit, pressed, pointer);
}

bool CoreInputPart::sendMouseEvent(tolvane::ScriptObject* target, const char* type, bool bubbles,
                                tolvane::ScriptObject* related, int32_t clickCount, bool* prevented)
{
    tolvane::EventDispatcherObject* dispatcher = pointerDispatcherOf(target);
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!dispatcher || !core)
        return false;
    bool heard = false;
    const bool wasPrevented = dispatcher->dispatchMouseEvent(core->internConstantCString(type), bubbles, false,
                                                             m_eventPos.x, m_eventPos.y, related, 0, clickCount,
                                                             &heard);
    if (prevented)
        *prevented = wasPrevented;
    return heard;
}

void CoreInputPart::sendRollEvents(tolvane::PropagationPath* chain, const char* type, tolvane::ScriptObject* related,
                                bool innermostFirst, bool* dispatched)
{
    const uint32_t count = chain->count();
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is read again after the listeners before it ran: a
        // node they removed and the collector took is skipped.
        SObject* node = referentNode(chain->at(innermostFirst ? i : count - 1 - i));
        tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
        if (object && sendMouseEvent(object, type, false, related, 0, nullptr))
            *dispatched = true;
    }
}

void CoreInputPart::updateMouseOver(SObject* hit, SObject* target, bool move, bool* dispatched)
{
    PointerRefs& refs = m_pointerRefs;
    tolvane::ScriptObject* targetObject = target ? target->getScriptObject() : nullptr;
    const int32_t now = getElapsedMilliseconds();
    if (m_lastClickTime != 0 && referentNode(refs.m_lastClickRef) &&
        elapsedMillisecondsBetween(m_lastClickTime, now) > kDoubleClickMs) {
        m_lastClickTime = 0;
        refs.m_lastClickRef = nullptr;
    }
    // The move goes out before the over state is looked at.
    if (move) {
        if (sendMouseEvent(targetObject, "mouseMove", true, nullptr, 0, nullptr))
            *dispatched = true;
        m_lastClickTime = 0;
        // The listener may have removed the target: its object is read
        // again from the hit node.
        targetObject = target ? target->getScriptObject() : nullptr;
    }

    SObject* previousNode = referentNode(refs.m_mouseOverRef);
    tolvane::ScriptObject* previousOver = previousNode ? previousNode->getScriptObject() : nullptr;

    tolvane::PropagationPath newChain(m_gc);
    tolvane::PropagationPath oldChain(m_gc);
    if (targetObject)
        tolvane::EventDispatcherObject::collectRollChain(targetObject, &newChain);
    tolvane::EventDispatcherObject* previousDispatcher = pointerDispatcherOf(previousOver);
    if (previousDispatcher && previousDispatcher->isDisplayObjectOnStage()) {
        if (m_savedRollChain)
            m_savedRollChain->clear();
        tolvane::EventDispatcherObject::collectRollChain(previousOver, &oldChain);
    } else if (m_savedRollChain) {
        for (uint32_t i = 0; i < m_savedRollChain->count(); ++i)
            oldChain.append(m_savedRollChain->at(i));
        m_savedRollChain->clear();
    }

    // Ancestors both chains share are neither left nor entered.
    uint32_t oldCount = oldChain.count();
    uint32_t newCount = newChain.count();
    if (!newCount && oldCount) {
        --oldCount;
    } else if (!oldCount && newCount) {
        --newCount;
    } else {
        while (oldCount && newCount && oldChain.at(oldCount - 1)->peek() == newChain.at(newCount - 1)->peek()) {
            --oldCount;
            --newCount;
        }
    }
    tolvane::PropagationPath oldEntries(m_gc);
    for (uint32_t i = 0; i < oldCount; ++i)
        oldEntries.append(oldChain.at(i));
    tolvane::PropagationPath newEntries(m_gc);
    for (uint32_t i = 0; i < newCount; ++i)
        newEntries.append(newChain.at(i));
    const bool innermostFirst = currentVersion() >= kInnermostRollVersion;

    if (!hit) {
        if (!previousNode)
            return;
        refs.m_mouseOverRef = nullptr;
        if (previousOver) {
            if (sendMouseEvent(previousOver, "mouseOut", true, nullptr, 0, nullptr))
                *dispatched = true;
            sendRollEvents(&oldEntries, "rollOut", nullptr, innermostFirst, dispatched);
        }
        return;
    }
    if (hit == previousNode)
        return;
    if (previousNode) {
        refs.m_mouseOverRef = m_gc->weakRefFor(hit);
        Krgc::GCWeakRef* oldOverRef = m_gc->weakRefFor(previousNode);
        tolvane::ScriptObject* hitObject = hit->getScriptObject();
        if (previousOver) {
            if (sendMouseEvent(previousOver, "mouseOut", true, hitObject, 0, nullptr))
                *dispatched = true;
            sendRollEvents(&oldEntries, "rollOut", hitObject, true, dispatched);
        }
        if (targetObject) {
            SObject* oldOver = referentNode(oldOverRef);
            tolvane::ScriptObject* related = oldOver ? oldOver->getScriptObject() : nullptr;
            sendRollEvents(&newEntries, "rollOver", related, innermostFirst, dispatched);
            if (sendMouseEvent(targetObject, "mouseOver", true, related, 0, nullptr))
                *dispatched = true;
        }
        return;
    }
    refs.m_mouseOverRef = m_gc->weakRefFor(hit);
    if (targetObject) {
        sendRollEvents(&newEntries, "rollOver", nullptr, true, dispatched);
        if (sendMouseEvent(targetObject, "mouseOver", true, nullptr, 0, nullptr))
            *dispatched = true;
    }
}

void CoreInputPart::pressButton(int button, SObject* target, int32_t clickCount, bool* defaultPrevented,
                             bool* dispatched)
{
    PointerRefs& refs = m_pointerRefs;
    Krgc::GCWeakRef*& downRef = *buttonRefs(refs, button).down;
    Krgc::GCWeakRef*& lastRef = *buttonRefs(refs, button).lastClick;
    int32_t count = clickCount;
    if (clickCount > 1 && target != referentNode(lastRef)) {
        // A multiple press somewhere else than the last click starts over.
        lastRef = nullptr;
        count = 1;
    }
    tolvane::ScriptObject* object = target ? target->getScriptObject() : nullptr;
    // The right button keeps its old press when nothing takes the press.
    if (button == kRightButton && !object)
        return;
    downRef = target ? m_gc->weakRefFor(target) : nullptr;
    if (!object)
        return;
    bool prevented = false;
    if (sendMouseEvent(object, kButtonNames[button].press, true, nullptr, count, &prevented))
        *dispatched = true;
    if (defaultPrevented)
        *defaultPrevented = prevented;
}

void CoreInputPart::releaseButton(int button, SObject* hit, SObject* target, int32_t clickCount, bool* dispatched)
{
    PointerRefs& refs = m_pointerRefs;
    Krgc::GCWeakRef*& downRef = *buttonRefs(refs, button).down;
    Krgc::GCWeakRef*& lastRef = *buttonRefs(refs, button).lastClick;
    SObject* releaseNode = target;
    SObject* pressNode = referentNode(downRef);
    tolvane::ScriptObject* object = target ? target->getScriptObject() : nullptr;
    // A right release that nothing takes changes nothing.
    if (button == kRightButton && !object)
        return;
    // A menu-tracking node under the pointer takes the left release as a
    // click whatever the press landed on.
    const bool menu = button == kLeftButton && hit && hit->getTrackAsMenu();
    const bool doubleClickEnabled =
        object && (displayObjectFlags(object) & DisplayPlayerServices::kDisplayObjectDoubleClickEnabled) != 0;

    int32_t count = 0;
    if (releaseNode) {
        if (clickCount > 1 && releaseNode == pressNode && releaseNode == referentNode(lastRef))
            count = clickCount;
        else if (clickCount != 0 && releaseNode == pressNode)
            count = 1;
    }
    if (button == kLeftButton && clickCount == kTimedClickCount) {
        count = 0;
        if (releaseNode && (releaseNode == pressNode || menu)) {
            const int32_t now = getElapsedMilliseconds();
            const bool sameNode = releaseNode == referentNode(refs.m_lastClickRef);
            if (sameNode && m_lastClickTime != 0 && elapsedMillisecondsBetween(m_lastClickTime, now) < kDoubleClickMs &&
                doubleClickEnabled) {
                count = 2;
                m_lastClickTime = 0;
                refs.m_lastClickRef = nullptr;
            } else {
                m_lastClickTime = now;
                if (!sameNode)
                    refs.m_lastClickRef = m_gc->weakRefFor(releaseNode);
            }
        } else {
            m_lastClickTime = 0;
            refs.m_lastClickRef = nullptr;
        }
    }

    if (object && sendMouseEvent(object, kButtonNames[button].release, true, nullptr, count, nullptr))
        *dispatched = true;
    // The release listeners may have removed the node: the click goes to
    // what is still there.
    Krgc::GCWeakRef* releaseRef = releaseNode ? m_gc->weakRefFor(releaseNode) : nullptr;
    if (releaseNode && (releaseNode == pressNode || menu) && object) {
        const char* type = kButtonNames[button].click;
        if (button == kLeftButton && count == 2 && doubleClickEnabled)
            type = "doubleClick";
        if (sendMouseEvent(object, type, true, nullptr, 0, nullptr))
            *dispatched = true;
        lastRef = referentNode(releaseRef) ? releaseRef : nullptr;
    }
    if (button != kRightButton)
        downRef = nullptr;
}

void CoreInputPart::recheckMouseTarget(SObject* node)
{
    SObject* over = referentNode(m_pointerRefs.m_mouseOverRef);
    if (!node || !over || (over != node && !over->isDescendantOf(node)))
        return;
    DisplayList* list = mainDisplayList();
    if (list && m_mouseState == 1 && !anyMouseButtonDown())
        processMouseEvent(list, kMouseRecheck, m_mousePos.x, m_mousePos.y, 0, nullptr);
}

SObject* CoreDisplayAnswers::overNode()
{
    return referentNode(m_pointerRefs.m_mouseOverRef);
}

void CoreDisplayAnswers::saveRollChain()
{
    SObject* over = overNode();
    tolvane::ScriptObject* object = over ? over->getScriptObject() : nullptr;
    if (!m_savedRollChain)
        m_savedRollChain = std::make_unique<tolvane::PropagationPath>(m_gc);
    m_savedRollChain->clear();
    if (object)
        tolvane::EventDispatcherObject::collectRollChain(object, m_savedRollChain.get());
}

SObject* CoreInputPart::contextMenuNode() const
{
    return referentNode(m_pointerRefs.m_contextMenuNodeRef);
}

void CoreInputPart::setContextMenuNode(SObject* node)
{
    m_pointerRefs.m_contextMenuNodeRef = node ? m_gc->weakRefFor(node) : nullptr;
}
