// The compiled constructor of SoundLoaderContext: the fields start at 1000
// and false (the class's declared values), then Object's constructor runs and
// the arguments are stored, checkPolicyFile first.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom SoundLoaderContext::iinit(::tolvane::ScriptObject* self, double bufferTime, bool checkPolicyFile,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::bufferTime, atomOf(env, 1000.0));
    storeSlot(self, slot::checkPolicyFile, kFalseAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::checkPolicyFile, atomOf(env, checkPolicyFile));
    storeSlot(self, slot::bufferTime, atomOf(env, bufferTime));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
