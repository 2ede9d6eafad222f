// The compiled methods of GradientGlowFilter and GradientBevelFilter (one
// instance class, the same parameters): the constructor assigns colours,
// alphas and ratios in that order and only when given, so the entry count
// that colors sets survives; clone builds a new filter of the class itself
// from the getters in parameter order.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

namespace {

void runGradientFilterConstructor(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                                  ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas,
                                  ::tolvane::ArrayObject* ratios, double blurX, double blurY, double strength,
                                  int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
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
}

constexpr std::initializer_list<const char*> kGradientFilterParameters = {
    "distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "strength", "quality", "type", "knockout"};

}  // namespace

Atom GradientGlowFilter::iinit(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                               ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas,
                               ::tolvane::ArrayObject* ratios, double blurX, double blurY, double strength,
                               int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
    CompiledFrame frame(env);
    runGradientFilterConstructor(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                                 knockout, env);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* GradientGlowFilter::clone(::tolvane::GradientGlowAndBevelFilterObject* self,
                                                         MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0, kGradientFilterParameters);
}

Atom GradientBevelFilter::iinit(::tolvane::GradientGlowAndBevelFilterObject* self, double distance, double angle,
                                ::tolvane::ArrayObject* colors, ::tolvane::ArrayObject* alphas,
                                ::tolvane::ArrayObject* ratios, double blurX, double blurY, double strength,
                                int32_t quality, ::tolvane::String* type, bool knockout, MethodEnv* env)
{
    CompiledFrame frame(env);
    runGradientFilterConstructor(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                                 knockout, env);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* GradientBevelFilter::clone(::tolvane::GradientGlowAndBevelFilterObject* self,
                                                          MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0, kGradientFilterParameters);
}

}  // namespace tolvane::aot::api
