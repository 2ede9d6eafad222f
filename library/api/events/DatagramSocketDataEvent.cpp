// The compiled methods of DatagramSocketDataEvent: a datagram arrived; the constructor
// assigns its values through the properties, so a subclass's setters see them.
#include "library/api/events/EventPattern.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Carries the source and destination of a datagram and its bytes. Construction goes in three
// steps: start values for the address slots, the base event constructor, then five property
// assignments that end in the setters here unless a subclass overrides them. clone and toString
// read through the properties as well, while the accessors of this class work on the slots. The
// order of the five values is the same in the constructor and in clone, which passes them by
// position.
Atom DatagramSocketDataEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* srcAddress, int32_t srcPort, ::tolvane::String* dstAddress, int32_t dstPort, ::tolvane::ByteArrayObject* data,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The addresses' declared start values, set before the base constructor runs.
    storeSlot(self, slot::_srcAddress, nameOf(env, "")->toAtom());
    storeSlot(self, slot::_dstAddress, nameOf(env, "")->toAtom());
    // Runs before the assignments so that a setter overridden in a subclass meets an event whose
    // type and flags are set.
    runEventConstructor(self, type, bubbles, cancelable);
    // The assignments run in parameter order, and a setter sees only what came before it: one
    // overridden for srcPort can read the new srcAddress, but dstAddress still has its start
    // value.
    setProperty(env, self->toAtom(), nameOf(env, "srcAddress"), atomOf(env, srcAddress));
    setProperty(env, self->toAtom(), nameOf(env, "srcPort"), atomOf(env, srcPort));
    setProperty(env, self->toAtom(), nameOf(env, "dstAddress"), atomOf(env, dstAddress));
    setProperty(env, self->toAtom(), nameOf(env, "dstPort"), atomOf(env, dstPort));
    // The byte array is passed on by reference, so the event and the caller share its contents.
    setProperty(env, self->toAtom(), nameOf(env, "data"), referenceAtom(data));
    return kUndefinedAtom;
}

::tolvane::EventObject* DatagramSocketDataEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Positions 1 to 3 hold type, bubbles and cancelable, so srcAddress becomes argument 4 and
    // data argument 8. A value added to iinit must be added here at the same place.
    return constructEventOfClass(env, kDatagramSocketDataEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "srcAddress")), getProperty(env, self->toAtom(), nameOf(env, "srcPort")), getProperty(env, self->toAtom(), nameOf(env, "dstAddress")), getProperty(env, self->toAtom(), nameOf(env, "dstPort")), getProperty(env, self->toAtom(), nameOf(env, "data"))});
}

::tolvane::String* DatagramSocketDataEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The addresses print in quotes and the ports as bare numbers, for example srcPort=5353. A
    // null address has no quotes either, since the formatter quotes only strings that are not
    // null.
    return formatEventProperties(self, env, "DatagramSocketDataEvent",
                                 {"type", "bubbles", "cancelable", "srcAddress", "srcPort", "dstAddress", "dstPort", "data"});
}

::tolvane::String* DatagramSocketDataEvent::get_srcAddress(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Read during construction, before srcAddress is assigned, this gives the start value rather
    // than null.
    return stringSlot(self, slot::_srcAddress);
}

void DatagramSocketDataEvent::set_srcAddress(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_srcAddress, atomOf(env, value));
}

int32_t DatagramSocketDataEvent::get_srcPort(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_srcPort);
}

void DatagramSocketDataEvent::set_srcPort(::tolvane::EventObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The full int32_t goes into the atom, so 40000 reads back as 40000 and does not wrap as a
    // signed 16-bit number would.
    storeSlot(self, slot::_srcPort, atomOf(env, value));
}

::tolvane::String* DatagramSocketDataEvent::get_dstAddress(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_dstAddress);
}

void DatagramSocketDataEvent::set_dstAddress(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_dstAddress, atomOf(env, value));
}

int32_t DatagramSocketDataEvent::get_dstPort(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_dstPort);
}

void DatagramSocketDataEvent::set_dstPort(::tolvane::EventObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_dstPort, atomOf(env, value));
}

::tolvane::ByteArrayObject* DatagramSocketDataEvent::get_data(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // This is the array itself, not a copy. A clone holds the same one, so reading from it moves
    // the position for both.
    return objectSlot<ByteArrayObject>(self, slot::_data);
}

void DatagramSocketDataEvent::set_data(::tolvane::EventObject* self, ::tolvane::ByteArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Replaces the reference only; clones made earlier keep the previous array.
    storeSlot(self, slot::_data, referenceAtom(value));
}

}  // namespace tolvane::aot::api
