// qxcommand of zinth.system: sends a host command to the player through the
// static native of the QXCommand class its script holds. Both arguments pass
// unchanged (null included) and nothing is checked here: what the native
// raises reaches the caller.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

void script303::qxcommand(::tolvane::ScriptObject* self, ::tolvane::String* command, ::tolvane::String* args_,
                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom commands = slotValue(self, script303::slot::QXCommand);
    if (!isNonNullObject(commands))
        throwNullReceiverError(env->toplevel());
    callOwnMember(atomToObject(commands), QXCommand::staticDisp::_qxcommand, command, args_);
}

}  // namespace tolvane::aot::api
