// The compiled constructor of TextSnapshot: its work is native, and the
// constructor (reached only for instances the runtime made) only runs
// Object's.
#include "library/api/events/EventPattern.h"

#include "api/text/TextSnapshotObject.h"

namespace tolvane::aot::api {

Atom TextSnapshot::iinit(::tolvane::TextSnapshotObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
