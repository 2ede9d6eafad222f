#include "vm/objects/FunctionClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"

namespace tolvane {

namespace {

// The binding of the first entry of table with the local name, whatever its
// namespace: in table order, an empty binding ends the search of the table.
uint32_t firstBindingNamed(const QualifiedNameTable* table, String* localName, bool& found)
{
    found = false;
    for (uint32_t cursor = table->nextIndex(0); cursor; cursor = table->nextIndex(cursor)) {
        if (table->nameAt(cursor) != localName)
            continue;
        found = true;
        return static_cast<uint32_t>(table->valueAt(cursor));
    }
    return 0;
}

// Invokes, with no argument and the class object as receiver, the method of
// the class object's VTable bound to the first entry named localName
// (whatever its namespace) in the bindings of its Traits, level by level
// from its own; binding 0 when no level has one.
Atom invokeClassMethodNamed(ClassClosure* cls, String* localName)
{
    uint32_t binding = 0;
    for (const TraitsBindings* level = cls->traits()->getBindings(); level; level = level->base()) {
        bool found = false;
        binding = firstBindingNamed(level->table(), localName, found);
        if (found && binding)
            break;
    }
    MethodEnv* env = cls->vtable->methodEnv(bindingIndex(binding));
    if (!env)
        return kNullObjectAtom;
    Atom argv[] = {cls->toAtom()};
    return env->invoke(0, argv);
}

}  // namespace

FunctionClass::FunctionClass(VTable* cvtable) : ClassClosure(cvtable)
{
    Toplevel* tl = toplevel();
    tl->functionClass = this;
    setPrototype(newEmptyFunction());
    ClassClosure* objectClass = tl->objectClass;
    ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
    if (prototype)
        prototype->setDelegate(objectPrototype);
    // The objects made before Object's and Class's prototypes existed.
    if (ScriptEnv* entry = tl->builtinScriptEnv(); entry && entry->global())
        entry->global()->setDelegate(objectPrototype);
    if (objectClass && tl->classClass)
        objectClass->setDelegate(tl->classClass->prototypePtr());
}

FunctionClass* FunctionClass::create(VTable* cvtable)
{
    return createSized<FunctionClass>(cvtable);
}

Atom FunctionClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

Atom FunctionClass::construct(int32_t argc, Atom*)
{
    if (argc != 0)
        toplevel()->throwEvalError(kFunctionWithBodyError);
    FunctionObject* function = newEmptyFunction();
    return function ? function->toAtom() : kNullObjectAtom;
}

FunctionObject* FunctionClass::newEmptyFunction()
{
    const Atom result = invokeClassMethodNamed(this, core()->kemptyCtor);
    return isNonNullObject(result) ? dynamic_cast<FunctionObject*>(atomToObject(result)) : nullptr;
}

}  // namespace tolvane
