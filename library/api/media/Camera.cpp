// The compiled members of Camera: the constructor runs the dispatcher's and
// nothing more (instances come from getCamera), the class initialiser does
// nothing, and isSupported is true also without the hardware.
#include "library/api/events/EventPattern.h"

#include "api/media/CameraObject.h"

namespace tolvane::aot::api {

Atom Camera::iinit(::tolvane::CameraObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom Camera::cinit(::tolvane::CameraClass*, MethodEnv*)
{
    return kUndefinedAtom;
}

bool Camera::get_isSupported(::tolvane::CameraClass*, MethodEnv*)
{
    return true;
}

}  // namespace tolvane::aot::api
