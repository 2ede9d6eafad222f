// A class object: the run-time value of an ActionScript class. After the
// script-object header it holds the class's prototype, the object that
// becomes the delegate of new instances (null until set).
//
// Instances are made through the instance VTable's creation hook
// (ScriptObject.h), which a class object's construction goes through; a null
// prototype puts the default hook back, so that the next instance probes the
// class again.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class ClassClosure : public ScriptObject {
public:
    // A class object of the class VTable, without delegate or prototype.
    explicit ClassClosure(VTable* cvtable);
    ~ClassClosure() override;

    // A plain class object of the class VTable (its Traits' extra size
    // included).
    static ClassClosure* create(VTable* cvtable);

    // An object of class Cls made from the VTable and args, with room for
    // the VTable's Traits' extra size, zeroed.
    template <class Cls, class... Args>
    static Cls* createSized(VTable* vtable, Args... args)
    {
        const Traits* t = vtable->traits;
        const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
        return new (Krgc::GC::GetGC(vtable), static_cast<size_t>(extra), Krgc::GC::kZero) Cls(vtable, args...);
    }

    ScriptObject* prototypePtr() const { return prototype; }
    // The native getter of Class.prototype: the prototype as an object Atom,
    // undefined when there is none.
    Atom get_prototype() const { return prototype ? prototype->toAtom() : kUndefinedAtom; }
    // Counted store; a null prototype also puts the default creation hook
    // back on the instance VTable.
    void setPrototype(ScriptObject* object);

    // The VTable of the class's instances.
    VTable* ivtable() const { return vtable->instanceVTable; }

    // A plain object of the instance VTable with this class's prototype as
    // delegate, without initialiser and without the creation hook.
    ScriptObject* newScriptObjectInstance();
    // Stores a new plain Object (Object's instance VTable, Object's
    // prototype as delegate) as this class's prototype.
    void installPlainPrototype();

    // ---- Virtual operations

    // The script-object count plus the class VTable's estimate.
    uint64_t bytesUsed() const override;
    // Coercion to the instance type: exactly one argument, else
    // ArgumentError 1112 with the count; a value of another type raises the
    // coercion's TypeError 1034.
    Atom call(int32_t argc, Atom* argv) override;
    // A new instance through the instance VTable's creation hook, stored as
    // argv[0] and initialised by the class's constructor, whose result is
    // ignored.
    Atom construct(int32_t argc, Atom* argv) override;
    // "[class " + the instance Traits' name ("null" without one) + "]".
    String* typeTagString() override;
    // The class's name, or "CC{}@" and the object's Atom in hexadecimal.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;

    Krgc::WriteBarrierRC<ScriptObject*> prototype;
};

static_assert(sizeof(ClassClosure) == ObjectLayout::kClassClosureSize, "the header and the prototype");

}  // namespace tolvane
