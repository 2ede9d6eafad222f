// The compiled methods of FrameLabel: a label's name and its frame number
// (1-based within its scene when a clip builds it).
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom FrameLabel::iinit(ScriptObject* self, String* name, int32_t frame, MethodEnv* env)
{
    CompiledFrame running(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_name, referenceAtom(name));
    storeSlot(self, slot::_frame, atomOf(env, frame));
    return kUndefinedAtom;
}

String* FrameLabel::get_name(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_name);
}

int32_t FrameLabel::get_frame(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_frame);
}

}  // namespace tolvane::aot::api
