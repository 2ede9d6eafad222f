// The compiled constructors of the encodings' companion classes: ObjectInput,
// ObjectOutput and DynamicPropertyOutput only run Object's (the encoders bind
// them after construction); ObjectEncoding cannot be instantiated.
#include "library/api/events/EventPattern.h"

#include "api/net/ObjectEncodingClass.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ObjectCompanions.h"

namespace tolvane::aot::api {

Atom ObjectInput::iinit(::tolvane::ObjectInputObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom ObjectOutput::iinit(::tolvane::ObjectOutputObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom DynamicPropertyOutput::iinit(::tolvane::DynamicPropertyOutputObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

// Reached only when native code runs the constructor on an instance it made:
// construction through the class object is refused before.
Atom ObjectEncoding::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* cls = static_cast<::tolvane::ObjectEncodingClass*>(
            ::tolvane::PlayerToplevel::of(env->toplevel())->apiClass(::tolvane::amf::kObjectEncodingClassId));
    cls->throwCannotInstantiate();
}

}  // namespace tolvane::aot::api
