// The main timeline's start-up and navigation: the preloader of frame 1, the title (frame 300)
// and the room choice (frame 301) with their handlers, and the way home from every scene, which
// stops the sounds and clears the stage of everything but the document.
#include "application/MainTimelineBodies.h"

#include <iterator>

namespace tolvane::aot::app {

namespace {

namespace mt = MainTimeline;

// The home button's clean-up walk reads by the records of finicio.
const StageWalkNames kHomeWalk = {
    mt::multiname::finicio_2, mt::multiname::finicio_3, mt::multiname::finicio_4,
    mt::lazy::finicio_2,      mt::multiname::finicio_5, mt::multiname::finicio_6,
    mt::multiname::finicio_7, mt::lazy::finicio_3,      mt::multiname::finicio_8,
    mt::multiname::finicio_9,
};

// gotoAndStop(label) on the timeline, the label a lazily made string of the block.
void stopAtLabel(MovieClipObject* self, MethodEnv* env, uint32_t lazyLabel)
{
    String* label = lazyString(env, &kAbcInfo, lazyLabel);
    block_bodies::callOwnMethod(self, clip_disp::gotoAndStop, label->toAtom());
}

// The room-choice handlers: one label each.
void toRoomScene(MovieClipObject* self, MethodEnv* env, uint32_t lazyLabel)
{
    ClipBody body(self, env);
    stopAtLabel(self, env, lazyLabel);
}

}  // namespace

//     function frame1():* {
//         stop();
//         this.addEventListener(Event.ENTER_FRAME, loading);
//     }
Atom MainTimeline::frame1(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    const Atom enterFrame = classConstant(env, lazy::frame1_0, multiname::frame1_0, multiname::frame1_1);
    ownListenerCall(self, env, dispatcher_disp::addEventListener, enterFrame,
                    boundMethod(self, env, multiname::frame1_2));
    return kUndefinedAtom;
}

//     public function loading(event:Event):void {
//         if (!(stage.loaderInfo.bytesLoaded < stage.loaderInfo.bytesTotal)) {
//             this.removeEventListener(Event.ENTER_FRAME, loading);
//             play();
//         }
//     }
// bytesLoaded and bytesTotal are uint; each is compared as a Number.
void MainTimeline::loading(MovieClipObject* self, EventObject*, MethodEnv* env)
{
    ClipBody body(self, env);
    Toplevel* toplevel = env->toplevel();
    const Atom loadedInfo = aotGetPropertyOfAtom(toplevel, appName(multiname::loading_0), stageOf(self));
    const double loaded = numberOf(env, aotGetPropertyOfAtom(toplevel, appName(multiname::loading_1), loadedInfo));
    const Atom totalInfo = aotGetPropertyOfAtom(toplevel, appName(multiname::loading_0), stageOf(self));
    const double total = numberOf(env, aotGetPropertyOfAtom(toplevel, appName(multiname::loading_2), totalInfo));
    if (loaded < total)
        return;
    const Atom enterFrame = classConstant(env, lazy::loading_0, multiname::loading_3, multiname::loading_4);
    ownListenerCall(self, env, dispatcher_disp::removeEventListener, enterFrame,
                    boundMethod(self, env, multiname::loading_5));
    block_bodies::callOwnMethod(self, clip_disp::play);
}

//     function frame300():* {
//         stop();
//         empezarjuego.addEventListener(MouseEvent.CLICK, empezadorjuego);
//         bjugar.addEventListener(MouseEvent.MOUSE_DOWN, fjugar);
//     }
Atom MainTimeline::frame300(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    listenOn(env, multiname::frame300_3, timelineSlot(self, slot::empezarjuego),
             classConstant(env, lazy::frame300_0, multiname::frame300_0, multiname::frame300_1),
             boundMethod(self, env, multiname::frame300_4));
    listenOn(env, multiname::frame300_3, timelineSlot(self, slot::bjugar),
             classConstant(env, lazy::frame300_0, multiname::frame300_0, multiname::frame300_2),
             boundMethod(self, env, multiname::frame300_5));
    return kUndefinedAtom;
}

//     function frame301():* {
//         stop();
//         boton1.addEventListener(MouseEvent.MOUSE_DOWN, fboton1);
//         boton2.addEventListener(MouseEvent.MOUSE_DOWN, fboton2);
//         boton3.addEventListener(MouseEvent.MOUSE_DOWN, fboton3);
//         boton4.addEventListener(MouseEvent.MOUSE_DOWN, fboton4);
//     }
Atom MainTimeline::frame301(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    const uint32_t buttons[] = {slot::boton1, slot::boton2, slot::boton3, slot::boton4};
    const uint32_t handlers[] = {multiname::frame301_3, multiname::frame301_4, multiname::frame301_5,
                                 multiname::frame301_6};
    for (size_t k = 0; k < std::size(buttons); ++k) {
        listenOn(env, multiname::frame301_2, timelineSlot(self, buttons[k]),
                 classConstant(env, lazy::frame301_0, multiname::frame301_0, multiname::frame301_1),
                 boundMethod(self, env, handlers[k]));
    }
    return kUndefinedAtom;
}

//     public function empezadorjuego(event:MouseEvent):void {
//         nextFrame();
//     }
void MainTimeline::empezadorjuego(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    ClipBody body(self, env);
    block_bodies::callOwnMethod(self, clip_disp::nextFrame);
}

//     public function fjugar(event:MouseEvent):void {
//         gotoAndStop("jugar");
//     }
void MainTimeline::fjugar(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    ClipBody body(self, env);
    stopAtLabel(self, env, lazy::fjugar_0);
}

//     public function fboton1(event:MouseEvent):void {
//         gotoAndStop("escena1");
//     }
// and fboton2 ... fboton4 with "escena2" ... "escena4".
void MainTimeline::fboton1(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    toRoomScene(self, env, lazy::fboton1_0);
}

void MainTimeline::fboton2(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    toRoomScene(self, env, lazy::fboton2_0);
}

void MainTimeline::fboton3(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    toRoomScene(self, env, lazy::fboton3_0);
}

void MainTimeline::fboton4(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    toRoomScene(self, env, lazy::fboton4_0);
}

//     public function finicio(event:MouseEvent):void {
//         gotoAndStop("inicio");
//         SoundMixer.stopAll();
//         i = stage.numChildren;
//         while (i > 1) {
//             var pieza:* = stage.getChildAt(int(i) - 1);
//             if (pieza) {
//                 if (pieza is objetos && pieza.detenerArrastre)
//                     stage.removeEventListener(MouseEvent.MOUSE_UP, pieza.detenerArrastre);
//                 stage.removeChildAt(int(i) - 1);
//             }
//             i = i + -1;
//         }
//     }
// Index 0, the document itself, is never visited; the pieces go from the top down, each with
// its drag-end listener.
void MainTimeline::finicio(MovieClipObject* self, MouseEventObject*, MethodEnv* env)
{
    ClipBody body(self, env);
    stopAtLabel(self, env, lazy::finicio_0);
    const Atom mixer = block_bodies::classOf(env, kAbcInfo, lazy::finicio_1, multiname::finicio_0);
    callProperty(env, appName(multiname::finicio_1), mixer);
    startCleanUp(self, env, kHomeWalk);
    while (cleanUpCounter(self, env) > 1) {
        pollInterrupt(env);
        const Atom child = stageChildAt(env, kHomeWalk, stageOf(self), childIndexOf(cleanUpCounter(self, env)));
        if (booleanOf(env, child))
            removeStageChild(self, env, kHomeWalk, child, childIndexOf(cleanUpCounter(self, env)));
        stepCleanUp(self, env);
    }
}

}  // namespace tolvane::aot::app
