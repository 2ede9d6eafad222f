// The compiled methods of Math: its functions are all natives of MathClass
// and its class initialiser (generated) stores the constants; what remains is
// the constructor, which content never reaches (Math cannot be constructed).
#include "library/core/CoreBodies.h"

#include "vm/values/numbers/MathClass.h"

namespace tolvane::aot::builtin {

Atom Math::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    runObjectConstructor(self ? self->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::builtin
