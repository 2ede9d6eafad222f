// The compiled methods of ConvolutionFilter, the one filter content may
// subclass: the constructor assigns the size before the matrix (given only
// when not null); clone reads the getters through the receiver's own
// properties, so a subclass's overrides supply the values, and builds a
// plain ConvolutionFilter.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom ConvolutionFilter::iinit(::tolvane::ConvolutionFilterObject* self, double matrixX, double matrixY,
                              ::tolvane::ArrayObject* matrix, double divisor, double bias, bool preserveAlpha,
                              bool clamp, uint32_t color, double alpha, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignProperty(env, self, "matrixX", matrixX);
    filters::assignProperty(env, self, "matrixY", matrixY);
    filters::assignPropertyIfNotNull(env, self, "matrix", matrix);
    filters::assignProperty(env, self, "divisor", divisor);
    filters::assignProperty(env, self, "bias", bias);
    filters::assignProperty(env, self, "preserveAlpha", preserveAlpha);
    filters::assignProperty(env, self, "clamp", clamp);
    filters::assignUintProperty(env, self, "color", color);
    filters::assignProperty(env, self, "alpha", alpha);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* ConvolutionFilter::clone(::tolvane::ConvolutionFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0,
                                        {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp",
                                         "color", "alpha"});
}

}  // namespace tolvane::aot::api
