// Gesture input: one recognised gesture (zoom, pan, rotate, swipe,
// two-finger tap, press-and-tap) per call. The first record of a sequence
// chooses its receiver by hit test; the records that continue the sequence
// go to the same node, even when the fingers move off it, until the node is
// collected or a record starts a new sequence.
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

SObject* CoreInputPart::gestureTarget()
{
    Krgc::GCWeakRef* ref = inputState().gestureTarget.value();
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

bool CoreInputPart::processGestureEvent(DisplayList* list, const char* type, const tolvane::GestureEventData& gesture,
                                     bool continuation, bool* preventedOut)
{
    if (preventedOut)
        *preventedOut = false;
    if (m_paused || !list)
        return false;
    SamplerPseudoFrame sampled(tolvane::PlayerAvmCore::ofOpaque(m_avmCore), "[gestureEvent]");
    InputState& input = inputState();
    SObject* receiver = nullptr;
    if (continuation)
        receiver = gestureTarget();
    else
        input.gestureTarget = nullptr;
    if (!receiver) {
        const SPOINT point{gesture.stageX, gesture.stageY};
        receiver = list->mainSurface ? list->hitTest(point, 0) : nullptr;
        if (!receiver)
            receiver = list->getRootNode();
        input.gestureTarget = receiver ? m_gc->weakRefFor(receiver) : nullptr;
    }
    if (!receiver || !nodeReceivesEvents(receiver))
        return false;
    InputEvent event = inputEvent(InputEventKind::kGesture, receiver, type, true);
    event.gesture = &gesture;
    const bool prevented = deliverInputEvent(event);
    if (preventedOut)
        *preventedOut = prevented;
    return true;
}
