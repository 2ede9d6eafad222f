// The compiled members of Icon: the dispatcher's constructor with no
// target, and the bitmaps Array kept as it is given (no copy, no test).
#include "library/api/events/EventPattern.h"

#include "api/desktop/IconObject.h"

namespace tolvane::aot::api {

Atom Icon::iinit(::tolvane::IconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_PROPERTY(Icon, ::tolvane::IconObject, ::tolvane::ArrayObject*, bitmaps, _bitmaps)

}  // namespace tolvane::aot::api
