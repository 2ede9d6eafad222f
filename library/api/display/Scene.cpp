// The compiled methods of Scene: a plain value object through which a clip
// reports one of its scenes. The labels array is held by reference, so a
// change to the array shows through this Scene (and no other).
#include "library/api/events/EventPattern.h"

#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

Atom Scene::iinit(ScriptObject* self, String* name, ArrayObject* labels, int32_t numFrames, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_name, referenceAtom(name));
    storeSlot(self, slot::_labels, referenceAtom(static_cast<ScriptObject*>(labels)));
    storeSlot(self, slot::_numFrames, atomOf(env, numFrames));
    return kUndefinedAtom;
}

String* Scene::get_name(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_name);
}

ArrayObject* Scene::get_labels(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<ArrayObject>(self, slot::_labels);
}

int32_t Scene::get_numFrames(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_numFrames);
}

}  // namespace tolvane::aot::api
