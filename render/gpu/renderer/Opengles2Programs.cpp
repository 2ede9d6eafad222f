// Fill programs generated from their key: the vertex stage places the
// vertex (model transform, scale-9 slices, stroke widening) and computes the
// texture coordinate; the fragment stage takes the solid colour, the bitmap
// texel (with video conversion, red/blue swap and colour transform) or the
// gradient ramp texel, then blends with the framebuffer's colour when the
// driver can read it.
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include "render/gpu/renderer/FillProgramKeys.h"
#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"

#include <string>

namespace {

using namespace fill_program;

constexpr int32_t kFragment = shaders::ShaderGLSL::kFragmentStage;
constexpr int32_t kVertex = shaders::ShaderGLSL::kVertexStage;

}  // namespace

// The feature bits of the key alone decide which pieces of source are appended, so two equal keys
// give the same text. The builder collects declarations and body separately for each stage, so a
// declaration may be added just before the body that uses it, but body pieces run in the order
// they are appended.
shaders::IShader* Opengles2RenderInterface::buildFillProgram(const shaders::ShaderCacheHelper::Key& key) {
    const uint32_t f = key.features;
    // The high half of the kind, less one, selects the fill: 65536 gives 0 (solid), 131072 gives 1
    // (bitmap) and 196608 gives 2 (gradient).
    const uint32_t fillKind = key.kind / 65536 - 1;
    const bool textured = fillKind == 1 || fillKind == 2;
    const bool projective = (f & kProjective) != 0;
    const bool scale9 = (f & kScale9) != 0;
    const bool stroke = (f & kStroke) != 0;
    const uint32_t blendMode = (f >> kBlendShift) & 0xFF;

    shaders::ShaderBuilderGLSL builder(m_gl);
    builder.reset();

    // Vertex stage.
    builder.appendDeclarations(kVertex, "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\n"
                                        "uniform vec4 u_modelOffset;\nattribute vec2 a_position;\n");
    builder.addAttribute(kPositionAttribute, "a_position");
    // u_modelTransform packs a 2 x 2 matrix as (a, b, c, d): x becomes a * x + c * y and y becomes
    // b * x + d * y, plus the offset. With (2, 0, 0, 3), offset (10, 20) and vertex (4, 5), world
    // is (18, 35).
    builder.appendBody(kVertex,
                       "vec4 object = vec4(a_position, 0.0, 1.0);\n"
                       "vec4 world = vec4(object.x * u_modelTransform.x + object.y * u_modelTransform.z + "
                       "u_modelOffset.x, object.y * u_modelTransform.w + object.x * u_modelTransform.y + "
                       "u_modelOffset.y, u_modelOffset.z, 1.0);\n");
    if (scale9) {
        // The grid places x and y; z stays the draw's depth (the model
        // offset's z), which orders translucent strokes: at the grid's own
        // z (0) a scale-9 stroke would lie under every stroke drawn since
        // the depth buffer was cleared, and vanish where it crosses them.
        builder.appendDeclarations(kVertex, "uniform vec4 s9_inner;\nuniform mat4 s9_slice[9];\n"
                                            "uniform mat4 s9_toRoot;\nuniform mat4 s9_composite;\n");
        if (f & kScale9Mapping) {
            builder.appendDeclarations(kVertex, "uniform mat4 s9_mapping;\n");
        }
        // Each step() yields 1 once the point has reached that edge, so the sum is row * 3 +
        // column. A point right of both x edges (1 + 1) and between the two y edges (3 + 0) gets
        // slice 5. The edges are compared after s9_composite, so s9_inner must be given in that
        // space.
        builder.appendBody(kVertex,
                           "vec4 p = s9_composite * vec4(a_position.x, a_position.y, 0.0, 1.0);\n"
                           "int slice = int(3.0 * step(s9_inner.y, p.y) + 3.0 * step(s9_inner.w, p.y) + "
                           "step(s9_inner.x, p.x) + step(s9_inner.z, p.x));\n"
                           "p = s9_slice[slice] * p;\nworld = vec4((s9_toRoot * p).xy, world.z, 1.0);\n");
    }
    // Strokes drawn as GL lines have no area to widen, so they need neither the normal attribute
    // nor the width uniform.
    if (stroke && !(f & kGLLines)) {
        builder.appendDeclarations(kVertex, "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\n"
                                            "attribute vec2 a_normal;\n");
        builder.addAttribute(kNormalAttribute, "a_normal");
        // The normal is brought to unit length after its transform, so the stroke's width comes
        // from u_halfStrokeWidth alone: (3, 4) with half width 2 moves the vertex by about (1.2,
        // 1.6). The small constant keeps a zero normal from dividing by zero; such a vertex stays
        // put. This runs after the scale-9 step, so the slices do not stretch the width.
        builder.appendBody(kVertex, "vec2 n = vec2(dot(u_normalMatrix.xy, a_normal), dot(u_normalMatrix.zw, a_normal));\n"
                                    "n = n * inversesqrt(dot(n, n) + 0.000062) * u_halfStrokeWidth;\n"
                                    "world.xy += n;\n");
    }
    if (textured) {
        builder.appendDeclarations(kVertex, projective ? "uniform mat4 u_textureMatrix;\nvarying highp vec4 v_texCoord;\n"
                                                       : "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\n");
        // Slices and widening move the vertex away from its object position, so here the texture
        // matrix must map from world space; in the branches below it maps from object space.
        if (scale9 || stroke) {
            builder.appendBody(kVertex, (f & kScale9Mapping) ? "v_texCoord = (u_textureMatrix * s9_mapping * world).xy;\n"
                                                             : "v_texCoord = (u_textureMatrix * world).xy;\n");
        } else if (projective && (f & kVertexUVT)) {
            builder.appendDeclarations(kVertex, "attribute vec3 a_uvt;\n");
            builder.addAttribute(kTextureAttribute, "a_uvt");
            // gl_Position has w = 1, so varyings interpolate linearly and perspective is done by
            // hand: u and v are multiplied by t here and divided by the interpolated t per
            // fragment. For (0.5, 0.25, 2) and an identity matrix, (1.0, 0.5, 2) is passed on and
            // gives (0.5, 0.25) back.
            builder.appendBody(kVertex, "vec4 q = vec4(a_uvt, 1.0);\nq.xy *= q.z;\nv_texCoord = u_textureMatrix * q;\n");
        } else if (projective) {
            builder.appendBody(kVertex, "v_texCoord = u_textureMatrix * object;\n");
        } else {
            builder.appendBody(kVertex, "v_texCoord = (u_textureMatrix * object).xy;\n");
        }
    }
    builder.appendBody(kVertex, "gl_Position = vec4(u_viewTransform.x * world.x + u_viewTransform.z, "
                                "u_viewTransform.y * world.y + u_viewTransform.w, world.z, 1.0);\n");

    // Fragment stage.
    gpu_program::appendFetchExtension(builder, m_hasFramebufferFetch, blendMode);
    // GLSL ES fragment shaders have no default float precision, so this must precede every float
    // declaration, while #extension lines must come ahead of it.
    builder.appendDeclarations(kFragment, "precision mediump float;\n");
    builder.appendBody(kFragment, "vec4 cur_color;\n");
    if (fillKind == 0) {
        builder.appendDeclarations(kFragment, "uniform vec4 u_solidColor;\n");
        builder.appendBody(kFragment, "cur_color = u_solidColor;\n");
    } else if (fillKind == 1) {
        // The type must match the vertex stage's declaration, or the program will not link.
        builder.appendDeclarations(kFragment, projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        const char* at = projective ? "v_texCoord.xy" : "v_texCoord";
        // Luma is sampled from unit 0 and chroma from unit 1, so the textures must be bound in
        // that order. If both video flags are set, kVideo wins and the result is opaque.
        if (f & (kVideo | kVideoAlpha)) {
            builder.appendDeclarations(kFragment, "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\n");
            builder.addSampler(0, "u_ytexture");
            builder.addSampler(1, "u_uvtexture");
            std::string body = std::string("vec4 luma = texture2D(u_ytexture, ") + at + ");\n";
            body += (f & kVideo) ? "cur_color.r = luma.r;\ncur_color.a = 1.0;\n"
                                 : "cur_color.r = luma.r;\ncur_color.a = luma.a;\n";
            body += std::string("vec4 chroma = texture2D(u_uvtexture, ") + at + ");\n";
            // A row vector times a mat3 takes the dot product with each column, so the first three
            // constants make red, the next three green and the last three blue. Luma 0.5 with
            // neutral chroma (0.5, 0.5) gives 0.4375 * 1.164383, about 0.51, in all three
            // channels. The clamp is needed because luma 1.0 gives about 1.09.
            body += "cur_color.g = chroma.r;\ncur_color.b = chroma.a;\n"
                    "cur_color.rgb = (cur_color.rgb + vec3(-0.0625, -0.5, -0.5)) * mat3(1.164383, 0.0, 1.596027, "
                    "1.164383, -0.391762, -0.812969, 1.164383, 2.017230, 0.0);\n"
                    "cur_color.rgb = clamp(cur_color.rgb, 0.0, 1.0);\n";
            builder.appendBody(kFragment, body.c_str());
        } else {
            builder.appendDeclarations(kFragment, "uniform sampler2D u_texture;\n");
            builder.addSampler(0, "u_texture");
            // Repeating is done with fract, since core OpenGL ES 2 cannot repeat textures whose
            // sides are not powers of two: 2.25 becomes 0.25 and -0.25 becomes 0.75. The
            // perspective division has to come before it.
            if (projective && (f & kRepeat)) {
                builder.appendBody(kFragment, "cur_color = texture2D(u_texture, fract(v_texCoord.xy / v_texCoord.z));\n");
            } else if (projective) {
                builder.appendBody(kFragment, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n");
            } else if (f & kRepeat) {
                builder.appendBody(kFragment, "cur_color = texture2D(u_texture, fract(v_texCoord));\n");
            } else {
                builder.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
            }
        }
        // The swap comes before the colour transform, so that each channel's multiplier and offset
        // meet the right channel.
        if (f & kSwapRedBlue) {
            builder.appendBody(kFragment, "cur_color = cur_color.zyxw;\n");
        }
        if (f & kColorTransform) {
            gpu_program::appendColorTransformStep(builder, (f & kAlphaOnlyTransform) != 0);
        }
    } else if (fillKind == 2) {
        builder.appendDeclarations(kFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        builder.addSampler(0, "u_texture");
        // No mask is applied, so the gradient type must stay the topmost field of the features: a
        // flag placed above it would change the case taken.
        switch (f >> kGradientShift) {
        case 0:
            builder.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
            break;
        case 1:
            // The ramp position is the distance from the origin of texture space: (0.6, 0.8) reads
            // the ramp at 1.0, its far end.
            builder.appendBody(kFragment, "cur_color = texture2D(u_texture, vec2(length(v_texCoord), 0.0));\n");
            break;
        case 2:
            builder.appendDeclarations(kFragment, "uniform float u_focal;\nuniform float u_focalDenom;\n");
            // Solves for the circle through the point, among circles that grow from the focal
            // point to the unit circle. With focal 0.5 and denominator 0.75 (1 - 0.5 * 0.5), point
            // (1, 0) gives (0.25 + 0.5) / 0.75 = 1, and the focal point itself gives 0. The
            // denominator must not be zero.
            builder.appendBody(kFragment,
                               "float x = v_texCoord.x - u_focal;\n"
                               "x = (x * u_focal + sqrt(x * x + v_texCoord.y * v_texCoord.y * u_focalDenom)) / "
                               "u_focalDenom;\ncur_color = texture2D(u_texture, vec2(x, 0.0));\n");
            break;
        default:
            break;
        }
    }
    gpu_program::appendBlendStep(builder, m_hasFramebufferFetch, blendMode);
    builder.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    shaders::IShader* program = builder.createShader();
    // Forgotten so that the next useProgram binds its program, whatever the build left current.
    m_currentProgram = nullptr;
    m_programs.insert(key, program);
    return program;
}
