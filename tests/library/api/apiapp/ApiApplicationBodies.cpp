// The compiled bodies of the API application block (ApiApplication.asd), as a
// compiler would write them: the API classes found through their lazy
// globals and the block's own qualified names. The entry script, in
// ActionScript:
//
//     printed = run();
//
//     function run():String {
//         var text:String = Event.COMPLETE;
//         trace(text);
//         new NativeWindow();
//         return text;
//     }
#include "apiapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"

namespace tolvane::aot::apiapp {

namespace {

const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// The class a script of an earlier block defines under a qualified name.
Atom definedClass(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazyId);
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), global->toAtom());
}

}  // namespace

String* script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom event = definedClass(env, lazy::run_0, multiname::run_0);
    String* text = coreOf(env)->atomToString(aotGetPropertyOfAtom(env->toplevel(), blockName(multiname::run_1), event));
    coreOf(env)->console.writeNullableString(text).writeCString("\n");
    construct(env, definedClass(env, lazy::run_1, multiname::run_2));
    return text;
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    String* printed = run(self, (*kAbcInfo.abcEnvCell)->methodForDirectCall(script0::method::run));
    setProperty(env, self->toAtom(), nameOf(env, "printed"), printed->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::apiapp
