// The compiled methods of Function: its constructor, emptyCtor and the
// functions of Function.prototype (the class initialiser is generated).
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"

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

// The cell of emptyCtor's nested function.
Traits* emptyFunctionCell;

}  // namespace

Atom Function::iinit(FunctionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

// Each call answers a new closure of the nested function over the class
// object and this call's activation. FunctionClass's constructor calls this
// for Function.prototype while the class object is being built.
Atom Function::emptyCtor(FunctionClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ScriptObject* activation = aotNewActivation(env);
    const Atom scopes[] = {self->toAtom(), activation->toAtom()};
    return newClosure(env, &emptyFunctionCell, scopes, 2, nestedMethod::emptyFunction)->toAtom();
}

Atom Function::nested::emptyFunction(Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    return kUndefinedAtom;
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
