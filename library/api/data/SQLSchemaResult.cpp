// The compiled methods of SQLSchemaResult, the outcome of a schema load: four
// arrays (tables, views, indices, triggers), each a new empty Array of its own
// when the loader passes none, read through their getters.
#include "api.ids.h"
#include "library/api/data/SQLClassSupport.h"
#include "library/api/events/EventPattern.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// Stores four arrays at construction and hands them back through getters. The constructor is the
// one place here that writes the slots, and each getter goes through this helper after its
// receiver check. The getters return the stored array itself, not a copy, so a caller that changes
// it changes what the next caller reads.
ArrayObject* arraySlot(ScriptObject* self, uint32_t slotId)
{
    const Atom value = slotValue(self, slotId);
    // The cast does not test the class, so it relies on iinit having put arrays in these slots. A
    // slot that holds no object reads as null.
    return isNonNullObject(value) ? static_cast<ArrayObject*>(atomToObject(value)) : nullptr;
}

}  // namespace

Atom SQLSchemaResult::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// The four lists share one type, so swapping two of them still compiles and shows up only as the
// wrong list from a getter.
Atom SQLSchemaResult::iinit(ScriptObject* self, ArrayObject* tables, ArrayObject* views, ArrayObject* indices,
                            ArrayObject* triggers, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_tables, ::tolvane::sql_classes::arrayOrEmpty(env, tables));
    storeSlot(self, slot::_views, ::tolvane::sql_classes::arrayOrEmpty(env, views));
    storeSlot(self, slot::_indices, ::tolvane::sql_classes::arrayOrEmpty(env, indices));
    storeSlot(self, slot::_triggers, ::tolvane::sql_classes::arrayOrEmpty(env, triggers));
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
