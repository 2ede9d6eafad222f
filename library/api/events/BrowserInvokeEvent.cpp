// The compiled methods of BrowserInvokeEvent: the application was invoked from a web
// page, with the page's arguments and its security facts.
#include "library/api/events/EventPattern.h"
#include "vm/values/arrays/ArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Carries five values that the constructor writes to slots after the base event constructor has
// run, and that the getters read back. No setter is defined beside them, so the slots keep what
// construction gave them as far as this code goes. clone takes the values straight from the slots,
// so a getter overridden in a subclass has no effect on the copy.
Atom BrowserInvokeEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::ArrayObject* arguments, ::tolvane::String* sandboxType, ::tolvane::String* securityDomain, bool isHTTPS, bool isUserEvent,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    // The reference itself is stored; the array's elements are not copied here.
    storeSlot(self, slot::m_arguments, referenceAtom(arguments));
    storeSlot(self, slot::m_sandboxType, atomOf(env, sandboxType));
    storeSlot(self, slot::m_securityDomain, atomOf(env, securityDomain));
    storeSlot(self, slot::m_isHTTPS, atomOf(env, isHTTPS));
    storeSlot(self, slot::m_isUserEvent, atomOf(env, isUserEvent));
    return kUndefinedAtom;
}

::tolvane::EventObject* BrowserInvokeEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The further values are matched by position, so they must follow the parameter order of
    // iinit. With type, bubbles and cancelable at positions 1 to 3, arguments lands at 4 and
    // isUserEvent at 8.
    return constructEventOfClass(env, kBrowserInvokeEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_arguments), slotValue(self, slot::m_sandboxType), slotValue(self, slot::m_securityDomain), slotValue(self, slot::m_isHTTPS), slotValue(self, slot::m_isUserEvent)});
}

::tolvane::ArrayObject* BrowserInvokeEvent::get_arguments(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Hands out the array held in the slot. clone passes on the same reference, so a change to the
    // elements shows in the original and the copy alike.
    return objectSlot<ArrayObject>(self, slot::m_arguments);
}

::tolvane::String* BrowserInvokeEvent::get_sandboxType(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_sandboxType);
}

::tolvane::String* BrowserInvokeEvent::get_securityDomain(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_securityDomain);
}

bool BrowserInvokeEvent::get_isHTTPS(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_isHTTPS);
}

bool BrowserInvokeEvent::get_isUserEvent(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_isUserEvent);
}

}  // namespace tolvane::aot::api
