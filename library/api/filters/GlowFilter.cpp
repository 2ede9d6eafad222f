// The compiled methods of GlowFilter: the constructor assigns its arguments
// to the native properties (quality before strength), clone builds a new
// GlowFilter from the getters in parameter order.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom GlowFilter::iinit(::tolvane::GlowFilterObject* self, uint32_t color, double alpha, double blurX, double blurY,
                       double strength, int32_t quality, bool inner, bool knockout, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignGlowProperties(env, self, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* GlowFilter::clone(::tolvane::GlowFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0,
                                        {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner",
                                         "knockout"});
}

}  // namespace tolvane::aot::api
