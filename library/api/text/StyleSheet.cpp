// The compiled members of StyleSheet that need none of its natives: _copy,
// the shallow copy through which every style enters and leaves the sheet.
// The rest of the class waits for the text natives (its format table, CSS
// parsing and the refresh of the fields that use the sheet).
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/BuiltinType.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

namespace {

bool isOfBuiltin(MethodEnv* env, Atom value, BuiltinType type)
{
    const TraitsBase* traits = coreOf(env)->builtinTraits[type - 1];
    return traits && atomIsOfType(value, traits);
}

// typeof value is "object": null, or an object that is neither a function
// ("function") nor XML or an XMLList ("xml"). Undefined, Booleans, numbers
// and Strings answer other types.
bool typeofIsObject(MethodEnv* env, Atom value)
{
    if (!isObjectAtom(value))
        return false;
    if (atomIsNull(value))
        return true;
    return !isOfBuiltin(env, value, kBuiltinFunction) && !isOfBuiltin(env, value, kBuiltinXML) &&
           !isOfBuiltin(env, value, kBuiltinXMLList);
}

}  // namespace

// In ActionScript:
//
//     if (typeof o != "object") return null;
//     var r:Object = {};
//     for (var p:* in o) r[p] = o[p];
//     return r;
Atom StyleSheet::_copy(EventDispatcherObject* self, Atom o, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    if (!typeofIsObject(env, o))
        return kNullObjectAtom;
    const Atom copy = env->newObject(nullptr, 0)->toAtom();
    Atom current = o;
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        String* name = stringOf(env, env->nextName(current, index));
        setProperty(env, copy, name, getProperty(env, o, name));
        pollInterrupt(env);
    }
    return copy;
}

}  // namespace tolvane::aot::api
