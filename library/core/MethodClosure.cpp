// The compiled methods of MethodClosure, the class of bound methods: a bound
// method has no prototype, and its prototype cannot be assigned. Calling a
// bound method is the object model's native work.
#include "library/core/BlockNames.h"

#include "vm/objects/MethodClosure.h"

namespace tolvane::aot::builtin {

namespace {

constexpr uint32_t kReadOnlyPropertyError = 1074;

}  // namespace

Atom MethodClosure::iinit(::tolvane::MethodClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Function::iinit(self, directCallEnv(Function::kIinit));
    return kUndefinedAtom;
}

Atom MethodClosure::get_prototype(::tolvane::MethodClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kNullObjectAtom;
}

// Error.throwError(ReferenceError, 1074, "prototype", "MethodClosure"): the
// value is ignored and nothing is stored.
Atom MethodClosure::set_prototype(::tolvane::MethodClosure* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom args[] = {lazyString(env, &kAbcInfo, lazy::set_prototype_2)->toAtom(),
                         lazyString(env, &kAbcInfo, lazy::set_prototype_3)->toAtom()};
    throwErrorThroughGlobals(env, lazy::set_prototype_0, lazy::set_prototype_1, "ReferenceError",
                             kReadOnlyPropertyError, args, 2);
}

}  // namespace tolvane::aot::builtin
