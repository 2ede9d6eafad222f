// The compiled methods of the weak listener wrappers' classes. Their class
// objects never run the constructors (construction gives null, and the
// factories make the wrappers directly); a constructor reached by a direct
// call runs Object's constructor only.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/events/WeakListenerClosures.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

namespace {

template <class Self>
Atom constructWrapper(Self* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

template <class Self>
Atom initialiseClass(Self* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace

Atom WeakMethodClosure::iinit(::tolvane::WeakMethodClosure* self, MethodEnv* env)
{
    return constructWrapper(self, env);
}

Atom WeakMethodClosure::cinit(::tolvane::WeakMethodClosureClass* self, MethodEnv* env)
{
    return initialiseClass(self, env);
}

Atom WeakFunctionClosure::iinit(::tolvane::WeakFunctionClosure* self, MethodEnv* env)
{
    return constructWrapper(self, env);
}

Atom WeakFunctionClosure::cinit(::tolvane::WeakFunctionClosureClass* self, MethodEnv* env)
{
    return initialiseClass(self, env);
}

}  // namespace tolvane::aot::api
