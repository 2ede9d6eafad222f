// The compiled methods of SQLResult, the outcome of one statement execution:
// its rows (null when the statement returned none), the rows a data change
// touched, whether the result is the last of the statement, and the row id of
// the last insert, each stored by the constructor and read by its getter.
#include "api.ids.h"
#include "library/api/events/EventPattern.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AtomConversions.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

Atom SQLResult::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom SQLResult::iinit(ScriptObject* self, ArrayObject* data, double rowsAffected, bool complete, double rowID,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_data, data ? data->toAtom() : kNullObjectAtom);
    storeSlot(self, slot::_rowsAffected, slotAtomOf(env, rowsAffected));
    storeSlot(self, slot::_complete, slotAtomOf(env, complete));
    storeSlot(self, slot::_rowID, slotAtomOf(env, rowID));
    return kUndefinedAtom;
}

ArrayObject* SQLResult::get_data(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom value = slotValue(self, slot::_data);
    return isNonNullObject(value) ? static_cast<ArrayObject*>(atomToObject(value)) : nullptr;
}

double SQLResult::get_rowsAffected(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_rowsAffected);
}

bool SQLResult::get_complete(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::_complete);
}

double SQLResult::get_lastInsertRowID(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_rowID);
}

}  // namespace tolvane::aot::api
