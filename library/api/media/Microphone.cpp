// The compiled members of Microphone: the constructor runs the dispatcher's
// and nothing more (instances come from getMicrophone), the class
// initialiser does nothing, and isSupported is true also without the
// hardware.
#include "library/api/events/EventPattern.h"

#include "api/media/MicrophoneObject.h"

namespace tolvane::aot::api {

Atom Microphone::iinit(::tolvane::MicrophoneObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom Microphone::cinit(::tolvane::MicrophoneClass*, MethodEnv*)
{
    return kUndefinedAtom;
}

bool Microphone::get_isSupported(::tolvane::MicrophoneClass*, MethodEnv*)
{
    return true;
}

}  // namespace tolvane::aot::api
