// The compiled methods of DropShadowFilter: the constructor assigns its
// arguments to the native properties (quality before strength), clone builds
// a new DropShadowFilter from the getters in parameter order.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom DropShadowFilter::iinit(::tolvane::DropShadowFilterObject* self, double distance, double angle, uint32_t color,
                             double alpha, double blurX, double blurY, double strength, int32_t quality, bool inner,
                             bool knockout, bool hideObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignProperty(env, self, "distance", distance);
    filters::assignProperty(env, self, "angle", angle);
    filters::assignGlowProperties(env, self, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    filters::assignProperty(env, self, "hideObject", hideObject);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* DropShadowFilter::clone(::tolvane::DropShadowFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0,
                                        {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength",
                                         "quality", "inner", "knockout", "hideObject"});
}

}  // namespace tolvane::aot::api
