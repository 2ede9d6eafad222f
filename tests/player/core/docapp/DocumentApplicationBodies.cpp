// The compiled bodies of the real-use test's movie block
// (DocumentApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public class Main extends Sprite {
//         public function Main() {
//             trace("Main constructed");
//             var nothing:Object = null;
//             nothing.length;
//             super();
//         }
//         public static function start():void { new Main(); }
//     }
//
// with the script initialiser calling Main.start() once the class exists.
// trace writes its text and a line feed to the core's console.
#include "coredoc.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane::aot::coredoc {

Atom Main::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    String* text = lazyString(env, &kAbcInfo, lazy::iinit_0);
    coreOf(env)->console.writeNullableString(text).writeCString("\n");
    // Reading a property of null raises TypeError 1009; the Sprite's own
    // constructor is never reached.
    aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::iinit_0], kNullObjectAtom);
    return kUndefinedAtom;
}

Atom Main::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

void Main::start(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    construct(env, self->toAtom());
}

}  // namespace tolvane::aot::coredoc
