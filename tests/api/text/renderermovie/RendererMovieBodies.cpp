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
#include "tests/api/text/BlockBodyAccess.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

#include <string>

namespace tolvane::aot::renderermovie {

// Installs an antialiasing table, sets the renderer's level twice and writes the values read back
// to the console as one line. The level and the table belong to the class object, not to an
// instance, so all accesses go through the one class atom fetched at the start. The first reading
// has to fall between the two writes, or the line could not tell them apart.
void MainTimeline::frame1(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    const Atom renderer = blockbody::classOf(env, kAbcInfo, lazy::frame1_3, multiname::frame1_0);
    const Atom settings = blockbody::classOf(env, kAbcInfo, lazy::frame1_4, multiname::frame1_1);
    // Looks the property up anew on each call, so the result reflects the latest write.
    auto level = [&]() { return blockbody::get(env, kAbcInfo, renderer, multiname::frame1_3); };
    auto setLevel = [&](int32_t value) {
        blockbody::set(env, kAbcInfo, renderer, multiname::frame1_3, core->intToAtom(value));
    };
    const Atom row = construct(env, settings, core->intToAtom(12), core->doubleToAtom(0.8), core->doubleToAtom(-0.8));
    // The call takes an array of settings, so the single row is wrapped in one.
    ArrayObject* table = aotNewArray(env, descriptorOf<Atom>(), row);
    callProperty(env, blockbody::nameCell(kAbcInfo, multiname::frame1_2), atomToObject(renderer),
                 lazyString(env, &kAbcInfo, lazy::frame1_0)->toAtom(), lazyString(env, &kAbcInfo, lazy::frame1_1)->toAtom(),
                 lazyString(env, &kAbcInfo, lazy::frame1_2)->toAtom(), table->toAtom());
    setLevel(5);
    // Holds what the getter returned after 5 was written; the later write of 7 does not change
    // this atom.
    const Atom kept = level();
    setLevel(7);
    const Atom type = blockbody::get(env, kAbcInfo, renderer, multiname::frame1_4);
    // Converts by the script's own string rules, so numbers print as trace would show them.
    auto text = [&](Atom value) { return blockbody::stringText(core, core->atomToString(value)); };
    const std::string line = text(kept) + " " + text(level()) + " " + text(type) + "\n";
    core->console.writeCString(line.c_str());
}

// Nothing static needs a value here; a null receiver still raises.
Atom MainTimeline::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::renderermovie
