// The compiled methods of Function: its constructor, emptyCtor and the
// functions of Function.prototype (the class initialiser is generated).
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledEntry.h"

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

}  // namespace

Atom Function::iinit(FunctionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

// Each call should answer a new closure, over this method's activation, of
// a nested method that takes nothing and returns undefined. The block does
// not declare that nested method yet, so there is nothing to close over:
// until it does, the method raises Error 1001 naming itself.
Atom Function::emptyCtor(FunctionClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    aotNotImplemented(env, "Function/emptyCtor");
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
