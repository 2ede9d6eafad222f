// The compiled methods of GradientGlowFilter and GradientBevelFilter (one
// instance class, the same parameters): the constructor assigns colours,
// alphas and ratios in that order and only when given, so the entry count
// that colors sets survives; clone builds a new filter of the class itself
// from the getters in parameter order.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

namespace {

// Both classes' constructor, inside its compiled frame.
Atom initGradientFilter(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                        ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas, ::tolvane::ArrayObject* ratios,
                        double blurX, double blurY, double strength, int32_t quality, ::tolvane::String* type,
                        bool knockout, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignProperty(env, self, "distance", distance);
    filters::assignProperty(env, self, "angle", angle);
    filters::assignPropertyIfNotNull(env, self, "colors", colors);
    filters::assignPropertyIfNotNull(env, self, "alphas", alphas);
    filters::assignPropertyIfNotNull(env, self, "ratios", ratios);
    filters::assignProperty(env, self, "blurX", blurX);
    filters::assignProperty(env, self, "blurY", blurY);
    filters::assignProperty(env, self, "quality", quality);
    filters::assignProperty(env, self, "strength", strength);
    filters::assignProperty(env, self, "type", type);
    filters::assignProperty(env, self, "knockout", knockout);
    return kUndefinedAtom;
}

// Both classes' clone: a new filter of the class itself (the lazy name and
// multiname of each clone's own class reference) from the getters in
// parameter order.
::tolvane::BitmapFilterObject* cloneGradientFilter(::tolvane::GradientGlowAndBevelFilterObject* self, uint32_t lazyName,
                                                  uint32_t multinameId, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(
        env, self, lazyName, multinameId,
        {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "strength", "quality", "type",
         "knockout"});
}

}  // namespace

Atom GradientGlowFilter::iinit(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                               ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas,
                               ::tolvane::ArrayObject* ratios, double blurX, double blurY, double strength,
                               int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
    return initGradientFilter(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                              knockout, env);
}

::tolvane::BitmapFilterObject* GradientGlowFilter::clone(::tolvane::GradientGlowAndBevelFilterObject* self,
                                                         MethodEnv* env)
{
    return cloneGradientFilter(self, lazy::clone_0, multiname::clone_0, env);
}

Atom GradientBevelFilter::iinit(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                                ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas,
                                ::tolvane::ArrayObject* ratios, double blurX, double blurY, double strength,
                                int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
    return initGradientFilter(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                              knockout, env);
}

::tolvane::BitmapFilterObject* GradientBevelFilter::clone(::tolvane::GradientGlowAndBevelFilterObject* self,
                                                          MethodEnv* env)
{
    return cloneGradientFilter(self, lazy::clone_0, multiname::clone_0, env);
}

}  // namespace tolvane::aot::api
