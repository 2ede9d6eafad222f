// The compiled bodies of the event application block (EventApplication.asd),
// as a compiler would write them. The entry script, in ActionScript:
//
//     printed = run();
//
//     function onClick(event:Object):void {
//         seen = event.toString();
//     }
//
//     function run():String {
//         var d:EventDispatcher = new EventDispatcher();
//         d.addEventListener("click", onClick);
//         d.dispatchEvent(new MouseEvent("click"));
//         trace(seen);
//         return seen;
//     }
#include "eventapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"

namespace tolvane::aot::eventapp {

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

void script0::onClick(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom text = callProperty(env, blockName(multiname::onClick_0), event);
    aotSetPropertyOfAtomToAtom(env->toplevel(), blockName(multiname::onClick_1), self->toAtom(), text);
}

String* script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    const Atom dispatcher = construct(env, definedClass(env, lazy::run_0, multiname::run_0));
    const Atom click = nameOf(env, "click")->toAtom();
    const Atom listener = aotGetPropertyOfAtom(toplevel, blockName(multiname::run_4), self->toAtom());
    callProperty(env, blockName(multiname::run_2), dispatcher, click, listener);
    const Atom event = construct(env, definedClass(env, lazy::run_1, multiname::run_1), click);
    callProperty(env, blockName(multiname::run_3), dispatcher, event);
    String* seen = coreOf(env)->atomToString(aotGetPropertyOfAtom(toplevel, blockName(multiname::run_5), self->toAtom()));
    coreOf(env)->console.writeNullableString(seen).writeCString("\n");
    return seen;
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    String* printed = run(self, (*kAbcInfo.abcEnvCell)->methodForDirectCall(script0::method::run));
    setProperty(env, self->toAtom(), nameOf(env, "printed"), printed ? printed->toAtom() : kNullStringAtom);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::eventapp
