#include "render/gpu/filters/GPUGLESFilterColorMatrix.h"

#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kColorMatrixVariant = 257;
constexpr uint32_t kConvolutionCopy = 258;
constexpr uint32_t kConvolutionPadding = 0x10102;
constexpr uint32_t kConvolutionTaps = 0x103;

constexpr const char* kUnpremultiply = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
constexpr const char* kPremultiply = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";
// Straight colour beyond 0..1 would premultiply into channels above their
// alpha (an invalid premultiplied pixel that later blending brightens):
// limited first, as the software passes limit each channel.
constexpr const char* kLimit = "cur_color = clamp(cur_color, 0.0, 1.0);\n";

}  // namespace

// ---- Colour matrix

void GPUGLESFilterColorMatrix::setupPass(int32_t, SRECT*, const SRECT& input, GPUFilterPass* record) {
    record->variant = kColorMatrixVariant;
    record->setCopy(input);
    record->filterMode = GPUFilterPass::kNearest;
}

void GPUGLESFilterColorMatrix::emitPassCode(int32_t, shaders::IShaderBuilder* builder) {
    builder->appendDeclarations(gpu_program::kFragmentStage,
                                "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    builder->appendBody(gpu_program::kFragmentStage, kUnpremultiply);
    builder->appendBody(gpu_program::kFragmentStage,
                        "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n");
    builder->appendBody(gpu_program::kFragmentStage, kLimit);
    builder->appendBody(gpu_program::kFragmentStage, kPremultiply);
}

void GPUGLESFilterColorMatrix::setPassUniforms(int32_t, float, float, float, float, const GPUFilterPass&,
                                               shaders::IShader* program) {
    const float* m = static_cast<const ColorMatrixFilter*>(m_filter)->matrix;
    // A row vector times the matrix: output j sums column j, which holds
    // the filter's row j.
    float matrix[16];
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            matrix[j * 4 + i] = m[5 * j + i];
        }
    }
    program->setMatrix4Array("u_colorFilterMatrix", matrix, 1);
    const float bias[4] = {m[4] * 0.00390625f, m[9] * 0.00390625f, m[14] * 0.00390625f, m[19] * 0.00390625f};
    program->setVec4Array("u_colorFilterBias", bias, 1);
}

// ---- Convolution

const ConvolutionFilter& GPUGLESFilterConvolution::convolution() const {
    return *static_cast<const ConvolutionFilter*>(m_filter);
}

int32_t GPUGLESFilterConvolution::count() const {
    const ConvolutionFilter& c = convolution();
    if (!c.matrix || c.matrixX <= 0 || c.matrixY <= 0 || int64_t{c.matrixX} * c.matrixY > c.matrixCapacity) {
        return 0;
    }
    return c.matrixX * c.matrixY;
}

uint32_t GPUGLESFilterConvolution::convolveVariant() const {
    const ConvolutionFilter& c = convolution();
    return kConvolutionTaps | (c.bias != 0 ? 0x10000u : 0) | (c.clamp ? 0x20000u : 0) |
           (c.preserveAlpha ? 0x40000u : 0) | static_cast<uint32_t>(count()) * 0x80000u;
}

int32_t GPUGLESFilterConvolution::beginFilter(const SRECT&, const GPUFloatRect&) {
    const ConvolutionFilter& c = convolution();
    if (count() == 0) {
        m_passes = 1;
        return 1;
    }
    m_hx = std::ceil(static_cast<float>(c.matrixX - 1) * 0.5f);
    m_hy = std::ceil(static_cast<float>(c.matrixY - 1) * 0.5f);
    m_passes = 2;
    return 2;
}

void GPUGLESFilterConvolution::setupPass(int32_t pass, SRECT*, const SRECT& input, GPUFilterPass* record) {
    const ConvolutionFilter& c = convolution();
    const auto w = static_cast<float>(input.xmax - input.xmin);
    const auto h = static_cast<float>(input.ymax - input.ymin);
    if (m_passes == 1) {
        record->variant = kConvolutionCopy;
        record->setCopy(input);
        record->filterMode = GPUFilterPass::kNearest;
        return;
    }
    if (pass == 0) {
        record->variant = kConvolutionPadding;
        record->setCopy(input);
        record->filterMode = GPUFilterPass::kNearest;
        if (!c.clamp) {
            // A margin of the filter's colour (straight) for the taps
            // beyond the image.
            record->destRect.offset(m_hx, m_hy);
            record->outputBounds.xmax += static_cast<int32_t>(2 * m_hx);
            record->outputBounds.ymax += static_cast<int32_t>(2 * m_hy);
            record->flags |= GPUFilterPass::kClear;
            record->setClearColor(static_cast<float>((c.color >> 16) & 0xFF) / 255.0f,
                                  static_cast<float>((c.color >> 8) & 0xFF) / 255.0f,
                                  static_cast<float>(c.color & 0xFF) / 255.0f,
                                  static_cast<float>(c.color >> 24) / 255.0f);
        }
        return;
    }
    record->variant = convolveVariant();
    record->filterMode = GPUFilterPass::kLinear;
    if (c.clamp) {
        record->sourceRect = GPUFloatRect::fromRect(input);
        record->setDestination({0, 0, w, h});
        return;
    }
    // The image lies at (hx, hy) of the padded input: the kernel is centred
    // on it and the result keeps the image's size and place. (Moving only
    // the left and top edges in misaligns the kernel and stretches the
    // image.)
    const float iw = w - 2 * m_hx;
    const float ih = h - 2 * m_hy;
    record->sourceRect = {static_cast<float>(input.xmin) + m_hx, static_cast<float>(input.ymin) + m_hy,
                          static_cast<float>(input.xmin) + m_hx + iw, static_cast<float>(input.ymin) + m_hy + ih};
    record->setDestination({0, 0, iw, ih});
}

void GPUGLESFilterConvolution::emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) {
    constexpr int32_t kFragment = gpu_program::kFragmentStage;
    if (m_passes == 1) {
        return;
    }
    if (pass == 0) {
        builder->appendBody(kFragment, kUnpremultiply);
        return;
    }
    const ConvolutionFilter& c = convolution();
    const int32_t n = count();
    if (n <= kMaxTaps) {
        char line[96];
        std::snprintf(line, sizeof line, "uniform vec2 u_offsets[%d];\n", n);
        builder->appendDeclarations(kFragment, line);
        std::snprintf(line, sizeof line, "uniform float u_weights[%d];\n", n);
        builder->appendDeclarations(kFragment, line);
        if (c.bias != 0) {
            builder->appendDeclarations(kFragment, "uniform float u_bias;\n");
        }
        if (c.clamp) {
            builder->appendDeclarations(kFragment, "uniform vec2 u_texMinBound;\n");
            builder->appendDeclarations(kFragment, "uniform vec2 u_texMaxBound;\n");
        }
        if (c.preserveAlpha) {
            builder->appendBody(kFragment, "float alpha = cur_color.a;\n");
        }
        builder->appendBody(kFragment, "cur_color = vec4(0.0);\n");
        std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", n);
        builder->appendBody(kFragment, line);
        builder->appendBody(kFragment, c.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                                               : "  vec2 texPos = v_texCoord + u_offsets[i];");
        builder->appendBody(kFragment, "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
        if (c.bias != 0) {
            builder->appendBody(kFragment, "cur_color += vec4(u_bias);\n");
        }
        if (c.preserveAlpha) {
            builder->appendBody(kFragment, "cur_color.a = alpha;\n");
        }
        builder->appendBody(kFragment, kLimit);
    }
    builder->appendBody(kFragment, kPremultiply);
}

void GPUGLESFilterConvolution::setPassUniforms(int32_t pass, float, float, float tx, float ty,
                                               const GPUFilterPass& record, shaders::IShader* program) {
    const int32_t n = count();
    if (m_passes == 1 || pass != 1 || n > kMaxTaps) {
        return;
    }
    const ConvolutionFilter& c = convolution();
    std::vector<float> offsets(static_cast<size_t>(2 * n));
    std::vector<float> weights(static_cast<size_t>(n));
    const float scale = c.divisor == 0 ? 1.0f : 1.0f / c.divisor;
    for (int32_t r = 0; r < c.matrixY; ++r) {
        for (int32_t k = 0; k < c.matrixX; ++k) {
            const auto at = static_cast<size_t>(r * c.matrixX + k);
            offsets[2 * at] = tx * (static_cast<float>(k) - m_hx);
            offsets[2 * at + 1] = -ty * (static_cast<float>(r) - m_hy);
            weights[at] = c.matrix[at] * scale;
        }
    }
    program->setVec2Array("u_offsets", offsets.data(), n);
    program->setFloatArray("u_weights", weights.data(), n);
    if (c.bias != 0) {
        program->setFloat("u_bias", c.bias * 0.003921569f);
    }
    if (c.clamp) {
        // The centres of the edge texels: a linear lookup on the rectangle's
        // own edge would mix in half of the texel outside it.
        program->setVec2("u_texMinBound", tx * (record.sourceRect.x1 + 0.5f), ty * (record.sourceRect.y1 + 0.5f));
        program->setVec2("u_texMaxBound", tx * (record.sourceRect.x2 - 0.5f), ty * (record.sourceRect.y2 - 0.5f));
    }
}
