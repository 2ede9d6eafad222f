// The compiled constructor of FileReference: the dispatcher's constructor
// with no target. The other compiled members (load, save, extension) wait
// for the FileReference transfers.
#include "library/api/events/EventPattern.h"

#include "api/net/FileReferenceObject.h"

namespace tolvane::aot::api {

Atom FileReference::iinit(::tolvane::FileReferenceObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
