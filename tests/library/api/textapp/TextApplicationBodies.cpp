// The compiled bodies of the text application block (TextApplication.asd),
// as a compiler would write them. In ActionScript:
//
//     printed = run();
//
//     function run():String {
//         var r:TextRun = new TextRun(0, 5, null);
//         var text:String = "TextRun " + r.beginIndex + ".." + r.endIndex + " " + r.textFormat;
//         trace(text);
//         return text;
//     }
//
//     function describe(metrics:Object):String {
//         var text:String = "x=" + metrics.x + " width=" + metrics.width + " height=" + metrics.height +
//                           " ascent=" + metrics.ascent + " descent=" + metrics.descent +
//                           " leading=" + metrics.leading;
//         trace(text);
//         return text;
//     }
#include "textapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane::aot::textapp {

namespace {

const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// label + the string form of object's property of the block's name id.
void appendProperty(MethodEnv* env, StringBuffer& out, const char* label, Atom object, uint32_t nameId)
{
    out.writeCString(label);
    out.writeString(coreOf(env)->atomToString(aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), object)));
}

String* printed(MethodEnv* env, StringBuffer& text)
{
    String* result = text.toString();
    coreOf(env)->console.writeNullableString(result).writeCString("\n");
    return result;
}

}  // namespace

String* script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazy::run_0);
    const Atom textRun = aotGetPropertyOfAtom(env->toplevel(), blockName(multiname::run_0), global->toAtom());
    const Atom r = construct(env, textRun, 0, 5, static_cast<ScriptObject*>(nullptr));
    StringBuffer text(coreOf(env));
    appendProperty(env, text, "TextRun ", r, multiname::run_1);
    appendProperty(env, text, "..", r, multiname::run_2);
    appendProperty(env, text, " ", r, multiname::run_3);
    return printed(env, text);
}

String* script0::describe(ScriptObject* self, Atom metrics, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    StringBuffer text(coreOf(env));
    appendProperty(env, text, "x=", metrics, multiname::describe_0);
    appendProperty(env, text, " width=", metrics, multiname::describe_1);
    appendProperty(env, text, " height=", metrics, multiname::describe_2);
    appendProperty(env, text, " ascent=", metrics, multiname::describe_3);
    appendProperty(env, text, " descent=", metrics, multiname::describe_4);
    appendProperty(env, text, " leading=", metrics, multiname::describe_5);
    return printed(env, text);
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    String* text = run(self, (*kAbcInfo.abcEnvCell)->methodForDirectCall(script0::method::run));
    setProperty(env, self->toAtom(), nameOf(env, "printed"), text->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::textapp
