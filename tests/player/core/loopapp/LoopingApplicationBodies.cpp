// The compiled bodies of the script-timeout test's movie block
// (LoopingApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public class Spinner extends Sprite {
//         public function Spinner() { super(); }
//         public static function spin():void { for (;;) {} }
//     }
//
// with the script initialiser calling Spinner.spin() once the class exists.
// The loop's backward branch polls for an interrupt; each pass also runs the
// test's hook.
#include "coreloop.ids.h"

#include "tests/player/core/loopapp/LoopingHook.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"

namespace tolvane::aot::coreloop {

std::function<void()> loopPassHook;
int loopPasses = 0;

Atom Spinner::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // super(): the Sprite's own constructor on the same receiver.
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
    return kUndefinedAtom;
}

Atom Spinner::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

void Spinner::spin(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    for (;;) {
        ++loopPasses;
        if (loopPassHook)
            loopPassHook();
        pollInterrupt(env);
    }
}

}  // namespace tolvane::aot::coreloop
