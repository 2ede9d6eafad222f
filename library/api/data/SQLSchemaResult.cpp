// The compiled methods of SQLSchemaResult, the outcome of a schema load: four
// arrays (tables, views, indices, triggers), each a new empty Array of its own
// when the loader passes none, read through their getters.
#include "api.ids.h"
#include "library/api/events/EventPattern.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// The array itself, or a new empty one in its place.
Atom arrayOrEmpty(MethodEnv* env, ArrayObject* array)
{
    if (array)
        return array->toAtom();
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    return arrays->newArray(0)->toAtom();
}

ArrayObject* arraySlot(ScriptObject* self, uint32_t slotId)
{
    const Atom value = slotValue(self, slotId);
    return isNonNullObject(value) ? static_cast<ArrayObject*>(atomToObject(value)) : nullptr;
}

}  // namespace

Atom SQLSchemaResult::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom SQLSchemaResult::iinit(ScriptObject* self, ArrayObject* tables, ArrayObject* views, ArrayObject* indices,
                            ArrayObject* triggers, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_tables, arrayOrEmpty(env, tables));
    storeSlot(self, slot::_views, arrayOrEmpty(env, views));
    storeSlot(self, slot::_indices, arrayOrEmpty(env, indices));
    storeSlot(self, slot::_triggers, arrayOrEmpty(env, triggers));
    return kUndefinedAtom;
}

ArrayObject* SQLSchemaResult::get_indices(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return arraySlot(self, slot::_indices);
}

ArrayObject* SQLSchemaResult::get_tables(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return arraySlot(self, slot::_tables);
}

ArrayObject* SQLSchemaResult::get_triggers(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return arraySlot(self, slot::_triggers);
}

ArrayObject* SQLSchemaResult::get_views(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return arraySlot(self, slot::_views);
}

}  // namespace tolvane::aot::api
