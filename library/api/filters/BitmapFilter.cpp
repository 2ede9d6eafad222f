// The compiled methods of BitmapFilter, the abstract base of the filters:
// its constructor runs Object's, and its clone gives null (every concrete
// filter overrides it; ShaderFilter does not).
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom BitmapFilter::iinit(::tolvane::BitmapFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* BitmapFilter::clone(::tolvane::BitmapFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return nullptr;
}

}  // namespace tolvane::aot::api
