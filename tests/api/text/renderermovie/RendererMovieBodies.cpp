// The compiled bodies of the text-renderer real-use movie's block
// (RendererMovie.asd), as a compiler would write them. In ActionScript:
//
//     function frame1():void {
//         TextRenderer.setAdvancedAntiAliasingTable("Digits", "normal", "dark",
//                                                   [new CSMSettings(12, 0.8, -0.8)]);
//         TextRenderer.maxLevel = 5;
//         var kept:int = TextRenderer.maxLevel;
//         TextRenderer.maxLevel = 7;
//         trace(kept + " " + TextRenderer.maxLevel + " " + TextRenderer.antiAliasType);
//     }
//
// The constructor (the frame-script registration) is generated.
#include "renderermovie.ids.h"

#include "api/display/MovieClipObject.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <string>

namespace tolvane::aot::renderermovie {

namespace {

const Multiname* rendererNameCell(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

std::string rendererTextOf(AvmCore* core, Atom value)
{
    StringBuffer text(core);
    text.writeString(core->atomToString(value));
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// A class of the API read through its defining script.
Atom rendererClassOf(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    ScriptObject* definingScript = lazyGlobal(env, &kAbcInfo, lazyId);
    return aotGetPropertyOfAtom(env->toplevel(), rendererNameCell(nameId), definingScript->toAtom());
}

}  // namespace

void MainTimeline::frame1(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = coreOf(env);
    auto get = [&](Atom object, uint32_t name) { return aotGetPropertyOfAtom(toplevel, rendererNameCell(name), object); };
    auto set = [&](Atom object, uint32_t name, Atom value) {
        aotSetPropertyOfAtomToAtom(toplevel, rendererNameCell(name), object, value);
    };
    const Atom renderer = rendererClassOf(env, lazy::frame1_3, multiname::frame1_0);
    const Atom settings = rendererClassOf(env, lazy::frame1_4, multiname::frame1_1);
    const Atom row = construct(env, settings, core->intToAtom(12), core->doubleToAtom(0.8), core->doubleToAtom(-0.8));
    ArrayObject* table = aotNewArray(env, descriptorOf<Atom>(), row);
    callProperty(env, rendererNameCell(multiname::frame1_2), atomToObject(renderer),
                 lazyString(env, &kAbcInfo, lazy::frame1_0)->toAtom(), lazyString(env, &kAbcInfo, lazy::frame1_1)->toAtom(),
                 lazyString(env, &kAbcInfo, lazy::frame1_2)->toAtom(), table->toAtom());
    set(renderer, multiname::frame1_3, core->intToAtom(5));
    const Atom kept = get(renderer, multiname::frame1_3);
    set(renderer, multiname::frame1_3, core->intToAtom(7));
    const std::string line = rendererTextOf(core, kept) + " " + rendererTextOf(core, get(renderer, multiname::frame1_3)) +
                             " " + rendererTextOf(core, get(renderer, multiname::frame1_4)) + "\n";
    core->console.writeCString(line.c_str());
}

Atom MainTimeline::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::renderermovie
