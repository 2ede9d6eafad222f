// The fragment code shared by the fill, copy, glyph and filter programs.
#include "render/gpu/renderer/ProgramSnippets.h"

#include "player/foundation/geometry/ColorTransform.h"
#include "render/gpu/shaders/ShaderGLSL.h"

namespace gpu_program {

// The header repeats the builder's stage numbers without including it; this stops the build if
// they drift apart.
static_assert(kFragmentStage == shaders::ShaderGLSL::kFragmentStage && kVertexStage == shaders::ShaderGLSL::kVertexStage);

// 256 stands for 1. The upper bound on aMul matters because the alpha-only step does not clamp its
// result.
bool alphaOnlyTransform(const ColorTransform& ct) {
    return ct.aMul <= 256 && ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.aAdd == 0 && ct.rAdd == 0 &&
           ct.gAdd == 0 && ct.bAdd == 0;
}

// Each tail expects s and d to be declared, both premultiplied, and sets cur_color.
const char* blendTail(uint32_t mode) {
    switch (mode) {
    case 1:
    case 2:
        return "cur_color = s + d * (1.0 - s.a);\n";
    case 3:
        return "cur_color = (1.0 - s.a) * d + ((1.0 - d.a) + d) * s;\n";
    case 4:
        return "cur_color = (d + s) - d * s;\n";
    case 5:
        // k1 is source over destination and k0 the reverse; the larger wins per channel. Copying
        // k1.a into k0 keeps the choice out of alpha.
        return "vec4 t = d + s;\nvec4 k1 = t - d * s.a;\nvec4 k0 = t - s * d.a;\nk0.a = k1.a;\n"
               "cur_color = max(k0, k1);\n";
    case 6:
        return "vec4 t = d + s;\nvec4 k1 = t - d * s.a;\nvec4 k0 = t - s * d.a;\nk0.a = k1.a;\n"
               "cur_color = min(k0, k1);\n";
    case 7:
        return "vec4 k1 = s * d.a;\nvec4 k0 = d * s.a;\nvec4 t = min(k0, k1);\nt.a = k1.a;\nt.rgb = 2.0 * t.rgb;\n"
               "cur_color = d + s - t;\n";
    case 8:
        return "cur_color = s + d;\n";
    case 9:
        return "cur_color.rgb = d.rgb - s.rgb;\ncur_color.a = s.a + d.a;\n";
    case 10:
        // Only the source's alpha counts: with s.a = 1, a destination of 0.3 becomes 0.3 + 1 - 0.6
        // = 0.7.
        return "vec4 t = d * s.a;\nt.rgb = 2.0 * t.rgb;\ncur_color = d + s.a - t;\n";
    case 11:
        return "cur_color = d * s.a;\n";
    case 12:
        return "cur_color = d * (1.0 - s.a);\n";
    case 13:
        // step yields 1 where d is at most half its alpha, which picks k0, the multiplying form,
        // on dark destinations and k1 on light ones. Mode 14 uses the same formulas but tests the
        // source.
        return "vec4 k0 = (1.0 - s.a) * d + ((1.0 - d.a) + 2.0 * d) * s;\n"
               "vec4 k1 = d + s - (d * (2.0 * s - s.a) + d.a * (s.a - s));\n"
               "cur_color = mix(k1, k0, step(d, vec4(0.5 * d.a)));\n";
    case 14:
        return "vec4 k0 = (1.0 - s.a) * d + ((1.0 - d.a) + 2.0 * d) * s;\n"
               "vec4 k1 = d + s - (d * (2.0 * s - s.a) + d.a * (s.a - s));\n"
               "cur_color = mix(k1, k0, step(s, vec4(0.5 * s.a)));\n";
    default:
        return nullptr;
    }
}

// The range matches blendTail's cases, so appendBlendStep never passes on a null tail.
bool fetchBlends(bool framebufferFetch, uint32_t mode) { return framebufferFetch && mode >= 1 && mode <= 14; }

// GLSL wants extension lines ahead of declarations, so call this before appendColorTransformStep
// adds its uniforms.
void appendFetchExtension(shaders::IShaderBuilder& builder, bool framebufferFetch, uint32_t mode) {
    if (fetchBlends(framebufferFetch, mode)) {
        builder.appendDeclarations(kFragmentStage, "#extension GL_NV_shader_framebuffer_fetch : enable\n");
    }
}

void appendColorTransformStep(shaders::IShaderBuilder& builder, bool alphaOnly) {
    if (alphaOnly) {
        builder.appendDeclarations(kFragmentStage, "uniform float u_alpha_scale;\n");
        builder.appendBody(kFragmentStage, "cur_color *= u_alpha_scale;\n");
        return;
    }
    builder.appendDeclarations(kFragmentStage, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
    // The bias applies to unpremultiplied colour: 0.25 at alpha 0.5 is 0.5, a bias of 0.25 makes
    // it 0.75, and premultiplying gives 0.375. The test avoids dividing by zero alpha.
    builder.appendBody(kFragmentStage, "if (cur_color.a != 0.0) {\ncur_color.rgb *= 1.0 / cur_color.a;\n}\n"
                                  "cur_color = clamp(cur_color * u_ct_scale + u_ct_bias, 0.0, 1.0);\n"
                                  "cur_color.rgb *= cur_color.a;\n");
}

void appendBlendStep(shaders::IShaderBuilder& builder, bool framebufferFetch, uint32_t mode) {
    if (fetchBlends(framebufferFetch, mode)) {
        // s takes cur_color as it stands, so the colour transform must be appended earlier.
        builder.appendBody(kFragmentStage, "vec4 s = cur_color;\nvec4 d = gl_LastFragColor;\n");
        builder.appendBody(kFragmentStage, blendTail(mode));
    } else if (mode == 10) {
        builder.appendBody(kFragmentStage, "cur_color.rgb = vec3(cur_color.a, cur_color.a, cur_color.a);\n");
    }
}

}  // namespace gpu_program
