// The compiled methods of ColorTransform (the constructor and the class
// initialiser are generated). No member validates the eight values; the
// conversion to a display node's record is where they become 8.8 fixed-point
// multipliers and 16-bit offsets.
#include "library/api/geom/GeometryBodies.h"

#include "vm/core/AtomConversions.h"

namespace tolvane::aot::api {

using geom::requireObject;

uint32_t ColorTransform::get_color(::tolvane::ColorTransformObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& t = self->slots;
    // The terms are not masked to 8 bits: an offset outside 0..255 spills
    // into the neighbouring byte (unsigned arithmetic keeps the wrap defined).
    const auto r = static_cast<uint32_t>(doubleToInt32(t.redOffset));
    const auto g = static_cast<uint32_t>(doubleToInt32(t.greenOffset));
    const auto b = static_cast<uint32_t>(doubleToInt32(t.blueOffset));
    return (r << 16) | (g << 8) | b;
}

void ColorTransform::set_color(::tolvane::ColorTransformObject* self, uint32_t newColor, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    auto& t = self->slots;
    // The alpha terms stay.
    t.redMultiplier = 0;
    t.greenMultiplier = 0;
    t.blueMultiplier = 0;
    t.redOffset = static_cast<double>((newColor >> 16) & 0xFF);
    t.greenOffset = static_cast<double>((newColor >> 8) & 0xFF);
    t.blueOffset = static_cast<double>(newColor & 0xFF);
}

void ColorTransform::concat(::tolvane::ColorTransformObject* self, ::tolvane::ColorTransformObject* second,
                            MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(second, env);
    auto& t = self->slots;
    const auto& s = second->slots;
    // Channel by channel, alpha first, each offset with this transform's
    // multiplier before it changes: (v * m2 + o2) * m1 + o1. With the
    // receiver as its own argument the multipliers square.
    t.alphaOffset = t.alphaOffset + t.alphaMultiplier * s.alphaOffset;
    t.alphaMultiplier = t.alphaMultiplier * s.alphaMultiplier;
    t.redOffset = t.redOffset + t.redMultiplier * s.redOffset;
    t.redMultiplier = t.redMultiplier * s.redMultiplier;
    t.greenOffset = t.greenOffset + t.greenMultiplier * s.greenOffset;
    t.greenMultiplier = t.greenMultiplier * s.greenMultiplier;
    t.blueOffset = t.blueOffset + t.blueMultiplier * s.blueOffset;
    t.blueMultiplier = t.blueMultiplier * s.blueMultiplier;
}

::tolvane::String* ColorTransform::toString(::tolvane::ColorTransformObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& t = self->slots;
    return geom::labelledNumbers(env,
                                 {{"(redMultiplier=", t.redMultiplier},
                                  {", greenMultiplier=", t.greenMultiplier},
                                  {", blueMultiplier=", t.blueMultiplier},
                                  {", alphaMultiplier=", t.alphaMultiplier},
                                  {", redOffset=", t.redOffset},
                                  {", greenOffset=", t.greenOffset},
                                  {", blueOffset=", t.blueOffset},
                                  {", alphaOffset=", t.alphaOffset}},
                                 ")");
}

}  // namespace tolvane::aot::api
