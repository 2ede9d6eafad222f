// Bound methods: a method read from a value as a value. A bound method is a
// function value that always runs with the receiver it was read from,
// whatever receiver its caller passes; constructing it is refused.
//
// The bound-method class makes them. Each method environment keeps a table
// of its bound methods keyed by receiver (MethodClosureCache), holding
// neither the receiver nor the bound method (the value is a weak reference
// tagged 7), so that the same method read twice from the same receiver gives
// the identical bound method while it lives.
#pragma once

#include "vm/objects/FunctionObject.h"

namespace tolvane {

class MethodClosure final : public FunctionObject {
public:
    // A bound method of the bound-method class's instance VTable, without
    // delegate; the receiver is counted.
    MethodClosure(VTable* ivtable, MethodEnv* env, Atom receiver);
    ~MethodClosure() override;

    Atom receiver() const { return m_savedThis; }
    // The bound-method serial of a script object receiver (0 before its
    // first bound method), 0 for any other receiver.
    static uint32_t serialOf(Atom receiver);

    // TypeError 1064 naming the method.
    [[noreturn]] Atom construct(int32_t argc, Atom* argv) override;
    bool isMethodClosure() const override { return true; }
    // "MC{", the receiver, " ", the method ("null" without one), "}@" and
    // the bound method's Atom in hexadecimal.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;
    // Always the bound receiver.
    Atom coerceThisArgument(Atom receiver) override;

private:
    Atom m_savedThis = kNullObjectAtom;
};

static_assert(sizeof(MethodClosure) == ObjectLayout::kFunctionObjectSize + sizeof(Atom),
              "the function value and the receiver");

class MethodClosureClass final : public ClassClosure {
public:
    // Stores itself as the toplevel's bound-method class; its prototype is a
    // new empty function of the Function class.
    explicit MethodClosureClass(VTable* cvtable);

    static MethodClosureClass* create(VTable* cvtable);

    // Both make nothing and answer null.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // The bound method of env's method on receiver: the cached one while it
    // lives, else a new one, entered in env's cache.
    MethodClosure* createBound(MethodEnv* env, Atom receiver);
};

}  // namespace tolvane
