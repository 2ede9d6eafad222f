// The class objects of Error and of the eleven native error classes.
//
// Error's class object makes ErrorObject instances, and its prototype is one
// (delegating to Object's prototype). Calling any of these classes as a
// function constructs a new error, exactly as `new` does.
//
// throwError is the entry through which natives, compiled code and the
// toplevel raise an ActionScript error of a given class: the core formats
// the message of the id, constructs the error and unwinds to the innermost
// exception frame.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/values/errors/ErrorObject.h"

namespace tolvane {

class ErrorClass final : public ClassClosure {
public:
    // The class object and its prototype, an ErrorObject.
    explicit ErrorClass(VTable* cvtable);

    static ErrorClass* create(VTable* cvtable);

    // Error called as a function constructs.
    Atom call(int32_t argc, Atom* argv) override;
    // An ErrorObject of the instance VTable with prototype as delegate.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The core's message text for the id (the core's answer for an unknown
    // one).
    String* getErrorMessage(int32_t id);

    // Raises an error of errorClass (any class object of an Error type)
    // with the message of id, its placeholders replaced by the arguments
    // (each a String or null).
    [[noreturn]] static void throwError(ClassClosure* errorClass, int32_t id, String* arg1 = nullptr,
                                        String* arg2 = nullptr, String* arg3 = nullptr);

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) int32_t length = 0;
};

// The base of the class objects of ArgumentError, DefinitionError,
// EvalError, RangeError, ReferenceError, SecurityError, SyntaxError,
// TypeError, URIError, UninitializedError and VerifyError: a class object
// with a plain prototype whose instances are error objects (each class's
// own type), and whose call constructs.
class NativeErrorClass : public ClassClosure {
public:
    explicit NativeErrorClass(VTable* cvtable);

    Atom call(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- The declared variables each native error class has, in slot-layout
    // order: the slots of the core block's records end the object.
    alignas(8) int32_t length = 0;
};

// Each native error class makes instances of its own error-object type.
#define TOLVANE_NATIVE_ERROR_CLASS(Name, Instance)                                          \
    class Name final : public NativeErrorClass {                                            \
    public:                                                                                 \
        explicit Name(VTable* cvtable) : NativeErrorClass(cvtable) {}                       \
        static Name* create(VTable* cvtable) { return createSized<Name>(cvtable); }        \
        ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override     \
        {                                                                                   \
            return ErrorObject::createAs<Instance>(ivtable, prototype);                     \
        }                                                                                   \
    };

TOLVANE_NATIVE_ERROR_CLASS(ArgumentErrorClass, ArgumentErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(DefinitionErrorClass, DefinitionErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(EvalErrorClass, EvalErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(RangeErrorClass, RangeErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(ReferenceErrorClass, ReferenceErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(SecurityErrorClass, SecurityErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(SyntaxErrorClass, SyntaxErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(TypeErrorClass, TypeErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(URIErrorClass, URIErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(UninitializedErrorClass, UninitializedErrorObject)
TOLVANE_NATIVE_ERROR_CLASS(VerifyErrorClass, VerifyErrorObject)

#undef TOLVANE_NATIVE_ERROR_CLASS

}  // namespace tolvane
