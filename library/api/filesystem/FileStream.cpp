// The compiled constructor of FileStream: the dispatcher's constructor with
// no target; every other member is native.
#include "library/api/events/EventPattern.h"

#include "api/filesystem/FileStreamObject.h"

namespace tolvane::aot::api {

Atom FileStream::iinit(::tolvane::FileStreamObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
