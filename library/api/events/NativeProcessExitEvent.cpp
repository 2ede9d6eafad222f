// The compiled methods of NativeProcessExitEvent: a native process exited.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

#include <limits>

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries one Number, the exit code. The
// constructor seeds the slot with NaN, runs the base event constructor and then assigns the given
// code by property name. The getter and setter work on the slot directly, while clone reads the
// code by name and hands it to a new event's constructor.
Atom NativeProcessExitEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, double exitCode,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The exit code's declared start value, set before the base constructor runs.
    storeSlot(self, slot::_exitCode, atomOf(env, std::numeric_limits<double>::quiet_NaN()));
    runEventConstructor(self, type, bubbles, cancelable);
    // Until this line the slot holds NaN, which no real exit code equals, so a code of 0 stays
    // distinct from one not yet assigned.
    setProperty(env, self->toAtom(), nameOf(env, "exitCode"), atomOf(env, exitCode));
    return kUndefinedAtom;
}

::tolvane::EventObject* NativeProcessExitEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The class id is fixed, so a subclass instance that reaches this method is copied as a plain
    // NativeProcessExitEvent.
    return constructEventOfClass(env, kNativeProcessExitEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "exitCode"))});
}

::tolvane::String* NativeProcessExitEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "NativeProcessExitEvent",
                                 {"type", "bubbles", "cancelable", "exitCode"});
}

double NativeProcessExitEvent::get_exitCode(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_exitCode);
}

void NativeProcessExitEvent::set_exitCode(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_exitCode, atomOf(env, value));
}

}  // namespace tolvane::aot::api
