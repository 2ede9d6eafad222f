// Pieces of fragment code several program families share: the framebuffer
// fetch extension line, the colour-transform step for premultiplied colour
// and the blend tail of a blend mode. cur_color is the colour being built.
#pragma once

#include <cstdint>

struct ColorTransform;
namespace shaders {
class IShaderBuilder;
}

namespace gpu_program {

// The builder's stage numbers.
inline constexpr int32_t kFragmentStage = 0;
inline constexpr int32_t kVertexStage = 1;

// Whether a colour transform only scales the whole premultiplied colour:
// red, green and blue multiplied by 1 with nothing added, alpha multiplied
// by at most 1 with nothing added.
bool alphaOnlyTransform(const ColorTransform& ct);

// The blend tail of a mode with framebuffer fetch (s the source colour, d
// the framebuffer's); null for modes outside 1..14.
const char* blendTail(uint32_t mode);
// Whether a program of this blend mode blends in its fragment stage.
bool fetchBlends(bool framebufferFetch, uint32_t mode);
// The extension line a fetch-blending program declares first.
void appendFetchExtension(shaders::IShaderBuilder& builder, bool framebufferFetch, uint32_t mode);
// The colour transform: the whole colour times "u_alpha_scale" in the
// alpha-only form; else unpremultiply, "u_ct_scale" and "u_ct_bias",
// clamp, premultiply again.
void appendColorTransformStep(shaders::IShaderBuilder& builder, bool alphaOnly);
// The blend step: with fetch the mode's tail over gl_LastFragColor; without,
// the alpha-as-grey form of mode 10 (the GL blend state does the rest).
void appendBlendStep(shaders::IShaderBuilder& builder, bool framebufferFetch, uint32_t mode);

}  // namespace gpu_program
