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
    errorClass->core()->throwFormattedError(errorClass, id, arg1, arg2, arg3);
}

String* ErrorClass::substituteMessageArguments(AvmCore* core, String* message, const Atom* args, uint32_t argc)
{
    if (!message)
        message = core->nullString;
    const int32_t length = message->length();
    // Concatenation keeps every code unit as it is (lone surrogates too).
    String* out = core->kEmptyString;
    int32_t copiedUpTo = 0;
    for (int32_t i = 0; i + 1 < length; ++i) {
        if (message->charCodeAt(i) != '%')
            continue;
        const uint32_t digit = message->charCodeAt(i + 1);
        if (digit < '0' || digit > '9')
            continue;
        out = String::concat(out, message->substringByIndex(copiedUpTo, i));
        const uint32_t position = digit - '1';
        if (digit != '0' && position < kMaxMessageArguments && position < argc)
            out = String::concat(out, core->atomToString(args[position]));
        copiedUpTo = i + 2;
        ++i;
    }
    if (copiedUpTo == 0)
        return message;
    return String::concat(out, message->substringByIndex(copiedUpTo, length));
}

void ErrorClass::throwErrorById(Atom type, uint32_t index, const Atom* args, uint32_t argc)
{
    AvmCore* c = core();
    String* text = substituteMessageArguments(c, getErrorMessage(static_cast<int32_t>(index)), args, argc);
    if (!isNonNullObject(type))
        toplevel()->throwTypeError(kConstructOfNonFunctionError);
    Atom argv[3] = {kNullObjectAtom, text->toAtom(), c->uintToAtom(index)};
    c->throwAtom(atomToObject(type)->construct(2, argv));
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
    return ErrorObject::create(instances, proto);
}

}  // namespace tolvane
