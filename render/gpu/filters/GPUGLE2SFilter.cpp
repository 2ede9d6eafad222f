/*
 * Runs a filter as a chain of quad draws, one per pass. The pass loop asks the subclass for a pass
 * count, has it fill a record, then finds or builds the matching program and draws. A result that
 * is not final lands in a scratch texture and becomes the next input, with inputBounds carrying
 * its rectangle along; the last pass of the last filter goes to the render target. Key, shader
 * text and uniforms are worked out separately from the same record and settings, so a change to
 * one has to be matched in the others.
 */
#include "render/gpu/filters/GPUGLE2SFilter.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/DrawTransform.h"

namespace {

// Null both without settings and for a transform with no flags set. The key, the shader code and
// the uniforms ask through this one test, so they agree on whether the transform step exists.
const ColorTransform* passColorTransform(const DrawTransform* settings) {
    return settings && settings->colorTransform.flags != 0 ? &settings->colorTransform : nullptr;
}

int32_t passBlendMode(const DrawTransform* settings) {
    return settings && settings->hasBlendMode ? settings->blendMode : 1;
}

// The unit square onto rect, in fractions of a texture of the inverse size.
void passTextureMatrix(const GPUFloatRect& rect, float sx, float sy, float out[16]) {
    // Column-major, so the translation sits in the last four values. For a rect from 16 to 48 in a
    // texture 64 wide (sx = 1/64) the x scale is 0.5 and the offset 0.25: the quad's 0 reads at
    // 0.25 and its 1 at 0.75.
    const float m[16] = {sx * rect.width(), 0, 0, 0, 0, sy * rect.height(), 0, 0, 0, 0, 1, 0,
                         sx * rect.x1,      sy * rect.y1, 0, 1};
    for (int i = 0; i < 16; ++i) {
        out[i] = m[i];
    }
}

}  // namespace

// Flags 1, blend mode 3 and a full colour transform give 0x01030002. A final pass with blend mode
// 0 and no transform shares its key with an intermediate pass, which is harmless because the
// generated code is then the same.
shaders::ShaderCacheHelper::Key GPUGLE2SFilter::passKey(const GPUFilterPass& record, bool finalPass,
                                                        const DrawTransform* settings) const {
    uint32_t features = static_cast<uint32_t>(record.flags) << 24;
    if (finalPass) {
        features |= static_cast<uint32_t>(passBlendMode(settings) & 0xFF) << 16;
        if (const ColorTransform* ct = passColorTransform(settings)) {
            features |= kColorTransformFeature | (gpu_program::alphaOnlyTransform(*ct) ? kAlphaOnlyFeature : 0);
        }
    }
    return {record.variant, features, m_renderer->owner(), nullptr};
}

// The generated code may depend on nothing but the key: on a hit emitPassCode does not run, so a
// subclass must not set up state there that a draw needs.
shaders::IShader* GPUGLE2SFilter::passProgram(int32_t pass, bool finalPass, const GPUFilterPass& record,
                                              const DrawTransform* settings) {
    const shaders::ShaderCacheHelper::Key key = passKey(record, finalPass, settings);
    if (shaders::IShader* cached = m_renderer->programs().find(key)) {
        return cached;
    }
    host::GLFunctions& gl = m_renderer->gl();
    const bool twoTextures = (record.flags & GPUFilterPass::kReadsSourceCopy) != 0;
    const auto mode = finalPass ? static_cast<uint32_t>(passBlendMode(settings)) : 0u;
    const bool fetch = m_renderer->hasFramebufferFetch();

    shaders::ShaderBuilderGLSL builder(&gl);
    builder.reset();
    // Positions and texture coordinates in full precision: in mediump the
    // coordinates of a 128-texel texture land a few hundredths of a texel
    // off (on Mesa), and every linear pass blurs the image a little.
    builder.appendDeclarations(gpu_program::kVertexStage, "precision highp float;\nattribute vec2 a_position;\n"
                                        "uniform vec4 u_viewTransform;\nuniform mat4 u_modelMatrix;\n");
    builder.addAttribute(Opengles2RenderInterface::kPositionAttribute, "a_position");
    builder.appendBody(gpu_program::kVertexStage, "vec4 object_pos = vec4(a_position, 0.0, 1.0);\n");
    // GLSL ES wants extension directives ahead of other shader code, so this comes before the
    // fragment stage's precision statement.
    gpu_program::appendFetchExtension(builder, fetch, mode);
    builder.appendDeclarations(gpu_program::kFragmentStage, "precision mediump float;\n");
    // With a source copy, unit 0 holds the copy and unit 1 the pass input, and cur_color starts as
    // the copy. Reading u_texture1 and combining the two is left to emitPassCode.
    if (twoTextures) {
        builder.appendDeclarations(gpu_program::kVertexStage, "varying vec2 v_texCoord0;\n");
        builder.appendDeclarations(gpu_program::kVertexStage, "varying vec2 v_texCoord1;\n");
        builder.appendDeclarations(gpu_program::kVertexStage, "uniform mat4 u_textureMatrix0;\n");
        builder.appendDeclarations(gpu_program::kVertexStage, "uniform mat4 u_textureMatrix1;\n");
        builder.appendBody(gpu_program::kVertexStage, "v_texCoord0 = (u_textureMatrix0 * object_pos).xy;\n"
                                    "v_texCoord1 = (u_textureMatrix1 * object_pos).xy;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "varying vec2 v_texCoord0;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "varying vec2 v_texCoord1;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "uniform sampler2D u_texture0;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "uniform sampler2D u_texture1;\n");
        builder.addSampler(0, "u_texture0");
        builder.addSampler(1, "u_texture1");
        builder.appendBody(gpu_program::kFragmentStage, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
    } else {
        // The input's matrix is called u_textureMatrix1 in this layout too, so drawPass can set it
        // without asking which layout the program has.
        builder.appendDeclarations(gpu_program::kVertexStage, "varying vec2 v_texCoord;\n");
        builder.appendDeclarations(gpu_program::kVertexStage, "uniform mat4 u_textureMatrix1;\n");
        builder.appendBody(gpu_program::kVertexStage, "v_texCoord = (u_textureMatrix1 * object_pos).xy;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "varying vec2 v_texCoord;\n");
        builder.appendDeclarations(gpu_program::kFragmentStage, "uniform sampler2D u_texture;\n");
        builder.addSampler(0, "u_texture");
        builder.appendBody(gpu_program::kFragmentStage, (record.flags & GPUFilterPass::kOpaqueStart)
                                          ? "vec4 cur_color = vec4(1.0);\n"
                                          : "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    }
    builder.appendBody(gpu_program::kVertexStage, "vec4 world_pos = u_modelMatrix * object_pos;\n"
                                "gl_Position = vec4(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw, "
                                "world_pos.z, 1.0);\n");
    // The filter's code works on cur_color before the colour transform and the blend step, so both
    // act on the filtered colour and not on the input.
    emitPassCode(pass, &builder);
    if (finalPass) {
        if (const ColorTransform* ct = passColorTransform(settings)) {
            gpu_program::appendColorTransformStep(builder, gpu_program::alphaOnlyTransform(*ct));
        }
    }
    gpu_program::appendBlendStep(builder, fetch, mode);
    builder.appendBody(gpu_program::kFragmentStage, "gl_FragColor = cur_color;\n");
    return m_renderer->adoptProgram(key, builder);
}

// False means that a program could not be built, or that a target was missing or could not be
// bound. On success placement tells where a result kept in a texture belongs.
bool GPUGLE2SFilter::applyToTexture(SRECT, IGPUTextureInterface* input, bool, bool lastFilter, SRECT* inputBounds,
                                    GPUFloatRect* placement, const void* renderSettings, float scaleX, float scaleY) {
    // Stored ahead of beginFilter, because the blur turns its sizes into device pixels there.
    m_deviceScaleX = scaleX;
    m_deviceScaleY = scaleY;
    const auto* settings = static_cast<const DrawTransform*>(renderSettings);
    host::GLFunctions& gl = m_renderer->gl();
    const int32_t passes = beginFilter(*inputBounds, *placement);
    GPUFilterPass record;
    for (int32_t i = 0; i < passes; ++i) {
        // A copy, since setupPass also gets the pointer to the live bounds and could change them
        // while it still needs the pass's own input rectangle.
        const SRECT passInput = *inputBounds;
        // One record serves the whole loop; without the reset a clear flag or an output offset of
        // the previous pass would carry over into this one.
        record.reset();
        setupPass(i, inputBounds, passInput, &record);
        if (lastFilter && i == passes - 1) {
            shaders::IShader* program = passProgram(i, true, record, settings);
            Canvas* target = m_renderer->target();
            if (!program || !target) {
                return false;
            }
            if (target->flags() & kCanvasOffscreenTarget) {
                m_renderer->forgetOffscreenBinding();
            }
            // A target that cannot be bound again receives nothing: drawing
            // anyway would land in whatever framebuffer is bound now.
            if (!m_renderer->bindTarget(target)) {
                return false;
            }
            // The record's rectangle is relative to the placement, and here it becomes a target
            // position: a placement at 100 with an offset of -3 starts drawing at 97.
            record.destRect.offset(placement->x1 + record.outputOffsetX, placement->y1 + record.outputOffsetY);
            // The clip holds two corners while glScissor takes an origin and a size: {10, 20, 110,
            // 70} becomes 100 by 50 at (10, 20). The scissor also bounds a clear made by drawPass.
            const int32_t* clip = m_renderer->scissor();
            gl.glScissor(clip[0], clip[1], clip[2] - clip[0], clip[3] - clip[1]);
            gl.glEnable(GL_SCISSOR_TEST);
            drawPass(program, input, target->width(), target->height(), i, true, record, settings);
            m_renderer->setCurrentProgram(nullptr);
            return true;
        }
        shaders::IShader* program = passProgram(i, false, record, settings);
        if (!program) {
            return false;
        }
        // The clip is in render target coordinates and would cut pieces out of a scratch image.
        gl.glDisable(GL_SCISSOR_TEST);
        const bool intoSourceCopy = (record.flags & GPUFilterPass::kIntoSourceCopy) != 0;
        Opengles2Texture* target = intoSourceCopy ? m_renderer->filterSourceCopy() : m_renderer->filterSpare();
        // Sized by the far edges and not by the width, because bounds count from the texture's
        // corner: an image from 16 to 116 needs 116 texels.
        target->ensureSize(record.outputBounds.xmax, record.outputBounds.ymax);
        m_renderer->bindFilterFramebuffer(true);
        if (!target->attachToFramebuffer()) {
            target->discardTexture(m_renderer, false);
            return false;
        }
        drawPass(program, input, target->width(), target->height(), i, false, record, settings);
        m_renderer->bindFilterFramebuffer(false);
        // The texture just drawn is the next input, so the swap frees the other one as the next
        // spare; otherwise the next pass would draw into what it reads. The source copy stands
        // outside this exchange.
        if (!intoSourceCopy) {
            m_renderer->swapFilterTextures();
        }
        *inputBounds = record.outputBounds;
        m_renderer->setCurrentProgram(nullptr);
        input = target;
    }
    // This is the last pass's record, so a filter has to report its whole shift and final size
    // there. An offset of -3 and a width of 106 turn a placement from 50 to 150 into 47 to 153.
    // With no passes the placement stays as it was.
    if (passes > 0) {
        const float width = record.destRect.width();
        const float height = record.destRect.height();
        placement->x1 += record.outputOffsetX;
        placement->y1 += record.outputOffsetY;
        placement->x2 = placement->x1 + width;
        placement->y2 = placement->y1 + height;
    }
    return true;
}

// The caller has already bound the framebuffer and chosen the scissor state; both the clear and
// the draw depend on that.
void GPUGLE2SFilter::drawPass(shaders::IShader* program, IGPUTextureInterface* input, int32_t targetWidth,
                              int32_t targetHeight, int32_t pass, bool finalPass, const GPUFilterPass& record,
                              const DrawTransform* settings) {
    host::GLFunctions& gl = m_renderer->gl();
    // Uniforms go to the program in use, so this precedes the setters below.
    m_renderer->useProgram(program);
    m_renderer->setBlendState(finalPass ? passBlendMode(settings) : 0);
    m_renderer->setDepthOrdering(false);

    // Maps target pixels to clip space: in a target 200 wide, x = 50 becomes 50 * 2/200 - 1 =
    // -0.5.
    const float view[4] = {2.0f / static_cast<float>(targetWidth), 2.0f / static_cast<float>(targetHeight), -1.0f,
                           -1.0f};
    program->setVec4Array("u_viewTransform", view, 1);
    const float inputInvWidth = 1.0f / static_cast<float>(input->width());
    const float inputInvHeight = 1.0f / static_cast<float>(input->height());
    float matrix[16];
    passTextureMatrix(record.sourceRect, inputInvWidth, inputInvHeight, matrix);
    program->setMatrix4Array("u_textureMatrix1", matrix, 1);
    const bool twoTextures = (record.flags & GPUFilterPass::kReadsSourceCopy) != 0;
    Opengles2Texture* sourceCopy = m_renderer->filterSourceCopy();
    float secondInvWidth = 0;
    float secondInvHeight = 0;
    if (twoTextures) {
        secondInvWidth = 1.0f / static_cast<float>(sourceCopy->width());
        secondInvHeight = 1.0f / static_cast<float>(sourceCopy->height());
        passTextureMatrix(record.secondRect, secondInvWidth, secondInvHeight, matrix);
        program->setMatrix4Array("u_textureMatrix0", matrix, 1);
    }
    const float model[16] = {record.destRect.width(), 0, 0, 0, 0, record.destRect.height(), 0, 0, 0, 0, 1, 0,
                             record.destRect.x1,      record.destRect.y1, 0, 1};
    program->setMatrix4Array("u_modelMatrix", model, 1);
    if (finalPass) {
        if (const ColorTransform* ct = passColorTransform(settings)) {
            m_renderer->setColorTransformUniforms(ct);
        }
    }
    // Runs before units 0 and 1 are bound, so a subclass can bind a further texture here on a unit
    // of its own. The second texture's inverse sizes are 0 when there is none.
    setPassUniforms(pass, secondInvWidth, secondInvHeight, inputInvWidth, inputInvHeight, record, program);
    // Scratch textures are reused, so what lies outside the destination rectangle would still show
    // an earlier image without this clear.
    if (record.flags & GPUFilterPass::kClear) {
        gl.glClearColor(record.clearColor[0], record.clearColor[1], record.clearColor[2], record.clearColor[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    // The order has to match the sampler units given in passProgram.
    IGPUTextureInterface* bound[2] = {input, nullptr};
    if (twoTextures) {
        bound[0] = sourceCopy;
        bound[1] = input;
    }
    for (int32_t unit = 0; unit < 2 && bound[unit]; ++unit) {
        bound[unit]->bindTexture(m_renderer, unit, 0);
        if (record.filterMode == GPUFilterPass::kNearest || record.filterMode == GPUFilterPass::kLinear) {
            const GLint filter = record.filterMode == GPUFilterPass::kLinear ? GL_LINEAR : GL_NEAREST;
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        // OpenGL ES 2 treats a texture whose sides are not powers of two as incomplete unless it
        // clamps, and it then samples black.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_renderer->drawUnitQuad();
    for (int32_t unit = 1; unit >= 0; --unit) {
        if (bound[unit]) {
            bound[unit]->unbindTexture(m_renderer, unit);
        }
    }
    // endPass starts with unit 0 active and has to leave it so if it switches units to release a
    // texture.
    gl.glActiveTexture(GL_TEXTURE0);
    endPass(pass);
}
