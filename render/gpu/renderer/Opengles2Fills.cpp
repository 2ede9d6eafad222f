// Fill preparation: the blend decision, the program key, the program, and
// every uniform of a fill or stroke (transforms, depth ordering, scale-9,
// stroke widening, bitmap or gradient texture with its matrix, solid
// colour), then the GL blend state.
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/GPUScale9.h"
#include "render/gpu/renderer/FillProgramKeys.h"
#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/DrawTransform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

using namespace fill_program;

// Readies GL for one draw: prepareFill settles on a style and blend mode, packs every choice that
// changes the shader into a key, finds or builds the program for it, and makes that program
// current. The uniform setters take no program argument; they write to m_currentProgram, so they
// must run after that switch. Matrices pass through the small Affine helpers, which work in row
// order and are transposed just before upload. The depth value, the blend state id and the current
// program persist between draws, and the setters compare against them to skip GL calls or to place
// strokes in depth. A false result means the caller has nothing to draw.
constexpr const char* kViewTransformUniform = "u_viewTransform";
constexpr const char* kModelTransformUniform = "u_modelTransform";
constexpr const char* kModelOffsetUniform = "u_modelOffset";
constexpr const char* kNormalMatrixUniform = "u_normalMatrix";
constexpr const char* kHalfStrokeWidthUniform = "u_halfStrokeWidth";
constexpr const char* kTextureMatrixUniform = "u_textureMatrix";
constexpr const char* kSolidColorUniform = "u_solidColor";
constexpr const char* kFocalUniform = "u_focal";
constexpr const char* kFocalDenomUniform = "u_focalDenom";
// A program gets either this uniform or the scale and bias pair below, as alphaOnly decides.
constexpr const char* kAlphaScaleUniform = "u_alpha_scale";
constexpr const char* kCtScaleUniform = "u_ct_scale";
constexpr const char* kCtBiasUniform = "u_ct_bias";
constexpr const char* kS9InnerUniform = "s9_inner";
constexpr const char* kS9SliceUniform = "s9_slice";
constexpr const char* kS9ToRootUniform = "s9_toRoot";
constexpr const char* kS9CompositeUniform = "s9_composite";
constexpr const char* kS9MappingUniform = "s9_mapping";

// A 2D affine matrix a, b, c, d, tx, ty: (x, y) to (a x + c y + tx, b x + d y + ty).
struct Affine {
    // The defaults are the identity, which inverse returns unchanged when a matrix can't be
    // inverted.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Brings both storage forms of a MATRIX to floats. In the fixed form the linear part is 16.16, so
// 65536 becomes 1.0 and 32768 becomes 0.5. The translation has the same form in both cases and is
// converted without scaling.
Affine affineOf(const MATRIX& m) {
    Affine out;
    if (matrixIsFloat(&m)) {
        out.a = m._fp.a, out.b = m._fp.b, out.c = m._fp.c, out.d = m._fp.d;
    } else {
        constexpr float k = 1.0f / 65536.0f;
        out.a = static_cast<float>(m._fixed.a) * k, out.b = static_cast<float>(m._fixed.b) * k;
        out.c = static_cast<float>(m._fixed.c) * k, out.d = static_cast<float>(m._fixed.d) * k;
    }
    out.tx = static_cast<float>(m.tx);
    out.ty = static_cast<float>(m.ty);
    return out;
}

// outer after inner.
Affine compose(const Affine& outer, const Affine& inner) {
    Affine m;
    m.a = outer.a * inner.a + outer.c * inner.b;
    m.b = outer.b * inner.a + outer.d * inner.b;
    m.c = outer.a * inner.c + outer.c * inner.d;
    m.d = outer.b * inner.c + outer.d * inner.d;
    // The inner translation passes through the outer linear part before the outer translation is
    // added: with an outer scale of 2 and tx of 1, an inner tx of 5 gives 2 * 5 + 1 = 11.
    m.tx = outer.a * inner.tx + outer.c * inner.ty + outer.tx;
    m.ty = outer.b * inner.tx + outer.d * inner.ty + outer.ty;
    return m;
}

// Reciprocal scales without rotation (identity for a zero scale); the
// general inverse otherwise (identity when singular).
Affine inverse(const Affine& m) {
    Affine r;
    // Without rotation or skew each axis inverts on its own: a = 2 with tx = 10 gives 0.5 and -5,
    // so x = 14 goes back to 14 * 0.5 - 5 = 2.
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0) {
            return r;
        }
        r.a = 1 / m.a, r.d = 1 / m.d;
        r.tx = -m.tx / m.a, r.ty = -m.ty / m.d;
        return r;
    }
    const float det = m.a * m.d - m.b * m.c;
    // The finite check also catches a determinant that overflowed or came from NaN entries, which
    // would otherwise spread into the uniforms.
    if (det == 0 || !std::isfinite(det)) {
        return r;
    }
    r.a = m.d / det, r.b = -m.b / det, r.c = -m.c / det, r.d = m.a / det;
    // The translation is computed from the inverted linear part, so r.a to r.d must be set before
    // these two lines.
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    return r;
}

// Row by row: rows u, v, t, w of (d/dx, d/dy, d/dz, constant).
void rowsOf(const Affine& m, float out[16]) {
    const float rows[16] = {m.a, m.c, 0, m.tx, m.b, m.d, 0, m.ty, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy_n(rows, 16, out);
}

// GL takes matrices column by column.
void setRowMatrix(shaders::IShader* program, const char* name, const float rows[16]) {
    float columns[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Transposes: the x translation at rows[3] (r = 0, c = 3) lands in columns[12], where
            // GL expects it.
            columns[c * 4 + r] = rows[r * 4 + c];
        }
    }
    program->setMatrix4Array(name, columns, 1);
}

// Flags of zero count as no transform even when a ColorTransform is present; prepareFill then
// passes a null pointer on, and the later steps test just that pointer.
bool hasColorTransform(const DrawTransform* t) { return t && t->colorTransform.flags != 0; }

// True when alpha scaling is the sole effect, with 256 standing for a factor of one. prepareFill
// uses this test to choose the shader variant and setColorTransformUniforms uses it to choose the
// uniforms, so both must keep calling the same function or the program would miss its values.
bool alphaOnly(const ColorTransform& ct) {
    return ct.aMul <= 256 && ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.aAdd == 0 && ct.rAdd == 0 &&
           ct.gAdd == 0 && ct.bAdd == 0;
}

// Applies one channel of a colour transform in 8.8 fixed point and clamps to a byte: channel 200,
// multiplier 128 and offset 10 give (200 * 128 >> 8) + 10 = 110. The clamp also keeps a result
// from spilling into neighbouring channels when prepareFill packs them again.
uint32_t transformedChannel(uint32_t channel, int16_t multiplier, int16_t offset) {
    return static_cast<uint32_t>(std::clamp(offset + ((static_cast<int32_t>(channel) * multiplier) >> 8), 0, 255));
}

// The blend state of each mode without framebuffer fetch.
struct BlendState {
    int32_t id;
    GLenum equationRGB, equationAlpha;
    GLenum sourceRGB, destinationRGB, sourceAlpha, destinationAlpha;
};

// Several modes share a state, so the lookup goes through two tables: mode 6 maps to id 2, as
// modes 3 and 13 do. The id doubles as the index into kStates, so rows must stay in id order. A
// mode outside 0..14 gets state 0, which replaces the destination.
const BlendState& blendStateOf(int32_t mode) {
    static const BlendState kStates[] = {
        {0, GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO},
        {1, GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {2, GL_FUNC_ADD, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {3, GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
        {4, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
        {5, GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {6, GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {7, GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
        {8, GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA},
    };
    // Modes 0..14 to state ids.
    static const int32_t kStateOfMode[15] = {0, 1, 1, 2, 3, 3, 2, 5, 3, 4, 6, 8, 7, 2, 1};
    return kStates[mode >= 0 && mode <= 14 ? kStateOfMode[mode] : 0];
}

}  // namespace

// Writes the matrix in the order a, b, c, d, tx, ty, with the same fixed-point conversion that
// fills use.
void Opengles2RenderInterface::modelOf(const DrawTransform& transform, float out[6]) {
    const Affine m = affineOf(transform.matrix);
    out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d, out[4] = m.tx, out[5] = m.ty;
}

int32_t Opengles2RenderInterface::blendStateIdOf(int32_t mode) { return blendStateOf(mode).id; }

void Opengles2RenderInterface::setBlendState(int32_t mode) {
    // With framebuffer fetch the GL blend unit stays off; the mode still reaches the shader
    // through the program key. The cached state id can stay as it is, because turning blending off
    // doesn't alter the equation or factors GL holds.
    if (m_hasFramebufferFetch || mode == 0) {
        setBlending(false);
        return;
    }
    if (mode < 0 || mode > 14) {
        setBlending(false);
        // None of the modes 1..14 maps to id 0, so the next valid mode is certain to set its
        // equation and factors again.
        m_blendState = 0;
        return;
    }
    setBlending(true);
    const BlendState& state = blendStateOf(mode);
    // Compares state ids, not modes, so going from mode 3 to mode 6 costs no GL calls.
    if (state.id != m_blendState) {
        m_gl->glBlendEquationSeparate(state.equationRGB, state.equationAlpha);
        m_gl->glBlendFuncSeparate(state.sourceRGB, state.destinationRGB, state.sourceAlpha, state.destinationAlpha);
        m_blendState = state.id;
    }
}

// Gives each ordered draw a depth of its own, so that overlapping parts of one translucent stroke
// blend once. A later draw has a greater depth and passes over earlier ones, while a second
// fragment of the same draw has an equal depth and fails GL_GREATER.
void Opengles2RenderInterface::setDepthOrdering(bool on) {
    if (!on) {
        setDepthTest(false);
        setDepthWrite(false);
        return;
    }
    // Depth grows by 0.001 per draw, so past 0.998 another step would reach the end of the 0..1
    // range; the depth buffer is cleared before going on.
    if (m_depthDirty || m_depthValue > 0.998f) {
        m_depthDirty = true;
        clear(0, false, true, false);
    }
    setDepthTest(true);
    setDepthWrite(true);
    m_gl->glDepthFunc(GL_GREATER);
    // Must happen before prepareFill uploads the model offset, which carries this value as its z.
    m_depthValue += 0.001f;
}

// Uploads a colour transform as floats with 256 as one, so a multiplier of 128 becomes 0.5 and an
// offset of 64 becomes 0.25. An alpha-only transform sets a single uniform and returns; a null
// transform or one without flags uploads the identity.
void Opengles2RenderInterface::setColorTransformUniforms(const ColorTransform* ct) {
    shaders::IShader* program = m_currentProgram;
    if (!program) {
        return;
    }
    if (ct && alphaOnly(*ct)) {
        program->setFloat(kAlphaScaleUniform, static_cast<float>(ct->aMul) / 256.0f);
        return;
    }
    float scale[4] = {1, 1, 1, 1};
    float bias[4] = {0, 0, 0, 0};
    if (ct && ct->flags != 0) {
        scale[0] = ct->rMul / 256.0f, scale[1] = ct->gMul / 256.0f, scale[2] = ct->bMul / 256.0f;
        scale[3] = ct->aMul / 256.0f;
        bias[0] = ct->rAdd / 256.0f, bias[1] = ct->gAdd / 256.0f, bias[2] = ct->bAdd / 256.0f;
        bias[3] = ct->aAdd / 256.0f;
    }
    program->setVec4Array(kCtScaleUniform, scale, 1);
    program->setVec4Array(kCtBiasUniform, bias, 1);
}

// Both pointers are untyped: scale9 must point to a GPUScale9Record and mapping, which may be
// null, to a MATRIX. A null record leaves the uniforms untouched.
void Opengles2RenderInterface::setScale9Uniforms(const void* scale9, const void* mapping) {
    shaders::IShader* program = m_currentProgram;
    const auto* s9 = static_cast<const GPUScale9Record*>(scale9);
    if (!program || !s9) {
        return;
    }
    const float inner[4] = {static_cast<float>(s9->xMin), static_cast<float>(s9->yMin), static_cast<float>(s9->xMax),
                            static_cast<float>(s9->yMax)};
    program->setVec4Array(kS9InnerUniform, inner, 1);
    // The nine slice matrices go up as one array, so they are transposed here into a shared buffer
    // instead of one at a time by setRowMatrix. Slice i starts at float i * 16.
    float slices[9 * 16];
    for (int i = 0; i < 9; ++i) {
        float rows[16];
        rowsOf(affineOf(s9->slices[i]), rows);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                slices[i * 16 + c * 4 + r] = rows[r * 4 + c];
            }
        }
    }
    program->setMatrix4Array(kS9SliceUniform, slices, 9);
    float rows[16];
    rowsOf(affineOf(s9->toRoot), rows);
    setRowMatrix(program, kS9ToRootUniform, rows);
    rowsOf(affineOf(s9->composite), rows);
    setRowMatrix(program, kS9CompositeUniform, rows);
    // The mapping uniform is set under the same condition that puts kScale9Mapping in the program
    // key.
    if (mapping) {
        rowsOf(affineOf(*static_cast<const MATRIX*>(mapping)), rows);
        setRowMatrix(program, kS9MappingUniform, rows);
    }
}

// Returns true once program, uniforms and blend state are ready for the draw. On false the caller
// must not draw, though the current program, depth state and some uniforms may already have
// changed.
bool Opengles2RenderInterface::prepareFill(const DrawTransform* transform, const void* scale9, GPUFillStyle* style,
                                           bool stroke, float lineWidth, int32_t strokeScaleMode, int32_t blendMode,
                                           const void* scale9Mapping, bool lines) {
    // While a mask is being drawn, pushMask has colour writes off and just the shape counts, so
    // the default style replaces the caller's, which may even be null. Strokes add nothing to a
    // mask.
    if (m_drawingMask) {
        if (stroke) {
            return false;
        }
        style = &m_defaultFillStyle;
    }
    if (!style || !transform) {
        return false;
    }
    const ColorTransform* ct = hasColorTransform(transform) ? &transform->colorTransform : nullptr;
    // Blending is needed if the style is translucent or the transform can lower alpha, by a
    // multiplier below 256 or a negative offset.
    const bool needsBlend = style->translucent != 0 || (ct && (ct->aMul <= 255 || ct->aAdd < 0));
    // A drawing that carries a blend mode of its own (a display object's)
    // is drawn in that mode, whatever its caller asked.
    if (transform->hasBlendMode) {
        blendMode = transform->blendMode;
    }
    // A nonzero mode stands as it is. Mode 0 becomes 1 when alpha matters, since mode 0 turns
    // blending off and translucent pixels would overwrite what lies beneath.
    const int32_t mode = blendMode != 0 ? blendMode : (needsBlend ? 1 : 0);

    // The style type sits in the upper 16 bits, offset by one, so type 0 gives 0x10000.
    shaders::ShaderCacheHelper::Key key{static_cast<uint32_t>(style->type + 1) * 65536u, 0, m_owner, nullptr};
    auto* bitmapStyle = style->type == GPUFillStyle::kBitmap ? static_cast<GPUBitmapFillStyle*>(style) : nullptr;
    auto* gradientStyle = style->type == GPUFillStyle::kGradient ? static_cast<GPUGradientFillStyle*>(style) : nullptr;
    uint32_t textureFlags = 0;
    if (bitmapStyle) {
        if (!bitmapStyle->bitmap) {
            return false;
        }
        textureFlags = bitmapStyle->bitmap->textureFormatFlags(this);
        key.features |= bitmapStyle->matrix4x4 ? kProjective : 0;
        key.features |= bitmapStyle->vertexUV ? kVertexUVT : 0;
        key.features |= bitmapStyle->repeat == 1 ? kRepeat : 0;
        key.features |= (textureFlags & 1) ? kSwapRedBlue : 0;
        key.features |= (textureFlags & 8) ? kVideo : 0;
        key.features |= (textureFlags & 16) ? kVideoAlpha : 0;
        // Bitmap fills alone need colour transform variants: a gradient takes the transform into
        // its ramp, and a solid fill has it worked into its colour below.
        if (ct) {
            key.features |= kColorTransform | (alphaOnly(*ct) ? kAlphaOnlyTransform : 0);
        }
    } else if (gradientStyle) {
        key.features |= static_cast<uint32_t>(gradientStyle->kind) << kGradientShift;
    }
    key.features |= stroke ? kStroke : 0;
    key.features |= stroke && lines ? kGLLines : 0;
    key.features |= scale9 ? kScale9 : 0;
    key.features |= scale9Mapping ? kScale9Mapping : 0;
    // The mode is part of the key, so the same fill drawn in two modes uses two programs. This is
    // the final mode, after the transform's override and the alpha test.
    key.features |= static_cast<uint32_t>(mode & 0xFF) << kBlendShift;

    shaders::IShader* program = m_programs.find(key);
    if (!program) {
        program = buildFillProgram(key);
    }
    // A program that failed to compile or link draws nothing useful.
    if (!program || (!m_gl->isTraceOnly() && !static_cast<shaders::ShaderGLSLES2*>(program)->linked())) {
        return false;
    }
    // GL uniform calls act on the program in use, so the switch has to come before every upload
    // below.
    if (program != m_currentProgram) {
        program->use();
        m_currentProgram = program;
    }

    // Checked before any depth or uniform work. GL lines are exempt because they are widened by
    // glLineWidth and need no normal matrix.
    const Affine model = affineOf(transform->matrix);
    if (stroke && !lines && model.d * model.a - model.b * model.c == 0) {
        // No normal matrix exists for a singular transform: nothing is drawn.
        return false;
    }
    // Opaque strokes look the same however often they cover a pixel, so depth ordering is kept for
    // those that blend.
    setDepthOrdering(stroke && needsBlend);
    float view[4];
    viewTransform(view);
    program->setVec4Array(kViewTransformUniform, view, 1);
    const float modelTransform[4] = {model.a, model.b, model.c, model.d};
    program->setVec4Array(kModelTransformUniform, modelTransform, 1);
    const float modelOffset[4] = {model.tx, model.ty, m_depthValue, 1.0f};
    program->setVec4Array(kModelOffsetUniform, modelOffset, 1);
    if (scale9) {
        setScale9Uniforms(scale9, scale9Mapping);
    }
    if (stroke) {
        // Under scale-9 the requested scale mode is replaced by 6, which ignores the model matrix.
        setStrokeUniforms(model.a, model.b, model.c, model.d, lineWidth, scale9 ? 6 : strokeScaleMode, lines);
    }
    // For strokes and scale-9 the texture matrix has to start from positions already transformed
    // by the model, so the setters fold the model in before inverting.
    const bool world = stroke || scale9;
    if (bitmapStyle) {
        if (!setBitmapUniforms(*bitmapStyle, textureFlags, ct, model.a, model.b, model.c, model.d, model.tx, model.ty,
                               world)) {
            return false;
        }
    } else if (gradientStyle) {
        setGradientUniforms(*gradientStyle, ct, model.a, model.b, model.c, model.d, model.tx, model.ty, world);
    } else {
        uint32_t argb = static_cast<GPUSolidFillStyle*>(style)->color();
        // The transform works on straight alpha channels, so it comes before the premultiplication
        // below.
        if (ct) {
            argb = transformedChannel(argb >> 24, ct->aMul, ct->aAdd) << 24 |
                   transformedChannel((argb >> 16) & 0xFF, ct->rMul, ct->rAdd) << 16 |
                   transformedChannel((argb >> 8) & 0xFF, ct->gMul, ct->gAdd) << 8 |
                   transformedChannel(argb & 0xFF, ct->bMul, ct->bAdd);
        }
        // The blend factors use GL_ONE for the source, so colour must be premultiplied: 0x80FF0000
        // gives alpha 128 / 255 = 0.502 and red 0.502, not 1.
        const float alpha = static_cast<float>(argb >> 24) / 255.0f;
        const float colour[4] = {static_cast<float>((argb >> 16) & 0xFF) * alpha / 255.0f,
                                 static_cast<float>((argb >> 8) & 0xFF) * alpha / 255.0f,
                                 static_cast<float>(argb & 0xFF) * alpha / 255.0f, alpha};
        program->setVec4Array(kSolidColorUniform, colour, 1);
    }
    // Comes last, so a bitmap that fails to bind leaves the blend state alone.
    setBlendState(mode);
    return true;
}

// Works out how much the model widens a stroke and sets its width, either as a uniform in drawing
// units or, for GL lines, in pixels. The first four arguments are the model's a, b, c and d.
void Opengles2RenderInterface::setStrokeUniforms(float ma, float mb, float mc, float md, float width,
                                                 int32_t scaleMode, bool lines) {
    shaders::IShader* program = m_currentProgram;
    const float det = md * ma - mb * mc;
    const float units = static_cast<float>(m_unitsPerPixel);
    // The inverse of the linear part. With GL lines the determinant may be zero here, and the
    // uniform is then left alone.
    if (det != 0) {
        const float normal[4] = {md / det, -mb / det, -mc / det, ma / det};
        program->setVec4Array(kNormalMatrixUniform, normal, 1);
    }
    float s;
    switch (scaleMode) {
    case 4:
        s = mb + md;
        break;
    case 2:
        s = ma + mc;
        break;
    case 6:
        // Cancels the pixel size where a pixel is 20 units: 0.05 * 20 = 1, so the width passes
        // unscaled.
        s = 0.05f * units;
        break;
    default:
        // The length of the transformed vector (1, 1) divided by the square root of two. A uniform
        // scale of 2 gives sqrt(2 * (4 + 4)) / 2 = 2, and a pure rotation gives 1.
        s = std::sqrt(2.0f * ((mb + md) * (mb + md) + (ma + mc) * (ma + mc))) * 0.5f;
        break;
    }
    m_lastStrokeScale = s;
    if (lines) {
        // Converts units to pixels, with one pixel as the minimum: width 40 at scale 1 and 20
        // units per pixel gives 2.
        m_gl->glLineWidth(std::max(1.0f, units > 0 ? width * s / units : 1.0f));
    } else {
        // Half a pixel on each side is the minimum, so thin strokes stay visible: width 10 at
        // scale 1 and 20 units per pixel gives max(5, 10) = 10.
        program->setFloat(kHalfStrokeWidthUniform, std::max(s * width * 0.5f, 0.5f * units));
    }
}

// Uploads the matrix from positions to texture coordinates and binds the texture at a level that
// suits its size on screen. Returns false if there is no texture or it can't be bound.
bool Opengles2RenderInterface::setBitmapUniforms(GPUBitmapFillStyle& style, uint32_t textureFlags,
                                                 const ColorTransform* ct, float ma, float mb, float mc, float md,
                                                 float mtx, float mty, bool world) {
    IGPUTextureInterface* texture = style.bitmap;
    shaders::IShader* program = m_currentProgram;
    if (!texture) {
        return false;
    }
    if (ct) {
        setColorTransformUniforms(ct);
    }
    // Handles content that fills just part of its texture by shrinking the u and v rows. A content
    // width of 100 in a texture of 128 scales u by 99.5 / 128, so u = 1 falls half a texel inside
    // the content edge and doesn't reach the padding.
    const auto padRows = [&](float rows[16]) {
        if (textureFlags & 0x40) {
            const float su = (static_cast<float>(texture->contentWidth()) - 0.5f) / static_cast<float>(texture->width());
            const float sv =
                (static_cast<float>(texture->contentHeight()) - 0.5f) / static_cast<float>(texture->height());
            for (int c = 0; c < 4; ++c) {
                rows[c] *= su;
                rows[4 + c] *= sv;
            }
        }
    };
    int32_t level = 0;
    float rows[16];
    if (style.matrix4x4 || style.vertexUV) {
        // Works on a copy, so the padding is never written back into the style.
        std::copy_n(style.matrix3d, 16, rows);
        padRows(rows);
    } else {
        const float a = style.matrix[0], b = style.matrix[1], c = style.matrix[2], d = style.matrix[3];
        if (textureFlags & 0x20) {
            const float m = ma * a + mb * c;
            const float f = ma * b + mb * d;
            const float l = a * mc + c * md;
            const float n = b * mc + d * md;
            // A squared scale, taken from the products of the fill and model matrices; its
            // exponent therefore moves by two for each halving of size.
            const float q = std::fabs(std::max(m * m, n * n) + std::max(f * f, l * l));
            const auto bits = static_cast<int32_t>(std::bit_cast<uint32_t>(q));
            // Takes a logarithm from the float's bits. The exponent starts at bit 23, so shifting
            // by 24 halves it, which undoes the square. With m_unitsPerPixelLog2 at 4 and texels 4
            // units wide, q = 16 has bits 0x3F800000 + (2 << 24), leaving (4 - 2) << 24 and so
            // level 2. Enlarged bitmaps give a negative level, which is passed on as it is.
            const int64_t value = (int64_t{m_unitsPerPixelLog2} << 24) + 0x3F800000 - bits;
            level = static_cast<int32_t>(value >> 24);
        }
        // The cached matrix holds no model transform, so it serves just the fills whose
        // coordinates are untransformed.
        if (!world && style.textureMatrixCached) {
            std::copy_n(style.matrix3d, 16, rows);
        } else {
            Affine s;
            const auto w = static_cast<float>(texture->contentWidth());
            const auto h = static_cast<float>(texture->contentHeight());
            // Scaling by the content size makes the matrix map the unit square onto the bitmap, so
            // its inverse yields coordinates of 0..1: with a = 20 and a width of 100, x = 1000
            // gives u = 0.5.
            s.a = a * w, s.b = b * w, s.c = c * h, s.d = d * h, s.tx = style.matrix[4], s.ty = style.matrix[5];
            if (world) {
                Affine model;
                model.a = ma, model.b = mb, model.c = mc, model.d = md, model.tx = mtx, model.ty = mty;
                rowsOf(inverse(compose(model, s)), rows);
            } else {
                rowsOf(inverse(s), rows);
                // Handed to the style before padRows runs; the padding is applied on every draw,
                // and a padded copy in the cache would be shrunk twice.
                style.cacheTextureMatrix(rows);
            }
        }
        padRows(rows);
    }
    setRowMatrix(program, kTextureMatrixUniform, rows);
    if (!texture->bindTexture(this, 0, level)) {
        return false;
    }
    const GLint filter = style.smooth ? GL_LINEAR : GL_NEAREST;
    // Filters belong to the bound texture object, so they are set after bindTexture, and on each
    // draw because another style may have chosen differently for the same texture.
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return true;
}

// Binds the colour ramp, sets how it continues past its ends and uploads the matrix from positions
// to gradient space. The colour transform goes to rampFor, so the shader needs no uniform for it.
void Opengles2RenderInterface::setGradientUniforms(GPUGradientFillStyle& style, const ColorTransform* ct, float ma,
                                                   float mb, float mc, float md, float mtx, float mty, bool world) {
    shaders::IShader* program = m_currentProgram;
    if (GLGPUGradientRamp* ramp = rampFor(style.rampRecord(), ct)) {
        ramp->bindTexture(this, 0, 0);
    }
    if (style.kind == 2) {
        const float f = style.focalPoint;
        program->setFloat(kFocalUniform, f);
        // Depends on the focal point alone, so it is computed once here: 0.5 gives 1 - 0.25 =
        // 0.75.
        program->setFloat(kFocalDenomUniform, 1.0f - f * f);
    }
    // The wrap mode applies to whichever texture is bound, so the ramp must be bound first.
    const GLint wrap = style.spreadMode == 1 ? GL_REPEAT : style.spreadMode == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    Affine g;
    g.a = style.matrix[0], g.b = style.matrix[1], g.c = style.matrix[2], g.d = style.matrix[3];
    g.tx = style.matrix[4], g.ty = style.matrix[5];
    if (world) {
        Affine model;
        model.a = ma, model.b = mb, model.c = mc, model.d = md, model.tx = mtx, model.ty = mty;
        g = compose(model, g);
    }
    // Keeps a collapsed gradient invertible, since inverse would otherwise fall back to the
    // identity and lose the remaining axis. Kind 0 gets d = 1 in place of a zero, while kind 1
    // gets a tiny scale on each zero axis.
    if (g.b == 0 || g.c == 0) {
        if (style.kind == 0 && g.d == 0) {
            g.d = 1;
        } else if (style.kind == 1) {
            g.a = g.a == 0 ? 0.000001f : g.a;
            g.d = g.d == 0 ? 0.000001f : g.d;
        }
    }
    float rows[16];
    rowsOf(inverse(g), rows);
    setRowMatrix(program, kTextureMatrixUniform, rows);
    // Keeps the linear part alone: rows[0], rows[1], rows[4] and rows[5] are the x and y factors
    // of u and v, without the translations.
    m_lastTextureMatrix[0] = rows[0], m_lastTextureMatrix[1] = rows[1], m_lastTextureMatrix[2] = rows[4];
    m_lastTextureMatrix[3] = rows[5];
}
