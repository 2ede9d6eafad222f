// Timer: the natives (a run of a Timer is one interval of
// the player's interval manager) and the compiled methods (the delay and
// repeat count, start, reset and the tick that counts, raises "timer" and
// ends a counted run with "timerComplete").
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/events/TimerObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"

#include <cmath>

namespace tolvane {

namespace {

// "The Timer delay specified is out of range."
constexpr int32_t kTimerDelayRangeError = 2066;

}  // namespace

// ---- The interval of a run

TolvaneInterval::TolvaneInterval(double periodMs, CorePlayer* player, ScriptPlayer* movie, SecurityContext* context,
                                 TimerObject* timer)
    : Interval(periodMs, /*repeat=*/true, player, movie, context), owner(timer)
{
}

// An interval that ends while still attached clears the Timer's pointer to it, which would
// otherwise dangle. stop, the Timer's destructor and a failed _start set owner to null first, so
// nothing happens here for those.
TolvaneInterval::~TolvaneInterval()
{
    if (owner)
        owner->detachInterval(this);
}

void TolvaneInterval::fire()
{
    // The tick may stop the Timer, which sets owner to null during this call, so owner must not be
    // used after it.
    if (owner)
        owner->callTickFunction();
}

void TolvaneInterval::ownerUnloaded(ScriptPlayer*)
{
    // A local copy, because the script function called below may detach this interval and clear
    // owner.
    TimerObject* timer = owner;
    if (!timer)
        return;
    AvmCore* core = timer->core();
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            // An exception from the lookup or the call is dropped: the handler below is empty.
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            Namespace* ns = core->internNamespace(
                core->newNamespace(core->internConstantCString("zinth.utils"), Namespace::kPublic, core->activeApiVersion));
            const Multiname name(ns, core->internConstantCString("clearArrayEntry"));
            Toplevel* toplevel = timer->vtable->toplevel;
            const Atom value = toplevel->getProperty(timer->toAtom(), &name, timer->vtable);
            if (!isNonNullObject(value))
                return;
            // The first entry is the receiver; the argument count of 0 does not include it.
            Atom argv[] = {timer->toAtom()};
            atomToObject(value)->call(0, argv);
        },
        [](Exception*) {});
}

// ---- Timer

TimerObject::TimerObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

TimerObject::~TimerObject()
{
    // A running interval is only cut loose, not deleted, since the interval manager holds it.
    if (TolvaneInterval* running = interval) {
        // The interval outlives the Timer in the manager: it must never
        // reach it again.
        running->owner = nullptr;
        running->m_removed = true;
    }
    tickFunction = nullptr;
    interval = nullptr;
}

ScriptObject* TimerClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* timer = ClassClosure::createSized<TimerObject>(ivtable, prototype);
    // Captured when the Timer is created, and used for each interval it starts later, whoever
    // calls start.
    timer->securityContext = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    timer->interval = nullptr;
    timer->tickFunction = nullptr;
    return timer;
}

// Begins a run by registering a repeating interval that calls closure. Does nothing while a run
// exists, so a Timer has at most one attached interval.
void TimerObject::_start(double delay, FunctionObject* closure)
{
    if (interval)
        return;
    tickFunction = closure;
    PlayerToplevel* tl = playerToplevel();
    ScriptPlayer* movie = tl->getActiveScriptPlayer();
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (!player || !player->intervalManager())
        return;
    // Whole milliseconds, truncated toward zero.
    const double period = std::isfinite(delay) ? std::trunc(delay) : 0;
    // A delay of 16.7 gives a period of 16, and 0.9 gives 0.
    auto* made = new TolvaneInterval(period, player, movie, securityContext, this);
    interval = made;
    // Held to the end of the function, so it also covers the clean-up after a refused interval.
    TMutexLocker lock(player->m_mediaLock);
    double id = 0;
    if (!player->intervalManager()->addInterval(made, &id)) {
        // A refused interval still belongs to this function. Clearing owner keeps its destructor
        // from calling back, and clearing the Timer's pointer lets a later start try again.
        made->owner = nullptr;
        interval = nullptr;
        delete made;
    }
}

// Harmless when nothing runs. tickFunction stays set, and the next _start replaces it.
void TimerObject::stop()
{
    TolvaneInterval* running = interval;
    if (!running)
        return;
    // The manager deletes the stopped interval later, perhaps after this
    // Timer was collected: it must not reach the Timer again.
    running->owner = nullptr;
    running->m_removed = true;
    interval = nullptr;
}

void TimerObject::_timerDispatch()
{
    // dispatchTimerEvent redraws when a listener asked for it.
    dispatchTimerEvent(core()->internConstantCString("timer"), false, false);
}

void TimerObject::callTickFunction()
{
    ScriptObject* function = tickFunction;
    if (!function)
        return;
    PlayerAvmCore* c = playerCore();
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            // An exception from the tick is reported as uncaught and does not leave through fire.
            frame.catchAction = ExceptionFrame::kReportAsUncaught;
            // A bound method (the compiled tick) ignores the receiver.
            Atom argv[] = {kUndefinedAtom};
            function->call(0, argv);
        },
        [&](Exception* thrown) { c->reportUncaughtError(thrown, vtable->toplevel); });
}

// The comparison keeps an old interval's end from erasing the pointer to a newer run.
void TimerObject::detachInterval(TolvaneInterval* ended)
{
    if (interval == ended)
        interval = nullptr;
}

}  // namespace tolvane

// ---- The compiled methods

namespace tolvane::aot::api {

namespace {

void checkDelay(MethodEnv* env, double delay)
{
    // Written as a negated comparison so that NaN fails as well as negative numbers; the second
    // test rejects infinity. Zero passes.
    if (!(delay >= 0) || !std::isfinite(delay)) {
        PlayerAvmCore::of(coreOf(env))->throwPlayerError(env->toplevel()->rangeErrorClass(), kTimerDelayRangeError);
    }
}

}  // namespace

Atom Timer::iinit(::tolvane::TimerObject* self, double delay, int32_t repeatCount, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(nullptr);
    // Checked before either slot is written, so a bad delay throws with both untouched.
    checkDelay(env, delay);
    self->slots.m_delay = delay;
    self->slots.m_repeatCount = repeatCount;
    return kUndefinedAtom;
}

double Timer::get_delay(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->slots.m_delay;
}

// A rejected value throws before anything changes, leaving the old delay and any run in place.
void Timer::set_delay(::tolvane::TimerObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    checkDelay(env, value);
    self->slots.m_delay = value;
    // A running Timer starts again with the new period.
    if (self->get_running()) {
        // Stop has to come first, because start returns at once while running, and the slot must
        // already hold the new delay, because start reads it. The count survives: after 3 of 5
        // ticks, 2 remain.
        self->stop();
        start(self, env);
    }
}

int32_t Timer::get_repeatCount(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->slots.m_repeatCount;
}

void Timer::set_repeatCount(::tolvane::TimerObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->slots.m_repeatCount = value;
    // Zero means no limit. With 3 ticks done, setting 3 or 2 stops the run without raising
    // timerComplete, while 4 allows one more tick.
    if (self->get_running() && value != 0 && self->slots.m_iteration >= value)
        self->stop();
}

int32_t Timer::get_currentCount(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->slots.m_iteration;
}

// Keeps the tick count, so start after stop resumes counting. A Timer that completed at 3 of 3 and
// is started without reset ticks once more, to 4, and completes again.
void Timer::start(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    if (self->get_running())
        return;
    // The bound tick method (the block's environment of the method).
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* tickEnv = env->abcEnv()->getMethod(Timer::method::tick);
    if (!closures || !tickEnv)
        return;
    // Bound to self because callTickFunction passes undefined as the receiver.
    MethodClosure* tick = closures->createBound(tickEnv, self->toAtom());
    self->_start(self->slots.m_delay, tick);
}

void Timer::reset(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    if (self->get_running())
        self->stop();
    self->slots.m_iteration = 0;
}

void Timer::tick(::tolvane::TimerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Counted before the event goes out, so listeners already see the new currentCount.
    self->slots.m_iteration += 1;
    self->_timerDispatch();
    // Read after the dispatch, so a listener's changes take effect at once. If it calls reset, the
    // count is 0 again and a limit of 2 is not reached.
    const int32_t count = self->slots.m_repeatCount;
    if (count != 0 && self->slots.m_iteration >= count) {
        // Stopped before timerComplete is raised, so a listener can call start and get a new run.
        self->stop();
        self->dispatchTimerEvent(coreOf(env)->internConstantCString("timerComplete"), false, false);
    }
}

}  // namespace tolvane::aot::api
