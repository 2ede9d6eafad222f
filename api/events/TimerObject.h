// The native half of Timer. A running Timer owns one
// interval of the player's interval manager; each fire calls the Timer's
// tick function (the compiled tick, which counts and raises "timer"), and
// stop marks the interval removed.
//
// The interval holds its Timer weakly: a plain pointer that the Timer's
// destructor clears (and the interval is marked removed then), so that a Timer
// collected while it runs is never reached again. The manager destroys the
// interval later; its destructor detaches it from a Timer still alive.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

class SecurityContext;

namespace tolvane {

class FunctionObject;
class TimerObject;

class TolvaneInterval final : public IntervalMgr::Interval {
public:
    TolvaneInterval(double periodMs, CorePlayer* player, ScriptPlayer* movie, SecurityContext* context,
                    TimerObject* timer);
    ~TolvaneInterval() override;

    // Calls the owner's tick function while the owner lives.
    void fire() override;
    // Calls the owner's "clearArrayEntry" of zinth.utils when it has one
    // (errors dropped).
    void ownerUnloaded(ScriptPlayer* movie) override;

    // The Timer that started the interval; null once it is gone.
    TimerObject* owner;
};

class TimerObject final : public EventDispatcherObject {
public:
    TimerObject(VTable* vtable, ScriptObject* delegate);
    ~TimerObject() override;

    // ---- Natives
    bool get_running() const { return interval != nullptr; }
    // Starts a run with the delay truncated to whole milliseconds; nothing
    // while running. SecurityError 2000 when no code runs.
    void _start(double delay, FunctionObject* closure);
    void stop();
    // Raises "timer", then redraws when a listener asked for it.
    void _timerDispatch();

    // ---- For the interval
    // Calls the tick function inside an exception frame; an error goes to
    // the core's uncaught-error report and the run goes on.
    void callTickFunction();
    // Clears the interval field when it still names the interval.
    void detachInterval(TolvaneInterval* ended);

    SecurityContext* securityContext = nullptr;
    TolvaneInterval* interval = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> tickFunction;

    aot::api::TimerObjectSlots slots;
};

class TimerClass final : public ClassClosure {
public:
    explicit TimerClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // A dispatcher instance with the running code's security context.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
