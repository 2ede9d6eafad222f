// setInterval, setTimeout, clearInterval and clearTimeout of zinth.utils and
// the package-internal Timer subclass they run on. Each interval is a running
// Timer listed in the class's static table; its identifier is its index in the
// table plus 1. Cleared entries are deleted, never reused: the table's length
// only grows, so identifiers follow creation order for the player's lifetime.
//
// A timeout leaves the table before its function runs, so a function that
// raises cannot leave it (and the values it holds) listed for ever; the
// function still runs exactly once, since the tick that calls it also
// completes the one-tick run.
#include "library/api/events/EventPattern.h"

#include "api/events/TimerObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/core/AtomConversions.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// The static table of the class: null only before the class initialiser ran.
ArrayObject* intervalTable(ScriptObject* timerClass)
{
    const Atom table = slotValue(timerClass, SetIntervalTimer::staticSlot::intervals);
    return isNonNullObject(table) ? static_cast<ArrayObject*>(atomToObject(table)) : nullptr;
}

// The class object, from the slot of the script's global object.
ClassClosure* intervalTimerClassOf(Atom global)
{
    const Atom cls = isNonNullObject(global) ? slotValue(atomToObject(global), script388::slot::SetIntervalTimer)
                                             : kNullObjectAtom;
    return isNonNullObject(cls) ? static_cast<ClassClosure*>(atomToObject(cls)) : nullptr;
}

// The same from a method of the class, whose outermost scope is that global.
ClassClosure* intervalTimerClass(MethodEnv* env)
{
    ScopeChain* scope = env->scope();
    return scope && scope->getSize() > 0 ? intervalTimerClassOf(scope->getScope(0)) : nullptr;
}

// Whether value is an instance of the class (an entry of its table).
bool isIntervalTimer(ClassClosure* cls, Atom value)
{
    return isNonNullObject(value) && atomIsOfType(value, cls->ivtable()->traits);
}

// new SetIntervalTimer(closure, delay, repeats, rest).id; script is the
// global object of the script that defines the package functions (their
// receiver).
uint32_t startIntervalTimer(ScriptObject* script, FunctionObject* closure, double delay, bool repeats,
                            ArrayObject* rest, MethodEnv* env)
{
    ClassClosure* cls = intervalTimerClassOf(script->toAtom());
    if (!cls)
        throwNullReceiverError(env->toplevel());
    Atom argv[] = {cls->toAtom(), atomOf(env, static_cast<ScriptObject*>(closure)), atomOf(env, delay), atomOf(env, repeats),
                   atomOf(env, static_cast<ScriptObject*>(rest))};
    const Atom made = cls->construct(4, argv);
    return static_cast<uint32_t>(intOf(env, slotValue(atomToObject(made), SetIntervalTimer::slot::id)));
}

}  // namespace

// ---- SetIntervalTimer

Atom SetIntervalTimer::cinit(::tolvane::ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* table = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray(0);
    storeSlot(self, staticSlot::intervals, table->toAtom());
    return kUndefinedAtom;
}

Atom SetIntervalTimer::iinit(::tolvane::TimerObject* self, ::tolvane::FunctionObject* closure, double delay,
                             bool repeats, ::tolvane::ArrayObject* rest, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A bad delay raises RangeError 2066 here, before anything is listed.
    Timer::iinit(self, delay, repeats ? 0 : 1, apiDirectEnv(Timer::kIinit));
    storeSlot(self, slot::closure, atomOf(env, static_cast<ScriptObject*>(closure)));
    storeSlot(self, slot::rest, atomOf(env, static_cast<ScriptObject*>(rest)));
    // addEventListener(TimerEvent.TIMER, onTimer): strong, priority 0.
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* listenerEnv = env->abcEnv()->getMethod(method::onTimer);
    if (!closures || !listenerEnv)
        throwNullReceiverError(env->toplevel());
    MethodClosure* listener = closures->createBound(listenerEnv, self->toAtom());
    callOwnMember(self, EventDispatcher::disp::addEventListener, nameOf(env, "timer"),
                  static_cast<FunctionObject*>(listener), false, int32_t{0}, false);
    callOwnMember(self, Timer::disp::start);
    ClassClosure* cls = intervalTimerClass(env);
    ArrayObject* table = cls ? intervalTable(cls) : nullptr;
    if (!table)
        throwNullReceiverError(env->toplevel());
    storeSlot(self, slot::id, atomOfUint(env, table->getLength() + 1));
    const Atom entry = self->toAtom();
    table->push(&entry, 1);
    return kUndefinedAtom;
}

void SetIntervalTimer::clearInterval(::tolvane::ClassClosure* self, uint32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* table = intervalTable(self);
    if (!table)
        throwNullReceiverError(env->toplevel());
    // Identifier 0 gives index 4294967295, which no entry ever has.
    const uint32_t index = id - 1u;
    const Atom entry = table->getUintProperty(index);
    if (!isIntervalTimer(self, entry))
        return;
    static_cast<::tolvane::TimerObject*>(atomToObject(entry))->stop();
    table->deleteUintProperty(index);
}

void SetIntervalTimer::onTimer(::tolvane::TimerObject* self, ::tolvane::EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A timeout leaves the table first: whatever its function does, it is
    // not listed after this tick.
    if (self->slots.m_repeatCount == 1) {
        ClassClosure* cls = intervalTimerClass(env);
        ArrayObject* table = cls ? intervalTable(cls) : nullptr;
        const uint32_t index = static_cast<uint32_t>(intOf(env, slotValue(self, slot::id))) - 1u;
        if (table && table->getUintProperty(index) == self->toAtom())
            table->deleteUintProperty(index);
    }
    // closure.apply(null, rest): the rest Array's elements positionally,
    // the global object as the receiver. A null closure raises 1009.
    const Atom closure = slotValue(self, slot::closure);
    if (!isNonNullObject(closure))
        throwNullReceiverError(env->toplevel());
    static_cast<FunctionObject*>(atomToObject(closure))->apply(kNullObjectAtom, slotValue(self, slot::rest));
}

// ---- The package functions

uint32_t script388::setInterval(::tolvane::ScriptObject* self, ::tolvane::FunctionObject* closure, double delay,
                                const Atom*, uint32_t, ::tolvane::ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return startIntervalTimer(self, closure, delay, true, restArray, env);
}

uint32_t script388::setTimeout(::tolvane::ScriptObject* self, ::tolvane::FunctionObject* closure, double delay,
                               const Atom*, uint32_t, ::tolvane::ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return startIntervalTimer(self, closure, delay, false, restArray, env);
}

void script388::clearInterval(::tolvane::ScriptObject* self, uint32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ClassClosure* cls = intervalTimerClassOf(self->toAtom());
    if (!cls)
        throwNullReceiverError(env->toplevel());
    SetIntervalTimer::clearInterval(cls, id, apiDirectEnv(SetIntervalTimer::staticMethod::clearInterval));
}

void script388::clearTimeout(::tolvane::ScriptObject* self, uint32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ClassClosure* cls = intervalTimerClassOf(self->toAtom());
    if (!cls)
        throwNullReceiverError(env->toplevel());
    SetIntervalTimer::clearInterval(cls, id, apiDirectEnv(SetIntervalTimer::staticMethod::clearInterval));
}

}  // namespace tolvane::aot::api
