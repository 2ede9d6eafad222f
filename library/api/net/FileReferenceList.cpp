// The compiled side of FileReferenceList: the constructor is the
// dispatcher's with no target; the class initialiser has nothing to store.
#include "library/api/events/EventPattern.h"

#include "api/net/FileReferenceListObject.h"

namespace tolvane::aot::api {

Atom FileReferenceList::iinit(::tolvane::FileReferenceListObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom FileReferenceList::cinit(::tolvane::FileReferenceListClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
