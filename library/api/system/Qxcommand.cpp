// qxcommand of zinth.system: sends a host command to the player through the
// static native of the QXCommand class its script holds. Both arguments pass
// unchanged (null included) and nothing is checked here: what the native
// raises reaches the caller. The class itself is compiled here too.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// The class's initialiser and constructor do nothing of their own.
Atom QXCommand::cinit(::tolvane::QXCommandClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom QXCommand::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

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
