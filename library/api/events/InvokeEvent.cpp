// The compiled methods of InvokeEvent: the application was started or invoked again,
// with its current directory, its arguments and the reason.
#include "library/api/events/EventPattern.h"
#include "vm/values/arrays/ArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

// Stores a directory, an argument array and a reason in three slots when the event is constructed,
// and serves them through read-only accessors. The clone takes the raw slot values and passes them
// in constructor order, so both events refer to the same directory and array objects.
Atom InvokeEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::FileObject* dir, ::tolvane::ArrayObject* argv, ::tolvane::String* reason,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_dir, referenceAtom(dir));
    storeSlot(self, slot::m_argv, referenceAtom(argv));
    storeSlot(self, slot::m_reason, atomOf(env, reason));
    return kUndefinedAtom;
}

::tolvane::EventObject* InvokeEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Order matters here: dir, argv, reason, as in the constructor's parameters after cancelable.
    // A swapped pair would reach the wrong slots of the copy.
    return constructEventOfClass(env, kInvokeEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_dir), slotValue(self, slot::m_argv), slotValue(self, slot::m_reason)});
}

::tolvane::FileObject* InvokeEvent::get_currentDirectory(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::FileObject>(self, slot::m_dir);
}

::tolvane::ArrayObject* InvokeEvent::get_arguments(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // This is the stored array itself, not a copy, so a caller that changes its elements changes
    // what later readers of this event and of its clones see.
    return objectSlot<ArrayObject>(self, slot::m_argv);
}

::tolvane::String* InvokeEvent::get_reason(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_reason);
}

}  // namespace tolvane::aot::api
