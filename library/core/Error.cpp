// The compiled methods of Error, of its eleven native subclasses and of the
// three classes of zinth.errors, throwError, and the initialiser of their
// script, which creates the fifteen classes.
#include "library/core/CoreBodies.h"

#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"

#include <utility>

namespace tolvane::aot::builtin {

namespace {

Traits* errorToStringCell;

// The class and instance cells of the script's classes, by class index.
constexpr uint32_t kFirstErrorClass = Error::kClassIndex;
constexpr uint32_t kErrorClassCount = 15;
Traits* classCells[kErrorClassCount];
Traits* instanceCells[kErrorClassCount];

// An error's name as its class's prototype holds it now.
Atom prototypeName(MethodEnv* env, uint32_t classIndex)
{
    return readPrototypeProperty(env, builtinClassOf(env, classIndex)->prototypePtr(), "name");
}

// The class initialiser of a native subclass: its length, and its
// prototype's name.
Atom initialiseSubclass(ClassClosure* self, const char* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->storeSlotFromAtom(0, integerToAtom(1));  // length
    writePrototypeProperty(env, self->get_prototype(), "name", nameOf(env, name)->toAtom());
    return kUndefinedAtom;
}

// The constructor of a native subclass: Error's, then the name of the
// class's own prototype.
Atom constructSubclass(ErrorObject* self, Atom message, Atom id, uint32_t classIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Error::iinit(self, message, id, directCallEnv(Error::kIinit));
    self->setName(prototypeName(env, classIndex));
    return kUndefinedAtom;
}

// The class initialiser of a class of zinth.errors checks its receiver only.
Atom checkReceiver(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace

// ---- Error

Atom Error::cinit(ErrorClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->storeSlotFromAtom(0, integerToAtom(1));  // length
    const Atom prototype = self->get_prototype();
    const Atom text = nameOf(env, "Error")->toAtom();
    writePrototypeProperty(env, prototype, "name", text);
    writePrototypeProperty(env, prototype, "message", text);
    const Atom scopes[] = {self->toAtom()};
    FunctionObject* toString = newClosure(env, &errorToStringCell, scopes, 1, prototypeMethod::toString);
    writePrototypeProperty(env, prototype, "toString", toString->toAtom());
    // Only toString is hidden: name and message stay enumerable.
    objectClassOf(env)->_setPropertyIsEnumerable(prototype, nameOf(env, "toString"), false);
    return kUndefinedAtom;
}

Atom Error::iinit(ErrorObject* self, Atom message, Atom id, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->setMessage(kUndefinedAtom);
    self->setName(kUndefinedAtom);
    runObjectConstructor(self->toAtom());
    self->setMessage(message);
    self->setErrorID(intOf(env, id));
    self->setName(prototypeName(env, kClassIndex));
    return kUndefinedAtom;
}

int32_t Error::get_errorID(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->errorID();
}

Atom Error::throwError(ErrorClass* self, ClassClosure* type, uint32_t index, const Atom* restAtoms,
                       uint32_t restCount, ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->throwErrorById(type ? type->toAtom() : kNullObjectAtom, index, restAtoms, restCount);
}

::tolvane::String* Error::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    ErrorObject* error = coerceToBuiltin<ErrorObject>(env, kBuiltinError, self);
    if (!error)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    const Atom name = error->nameAtom();
    if (core->strictEquals(error->messageAtom(), core->kEmptyString->toAtom()) == kTrueAtom)
        return atomIsNull(name) || isUndefinedAtom(name) ? nullptr : stringOf(env, name);
    const Atom text = core->add(core->add(name, nameOf(env, ": ")->toAtom()), error->messageAtom());
    return stringOf(env, text);
}

// ---- The native subclasses

#define CORE_ERROR_SUBCLASS(Name)                                                                  \
    Atom Name::cinit(::tolvane::Name##Class* self, MethodEnv* env)                                 \
    {                                                                                              \
        return initialiseSubclass(self, #Name, env);                                               \
    }                                                                                              \
    Atom Name::iinit(::tolvane::Name##Object* self, Atom message, Atom id, MethodEnv* env)         \
    {                                                                                              \
        return constructSubclass(self, message, id, kClassIndex, env);                             \
    }

CORE_ERROR_SUBCLASS(DefinitionError)
CORE_ERROR_SUBCLASS(EvalError)
CORE_ERROR_SUBCLASS(RangeError)
CORE_ERROR_SUBCLASS(ReferenceError)
CORE_ERROR_SUBCLASS(SecurityError)
CORE_ERROR_SUBCLASS(SyntaxError)
CORE_ERROR_SUBCLASS(TypeError)
CORE_ERROR_SUBCLASS(URIError)
CORE_ERROR_SUBCLASS(VerifyError)
CORE_ERROR_SUBCLASS(UninitializedError)
CORE_ERROR_SUBCLASS(ArgumentError)

#undef CORE_ERROR_SUBCLASS

// ---- zinth.errors: their instances keep the name Error's constructor gives.

Atom IOError::cinit(ClassClosure* self, MethodEnv* env)
{
    return checkReceiver(self, env);
}

Atom IOError::iinit(ErrorObject* self, ::tolvane::String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Error::iinit(self, atomOf(env, message), atomOf(env, id), directCallEnv(Error::kIinit));
    return kUndefinedAtom;
}

Atom MemoryError::cinit(ClassClosure* self, MethodEnv* env)
{
    return checkReceiver(self, env);
}

Atom MemoryError::iinit(ErrorObject* self, ::tolvane::String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Error::iinit(self, atomOf(env, message), atomOf(env, id), directCallEnv(Error::kIinit));
    return kUndefinedAtom;
}

Atom EOFError::cinit(ClassClosure* self, MethodEnv* env)
{
    return checkReceiver(self, env);
}

Atom EOFError::iinit(ErrorObject* self, ::tolvane::String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    IOError::iinit(self, message, id, directCallEnv(IOError::kIinit));
    return kUndefinedAtom;
}

// ---- Script 1

Atom script1::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    struct Definition {
        uint32_t slot;
        uint32_t classIndex;
        uint32_t baseIndex;  // 0: Object
    };
    // In creation order: EOFError before MemoryError.
    const Definition definitions[] = {
        {slot::Error, Error::kClassIndex, 0},
        {slot::DefinitionError, DefinitionError::kClassIndex, Error::kClassIndex},
        {slot::EvalError, EvalError::kClassIndex, Error::kClassIndex},
        {slot::RangeError, RangeError::kClassIndex, Error::kClassIndex},
        {slot::ReferenceError, ReferenceError::kClassIndex, Error::kClassIndex},
        {slot::SecurityError, SecurityError::kClassIndex, Error::kClassIndex},
        {slot::SyntaxError, SyntaxError::kClassIndex, Error::kClassIndex},
        {slot::TypeError, TypeError::kClassIndex, Error::kClassIndex},
        {slot::URIError, URIError::kClassIndex, Error::kClassIndex},
        {slot::VerifyError, VerifyError::kClassIndex, Error::kClassIndex},
        {slot::UninitializedError, UninitializedError::kClassIndex, Error::kClassIndex},
        {slot::ArgumentError, ArgumentError::kClassIndex, Error::kClassIndex},
        {slot::IOError, IOError::kClassIndex, Error::kClassIndex},
        {slot::EOFError, EOFError::kClassIndex, IOError::kClassIndex},
        {slot::MemoryError, MemoryError::kClassIndex, Error::kClassIndex},
    };
    ClassClosure* made[kErrorClassCount] = {};
    auto classAt = [&](uint32_t index) -> ClassClosure* {
        return index == 0 ? static_cast<ClassClosure*>(env->toplevel()->objectClass) : made[index - kFirstErrorClass];
    };
    for (const Definition& d : definitions) {
        // The scopes: the global, then the base classes from Object down.
        Atom scopes[4] = {self->toAtom()};
        uint32_t count = 1;
        ClassClosure* chain[3] = {};
        uint32_t depth = 0;
        for (uint32_t b = d.baseIndex;; b = b == IOError::kClassIndex ? Error::kClassIndex : 0) {
            chain[depth++] = classAt(b);
            if (b == 0)
                break;
        }
        while (depth > 0)
            scopes[count++] = chain[--depth]->toAtom();
        Traits** const scopeTypes[4] = {&kAbcInfo.scriptTraits[script1::kScriptIndex], nullptr, nullptr, nullptr};
        const uint32_t cell = d.classIndex - kFirstErrorClass;
        ClassClosure* cls = aotNewClass(env, &classCells[cell], &instanceCells[cell], scopeTypes, count, scopes,
                                        classAt(d.baseIndex), d.classIndex);
        made[cell] = cls;
        self->storeSlotFromAtom(d.slot - 1, cls->toAtom());
    }
    // The classes of zinth.errors get their prototypes' names here.
    const std::pair<uint32_t, const char*> names[] = {
        {IOError::kClassIndex, "IOError"}, {EOFError::kClassIndex, "EOFError"}, {MemoryError::kClassIndex, "MemoryError"}};
    for (const auto& [index, name] : names)
        writePrototypeProperty(env, classAt(index)->get_prototype(), "name", nameOf(env, name)->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::builtin
