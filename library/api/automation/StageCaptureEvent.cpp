// The compiled methods of StageCaptureEvent: a stage capture was taken. Its
// url and checksum live in the instance's slots; content may make one, but
// the player takes no captures and never dispatches one.
#include "library/api/automation/AutomationClasses.h"
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Implements an event that carries a url and a checksum besides the basic event properties. The
// constructor fills the inherited part and then the two slots, the getters read those slots, and
// clone and toString work from property names. A clone is therefore built from what the properties
// answer at that moment.
Atom StageCaptureEvent::iinit(::tolvane::StageCaptureEventObject* self, ::tolvane::String* type, bool bubbles,
                              bool cancelable, ::tolvane::String* url, uint32_t checksum, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_url, atomOf(env, url));
    storeSlot(self, slot::m_checksum, atomOfUint(env, checksum));
    return kUndefinedAtom;
}

::tolvane::EventObject* StageCaptureEvent::clone(::tolvane::StageCaptureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The two extra values must stand in the constructor's order, url before checksum, after the
    // basics. They are read as properties, so a getter overridden in a subclass decides what the
    // copy holds.
    return constructEventOfClass(env, kStageCaptureEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "url")), getProperty(env, self->toAtom(), nameOf(env, "checksum"))});
}

::tolvane::String* StageCaptureEvent::toString(::tolvane::StageCaptureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The array gives both the properties shown and their order in the text.
    return formatEventProperties(self, env, "StageCaptureEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "url", "checksum"});
}

::tolvane::String* StageCaptureEvent::get_url(::tolvane::StageCaptureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_url);
}

uint32_t StageCaptureEvent::get_checksum(::tolvane::StageCaptureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Goes through a double so that checksums above 2147483647 keep their value.
    return static_cast<uint32_t>(numberSlot(env, self, slot::m_checksum));
}

}  // namespace tolvane::aot::api
