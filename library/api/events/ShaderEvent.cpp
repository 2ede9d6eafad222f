// The compiled methods of ShaderEvent: a shader job completed; the clone shares the
// bitmap data, byte array and vector. The setters answer nothing.
#include "library/api/events/EventPattern.h"
#include "api/display/BitmapDataObject.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Keeps three object references on an event: a bitmap, a byte array and a vector. Construction
// runs the base event part and then fills the three slots directly; the accessors read and write
// those same slots. Cloning and printing go through the public property names instead, so they
// depend on the names and the accessors staying in step with the slots.
Atom ShaderEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::BitmapDataObject* bitmap, ::tolvane::ByteArrayObject* array, ::tolvane::ScriptObject* vector,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_bitmapData, referenceAtom(bitmap));
    storeSlot(self, slot::m_byteArray, referenceAtom(array));
    storeSlot(self, slot::m_vector, referenceAtom(vector));
    return kUndefinedAtom;
}

::tolvane::EventObject* ShaderEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The three values must stay in the order of iinit's last parameters: bitmap, array, vector.
    // Swapping two of them would hand an object to a parameter of another type. Only the
    // references are passed on; the contents are not duplicated here.
    return constructEventOfClass(env, kShaderEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "bitmapData")), getProperty(env, self->toAtom(), nameOf(env, "byteArray")), getProperty(env, self->toAtom(), nameOf(env, "vector"))});
}

::tolvane::String* ShaderEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // These are property names, not slot names: the slot m_bitmapData is listed as bitmapData.
    return formatEventProperties(self, env, "ShaderEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "bitmapData", "byteArray", "vector"});
}

::tolvane::BitmapDataObject* ShaderEvent::get_bitmapData(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<BitmapDataObject>(self, slot::m_bitmapData);
}

// Replaces the reference in this event only. A clone made earlier has its own slot and keeps the
// old bitmap, although changes made inside a shared bitmap show through both events.
Atom ShaderEvent::set_bitmapData(::tolvane::EventObject* self, ::tolvane::BitmapDataObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_bitmapData, referenceAtom(value));
    return kUndefinedAtom;
}

::tolvane::ByteArrayObject* ShaderEvent::get_byteArray(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<ByteArrayObject>(self, slot::m_byteArray);
}

// As with the bitmap, assigning another array does not reach clones that already exist.
Atom ShaderEvent::set_byteArray(::tolvane::EventObject* self, ::tolvane::ByteArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_byteArray, referenceAtom(value));
    return kUndefinedAtom;
}

::tolvane::ScriptObject* ShaderEvent::get_vector(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<ScriptObject>(self, slot::m_vector);
}

// The vector is held as a plain ScriptObject, so its element type is not checked here.
Atom ShaderEvent::set_vector(::tolvane::EventObject* self, ::tolvane::ScriptObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_vector, referenceAtom(value));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
