/*
 * Starts and ends an event record: the constructor checks and interns the type name, and the
 * destructor resets the fields to empty.
 */
#include "api/events/EventObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

EventObject::EventObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

EventObject::~EventObject()
{
    type = nullptr;
    target = nullptr;
    currentTarget = nullptr;
    eventPhase = 0;
    bubbles = cancelable = false;
    propagationStopped = immediatePropagationStopped = defaultPrevented = false;
}

void EventObject::ctor(String* typeName, bool bubbling, bool canCancel)
{
    // The check comes before interning so that a null name is refused as a null argument.
    PlayerToplevel::of(toplevel())->checkNullArgument(typeName ? typeName->toAtom() : kNullObjectAtom, "type");
    type = core()->internString(typeName);
    bubbles = bubbling;
    cancelable = canCancel;
}

String* EventObject::get_type() const
{
    return type.value();
}

}  // namespace tolvane
