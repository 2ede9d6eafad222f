// Fixed-purpose preparations beside the general fills: a textured copy of a
// rectangle (prepareBlit), coloured glyph quads from an alpha texture
// (prepareText), a whole texture at a scale (drawTextureScaled) and a
// perspective-textured convex polygon (drawTexturedPolygon).
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/DrawTransform.h"

#include <algorithm>

namespace {

// Blit and text programs share the m_programs cache, so the first word of a key tells the two
// families apart, whatever bits follow in the second.
constexpr uint32_t kBlitKind = 0x1000000;
constexpr uint32_t kTextKind = 0x2000000;
constexpr uint32_t kBlitColorTransformFeature = 0x2;
constexpr uint32_t kBlitAlphaOnlyFeature = 0x8000;
constexpr uint32_t kBlitBlendShift = 16;

constexpr const char* kBlitViewTransform = "u_viewTransform";
constexpr const char* kBlitModelTransform = "u_modelTransform";
constexpr const char* kBlitModelOffset = "u_modelOffset";
constexpr const char* kBlitTextureMatrix = "u_textureMatrix";

// Shared tail of both vertex shaders. It reads a variable named object, which the body text
// appended before it must declare. The model vec4 holds a, b, c, d, giving x' = a*x + c*y + tx and
// y' = b*x + d*y + ty. The view vec4 has its scales in xy and its offsets in zw, and the z of the
// model offset passes straight through as depth.
const char* const kBlitPlacedVertex =
    "vec4 world = vec4(object.x * u_modelTransform.x + object.y * u_modelTransform.z + u_modelOffset.x, "
    "object.y * u_modelTransform.w + object.x * u_modelTransform.y + u_modelOffset.y, u_modelOffset.z, 1.0);\n"
    "gl_Position = vec4(u_viewTransform.x * world.x + u_viewTransform.z, "
    "u_viewTransform.y * world.y + u_viewTransform.w, world.z, 1.0);\n";

}  // namespace

// Builds the program and hands it to m_programs under the key. One that fails to link is deleted
// and not cached, so the next request with that key builds again. A trace-only GL skips the link
// check.
shaders::IShader* Opengles2RenderInterface::adoptProgram(const shaders::ShaderCacheHelper::Key& key,
                                                         shaders::IShaderBuilder& builder) {
    shaders::IShader* program = builder.createShader();
    // With no current program on record, the next useProgram calls use() whatever it is given. A
    // bare pointer match would not do, since a new program can get the address of a deleted one.
    m_currentProgram = nullptr;
    if (!program || (!m_gl->isTraceOnly() && !static_cast<shaders::ShaderGLSLES2*>(program)->linked())) {
        delete program;
        return nullptr;
    }
    m_programs.insert(key, program);
    return program;
}

// Skips redundant switches by comparing pointers, so code that changes the GL program by another
// route has to clear m_currentProgram.
void Opengles2RenderInterface::useProgram(shaders::IShader* program) {
    if (program != m_currentProgram) {
        program->use();
        m_currentProgram = program;
    }
}

// Sets up program, uniforms, blending and texture so that a unit square drawn next, as by
// drawUnitQuad, shows sourceRect inside destRect. Nothing is drawn here. On false some of the
// state may already have changed, and the caller must not draw.
bool Opengles2RenderInterface::prepareBlit(IGPUTextureInterface* source, const SRECT* sourceRect,
                                           const SRECT* destRect, const DrawTransform* transform) {
    if (!source || !sourceRect || !destRect || !m_target) {
        return false;
    }
    // Blend mode and colour transform are all that is taken from the transform; its matrix plays
    // no part, as destRect is already in target pixels. Mode 1 stands in when no blend mode is
    // given.
    const int32_t mode = transform && transform->hasBlendMode ? transform->blendMode : 1;
    const ColorTransform* ct = transform && transform->colorTransform.flags != 0 ? &transform->colorTransform : nullptr;
    const bool alphaOnly = ct && gpu_program::alphaOnlyTransform(*ct);
    // The blend mode has a byte of its own, above the feature bits: in the
    // low bits mode 3 would read as mode 1 with a colour transform.
    const shaders::ShaderCacheHelper::Key key{
        kBlitKind,
        static_cast<uint32_t>(mode & 0xFF) << kBlitBlendShift | (ct ? kBlitColorTransformFeature : 0) |
            (alphaOnly ? kBlitAlphaOnlyFeature : 0),
        m_owner, nullptr};
    shaders::IShader* program = m_programs.find(key);
    if (!program) {
        shaders::ShaderBuilderGLSL builder(m_gl);
        builder.reset();
        // Texture coordinates in full precision (see the filter passes).
        builder.appendDeclarations(gpu_program::kVertexStage, "precision highp float;\nattribute vec2 a_position;\n"
                                            "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\n"
                                            "uniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\n"
                                            "varying vec2 v_texCoord;\n");
        builder.addAttribute(kPositionAttribute, "a_position");
        builder.appendBody(gpu_program::kVertexStage, "vec4 object = vec4(a_position, 0.0, 1.0);\n"
                                    "v_texCoord = (u_textureMatrix * object).xy;\n");
        builder.appendBody(gpu_program::kVertexStage, kBlitPlacedVertex);
        // GLSL ES wants extension directives ahead of all other shader text, so this call comes
        // before the first fragment declarations.
        gpu_program::appendFetchExtension(builder, m_hasFramebufferFetch, static_cast<uint32_t>(mode));
        builder.appendDeclarations(gpu_program::kFragmentStage, "precision mediump float;\nvarying vec2 v_texCoord;\n"
                                              "uniform sampler2D u_texture;\n");
        builder.addSampler(0, "u_texture");
        builder.appendBody(gpu_program::kFragmentStage, "vec4 cur_color = texture2D(u_texture, v_texCoord);\n");
        if (ct) {
            gpu_program::appendColorTransformStep(builder, alphaOnly);
        }
        gpu_program::appendBlendStep(builder, m_hasFramebufferFetch, static_cast<uint32_t>(mode));
        builder.appendBody(gpu_program::kFragmentStage, "gl_FragColor = cur_color;\n");
        program = adoptProgram(key, builder);
        if (!program) {
            return false;
        }
    }
    useProgram(program);

    const auto sw = static_cast<float>(source->width());
    const auto sh = static_cast<float>(source->height());
    // Both sizes are divisors below, so an empty source ends the blit here.
    if (sw <= 0 || sh <= 0) {
        return false;
    }
    // Column-major: x scale, y scale, then the translation column.
    float texture[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Maps the unit square onto the source rectangle in texture fractions. For xmin 50 and xmax
    // 150 in a source 200 wide, the scale is 0.5 and the translation 0.25, so x = 0 reads u = 0.25
    // and x = 1 reads u = 0.75.
    texture[0] = static_cast<float>(sourceRect->xmax - sourceRect->xmin) / sw;
    texture[5] = static_cast<float>(sourceRect->ymax - sourceRect->ymin) / sh;
    texture[12] = static_cast<float>(sourceRect->xmin) / sw;
    texture[13] = static_cast<float>(sourceRect->ymin) / sh;
    // For these textures the fractions are scaled again, translation included, to end half a texel
    // inside the content. With content 100 wide in a width of 128, the factor is 99.5 / 128, so a
    // u of 1 becomes about 0.777 and sampling stays off the texels past the content.
    if (source->textureFormatFlags(this) & 0x40) {
        const float su = (static_cast<float>(source->contentWidth()) - 0.5f) / sw;
        const float sv = (static_cast<float>(source->contentHeight()) - 0.5f) / sh;
        texture[0] *= su, texture[12] *= su;
        texture[5] *= sv, texture[13] *= sv;
    }
    program->setMatrix4Array(kBlitTextureMatrix, texture, 1);

    const auto tw = static_cast<float>(m_targetWidth);
    const auto th = static_cast<float>(m_targetHeight);
    // Pixels to clip space: in a target 200 wide, x = 0 gives -1 and x = 200 gives 1. For a screen
    // canvas y is flipped, so in a height of 100, y = 25 gives 0.5 instead of -0.5.
    float view[4] = {2.0f / tw, 2.0f / th, -1.0f, -1.0f};
    if (m_target->flags() & kCanvasScreen) {
        view[1] = -2.0f / th;
        view[3] = 1.0f;
    }
    program->setVec4Array(kBlitViewTransform, view, 1);
    const float model[4] = {static_cast<float>(destRect->xmax - destRect->xmin), 0, 0,
                            static_cast<float>(destRect->ymax - destRect->ymin)};
    program->setVec4Array(kBlitModelTransform, model, 1);
    const float offset[4] = {static_cast<float>(destRect->xmin), static_cast<float>(destRect->ymin), 0, 1};
    program->setVec4Array(kBlitModelOffset, offset, 1);

    setBlendState(mode);
    setDepthOrdering(false);
    if (ct) {
        setColorTransformUniforms(ct);
    }
    // The filter calls below act on the bound texture, so the bind has to come first. The nearest
    // filter belongs to the texture object and stays in force until it is set again.
    if (!source->bindTexture(this, 0, 0)) {
        return false;
    }
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

// Readies the state for glyph triangles that carry their own positions, texel coordinates and
// colours; drawTexturedTriangles then issues them. The program is cached per text blend mode.
bool Opengles2RenderInterface::prepareText(const DrawTransform* transform, IGPUTextureInterface* glyphTexture) {
    if (!transform || !glyphTexture) {
        return false;
    }
    const auto mode = static_cast<uint32_t>(m_textBlendMode);
    const shaders::ShaderCacheHelper::Key key{kTextKind, mode, m_owner, nullptr};
    shaders::IShader* program = m_programs.find(key);
    if (!program) {
        shaders::ShaderBuilderGLSL builder(m_gl);
        builder.reset();
        builder.appendDeclarations(gpu_program::kVertexStage, "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\n"
                                            "uniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\n"
                                            "attribute vec2 a_position;\nattribute vec2 a_texCoord;\n"
                                            "attribute vec4 a_color;\nvarying vec2 v_texCoord;\n"
                                            "varying vec4 v_color;\n");
        builder.addAttribute(kPositionAttribute, "a_position");
        builder.addAttribute(kTextureAttribute, "a_texCoord");
        // Four bytes per vertex: the word 0xFF112233 lies in little-endian memory as 33 22 11 FF
        // and arrives with r = 0x33, so the bgra swizzle below brings red back to 0x11.
        builder.addAttribute(kColorAttribute, "a_color");
        // The colour bytes of a vertex are an ARGB word: B, G, R, A in memory.
        builder.appendBody(gpu_program::kVertexStage, "vec4 object = vec4(a_position, 0.0, 1.0);\n"
                                    "v_texCoord = (u_textureMatrix * vec4(a_texCoord, 0.0, 1.0)).xy;\n"
                                    "v_color = a_color.bgra;\n");
        builder.appendBody(gpu_program::kVertexStage, kBlitPlacedVertex);
        gpu_program::appendFetchExtension(builder, m_hasFramebufferFetch, mode);
        builder.appendDeclarations(gpu_program::kFragmentStage, "precision mediump float;\nuniform sampler2D u_texture;\n"
                                              "varying vec2 v_texCoord;\nvarying vec4 v_color;\n");
        builder.addSampler(0, "u_texture");
        // Vertex colours come in unmultiplied and leave premultiplied. Red at alpha 0.5 under a
        // glyph alpha of 0.5 gives alpha 0.25 and then red 0.25. Alpha has to be scaled first,
        // because the colour step uses the result.
        builder.appendBody(gpu_program::kFragmentStage, "vec4 cur_color = v_color;\n"
                                      "cur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
                                      "cur_color.rgb *= cur_color.a;\n");
        gpu_program::appendBlendStep(builder, m_hasFramebufferFetch, mode);
        builder.appendBody(gpu_program::kFragmentStage, "gl_FragColor = cur_color;\n");
        program = adoptProgram(key, builder);
        if (!program) {
            return false;
        }
    }
    useProgram(program);
    setDepthOrdering(false);
    float view[4];
    viewTransform(view);
    program->setVec4Array(kBlitViewTransform, view, 1);
    float m[6];
    // The matrix places the glyphs. The shader has no colour transform step, so one in the
    // transform has no effect on text; the colours have to be final in the vertices.
    modelOf(*transform, m);
    const float model[4] = {m[0], m[1], m[2], m[3]};
    program->setVec4Array(kBlitModelTransform, model, 1);
    const float offset[4] = {m[4], m[5], m_depthValue, 1.0f};
    program->setVec4Array(kBlitModelOffset, offset, 1);
    // The glyph texture as an unsmoothed, clipped bitmap at the identity:
    // texel coordinates become fractions.
    GPUBitmapFillStyle glyphs;
    glyphs.bitmap = glyphTexture;
    if (!setBitmapUniforms(glyphs, glyphTexture->textureFormatFlags(this), nullptr, 1, 0, 0, 1, 0, 0, false)) {
        return false;
    }
    setBlendState(m_textBlendMode);
    return true;
}

// Copies the matrix but keeps just the texture pointer, so the texture must stay alive until the
// last drawTextBatch that uses it.
void Opengles2RenderInterface::setTextBatchState(const MATRIX* matrix, IGPUTextureInterface* texture) {
    m_textBatchMatrix = matrix ? *matrix : MATRIX{};
    m_textBatchTexture = texture;
}

// Draws one batch with the matrix and texture of the last setTextBatchState. The whole preparation
// runs for each batch, so other draws may come in between. A null texture makes prepareText fail,
// and the batch is dropped without a report.
void Opengles2RenderInterface::drawTextBatch(const float* positions, const float* textureCoordinates,
                                             const uint32_t* colours, int32_t /*vertexCount*/,
                                             const uint16_t* indices, int32_t indexCount) {
    DrawTransform transform;
    transform.matrix = m_textBatchMatrix;
    transform.colorTransform = kIdentityColorTransform;
    if (indexCount <= 0 || !prepareText(&transform, m_textBatchTexture)) {
        return;
    }
    drawTexturedTriangles(positions, textureCoordinates, colours, indices, indexCount);
}

// The bitmap matrix and the rectangle take the same scale, so the whole content fits the rectangle
// exactly: content of 100 x 50 at scale 0.5 fills 50 x 25 in the transform's object space.
bool Opengles2RenderInterface::drawTextureScaled(IGPUTextureInterface* texture, const DrawTransform* transform,
                                                 float scale) {
    if (!texture) {
        return false;
    }
    GPUBitmapFillStyle style;
    style.bitmap = texture;
    style.setMatrix(scale, 0, 0, scale, 0, 0);
    style.smooth = 1;
    if (!prepareFill(transform, nullptr, &style, false, 0, 0, 1, nullptr, false)) {
        return false;
    }
    return fillRect(0, 0, static_cast<float>(texture->contentWidth()) * scale,
                    static_cast<float>(texture->contentHeight()) * scale);
}

// The nine matrix values, row by row, turn a point into u, v and w: at (10, 20), rows 1 0 0, 0 1 0
// and 0 0 2 give 10, 20 and 2, hence texture position (5, 10). Returns 1 when drawn and 0 when
// not.
int32_t Opengles2RenderInterface::drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform,
                                                      int32_t count, const float* vertices, const float matrix[9]) {
    constexpr int32_t kMaxPoints = 16;
    // The upper limit matches the fixed points array below; a polygon needs at least three
    // corners.
    if (!texture || !vertices || !matrix || count < 3 || count > kMaxPoints) {
        return 0;
    }
    // The mapping as a 4 x 4 texture matrix (row by row, columns x, y, z,
    // constant): u and v in the first two rows, w in the third, which the
    // projective lookup divides by.
    const float rows[16] = {matrix[0], matrix[1], 0, matrix[2], matrix[3], matrix[4], 0, matrix[5],
                            matrix[6], matrix[7], 0, matrix[8], 0,         0,         0, 1};
    GPUBitmapFillStyle style;
    style.bitmap = texture;
    style.setMatrix3D(rows);
    style.smooth = 1;
    style.translucent = 1;
    if (!prepareFill(transform, nullptr, &style, false, 0, 0, 1, nullptr, false)) {
        return 0;
    }
    float points[kMaxPoints * 2];
    for (int32_t i = 0; i < count; ++i) {
        // Input vertices are four floats apart, and the first two are the position; the other two
        // are skipped.
        points[2 * i] = vertices[4 * i];
        points[2 * i + 1] = vertices[4 * i + 1];
    }
    setAttribute(kPositionAttribute, points, 2, 0, GL_FLOAT, false);
    // The fan joins each edge to vertex 0, so the corners must run in order around a convex
    // outline. Five corners give three triangles.
    m_gl->glDrawArrays(GL_TRIANGLE_FAN, 0, count);
    return 1;
}
