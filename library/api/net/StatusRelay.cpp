#include "library/api/net/StatusRelay.h"

namespace tolvane::aot::api {

void dispatchStatusRelay(MethodEnv* env, ::tolvane::EventDispatcherObject* self, Atom info)
{
    if (info == kUndefinedAtom)
        info = kNullObjectAtom;
    const EventBasics basics{nameOf(env, "status")->toAtom(), kFalseAtom, kFalseAtom};
    EventObject* event = constructEventOfClass(env, kNetStatusEventClassId, basics, {info});
    // Through the object's own table: an override of dispatchEvent applies.
    callOwnMember(self, EventDispatcher::disp::dispatchEvent, event);
}

}  // namespace tolvane::aot::api
