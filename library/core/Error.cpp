// The compiled methods of Error, of its eleven native subclasses and of the
// three classes of zinth.errors, throwError, and the initialiser of their
// script, which creates the fifteen classes.
#include "library/core/BlockNames.h"
#include "library/core/CoreBodies.h"

#include "vm/objects/ScopeChain.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringClass.h"

#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"

#include <iterator>
#include <utility>

namespace tolvane::aot::builtin {

namespace {

Traits* errorToStringCell;
Traits* replacementCell;

// The slots of throwError's activation, in declared order.
enum ActivationSlot : uint32_t { kIndexSlot, kTypeSlot, kRestSlot, kReplaceSlot };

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

// Builds the message of index from the core's table, replaces each "%"
// followed by a digit through the native replace of String with a global
// RegExp and the replacement function below, then constructs type with the
// message and the index and throws it.
Atom Error::throwError(ErrorClass* self, ClassClosure* type, uint32_t index, const Atom* restAtoms,
                       uint32_t restCount, ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ArrayObject* rest = restArray;
    if (!rest)
        rest = static_cast<ArrayClass*>(builtinClassOf(env, Array::kClassIndex))->newArrayFromValues(restAtoms, restCount);
    // The activation keeps the call's values for the replacement function.
    ScriptObject* activation = aotNewActivation(env);
    activation->storeSlotFromAtom(kIndexSlot, atomOfUint(env, index));
    activation->storeSlotFromAtom(kTypeSlot, type ? type->toAtom() : kNullObjectAtom);
    activation->storeSlotFromAtom(kRestSlot, rest->toAtom());
    const Atom scopes[] = {self->toAtom(), activation->toAtom()};
    const Atom replace = newClosure(env, &replacementCell, scopes, 2, nestedMethod::replacement)->toAtom();
    activation->storeSlotFromAtom(kReplaceSlot, replace);

    // Error and RegExp are found by name on every call.
    auto* error = static_cast<ErrorClass*>(atomToObject(classOfLazyGlobal(env, lazy::throwError_0, "Error")));
    ::tolvane::String* message = error->getErrorMessage(static_cast<int32_t>(index));
    const Atom regExpClass = classOfLazyGlobal(env, lazy::throwError_1, "RegExp");
    const Atom pattern = construct(env, regExpClass, lazyString(env, &kAbcInfo, lazy::throwError_2),
                                   lazyString(env, &kAbcInfo, lazy::throwError_3));
    auto* strings = static_cast<StringClass*>(builtinClassOf(env, String::kClassIndex));
    ::tolvane::String* text = strings->_replace(stringOf(env, atomOf(env, message)), pattern, replace);

    const Atom made = construct(env, type ? type->toAtom() : kNullObjectAtom, text, index);
    coreOf(env)->throwAtom(made);
}

// The replacement function: "%1" to "%6" give the first six extra arguments
// of the call that made it, as they are; any other placeholder, and one
// without its argument, gives "".
Atom Error::nested::replacement(Atom, Atom match, Atom, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    const Multiname charAt = blockPublicName(env, "charAt");
    const Atom digit = callProperty(env, &charAt, match, 1);
    AvmCore* core = coreOf(env);
    const uint32_t digits[] = {lazy::nested_replacement_0, lazy::nested_replacement_1, lazy::nested_replacement_2,
                               lazy::nested_replacement_3, lazy::nested_replacement_4, lazy::nested_replacement_5};
    int32_t position = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(digits)) && position < 0; ++i) {
        if (core->strictEquals(digit, lazyString(env, &kAbcInfo, digits[i])->toAtom()) == kTrueAtom)
            position = i;
    }
    // The activation of the enclosing call is the closure's innermost scope.
    const ScopeChain* scope = env->scope();
    ScriptObject* activation = atomToObject(scope->getScope(scope->getSize() - 1));
    const Atom restAtom = activation->getSlotAtom(kRestSlot);
    auto* rest = static_cast<ArrayObject*>(atomToObject(restAtom));
    if (position > -1 && static_cast<uint32_t>(position) < rest->getLength())
        return rest->getUintProperty(static_cast<uint32_t>(position));
    return lazyString(env, &kAbcInfo, lazy::nested_replacement_6)->toAtom();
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
