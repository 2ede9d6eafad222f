// The compiled constructor of Class (its class initialiser is generated).
#include "library/core/CoreBodies.h"

namespace tolvane::aot::builtin {

Atom Class::iinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::builtin
