// The compiled methods of DisplacementMapFilter: the constructor assigns the
// map bitmap and point only when given, then the rest in parameter order (a
// mode outside the accepted names raises ArgumentError 2008 there); clone
// builds a new DisplacementMapFilter from the getters in parameter order.
#include "library/api/filters/FilterBodies.h"

#include "api/display/BitmapDataObject.h"
#include "api/geom/GeometryClasses.h"

namespace tolvane::aot::api {

Atom DisplacementMapFilter::iinit(::tolvane::DisplacementMapFilterObject* self, ::tolvane::BitmapDataObject* mapBitmap,
                                  ::tolvane::PointObject* mapPoint, uint32_t componentX, uint32_t componentY,
                                  double scaleX, double scaleY, ::tolvane::String* mode, uint32_t color, double alpha,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignPropertyIfNotNull(env, self, "mapBitmap", mapBitmap);
    filters::assignPropertyIfNotNull(env, self, "mapPoint", mapPoint);
    filters::assignUintProperty(env, self, "componentX", componentX);
    filters::assignUintProperty(env, self, "componentY", componentY);
    filters::assignProperty(env, self, "scaleX", scaleX);
    filters::assignProperty(env, self, "scaleY", scaleY);
    filters::assignProperty(env, self, "mode", mode);
    filters::assignUintProperty(env, self, "color", color);
    filters::assignProperty(env, self, "alpha", alpha);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* DisplacementMapFilter::clone(::tolvane::DisplacementMapFilterObject* self,
                                                            MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0,
                                        {"mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY",
                                         "mode", "color", "alpha"});
}

}  // namespace tolvane::aot::api
