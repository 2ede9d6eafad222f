// The compiled methods of DNSResolverEvent: a DNS lookup finished, with its host and
// resource records.
#include "library/api/events/EventPattern.h"
#include "vm/values/arrays/ArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Carries a host string and an array of resource records, both readable and writable. The
// constructor assigns them through the properties rather than the slots, and clone and toString
// read them the same way, so accessors overridden in a subclass take part in construction, copying
// and printing. The accessors here are the end of that path and touch the slots directly.
Atom DNSResolverEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* host, ::tolvane::ArrayObject* resourceRecords,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The host's declared start value, set before the base constructor runs.
    storeSlot(self, slot::_host, nameOf(env, "")->toAtom());
    // Has to come before the property assignments: these may run a subclass's setters, which then
    // find the type and flags already set.
    runEventConstructor(self, type, bubbles, cancelable);
    // A setter overridden for host runs while resourceRecords is still unassigned, so it must not
    // count on the records.
    setProperty(env, self->toAtom(), nameOf(env, "host"), atomOf(env, host));
    setProperty(env, self->toAtom(), nameOf(env, "resourceRecords"), referenceAtom(resourceRecords));
    return kUndefinedAtom;
}

::tolvane::EventObject* DNSResolverEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The two reads may run overridden getters, host first. Their results are passed by position
    // and must keep the order of iinit's parameters.
    return constructEventOfClass(env, kDNSResolverEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "host")), getProperty(env, self->toAtom(), nameOf(env, "resourceRecords"))});
}

::tolvane::String* DNSResolverEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The list sets the printed order. String values are quoted and others are not, so a host of
    // "example" gives host="example" while bubbles gives bubbles=false.
    return formatEventProperties(self, env, "DNSResolverEvent",
                                 {"type", "bubbles", "cancelable", "host", "resourceRecords"});
}

::tolvane::String* DNSResolverEvent::get_host(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_host);
}

void DNSResolverEvent::set_host(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_host, atomOf(env, value));
}

::tolvane::ArrayObject* DNSResolverEvent::get_resourceRecords(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<ArrayObject>(self, slot::_resourceRecords);
}

void DNSResolverEvent::set_resourceRecords(::tolvane::EventObject* self, ::tolvane::ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_resourceRecords, referenceAtom(value));
}

}  // namespace tolvane::aot::api
