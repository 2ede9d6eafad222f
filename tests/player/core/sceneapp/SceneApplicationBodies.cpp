// The compiled bodies of the scene-and-timer test's movie block
// (SceneApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Game extends MovieClip {
//         public var timer:Timer;
//         public function Game() {
//             super();
//             addEventListener("enterFrame", onEnterFrame);
//             addFrameScript(1, frame2);
//         }
//         public function onEnterFrame(event:Event):void {
//             trace("enterFrame " + ++enterFrames + " " + currentScene.name + " " + currentFrame);
//         }
//         public function frame2():void {
//             trace("frame2 " + ++frameScripts);
//             if (timer == null) {
//                 timer = new Timer(50, 4);
//                 timer.addEventListener("timer", onTimer);
//                 timer.addEventListener("timerComplete", onTimerComplete);
//                 timer.start();
//             }
//         }
//         public function onTimer(event:Event):void {
//             trace("timer " + Timer(event.target).currentCount);
//         }
//         public function onTimerComplete(event:Event):void {
//             trace("timerComplete");
//             stop();
//         }
//     }
//
// trace writes its text and a line feed to the core's console; the counts
// also go to SceneHook.h for the test.
#include "corescene.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "tests/player/core/sceneapp/SceneHook.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <string>

namespace tolvane::aot::corescene {

SceneCounts counts;

namespace {

void traceLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

std::string textOf(MethodEnv* env, Atom value)
{
    if (!isStringAtom(value) || atomIsNull(value))
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(static_cast<String*>(atomPointer(value)));
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// A bound method of the receiver, read by its public name.
ScriptObject* methodOf(MethodEnv* env, uint32_t multinameId, ScriptObject* self)
{
    return atomToObject(aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multinameId], self->toAtom()));
}

// super(): the base class's constructor on the same receiver.
void constructBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

}  // namespace

Atom Game::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_0), methodOf(env, multiname::iinit_0, self), false,
                           0, false);
    Atom pair[2] = {coreOf(env)->intToAtom(1), methodOf(env, multiname::iinit_1, self)->toAtom()};
    self->addFrameScript(pair, 2);
    return kUndefinedAtom;
}

void Game::onEnterFrame(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++counts.enterFrames;
    ScriptObject* scene = self->get_currentScene();
    const Atom name = scene ? getProperty(env, scene->toAtom(), lazyString(env, &kAbcInfo, lazy::onEnterFrame_0))
                            : kNullObjectAtom;
    traceLine(env, "enterFrame " + std::to_string(counts.enterFrames) + " " + textOf(env, name) + " " +
                       std::to_string(self->get_currentFrame()));
}

void Game::frame2(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++counts.frameScripts;
    traceLine(env, "frame2 " + std::to_string(counts.frameScripts));
    const Multiname* timerSlot = kAbcInfo.multinameCells[multiname::frame2_2];
    if (!atomIsNull(aotGetPropertyOfAtom(env->toplevel(), timerSlot, self->toAtom())))
        return;
    // The class, read from the global object of the script that defines it.
    ScriptObject* definingScript = lazyGlobal(env, &kAbcInfo, lazy::frame2_0);
    const Atom timers =
        aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::frame2_4], definingScript->toAtom());
    auto* timer = static_cast<EventDispatcherObject*>(atomToObject(construct(env, timers, 50.0, int32_t{4})));
    aotSetPropertyOfAtomToObject(env->toplevel(), timerSlot, self->toAtom(), timer);
    timer->addEventListener(lazyString(env, &kAbcInfo, lazy::frame2_1), methodOf(env, multiname::frame2_0, self), false,
                            0, false);
    timer->addEventListener(lazyString(env, &kAbcInfo, lazy::frame2_2), methodOf(env, multiname::frame2_1, self), false,
                            0, false);
    callProperty(env, kAbcInfo.multinameCells[multiname::frame2_3], static_cast<ScriptObject*>(timer));
}

void Game::onTimer(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++counts.timerTicks;
    const Atom count =
        aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::onTimer_0], event->get_target());
    traceLine(env, "timer " + std::to_string(coreOf(env)->atomToInt32(count)));
}

void Game::onTimerComplete(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++counts.timerCompletes;
    traceLine(env, "timerComplete");
    self->stop();
}

Atom Game::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corescene
