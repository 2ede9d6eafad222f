// The compiled methods of DataEvent: data is the text of TextEvent under
// another name.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// Stores its data in the text that TextEvent already holds, so there is no second slot to keep in
// step. The constructor hands data to TextEvent as its text, and the data accessors redirect to
// the text property. newDataEvent builds an event from native code, by a short path that fills the
// object directly or else by the general construction.
Atom DataEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* data,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    TextEvent::iinit(self, type, bubbles, cancelable, data, apiDirectEnv(TextEvent::kIinit));
    return kUndefinedAtom;
}

EventObject* newDataEvent(MethodEnv* env, Atom typeAtom, String* text)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* cls = top->getApiClass(kDataEventClassId);
    auto* type = isStringAtom(typeAtom) ? static_cast<String*>(atomPointer(typeAtom)) : nullptr;
    // The short path skips iinit and does its work by hand, so it depends on this check of the
    // class's constructor. A type that is not a string, or is a null string, goes to the general
    // path.
    if (type && top->hasBlockConstructor(cls, DataEvent::kIinit)) {
        VTable* instances = cls->ivtable();
        ScriptObject* made = top->createInstanceThroughBase(cls, kTextEventClassId);
        // Creation through the base class may yield nothing; the class's own instance hook then
        // makes the object.
        if (!made)
            made = instances->createInstanceHook(cls, instances);
        // An object of another native type is dropped here, and the general path below constructs
        // a new one.
        if (auto* event = dynamic_cast<::tolvane::TextEventObject*>(made)) {
            // The two false values match the kFalseAtom pair of the general path, so either way
            // the event neither bubbles nor can be cancelled.
            event->ctor(type, false, false);
            // The text slot's store, without its conversion (the value is a
            // String already).
            Krgc::GC::writeBarrierCountedInObject(Krgc::GC::GetGC(event), event, &event->slots.m_text,
                                                  reinterpret_cast<uintptr_t>(text));
            return event;
        }
    }
    return constructEventOfClass(env, kDataEventClassId, {typeAtom, kFalseAtom, kFalseAtom}, {referenceAtom(text)});
}

::tolvane::EventObject* DataEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No native data goes with the copy.
    return constructEventOfClass(env, kDataEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "data"))});
}

::tolvane::String* DataEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "DataEvent", {"type", "bubbles", "cancelable", "eventPhase", "data"});
}

::tolvane::String* DataEvent::get_data(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Read by name, so a subclass's text getter is honoured. Null and undefined are caught before
    // stringOf and come back as a null pointer.
    const Atom text = getProperty(env, self->toAtom(), nameOf(env, "text"));
    return atomIsNull(text) || isUndefinedAtom(text) ? nullptr : stringOf(env, text);
}

void DataEvent::set_data(::tolvane::TextEventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setProperty(env, self->toAtom(), nameOf(env, "text"), referenceAtom(value));
}

}  // namespace tolvane::aot::api
