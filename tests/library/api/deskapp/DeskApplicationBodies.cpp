// The compiled bodies of the desk application block (DeskApplication.asd),
// as a compiler would write them. The entry script, in ActionScript:
//
//     run();
//
//     function onInvoke(event:Object):void {
//         trace("invoke " + event.arguments.join(",") + " " + event.reason);
//     }
//     function onExiting(event:Object):void {
//         trace("exiting");
//     }
//     function run():void {
//         var app:NativeApplication = NativeApplication.nativeApplication;
//         trace("id " + app.applicationID);
//         trace("runtime " + app.runtimeVersion + " " + app.runtimePatchLevel);
//         trace("descriptor " + (String(app.applicationDescriptor).indexOf("<id>com.example.desk</id>") >= 0));
//         app.addEventListener("invoke", onInvoke);
//         app.addEventListener("exiting", onExiting);
//     }
#include "deskapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"

#include <string>

namespace tolvane::aot::deskapp {

namespace {

const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

// trace(text) as the console prints it.
void traceLine(MethodEnv* env, ScriptObject* global, String* text)
{
    coreOf(env)->console.writeNullableString(text).writeCString("\n");
    setProperty(env, global->toAtom(), nameOf(env, "lastLine"), text ? text->toAtom() : kNullStringAtom);
}

String* joined(MethodEnv* env, std::initializer_list<Atom> parts)
{
    AvmCore* core = coreOf(env);
    String* out = core->kEmptyString;
    for (Atom part : parts)
        out = core->concatStringsOrNull(out, core->atomToString(part));
    return out;
}

}  // namespace

void script0::onInvoke(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom arguments = readName(env, event, multiname::onInvoke_0);
    const Atom list = callProperty(env, blockName(multiname::onInvoke_2), arguments, nameOf(env, ",")->toAtom());
    const Atom reason = readName(env, event, multiname::onInvoke_1);
    traceLine(env, self, joined(env, {nameOf(env, "invoke ")->toAtom(), list, nameOf(env, " ")->toAtom(), reason}));
}

void script0::onExiting(ScriptObject* self, Atom /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceLine(env, self, nameOf(env, "exiting"));
}

namespace {

// The body of run(), for the function and for the entry script (which
// runs before the script's method table is bound, so it cannot call run()
// directly).
void runBody(ScriptObject* self, MethodEnv* env)
{
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, script0::lazy::run_0);
    const Atom cls = readName(env, global->toAtom(), script0::multiname::run_0);
    const Atom app = readName(env, cls, script0::multiname::run_1);
    traceLine(env, self, joined(env, {nameOf(env, "id ")->toAtom(), readName(env, app, script0::multiname::run_2)}));
    traceLine(env, self,
              joined(env, {nameOf(env, "runtime ")->toAtom(), readName(env, app, script0::multiname::run_3),
                           nameOf(env, " ")->toAtom(), readName(env, app, script0::multiname::run_4)}));
    const Atom descriptor = readName(env, app, script0::multiname::run_5);
    // String(descriptor) holds the application's id.
    String* descriptorText = coreOf(env)->atomToString(descriptor);
    const Atom found = callProperty(env, blockName(script0::multiname::run_6), descriptorText->toAtom(),
                                    nameOf(env, "<id>com.example.desk</id>")->toAtom());
    traceLine(env, self,
              joined(env, {nameOf(env, "descriptor ")->toAtom(),
                           atomOf(env, coreOf(env)->atomToNumber(found) >= 0)}));
    const Atom onInvokeListener = readName(env, self->toAtom(), script0::multiname::run_9);
    const Atom onExitingListener = readName(env, self->toAtom(), script0::multiname::run_10);
    callProperty(env, blockName(script0::multiname::run_8), app, nameOf(env, "invoke")->toAtom(), onInvokeListener);
    callProperty(env, blockName(script0::multiname::run_8), app, nameOf(env, "exiting")->toAtom(), onExitingListener);
}

}  // namespace

void script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runBody(self, env);
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runBody(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::deskapp
