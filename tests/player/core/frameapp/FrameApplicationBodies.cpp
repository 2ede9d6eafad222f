// The compiled bodies of the frame-broadcast tests' movie block
// (FrameApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Counter extends Sprite {
//         public function Counter() {
//             addEventListener("enterFrame", onEnterFrame);
//         }
//         public function onEnterFrame(event:Event):void {
//             ++count;
//             trace("enterFrame " + count);
//         }
//     }
//     public class Plain extends EventDispatcher {
//         public function Plain() { super(); }
//     }
//
// trace writes its text and a line feed to the core's console. Counter
// leaves out the call of the Sprite's constructor: that body comes with the
// display natives (until then it raises 1001), and nothing here needs it.
#include "coreframe.ids.h"

#include "api/display/SpriteObject.h"
#include "api/events/EventDispatcherObject.h"
#include "tests/player/core/frameapp/FrameHook.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"

#include <string>

namespace tolvane::aot::coreframe {

int enterFrameEvents = 0;

namespace {

// super(): the base class's constructor on the same receiver.
void constructBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

}  // namespace

Atom Counter::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    String* type = lazyString(env, &kAbcInfo, lazy::iinit_0);
    const Atom listener =
        aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::iinit_0], self->toAtom());
    self->addEventListener(type, atomToObject(listener), false, 0, false);
    return kUndefinedAtom;
}

void Counter::onEnterFrame(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++enterFrameEvents;
    const std::string line = "enterFrame " + std::to_string(enterFrameEvents) + "\n";
    coreOf(env)->console.writeCString(line.c_str());
}

Atom Counter::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Plain::iinit(EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    return kUndefinedAtom;
}

Atom Plain::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreframe
