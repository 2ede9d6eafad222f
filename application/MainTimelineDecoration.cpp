// The decoration mode of the main timeline: the four room scenes (frames 302 to 305) with their
// six catalogue buttons and the home button, the catalogue handlers fb11 ... fb46, and
// traeraescenario, which clears the catalogue area of the stage and brings five pieces of one
// furniture group, each dragged by its own pair of local functions.
#include "application/MainTimelineBodies.h"

#include "vm/objects/ScopeChain.h"

#include <iterator>

namespace tolvane::aot::app {

namespace {

namespace mt = MainTimeline;

// The slots of traeraescenario's activation, in declared order: the first catalogue frame, the
// five pieces, the five start functions and the five stop functions.
constexpr uint32_t kFirstFrameSlot = 0;
constexpr uint32_t kPieceSlot = 1;
constexpr uint32_t kStartFunctionSlot = 6;
constexpr uint32_t kStopFunctionSlot = 11;
constexpr int32_t kPiecesPerGroup = 5;

// The catalogue area: a piece whose x is beyond this, or else whose y is, goes at the next call.
constexpr double kCatalogueLeft = 350;
constexpr double kCatalogueTop = 230;

// Where the five pieces of a group are placed, in stage pixels.
constexpr int32_t kPiecePlaces[kPiecesPerGroup][2] = {{353, 35}, {353, 105}, {353, 175}, {353, 245}, {215, 245}};

// The catalogue buttons' walk reads by the records of traeraescenario.
const StageWalkNames kCatalogueWalk = {
    mt::multiname::traeraescenario_0, mt::multiname::traeraescenario_1, mt::multiname::traeraescenario_2,
    mt::lazy::traeraescenario_0,      mt::multiname::traeraescenario_3, mt::multiname::traeraescenario_4,
    mt::multiname::traeraescenario_5, mt::lazy::traeraescenario_1,      mt::multiname::traeraescenario_6,
    mt::multiname::traeraescenario_7,
};

// The definition cells of the ten local functions (their scopes' types, recorded on the first
// run) and their method indices, piece by piece.
Traits* startFunctionCells[kPiecesPerGroup];
Traits* stopFunctionCells[kPiecesPerGroup];
constexpr uint32_t kStartFunctions[kPiecesPerGroup] = {
    mt::nestedMethod::inicioArrastrar1, mt::nestedMethod::inicioArrastrar2, mt::nestedMethod::inicioArrastrar3,
    mt::nestedMethod::inicioArrastrar4, mt::nestedMethod::inicioArrastrar5};
constexpr uint32_t kStopFunctions[kPiecesPerGroup] = {
    mt::nestedMethod::detenerArrastre1, mt::nestedMethod::detenerArrastre2, mt::nestedMethod::detenerArrastre3,
    mt::nestedMethod::detenerArrastre4, mt::nestedMethod::detenerArrastre5};

// A closure of a local function over the document and the activation.
Atom localFunction(MethodEnv* env, Traits** cell, uint32_t method, MovieClipObject* self, ScriptObject* activation)
{
    Traits** const scopeTypes[] = {nullptr, nullptr};
    const Atom scopes[] = {self->toAtom(), activation->toAtom()};
    return aotNewFunction(env, cell, scopeTypes, 2, 0, scopes, method)->toAtom();
}

// The piece a local function is bound to: slot kPieceSlot + number - 1 of the activation, the
// innermost scope of the function.
Atom pieceOfLocalFunction(MethodEnv* env, int32_t number)
{
    const ScopeChain* scope = env->scope();
    ScriptObject* activation = atomToObject(scope->getScope(scope->getSize() - 1));
    return activation->getSlotAtom(kPieceSlot + static_cast<uint32_t>(number - 1));
}

// pieceN.startDrag(false);
void startDragging(MethodEnv* env, int32_t number, uint32_t startDragName)
{
    CompiledFrame frame(env);
    callProperty(env, appName(startDragName), pieceOfLocalFunction(env, number), false);
}

// pieceN.stopDrag();
void stopDragging(MethodEnv* env, int32_t number, uint32_t stopDragName)
{
    CompiledFrame frame(env);
    callProperty(env, appName(stopDragName), pieceOfLocalFunction(env, number));
}

// The records of one room scene's frame script, and its buttons with their handlers.
struct SceneScript {
    uint32_t mouseEventScript;
    uint32_t mouseEvent;
    uint32_t mouseDown;
    uint32_t click;
    uint32_t addEventListener;
    uint32_t homeHandler;
    uint32_t buttons[6];
    uint32_t handlers[6];
};

//     stop();
//     inicio.addEventListener(MouseEvent.MOUSE_DOWN, finicio);
//     bN1.addEventListener(MouseEvent.CLICK, fbN1);
//     ...
//     bN6.addEventListener(MouseEvent.CLICK, fbN6);
Atom roomScene(MovieClipObject* self, MethodEnv* env, const SceneScript& scene)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    listenOn(env, scene.addEventListener, timelineSlot(self, mt::slot::inicio),
             classConstant(env, scene.mouseEventScript, scene.mouseEvent, scene.mouseDown),
             boundMethod(self, env, scene.homeHandler));
    for (size_t k = 0; k < std::size(scene.buttons); ++k) {
        listenOn(env, scene.addEventListener, timelineSlot(self, scene.buttons[k]),
                 classConstant(env, scene.mouseEventScript, scene.mouseEvent, scene.click),
                 boundMethod(self, env, scene.handlers[k]));
    }
    return kUndefinedAtom;
}

// traeraescenario(firstFrame), bound on the receiver's own method table.
void bringGroup(MovieClipObject* self, MethodEnv* env, int32_t firstFrame)
{
    ClipBody body(self, env);
    block_bodies::callOwnMethod<Atom>(self, mt::disp::traeraescenario, atomOf(env, firstFrame));
}

}  // namespace

//     function frame302():* {
//         stop();
//         inicio.addEventListener(MouseEvent.MOUSE_DOWN, finicio);
//         b11.addEventListener(MouseEvent.CLICK, fb11);
//         b12.addEventListener(MouseEvent.CLICK, fb12);
//         b13.addEventListener(MouseEvent.CLICK, fb13);
//         b14.addEventListener(MouseEvent.CLICK, fb14);
//         b15.addEventListener(MouseEvent.CLICK, fb15);
//         b16.addEventListener(MouseEvent.CLICK, fb16);
//     }
// and frame303 ... frame305 with b21 ... b26, b31 ... b36 and b41 ... b46.
Atom MainTimeline::frame302(MovieClipObject* self, MethodEnv* env)
{
    return roomScene(self, env,
                     {lazy::frame302_0,
                      multiname::frame302_0,
                      multiname::frame302_1,
                      multiname::frame302_2,
                      multiname::frame302_3,
                      multiname::frame302_4,
                      {slot::b11, slot::b12, slot::b13, slot::b14, slot::b15, slot::b16},
                      {multiname::frame302_5, multiname::frame302_6, multiname::frame302_7, multiname::frame302_8,
                       multiname::frame302_9, multiname::frame302_10}});
}

Atom MainTimeline::frame303(MovieClipObject* self, MethodEnv* env)
{
    return roomScene(self, env,
                     {lazy::frame303_0,
                      multiname::frame303_0,
                      multiname::frame303_1,
                      multiname::frame303_2,
                      multiname::frame303_3,
                      multiname::frame303_4,
                      {slot::b21, slot::b22, slot::b23, slot::b24, slot::b25, slot::b26},
                      {multiname::frame303_5, multiname::frame303_6, multiname::frame303_7, multiname::frame303_8,
                       multiname::frame303_9, multiname::frame303_10}});
}

Atom MainTimeline::frame304(MovieClipObject* self, MethodEnv* env)
{
    return roomScene(self, env,
                     {lazy::frame304_0,
                      multiname::frame304_0,
                      multiname::frame304_1,
                      multiname::frame304_2,
                      multiname::frame304_3,
                      multiname::frame304_4,
                      {slot::b31, slot::b32, slot::b33, slot::b34, slot::b35, slot::b36},
                      {multiname::frame304_5, multiname::frame304_6, multiname::frame304_7, multiname::frame304_8,
                       multiname::frame304_9, multiname::frame304_10}});
}

Atom MainTimeline::frame305(MovieClipObject* self, MethodEnv* env)
{
    return roomScene(self, env,
                     {lazy::frame305_0,
                      multiname::frame305_0,
                      multiname::frame305_1,
                      multiname::frame305_2,
                      multiname::frame305_3,
                      multiname::frame305_4,
                      {slot::b41, slot::b42, slot::b43, slot::b44, slot::b45, slot::b46},
                      {multiname::frame305_5, multiname::frame305_6, multiname::frame305_7, multiname::frame305_8,
                       multiname::frame305_9, multiname::frame305_10}});
}

//     public function fb11(event:MouseEvent):void {
//         traeraescenario(1);
//     }
// and likewise each catalogue handler with the first catalogue frame of its group.
void MainTimeline::fb11(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 1); }
void MainTimeline::fb12(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 6); }
void MainTimeline::fb13(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 11); }
void MainTimeline::fb14(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 16); }
void MainTimeline::fb15(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 21); }
void MainTimeline::fb16(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 101); }
void MainTimeline::fb21(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 26); }
void MainTimeline::fb22(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 31); }
void MainTimeline::fb23(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 36); }
void MainTimeline::fb24(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 41); }
void MainTimeline::fb25(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 46); }
void MainTimeline::fb26(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 111); }
void MainTimeline::fb31(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 51); }
void MainTimeline::fb32(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 56); }
void MainTimeline::fb33(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 61); }
void MainTimeline::fb34(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 66); }
void MainTimeline::fb35(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 71); }
void MainTimeline::fb36(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 106); }
void MainTimeline::fb41(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 76); }
void MainTimeline::fb42(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 81); }
void MainTimeline::fb43(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 86); }
void MainTimeline::fb44(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 91); }
void MainTimeline::fb45(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 96); }
void MainTimeline::fb46(MovieClipObject* self, MouseEventObject*, MethodEnv* env) { bringGroup(self, env, 116); }

//     public function traeraescenario(fotograma:*):* {
//         var pieza1:objetos; ... var pieza5:objetos;
//         function inicioArrastrar1(event:MouseEvent):void { pieza1.startDrag(false); }
//         ... inicioArrastrar5 with pieza5
//         function detenerArrastre1(event:MouseEvent):void { pieza1.stopDrag(); }
//         ... detenerArrastre5 with pieza5
//         i = stage.numChildren;
//         while (i > 1) {
//             if (stage.getChildAt(int(i) - 1).x > 350 || stage.getChildAt(int(i) - 1).y > 230) {
//                 var pieza:* = stage.getChildAt(int(i) - 1);
//                 if (pieza is objetos && pieza.detenerArrastre)
//                     stage.removeEventListener(MouseEvent.MOUSE_UP, pieza.detenerArrastre);
//                 stage.removeChildAt(int(i) - 1);
//             }
//             i = i + -1;
//         }
//         pieza1 = new objetos();
//         pieza1.x = 353;
//         pieza1.y = 35;
//         stage.addChild(pieza1);
//         pieza1.fijacionropa.gotoAndPlay(fotograma);
//         pieza1.addEventListener(MouseEvent.MOUSE_DOWN, inicioArrastrar1);
//         pieza1.detenerArrastre = detenerArrastre1;
//         stage.addEventListener(MouseEvent.MOUSE_UP, detenerArrastre1);
//         pieza2 = new objetos();
//         pieza2.x = 353;
//         pieza2.y = 105;
//         stage.addChild(pieza2);
//         pieza2.fijacionropa.gotoAndPlay(fotograma + 1);
//         ... pieza3 at (353, 175) with fotograma + 2, pieza4 at (353, 245) with fotograma + 3,
//         pieza5 at (215, 245) with fotograma + 4, each with its own pair of functions
//     }
// The piece that the walk removes is the one whose place was tested (the last child fetched).
Atom MainTimeline::traeraescenario(MovieClipObject* self, Atom fotograma, MethodEnv* env)
{
    ClipBody body(self, env);
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = coreOf(env);
    ScriptObject* activation = aotNewActivation(env);
    activation->storeSlotFromAtom(kFirstFrameSlot, fotograma);
    for (int32_t n = 0; n < kPiecesPerGroup; ++n) {
        const auto k = static_cast<uint32_t>(n);
        activation->storeSlotFromAtom(kStartFunctionSlot + k,
                                      localFunction(env, &startFunctionCells[n], kStartFunctions[n], self, activation));
        activation->storeSlotFromAtom(kStopFunctionSlot + k,
                                      localFunction(env, &stopFunctionCells[n], kStopFunctions[n], self, activation));
    }

    startCleanUp(self, env, kCatalogueWalk);
    while (cleanUpCounter(self, env) > 1) {
        pollInterrupt(env);
        Atom child = stageChildAt(env, kCatalogueWalk, stageOf(self), childIndexOf(cleanUpCounter(self, env)));
        bool inCatalogue =
            numberOf(env, aotGetPropertyOfAtom(toplevel, appName(multiname::traeraescenario_8), child)) >
            kCatalogueLeft;
        if (!inCatalogue) {
            child = stageChildAt(env, kCatalogueWalk, stageOf(self), childIndexOf(cleanUpCounter(self, env)));
            inCatalogue = numberOf(env, aotGetPropertyOfAtom(toplevel, appName(multiname::traeraescenario_9),
                                                             child)) > kCatalogueTop;
        }
        if (inCatalogue)
            removeStageChild(self, env, kCatalogueWalk, child, childIndexOf(cleanUpCounter(self, env)));
        stepCleanUp(self, env);
    }

    const Atom pieceClass = block_bodies::classOf(env, kAbcInfo, lazy::traeraescenario_0, multiname::traeraescenario_3);
    for (int32_t n = 0; n < kPiecesPerGroup; ++n) {
        const auto k = static_cast<uint32_t>(n);
        const Atom piece = construct(env, pieceClass);
        activation->storeSlotFromAtom(kPieceSlot + k, piece);
        aotSetPropertyOfAtomToAtom(toplevel, appName(multiname::traeraescenario_8), piece,
                                   atomOf(env, kPiecePlaces[n][0]));
        aotSetPropertyOfAtomToAtom(toplevel, appName(multiname::traeraescenario_9), piece,
                                   atomOf(env, kPiecePlaces[n][1]));
        callProperty(env, appName(multiname::traeraescenario_10), stageOf(self), piece);
        const Atom firstFrame = activation->getSlotAtom(kFirstFrameSlot);
        const Atom frame = n == 0 ? firstFrame : core->add(firstFrame, atomOf(env, n));
        const Atom catalogue = aotGetPropertyOfAtom(toplevel, appName(multiname::traeraescenario_11), piece);
        callProperty(env, appName(multiname::traeraescenario_12), catalogue, frame);
        listenOn(env, multiname::traeraescenario_13, piece,
                 classConstant(env, lazy::traeraescenario_1, multiname::traeraescenario_6,
                               multiname::traeraescenario_14),
                 activation->getSlotAtom(kStartFunctionSlot + k));
        const Atom stop = activation->getSlotAtom(kStopFunctionSlot + k);
        aotSetPropertyOfAtomToAtom(toplevel, appName(multiname::traeraescenario_4), piece, stop);
        listenOn(env, multiname::traeraescenario_13, stageOf(self),
                 classConstant(env, lazy::traeraescenario_1, multiname::traeraescenario_6,
                               multiname::traeraescenario_7),
                 stop);
    }
    return kUndefinedAtom;
}

// The drag functions of one traeraescenario call:
//     function inicioArrastrarN(event:MouseEvent):void { piezaN.startDrag(false); }
//     function detenerArrastreN(event:MouseEvent):void { piezaN.stopDrag(); }
void MainTimeline::nested::inicioArrastrar1(Atom, MouseEventObject*, MethodEnv* env)
{
    startDragging(env, 1, multiname::nested_inicioArrastrar1_0);
}
void MainTimeline::nested::inicioArrastrar2(Atom, MouseEventObject*, MethodEnv* env)
{
    startDragging(env, 2, multiname::nested_inicioArrastrar2_0);
}
void MainTimeline::nested::inicioArrastrar3(Atom, MouseEventObject*, MethodEnv* env)
{
    startDragging(env, 3, multiname::nested_inicioArrastrar3_0);
}
void MainTimeline::nested::inicioArrastrar4(Atom, MouseEventObject*, MethodEnv* env)
{
    startDragging(env, 4, multiname::nested_inicioArrastrar4_0);
}
void MainTimeline::nested::inicioArrastrar5(Atom, MouseEventObject*, MethodEnv* env)
{
    startDragging(env, 5, multiname::nested_inicioArrastrar5_0);
}
void MainTimeline::nested::detenerArrastre1(Atom, MouseEventObject*, MethodEnv* env)
{
    stopDragging(env, 1, multiname::nested_detenerArrastre1_0);
}
void MainTimeline::nested::detenerArrastre2(Atom, MouseEventObject*, MethodEnv* env)
{
    stopDragging(env, 2, multiname::nested_detenerArrastre2_0);
}
void MainTimeline::nested::detenerArrastre3(Atom, MouseEventObject*, MethodEnv* env)
{
    stopDragging(env, 3, multiname::nested_detenerArrastre3_0);
}
void MainTimeline::nested::detenerArrastre4(Atom, MouseEventObject*, MethodEnv* env)
{
    stopDragging(env, 4, multiname::nested_detenerArrastre4_0);
}
void MainTimeline::nested::detenerArrastre5(Atom, MouseEventObject*, MethodEnv* env)
{
    stopDragging(env, 5, multiname::nested_detenerArrastre5_0);
}

}  // namespace tolvane::aot::app
