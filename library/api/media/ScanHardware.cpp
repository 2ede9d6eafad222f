// scanHardware of zinth.media: asks the camera natives to look for attached
// cameras again, through the Camera class its script holds.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

void script217::scanHardware(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom camera = slotValue(self, script217::slot::Camera);
    if (!isNonNullObject(camera))
        throwNullReceiverError(env->toplevel());
    callOwnMember(atomToObject(camera), Camera::staticDisp::_scanHardware);
}

}  // namespace tolvane::aot::api
