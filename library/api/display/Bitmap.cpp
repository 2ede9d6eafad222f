// Bitmap, compiled side: the constructor runs DisplayObject's and hands its
// three arguments to the native ctor; the class initialiser does nothing.
#include "library/api/events/EventPattern.h"

#include "api/display/BitmapObject.h"

namespace tolvane::aot::api {

Atom Bitmap::iinit(::tolvane::BitmapObject* self, ::tolvane::BitmapDataObject* bitmapData, String* pixelSnapping,
                   bool smoothing, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    self->ctor(bitmapData, pixelSnapping, smoothing);
    return kUndefinedAtom;
}

Atom Bitmap::cinit(::tolvane::BitmapClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
