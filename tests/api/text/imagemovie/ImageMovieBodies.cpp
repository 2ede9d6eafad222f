// The compiled bodies of the inline-image movie's block (ImageMovie.asd), as
// a compiler would write them. In ActionScript:
//
//     public class ImageTimeline extends MovieClip {
//         public var field:TextField;
//         public function ImageTimeline() { super(); }
//     }
//     public class Gadget extends Sprite {
//         public static var target:TextField;
//         public static var replacement:String;
//         public static var made:int;
//         public function Gadget() {
//             super();
//             graphics.beginFill(0xFF0000, 1);
//             graphics.drawRect(0, 0, 10, 10);
//             graphics.endFill();
//             Gadget.made = Gadget.made + 1;
//             if (Gadget.replacement != null && Gadget.target != null) {
//                 var text:String = Gadget.replacement;
//                 Gadget.replacement = null;
//                 Gadget.target.htmlText = text;
//             }
//         }
//     }
//     public class Plain { public function Plain() { super(); } }
#include "imagemovie.ids.h"

#include "api/display/GraphicsObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/SpriteObject.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::imagemovie {

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr double kSide = 10;

}  // namespace

Atom ImageTimeline::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    return kUndefinedAtom;
}

Atom ImageTimeline::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Gadget::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    GraphicsObject* graphics = self->get_graphics();
    graphics->beginFill(kRed, 1);
    graphics->drawRect(0, 0, kSide, kSide);
    graphics->endFill();
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = coreOf(env);
    const auto name = [](uint32_t id) { return block_bodies::nameCell(kAbcInfo, id); };
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazy::iinit_0, multiname::iinit_0);
    const Atom made = aotGetPropertyOfAtom(toplevel, name(multiname::iinit_3), cls);
    aotSetPropertyOfAtomToAtom(toplevel, name(multiname::iinit_3), cls, core->intToAtom(core->atomToInt32(made) + 1));
    const Atom replacement = aotGetPropertyOfAtom(toplevel, name(multiname::iinit_2), cls);
    const Atom target = aotGetPropertyOfAtom(toplevel, name(multiname::iinit_1), cls);
    if (atomIsNull(replacement) || atomIsNull(target))
        return kUndefinedAtom;
    aotSetPropertyOfAtomToAtom(toplevel, name(multiname::iinit_2), cls, kNullObjectAtom);
    aotSetPropertyOfAtomToAtom(toplevel, name(multiname::iinit_4), target, replacement);
    return kUndefinedAtom;
}

Atom Gadget::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Plain::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    return kUndefinedAtom;
}

Atom Plain::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::imagemovie
