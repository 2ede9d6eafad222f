// The compiled methods of Function: its constructor, emptyCtor and the
// functions of Function.prototype (the class initialiser is generated).
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodExecution.h"
#include "vm/objects/MethodInfo.h"

namespace tolvane::aot::builtin {

namespace {

// this as a function: null and undefined raise TypeError 1009 (also for
// undefined), other values that are no function TypeError 1034.
FunctionObject* thisFunction(MethodEnv* env, Atom self)
{
    auto* function = coerceToBuiltin<FunctionObject>(env, kBuiltinFunction, self);
    if (!function)
        throwNullReceiverError(env->toplevel());
    return function;
}

// The body of the functions emptyCtor answers.
uintptr_t emptyFunctionBody(MethodEnv*, int32_t, uint64_t*)
{
    return kUndefinedAtom;
}

}  // namespace

Atom Function::iinit(FunctionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

// Each call answers a new closure of a method that takes nothing and
// returns undefined. The block does not declare that nested method yet, so
// the method is made here, one per call, and closed over this method's scope
// (it reads nothing from an activation). FunctionClass's constructor calls
// this for Function.prototype while the class object is being built.
Atom Function::emptyCtor(FunctionClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    MethodInfo* method = MethodInfo::createSynthetic(env->gc(), env->method()->pool(), nullptr, -1,
                                                     MethodInfo::kNative | MethodInfo::kResolved);
    method->setCompiled(reinterpret_cast<MethodInfo::Entry>(&emptyFunctionBody),
                        MethodInfo::CompiledInvoker::kGeneral);
    NativeMethodInfo native{reinterpret_cast<MethodInfo::Entry>(&emptyFunctionBody), 0, nullptr};
    if (MethodExecution* execution = methodExecution())
        execution->setupMethod(method, &native);
    return env->newFunction(method, env->scope(), nullptr)->toAtom();
}

::tolvane::String* Function::prototype::toString(Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    return lazyString(env, &kAbcInfo, lazy::prototype_toString_0);
}

Atom Function::prototype::call(Atom self, Atom thisArg, const Atom* restAtoms, uint32_t restCount, ArrayObject*,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    // The AS3 apply with the rest Array passes exactly the rest values.
    return thisFunction(env, self)->call(thisArg, restAtoms, static_cast<int32_t>(restCount));
}

Atom Function::prototype::apply(Atom self, Atom thisArg, Atom argArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    return thisFunction(env, self)->apply(thisArg, argArray);
}

}  // namespace tolvane::aot::builtin
