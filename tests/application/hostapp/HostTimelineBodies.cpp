// The compiled bodies of the application tests' document class (HostTimeline.asd). In
// ActionScript:
//
//     public function HostTimeline() { super(); stop(); }
//     public function fsumafallos():* { fallosCalls++; }
//     public function fnivel():* { nivelCalls++; }
//     override public function nextFrame():void { nextFrameCalls++; }
#include "apphost.ids.h"

#include "api/display/MovieClipObject.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledHelpers.h"

namespace tolvane::aot::apphost {

namespace {

// counter++ on the int slot of the receiver.
void countCall(ScriptObject* self, uint32_t slotId, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const int32_t calls = coreOf(env)->atomToInt32(self->getSlotAtom(slotId - 1));
    self->storeSlotFromAtom(slotId - 1, coreOf(env)->intToAtom(calls + 1));
}

}  // namespace

Atom HostTimeline::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    self->stop();
    return kUndefinedAtom;
}

Atom HostTimeline::fsumafallos(MovieClipObject* self, MethodEnv* env)
{
    countCall(self, slot::fallosCalls, env);
    return kUndefinedAtom;
}

Atom HostTimeline::fnivel(MovieClipObject* self, MethodEnv* env)
{
    countCall(self, slot::nivelCalls, env);
    return kUndefinedAtom;
}

void HostTimeline::nextFrame(MovieClipObject* self, MethodEnv* env)
{
    countCall(self, slot::nextFrameCalls, env);
}

}  // namespace tolvane::aot::apphost
