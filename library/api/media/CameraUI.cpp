// The compiled members of CameraUI: the constructor runs the dispatcher's;
// launch accepts exactly "image" and "video" (ArgumentError 2004 naming the
// argument otherwise) and hands over to the native.
#include "library/api/events/EventPattern.h"

#include "api/media/CameraUIObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

constexpr int32_t kInvalidParamError = 2004;

}  // namespace

Atom CameraUI::iinit(::tolvane::CameraUIObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

void CameraUI::launch(::tolvane::CameraUIObject* self, String* requestedMediaType, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const bool accepted =
        requestedMediaType && (requestedMediaType->equalsLatin1("image") || requestedMediaType->equalsLatin1("video"));
    if (!accepted) {
        AvmCore* core = env->toplevel()->core();
        ErrorClass::throwError(env->toplevel()->argumentErrorClass(), kInvalidParamError,
                               core->newStringFromUtf8CString("requestedMediaType"));
    }
    self->internalLaunch(requestedMediaType);
}

}  // namespace tolvane::aot::api
