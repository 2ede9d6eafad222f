// Weak listener wrappers. A listener added with the weak flag must not keep
// its owner alive, so the dispatcher stores one of these script objects in
// place of the function: it holds its referents through the collector's
// weak references and reports itself dead once one of them was collected.
// A method wrapper stands for a bound method (environment and receiver), a
// function wrapper for any other function object. Both are made only by
// the factories of their class objects (PlayerAvmCore::makeWeakListener);
// constructing them from script gives null.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class MethodEnv;

class WeakClosureBase : public ScriptObject {
public:
    WeakClosureBase(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~WeakClosureBase() override = default;

    // A wrapper is no constructor: TypeError 1007.
    [[noreturn]] Atom construct(int32_t argc, Atom* argv) override;

    // True while every referent still exists; once false, never true again.
    virtual bool isAlive() const = 0;
    // True when the wrapper stands for this strongly held function object.
    virtual bool equalsFunction(ScriptObject* function) const = 0;
    // The hash of the listener the wrapper stands for; a bound method gives
    // the same hash as its strong registration would.
    virtual uint32_t hashCode() const = 0;
    virtual bool isMethodWrapper() const = 0;
    // True when both wrappers stand for the same listener.
    virtual bool equalsWeak(const WeakClosureBase* other) const = 0;

    // The hash of a bound method of env on receiver, shared by strong and
    // weak registrations of it.
    static uint32_t methodHash(const MethodEnv* env, Atom receiver);
    // The hash of a plain function object.
    static uint32_t functionHash(const ScriptObject* function);
};

class WeakMethodClosure final : public WeakClosureBase {
public:
    WeakMethodClosure(VTable* vtable, ScriptObject* delegate) : WeakClosureBase(vtable, delegate) {}

    // The bound method run with the receiver stored into argv[0]; a dead
    // wrapper returns undefined.
    Atom call(int32_t argc, Atom* argv) override;
    bool isAlive() const override;
    bool equalsFunction(ScriptObject* function) const override;
    uint32_t hashCode() const override;
    bool isMethodWrapper() const override { return true; }
    bool equalsWeak(const WeakClosureBase* other) const override;

    // The receiver as an object atom, undefined once it was collected.
    Atom get_savedThis() const;

    MethodEnv* methodEnv() const;
    ScriptObject* receiver() const;

private:
    friend class WeakMethodClosureClass;

    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_env;
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_receiver;
};

class WeakFunctionClosure final : public WeakClosureBase {
public:
    WeakFunctionClosure(VTable* vtable, ScriptObject* delegate) : WeakClosureBase(vtable, delegate) {}

    // The function called with the same arguments; a dead wrapper returns
    // undefined.
    Atom call(int32_t argc, Atom* argv) override;
    bool isAlive() const override;
    bool equalsFunction(ScriptObject* function) const override;
    uint32_t hashCode() const override;
    bool isMethodWrapper() const override { return false; }
    bool equalsWeak(const WeakClosureBase* other) const override;

    ScriptObject* function() const;

private:
    friend class WeakFunctionClosureClass;

    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_function;
};

class WeakMethodClosureClass final : public ClassClosure {
public:
    explicit WeakMethodClosureClass(VTable* cvtable) : ClassClosure(cvtable) {}

    // Both give null: wrappers are made only by create.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // A wrapper for env's method bound to receiver.
    WeakMethodClosure* create(MethodEnv* env, ScriptObject* receiver);
};

class WeakFunctionClosureClass final : public ClassClosure {
public:
    explicit WeakFunctionClosureClass(VTable* cvtable) : ClassClosure(cvtable) {}

    // Both give null: wrappers are made only by create.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // A wrapper for the function object.
    WeakFunctionClosure* create(ScriptObject* function);
};

}  // namespace tolvane
