// The compiled members of Video: the constructor runs DisplayObject's and
// then the native construction with both sizes; the class initialiser does
// nothing.
#include "library/api/events/EventPattern.h"

#include "api/media/VideoObject.h"

namespace tolvane::aot::api {

Atom Video::iinit(::tolvane::VideoObject* self, int32_t width, int32_t height, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    self->ctor(width, height);
    return kUndefinedAtom;
}

Atom Video::cinit(::tolvane::VideoClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
