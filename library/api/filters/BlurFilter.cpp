// The compiled methods of BlurFilter: the constructor assigns its arguments
// to the native properties, clone builds a new BlurFilter from them.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom BlurFilter::iinit(::tolvane::BlurFilterObject* self, double blurX, double blurY, int32_t quality, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignProperty(env, self, "blurX", blurX);
    filters::assignProperty(env, self, "blurY", blurY);
    filters::assignProperty(env, self, "quality", quality);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* BlurFilter::clone(::tolvane::BlurFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0, {"blurX", "blurY", "quality"});
}

}  // namespace tolvane::aot::api
