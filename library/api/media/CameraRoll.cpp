// The compiled members of CameraRoll: the constructor runs the
// dispatcher's; the class initialiser does nothing.
#include "library/api/events/EventPattern.h"

#include "api/media/CameraRollObject.h"

namespace tolvane::aot::api {

Atom CameraRoll::iinit(::tolvane::CameraRollObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom CameraRoll::cinit(::tolvane::CameraRollClass*, MethodEnv*)
{
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
