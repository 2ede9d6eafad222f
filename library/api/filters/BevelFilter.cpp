// The compiled methods of BevelFilter: the constructor assigns its arguments
// to the native properties (quality before strength; a null type raises
// TypeError 2007 there), clone builds a new BevelFilter from the getters in
// parameter order.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom BevelFilter::iinit(::tolvane::BevelFilterObject* self, double distance, double angle, uint32_t highlightColor,
                        double highlightAlpha, uint32_t shadowColor, double shadowAlpha, double blurX, double blurY,
                        double strength, int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignProperty(env, self, "distance", distance);
    filters::assignProperty(env, self, "angle", angle);
    filters::assignUintProperty(env, self, "highlightColor", highlightColor);
    filters::assignProperty(env, self, "highlightAlpha", highlightAlpha);
    filters::assignUintProperty(env, self, "shadowColor", shadowColor);
    filters::assignProperty(env, self, "shadowAlpha", shadowAlpha);
    filters::assignProperty(env, self, "blurX", blurX);
    filters::assignProperty(env, self, "blurY", blurY);
    filters::assignProperty(env, self, "quality", quality);
    filters::assignProperty(env, self, "strength", strength);
    filters::assignProperty(env, self, "type", type);
    filters::assignProperty(env, self, "knockout", knockout);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* BevelFilter::clone(::tolvane::BevelFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0,
                                        {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor",
                                         "shadowAlpha", "blurX", "blurY", "strength", "quality", "type",
                                         "knockout"});
}

}  // namespace tolvane::aot::api
