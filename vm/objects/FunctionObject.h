// A function value: a class object (so that it has a prototype for the
// objects it constructs) with the method environment that runs its code.
// Calling it coerces the receiver (a missing one becomes the global object
// of the function's scope) and invokes the environment; constructing it
// makes an object through the instance VTable's creation hook and keeps the
// code's result only when that is an object or null.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class FunctionObject : public ClassClosure {
public:
    // A function of the VTable running env; the delegate is set by the
    // creator.
    FunctionObject(VTable* vtable, MethodEnv* env);
    ~FunctionObject() override;

    static FunctionObject* create(VTable* vtable, MethodEnv* env);

    // ---- Virtual operations

    // argv[0] is the receiver (coerced first), argc arguments follow.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    // "[object Function-" + the method's index in its block + "]".
    String* typeTagString() override;
    CodeContext* functionCodeContext() const override;
    MethodEnv* callMethodEnv() override { return m_callEnv; }
    // The receiver the code sees: undefined and null become the global
    // object of the scope; a declared receiver type is coerced to.
    virtual Atom coerceThisArgument(Atom receiver);

    // ---- Natives of Function.prototype

    // The function called with thisArg and argc arguments from args.
    Atom call(Atom thisArg, const Atom* args, int32_t argc);
    // The function called with thisArg and the elements of an Array as
    // arguments; undefined or null pass none, other values raise TypeError
    // 1116.
    Atom apply(Atom thisArg, Atom argArray);
    // The declared parameter count.
    int32_t get_length();
    // Undefined or null clear the prototype; any object is stored; other
    // values raise TypeError 1049.
    void set_prototype(Atom value);

private:
    Krgc::WriteBarrier<MethodEnv*> m_callEnv;
};

static_assert(sizeof(FunctionObject) == ObjectLayout::kFunctionObjectSize, "the class object and the environment");

}  // namespace tolvane
