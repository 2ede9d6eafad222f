// The memory game of the main timeline (frame 306, label "jugar") and its end screen (frame
// 307). Each turn draws a variant for every place, shows the level's pictures for five ticks
// of a one-second interval, then blank selectors for the player's answer; the result light
// checks it and calls back fsumafallos (red) or fnivel (green). The state lives in the
// document's slots: the level, the restart and failure counters with the copies the text
// fields show, the draws num1 ... num10, the tick count contador and the interval id a.
//
// Members of the document itself (its slots, its own methods) are bound directly; members of
// other objects (the children's x, y, text, gotoAndStop, addEventListener, the package
// functions and the classes Math and MouseEvent) are found late-bound by name through the
// block's multiname records. Untyped values go through the core's operators (==, <, + and
// ToInt32), as compiled ActionScript does.
//
// At most one interval runs: entering the game or the end screen first clears the interval
// whose id `a` holds. Without that, a restart pressed during the last level's green run would
// start an interval nothing clears, which keeps ticking on the end screen (hiding its button
// and raising at every tick) and beside the next game's own interval.
#include "application/ClipBodies.h"
#include "application/MemoryPlaces.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/core/Toplevel.h"

#include <cstdint>

namespace tolvane::aot::app {

namespace game_bodies {

namespace doc = ::tolvane::aot::app::MainTimeline;
using memory::kPlaces;
using memory::Place;

// Where the game puts what it hides or shows.
constexpr int32_t kHiddenPieceY = -250;
constexpr int32_t kHiddenHomeY = -100;
constexpr int32_t kShownHomeY = 18;
constexpr int32_t kBlankSelectorFrame = 11;
constexpr int32_t kRememberingTicks = 5;
constexpr int32_t kTickPeriodMs = 1000;
constexpr int32_t kGreenRunFrame = 31;
constexpr int32_t kRedRunFrame = 2;

inline Atom slotOf(MovieClipObject* self, uint32_t slot)
{
    return self->getSlotAtom(slot - 1);
}
inline void storeSlotOf(MovieClipObject* self, uint32_t slot, Atom value)
{
    self->storeSlotFromAtom(slot - 1, value);
}
inline double numberSlotOf(MethodEnv* env, MovieClipObject* self, uint32_t slot)
{
    return numberOf(env, slotOf(self, slot));
}

// receiver.name = value, late-bound (TypeError 1009 on a null receiver).
inline void setMember(MethodEnv* env, uint32_t name, Atom receiver, Atom value)
{
    aotSetPropertyOfAtomToAtom(env->toplevel(), appName(name), receiver, value);
}
inline Atom getMember(MethodEnv* env, uint32_t name, Atom receiver)
{
    return aotGetPropertyOfAtom(env->toplevel(), appName(name), receiver);
}

// clearInterval(int(a)): the package function, found in the script that defines it.
void clearGameInterval(MovieClipObject* self, MethodEnv* env, uint32_t lazyScript, uint32_t name)
{
    ScriptObject* script = lazyGlobal(env, &kAbcInfo, lazyScript);
    callProperty(env, appName(name), script->toAtom(), intOf(env, slotOf(self, doc::slot::a)));
}

// a = setInterval(sumar, 1000): sumar read as a property of the document (its bound method).
void startGameInterval(MovieClipObject* self, MethodEnv* env, uint32_t lazyScript, uint32_t name, uint32_t sumar)
{
    const Atom tick = getMember(env, sumar, self->toAtom());
    ScriptObject* script = lazyGlobal(env, &kAbcInfo, lazyScript);
    storeSlotOf(self, doc::slot::a, callProperty(env, appName(name), script->toAtom(), tick, kTickPeriodMs));
}

// target.addEventListener(type, this.<listener>).
void listenOn(MethodEnv* env, MovieClipObject* self, Atom target, Atom type, uint32_t listener, uint32_t add)
{
    const Atom function = getMember(env, listener, self->toAtom());
    callProperty(env, appName(add), target, type, function);
}

// A counter and its display copy: copy = counter (an int when whole), field.text =
// String(copy).
void showCounter(MethodEnv* env, MovieClipObject* self, uint32_t copySlot, uint32_t fieldSlot, double value,
                 uint32_t text)
{
    storeSlotOf(self, copySlot, atomOf(env, value));
    setMember(env, text, slotOf(self, fieldSlot), atomOf(env, stringOf(env, slotOf(self, copySlot))));
}

// The clips of the level's places (icons or selectors) put in their places, group by group,
// every y of a group before its x values.
void placeLevelClips(MethodEnv* env, MovieClipObject* self, bool selectors, uint32_t y, uint32_t x)
{
    const double level = numberSlotOf(env, self, doc::slot::nivel);
    for (const memory::ShowGroup& group : memory::kShowGroups) {
        if (!(level > group.gate))
            continue;
        for (int32_t i = 0; i < group.count; ++i) {
            const Place& p = memory::place(group.places[static_cast<size_t>(i)]);
            setMember(env, y, slotOf(self, selectors ? p.selectorSlot : p.iconSlot), atomOf(env, p.y));
        }
        for (int32_t i = 0; i < group.count; ++i) {
            const Place& p = memory::place(group.places[static_cast<size_t>(i)]);
            setMember(env, x, slotOf(self, selectors ? p.selectorSlot : p.iconSlot), atomOf(env, p.x));
        }
    }
}

// Every clip of a kind out of view: y = -250 each, then (with x) the x of each place.
void hideClips(MethodEnv* env, MovieClipObject* self, bool selectors, uint32_t y, const uint32_t* x)
{
    for (const Place& p : kPlaces)
        setMember(env, y, slotOf(self, selectors ? p.selectorSlot : p.iconSlot), atomOf(env, kHiddenPieceY));
    if (!x)
        return;
    for (const Place& p : kPlaces)
        setMember(env, *x, slotOf(self, selectors ? p.selectorSlot : p.iconSlot), atomOf(env, p.x));
}

// num1 ... num10 = aleatorio(), in that order.
void drawVariants(MovieClipObject* self)
{
    for (const Place& p : kPlaces)
        storeSlotOf(self, p.drawSlot, block_bodies::callOwnMethod<Atom>(self, doc::disp::aleatorio));
}

// icono<k>.gotoAndStop(num<k>) for every place.
void showDrawnVariants(MethodEnv* env, MovieClipObject* self, uint32_t gotoAndStop)
{
    for (const Place& p : kPlaces)
        callProperty(env, appName(gotoAndStop), slotOf(self, p.iconSlot), slotOf(self, p.drawSlot));
}

// The records of the steps a new turn shares between fnuevonivel and freiniciar.
struct TurnNames {
    uint32_t setIntervalScript;
    uint32_t setInterval;
    uint32_t y;
    uint32_t gotoAndStop;
    uint32_t sumar;
};

// A new turn at the current level, after the running interval was cleared:
//     inicio.y = -100;
//     contador = 0;
//     num1 = aleatorio(); ... num10 = aleatorio();
//     icono1.gotoAndStop(num1); ... icono10.gotoAndStop(num10);
//     objeto1.gotoAndStop(11); ... objeto10.gotoAndStop(11);
//     objeto1.y = -250; ... objeto10.y = -250;
//     icono1.y = -250; ... icono10.y = -250;
//     a = setInterval(sumar, 1000);
void startTurn(MovieClipObject* self, MethodEnv* env, const TurnNames& names)
{
    setMember(env, names.y, slotOf(self, doc::slot::inicio), atomOf(env, kHiddenHomeY));
    storeSlotOf(self, doc::slot::contador, atomOf(env, int32_t{0}));
    drawVariants(self);
    showDrawnVariants(env, self, names.gotoAndStop);
    for (const Place& p : kPlaces)
        callProperty(env, appName(names.gotoAndStop), slotOf(self, p.selectorSlot), kBlankSelectorFrame);
    hideClips(env, self, true, names.y, nullptr);
    hideClips(env, self, false, names.y, nullptr);
    startGameInterval(self, env, names.setIntervalScript, names.setInterval, names.sumar);
}

}  // namespace game_bodies

//     function frame306():* {
//         clearInterval(int(a));
//         stop();
//         inicio.addEventListener(MouseEvent.MOUSE_DOWN, finicio);
//         inicio.y = -100;
//         nivel = 1;
//         niveltx = 1;
//         caja_nivel.text = String(niveltx);
//         reinicios = 0;
//         reiniciostx = 0;
//         caja_reinicios.text = String(reiniciostx);
//         fallos = 0;
//         fallostx = 0;
//         caja_fallos.text = String(fallostx);
//         num1 = aleatorio(); ... num10 = aleatorio();
//         icono1.gotoAndStop(num1); ... icono10.gotoAndStop(num10);
//         bcomprobar.addEventListener(MouseEvent.CLICK, fcomprobar);
//         contador = 0;
//         a = setInterval(sumar, 1000);
//         reiniciar.addEventListener(MouseEvent.CLICK, freiniciar);
//     }
// The first line is ours: an interval left running when the game was last left (a restart
// during the last level's green run) must not tick beside this game's.
Atom MainTimeline::frame306(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    namespace names = multiname;
    clearGameInterval(self, env, lazy::frame306_0, names::frame306_0);
    stopOwnTimeline(self);
    const Atom mouseEvent = block_bodies::classOf(env, kAbcInfo, lazy::frame306_1, names::frame306_1);
    const Atom inicio = slotOf(self, slot::inicio);
    listenOn(env, self, inicio, getMember(env, names::frame306_2, mouseEvent), names::frame306_6, names::frame306_5);
    setMember(env, names::frame306_7, inicio, atomOf(env, kHiddenHomeY));
    const uint32_t text = names::frame306_8;
    storeSlotOf(self, slot::nivel, atomOf(env, int32_t{1}));
    showCounter(env, self, slot::niveltx, slot::caja_nivel, 1, text);
    storeSlotOf(self, slot::reinicios, atomOf(env, int32_t{0}));
    showCounter(env, self, slot::reiniciostx, slot::caja_reinicios, 0, text);
    storeSlotOf(self, slot::fallos, atomOf(env, int32_t{0}));
    showCounter(env, self, slot::fallostx, slot::caja_fallos, 0, text);
    drawVariants(self);
    showDrawnVariants(env, self, names::frame306_9);
    const Atom click = getMember(env, names::frame306_3, mouseEvent);
    listenOn(env, self, slotOf(self, slot::bcomprobar), click, names::frame306_10, names::frame306_5);
    storeSlotOf(self, slot::contador, atomOf(env, int32_t{0}));
    startGameInterval(self, env, lazy::frame306_2, names::frame306_4, names::frame306_11);
    listenOn(env, self, slotOf(self, slot::reiniciar), click, names::frame306_12, names::frame306_5);
    return kUndefinedAtom;
}

//     public function aleatorio():* {
//         var r:Number = Math.random() * 10;
//         if (r <= 1) num = 1;
//         if (r >= 1 && r < 2) num = 2;
//         ...
//         if (r >= 8 && r < 9) num = 9;
//         if (r >= 9) num = 10;
//         return int(num);
//     }
Atom MainTimeline::aleatorio(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    const Atom math = block_bodies::classOf(env, kAbcInfo, lazy::aleatorio_0, multiname::aleatorio_0);
    const double r = numberOf(env, callProperty(env, appName(multiname::aleatorio_1), math)) * 10;
    if (const std::optional<int32_t> variant = memory::variantForDraw(r))
        storeSlotOf(self, slot::num, atomOf(env, *variant));
    return atomOf(env, intOf(env, slotOf(self, slot::num)));
}

//     public function sumar():* {
//         if (contador < 5) {
//             inicio.y = -100;
//             contador = Number(contador) + 1;
//             objeto1.y = -250; ... objeto10.y = -250;
//             objeto1.x = 9; ... objeto10.x = 390;
//             icono3.y = 79; icono6.y = 87; icono9.y = 99; icono10.y = 54;
//             icono3.x = 44; icono6.x = 129; icono9.x = 263; icono10.x = 390;
//             if (nivel > 1) { icono4.y = 118; icono7.y = 172; icono4.x = 19; icono7.x = 112; }
//             if (nivel > 2) { icono2.y = 52; icono8.y = 60; icono2.x = 80; icono8.x = 209; }
//             if (nivel > 3) { icono1.y = 50; icono5.y = 17; icono1.x = 9; icono5.x = 168; }
//         } else {
//             inicio.y = 18;
//             objeto1.gotoAndStop(11); ... objeto10.gotoAndStop(11);
//             (the level's selectors to their places, in the same groups)
//             icono1.y = -250; ... icono10.y = -250;
//             icono1.x = 9; ... icono10.x = 390;
//             clearInterval(int(a));
//         }
//     }
Atom MainTimeline::sumar(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    AvmCore* core = coreOf(env);
    const uint32_t y = multiname::sumar_1;
    const uint32_t x = multiname::sumar_2;
    const Atom inicio = slotOf(self, slot::inicio);
    if (core->lessThan(slotOf(self, slot::contador), core->intToAtom(kRememberingTicks)) == kTrueAtom) {
        setMember(env, y, inicio, atomOf(env, kHiddenHomeY));
        const Atom count = core->atomToNumberAtom(slotOf(self, slot::contador));
        storeSlotOf(self, slot::contador, core->add(count, core->intToAtom(1)));
        hideClips(env, self, true, y, &x);
        placeLevelClips(env, self, false, y, x);
        return kUndefinedAtom;
    }
    setMember(env, y, inicio, atomOf(env, kShownHomeY));
    for (const Place& p : kPlaces)
        callProperty(env, appName(multiname::sumar_3), slotOf(self, p.selectorSlot), kBlankSelectorFrame);
    placeLevelClips(env, self, true, y, x);
    hideClips(env, self, false, y, &x);
    clearGameInterval(self, env, lazy::sumar_0, multiname::sumar_0);
    return kUndefinedAtom;
}

//     public function fcomprobar(event:*):* {
//         if (nivel == 1) {
//             if (objeto3.currentFrame == num3 && objeto6.currentFrame == num6 &&
//                 objeto9.currentFrame == num9 && objeto10.currentFrame == num10)
//                 semaforo.gotoAndPlay(31);
//             else
//                 semaforo.gotoAndPlay(2);
//         }
//         if (nivel == 2) { (places 3, 4, 6, 7, 9, 10 the same way) }
//         if (nivel == 3) { (places 2, 3, 4, 6, 7, 8, 9, 10) }
//         if (nivel == 4) { (places 1 to 10) }
//     }
Atom MainTimeline::fcomprobar(MovieClipObject* self, Atom, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    AvmCore* core = coreOf(env);
    for (int32_t level = 1; level <= memory::kLastLevel; ++level) {
        if (numberSlotOf(env, self, slot::nivel) != level)
            continue;
        const memory::CheckOrder order = memory::checkOrder(level);
        bool same = true;
        for (int32_t i = 0; i < order.count && same; ++i) {
            const Place& p = memory::place(order.places[static_cast<size_t>(i)]);
            const Atom shown = getMember(env, multiname::fcomprobar_0, slotOf(self, p.selectorSlot));
            same = core->looseEquals(shown, slotOf(self, p.drawSlot)) == kTrueAtom;
        }
        callProperty(env, appName(multiname::fcomprobar_1), slotOf(self, slot::semaforo),
                     same ? kGreenRunFrame : kRedRunFrame);
    }
    return kUndefinedAtom;
}

//     public function fsumafallos():* {
//         fallos = fallos + 1;
//         fallostx = fallos;
//         caja_fallos.text = String(fallostx);
//     }
Atom MainTimeline::fsumafallos(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    const double fallos = numberSlotOf(env, self, slot::fallos) + 1;
    storeSlotOf(self, slot::fallos, atomOf(env, fallos));
    showCounter(env, self, slot::fallostx, slot::caja_fallos, fallos, multiname::fsumafallos_0);
    return kUndefinedAtom;
}

//     public function freinicios():* {
//         reinicios = reinicios + 1;
//         reiniciostx = reinicios;
//         caja_reinicios.text = String(reiniciostx);
//     }
Atom MainTimeline::freinicios(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    const double reinicios = numberSlotOf(env, self, slot::reinicios) + 1;
    storeSlotOf(self, slot::reinicios, atomOf(env, reinicios));
    showCounter(env, self, slot::reiniciostx, slot::caja_reinicios, reinicios, multiname::freinicios_0);
    return kUndefinedAtom;
}

//     public function fnivel():* {
//         nivel = nivel + 1;
//         niveltx = nivel;
//         caja_nivel.text = String(niveltx);
//         fnuevonivel();
//     }
Atom MainTimeline::fnivel(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    const double nivel = numberSlotOf(env, self, slot::nivel) + 1;
    storeSlotOf(self, slot::nivel, atomOf(env, nivel));
    showCounter(env, self, slot::niveltx, slot::caja_nivel, nivel, multiname::fnivel_0);
    block_bodies::callOwnMethod(self, disp::fnuevonivel);
    return kUndefinedAtom;
}

//     public function fnuevonivel():* {
//         clearInterval(int(a));
//         (a new turn: see startTurn)
//     }
Atom MainTimeline::fnuevonivel(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    clearGameInterval(self, env, lazy::fnuevonivel_0, multiname::fnuevonivel_0);
    startTurn(self, env,
              {lazy::fnuevonivel_1, multiname::fnuevonivel_1, multiname::fnuevonivel_2, multiname::fnuevonivel_3,
               multiname::fnuevonivel_4});
    return kUndefinedAtom;
}

//     public function freiniciar(event:*):* {
//         clearInterval(int(a));
//         freinicios();
//         (a new turn: see startTurn)
//     }
Atom MainTimeline::freiniciar(MovieClipObject* self, Atom, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    clearGameInterval(self, env, lazy::freiniciar_0, multiname::freiniciar_0);
    block_bodies::callOwnMethod(self, disp::freinicios);
    startTurn(self, env,
              {lazy::freiniciar_1, multiname::freiniciar_1, multiname::freiniciar_2, multiname::freiniciar_3,
               multiname::freiniciar_4});
    return kUndefinedAtom;
}

//     function frame307():* {
//         clearInterval(int(a));
//         stop();
//         inicio.addEventListener(MouseEvent.MOUSE_DOWN, finicio);
//         if (reinicios == 0 && fallos == 0)
//             caja_testofinal.text = "Bien hecho. Juego finalizado.";
//         if (reinicios > 0 && fallos == 0)
//             caja_testofinal.text = "Trata de hacerlo sin reinicios.";
//         if (reinicios == 0 && fallos > 0)
//             caja_testofinal.text = "Trata de hacerlo sin fallos.";
//         if (reinicios > 0 && fallos > 0)
//             caja_testofinal.text = "Trata de hacerlo sin fallos ni reinicios.";
//     }
// The first line is ours, as in frame306: the end screen keeps no game interval running.
Atom MainTimeline::frame307(MovieClipObject* self, MethodEnv* env)
{
    using namespace game_bodies;
    ClipBody body(self, env);
    clearGameInterval(self, env, lazy::frame307_0, multiname::frame307_0);
    stopOwnTimeline(self);
    const Atom mouseEvent = block_bodies::classOf(env, kAbcInfo, lazy::frame307_1, multiname::frame307_1);
    listenOn(env, self, slotOf(self, slot::inicio), getMember(env, multiname::frame307_2, mouseEvent),
             multiname::frame307_4, multiname::frame307_3);
    struct Verdict {
        bool restarted;
        bool failed;
        const char* text;
    };
    static constexpr Verdict kVerdicts[] = {
        {false, false, "Bien hecho. Juego finalizado."},
        {true, false, "Trata de hacerlo sin reinicios."},
        {false, true, "Trata de hacerlo sin fallos."},
        {true, true, "Trata de hacerlo sin fallos ni reinicios."},
    };
    for (const Verdict& verdict : kVerdicts) {
        // Each test reads the counters again: a Number is 0, above 0, or neither (NaN).
        const double reinicios = numberSlotOf(env, self, slot::reinicios);
        const double fallos = numberSlotOf(env, self, slot::fallos);
        const bool restartsMatch = verdict.restarted ? reinicios > 0 : reinicios == 0;
        const bool failuresMatch = verdict.failed ? fallos > 0 : fallos == 0;
        if (restartsMatch && failuresMatch) {
            setMember(env, multiname::frame307_5, slotOf(self, slot::caja_testofinal),
                      atomOf(env, nameOf(env, verdict.text)));
        }
    }
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::app
