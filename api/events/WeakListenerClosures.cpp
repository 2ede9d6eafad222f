// Weak listener wrappers: the referents are read through the collector's
// weak references, which read null once the referent was collected.
#include "api/events/WeakListenerClosures.h"

#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane {

namespace {

uintptr_t word(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// A null ref reads the same as a collected referent, so both count as dead. The cast is unchecked:
// T must be the type that create stored in that field.
template <class T>
T* referent(const Krgc::GCWeakRef* ref)
{
    return ref ? static_cast<T*>(ref->get()) : nullptr;
}

}  // namespace

// ---- WeakClosureBase

Atom WeakClosureBase::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

uint32_t WeakClosureBase::methodHash(const MethodEnv* env, Atom receiver)
{
    // Drops the three low bits of the receiver atom and moves the environment's address up by
    // eight, so both parts count. Receiver 0x1001 and env 0x2000 give 0x200 | 0x200000 = 0x200200;
    // the cast keeps the low 32 bits.
    return static_cast<uint32_t>((receiver >> 3) | (word(env) << 8));
}

uint32_t WeakClosureBase::functionHash(const ScriptObject* function)
{
    return static_cast<uint32_t>(function->toAtom() >> 3);
}

// ---- WeakMethodClosure

MethodEnv* WeakMethodClosure::methodEnv() const
{
    return referent<MethodEnv>(m_env);
}

ScriptObject* WeakMethodClosure::receiver() const
{
    return referent<ScriptObject>(m_receiver);
}

Atom WeakMethodClosure::call(int32_t argc, Atom* argv)
{
    // Both referents are read into locals before the test, so the call uses the very pointers that
    // were tested. One lost referent is enough to end it, and argv is then left as it came.
    MethodEnv* env = methodEnv();
    ScriptObject* self = receiver();
    if (!env || !self)
        return kUndefinedAtom;
    argv[0] = self->toAtom();
    return env->invoke(argc, argv);
}

bool WeakMethodClosure::isAlive() const
{
    return receiver() && methodEnv();
}

bool WeakMethodClosure::equalsFunction(ScriptObject* function) const
{
    if (!function || !function->isMethodClosure())
        return false;
    auto* bound = static_cast<MethodClosure*>(function);
    ScriptObject* self = receiver();
    // A collected receiver makes this false even when the environment still matches; the self test
    // also keeps toAtom from being called through null.
    return methodEnv() == bound->callMethodEnv() && self && self->toAtom() == bound->receiver();
}

uint32_t WeakMethodClosure::hashCode() const
{
    // Computed from what is alive now, so the value changes when a referent is collected: with the
    // receiver gone only the environment part is left, with both gone it is 0.
    ScriptObject* self = receiver();
    return methodHash(methodEnv(), self ? self->toAtom() : Atom{0});
}

bool WeakMethodClosure::equalsWeak(const WeakClosureBase* other) const
{
    // The kind is tested first because the cast below is unchecked. Two wrappers that lost both
    // referents read null on both sides and compare equal.
    if (!other || !other->isMethodWrapper())
        return false;
    auto* that = static_cast<const WeakMethodClosure*>(other);
    return methodEnv() == that->methodEnv() && receiver() == that->receiver();
}

Atom WeakMethodClosure::get_savedThis() const
{
    ScriptObject* self = receiver();
    return self ? self->toAtom() : kUndefinedAtom;
}

// ---- WeakFunctionClosure

ScriptObject* WeakFunctionClosure::function() const
{
    return referent<ScriptObject>(m_function);
}

Atom WeakFunctionClosure::call(int32_t argc, Atom* argv)
{
    ScriptObject* f = function();
    if (!f)
        return kUndefinedAtom;
    return f->call(argc, argv);
}

bool WeakFunctionClosure::isAlive() const
{
    return function() != nullptr;
}

bool WeakFunctionClosure::equalsFunction(ScriptObject* candidate) const
{
    ScriptObject* f = function();
    if (!f || !candidate)
        return false;
    // strictEquals answers with an atom, not a bool, hence the comparison with kTrueAtom.
    return core()->strictEquals(f->toAtom(), candidate->toAtom()) == kTrueAtom;
}

uint32_t WeakFunctionClosure::hashCode() const
{
    ScriptObject* f = function();
    return f ? functionHash(f) : 0;
}

bool WeakFunctionClosure::equalsWeak(const WeakClosureBase* other) const
{
    // Whatever is no method wrapper is cast to WeakFunctionClosure, which holds only while
    // WeakClosureBase has no third subclass.
    if (!other || other->isMethodWrapper())
        return false;
    return function() == static_cast<const WeakFunctionClosure*>(other)->function();
}

// ---- The class objects

Atom WeakMethodClosureClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

Atom WeakMethodClosureClass::construct(int32_t, Atom*)
{
    return kNullObjectAtom;
}

WeakMethodClosure* WeakMethodClosureClass::create(MethodEnv* env, ScriptObject* receiver)
{
    auto* wrapper = ClassClosure::createSized<WeakMethodClosure>(ivtable(), prototype.value());
    // The collector is looked up from the wrapper's own address, so the wrapper has to exist
    // before its weak references can be made.
    Krgc::GC* gc = Krgc::GC::GetGC(wrapper);
    wrapper->m_env = gc->weakRefFor(env);
    wrapper->m_receiver = gc->weakRefFor(receiver);
    return wrapper;
}

Atom WeakFunctionClosureClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

Atom WeakFunctionClosureClass::construct(int32_t, Atom*)
{
    return kNullObjectAtom;
}

WeakFunctionClosure* WeakFunctionClosureClass::create(ScriptObject* function)
{
    auto* wrapper = ClassClosure::createSized<WeakFunctionClosure>(ivtable(), prototype.value());
    wrapper->m_function = Krgc::GC::GetGC(wrapper)->weakRefFor(function);
    return wrapper;
}

}  // namespace tolvane

// ---- The factory of the core

namespace tolvane {

// Chooses the wrapper by the kind of function. For a bound method the environment and receiver are
// referenced, not the closure object, so the listener's life does not depend on that closure
// staying alive.
ScriptObject* PlayerAvmCore::makeWeakListener(ScriptObject* function)
{
    if (!function)
        return nullptr;
    Toplevel* toplevel = function->toplevel();
    if (!function->isMethodClosure()) {
        auto* cls = static_cast<WeakFunctionClosureClass*>(toplevel->apiClass(kWeakFunctionClosureClassId));
        return cls->create(function);
    }
    auto* bound = static_cast<MethodClosure*>(function);
    const Atom receiver = bound->receiver();
    // Without an object as receiver there is nothing to refer to weakly, so the caller gets the
    // function itself back and must not assume that the result is a WeakClosureBase.
    if (!isNonNullObject(receiver))
        return function;
    auto* cls = static_cast<WeakMethodClosureClass*>(toplevel->apiClass(kWeakMethodClosureClassId));
    return cls->create(bound->callMethodEnv(), atomToObject(receiver));
}

}  // namespace tolvane
