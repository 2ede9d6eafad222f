// A class object: the run-time value of an ActionScript class. After the
// script-object header it holds the class's prototype, the object that
// becomes the delegate of new instances (null until set).
//
// Instances are made through the instance VTable's creation hook
// (ScriptObject.h), which a class object's construction goes through; a null
// prototype puts the default hook back, so that the next instance probes the
// class again.
#pragma once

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

    ScriptObject* prototypePtr() const { return prototype; }
    // Counted store; a null prototype also puts the default creation hook
    // back on the instance VTable.
    void setPrototype(ScriptObject* object);

    // The VTable of the class's instances.
    VTable* ivtable() const { return vtable->instanceVTable; }

    // A plain object of the instance VTable with this class's prototype as
    // delegate, without initialiser and without the creation hook.
    ScriptObject* newScriptObjectInstance();

    Krgc::WriteBarrierRC<ScriptObject*> prototype;
};

static_assert(sizeof(ClassClosure) == ObjectLayout::kClassClosureSize, "the header and the prototype");

}  // namespace tolvane
