/*
 * Gives the error class objects their prototypes, their instances and their behaviour when called.
 * Error's prototype is itself an error object, while the native error classes install a plain one.
 */
#include "vm/values/errors/ErrorClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/core/ErrorIds.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

// ---- Error

ErrorClass::ErrorClass(VTable* cvtable) : ClassClosure(cvtable)
{
    // Without an objectClass on the toplevel, the prototype gets a null delegate.
    ClassClosure* objectClass = toplevel()->objectClass;
    setPrototype(ErrorObject::create(ivtable(), objectClass ? objectClass->prototypePtr() : nullptr));
}

ErrorClass* ErrorClass::create(VTable* cvtable)
{
    return createSized<ErrorClass>(cvtable);
}

Atom ErrorClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

ScriptObject* ErrorClass::createInstance(VTable* instances, ScriptObject* proto)
{
    return ErrorObject::create(instances, proto);
}

String* ErrorClass::getErrorMessage(int32_t id)
{
    return core()->getErrorMessage(id);
}

void ErrorClass::throwError(ClassClosure* errorClass, int32_t id, String* arg1, String* arg2, String* arg3)
{
    // Being static, this reaches the core through errorClass, which therefore must not be null.
    errorClass->core()->throwFormattedError(errorClass, id, arg1, arg2, arg3);
}

// ---- The native error classes

NativeErrorClass::NativeErrorClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

Atom NativeErrorClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

ScriptObject* NativeErrorClass::createInstance(VTable* instances, ScriptObject* proto)
{
    // The concrete classes from the header's macro override this to make their own instance types.
    return ErrorObject::create(instances, proto);
}

}  // namespace tolvane
