/*
 * Blurs on a shrunken copy: the image is copied, halved until a few taps can cover the blur,
 * blurred along x and then y, and stretched back to full size with a margin. The static functions
 * are plain arithmetic, and planBlur stores their results for the later calls of the run. The
 * halving counters are used up while passes are being set up, so setupPass has to run once per
 * pass and in order. The tap count ties the variant, the shader text and the uniform arrays
 * together.
 */
#include "render/gpu/filters/GPUGLESBaseFilterBlur.h"

#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/surfaces/filters/BoxBlur.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pass variants of the blur filter.
constexpr uint32_t kOnlyCopy = 260;
constexpr uint32_t kFirstCopy = 261;
constexpr uint32_t kHalving = 262;
constexpr uint32_t kTaps = 263;
constexpr uint32_t kUpsample = 264;

const float kBlurClear[4] = {0, 0, 0, 0};

}  // namespace

// With a spread of 1, a blur of 4 at device scale 2 becomes 2 * 3 + 1 = 7 and then 3.5. Scaling
// the part above 1 keeps a blur of 1 at 1 for whatever finite scale, and it ends as 0.
float GPUGLESBaseFilterBlur::effectiveBlur(double blur, int32_t quality, float deviceScale) {
    const float q = blurQualitySpread(quality);
    // Written as a negation so that a spread that is not a number is caught too.
    if (quality == 0 || !(q > 0)) {
        return 0;
    }
    const double scaled = static_cast<double>(deviceScale) * (blur - 1.0) + 1.0;
    // A size that is not a number blurs nothing.
    if (!std::isfinite(scaled)) {
        return 0;
    }
    // The effective blur is half the box the software blur draws: up to
    // 0.5 (a box one pixel wide) it is a copy there too. Zeroing up to 1
    // would lose every blur of 2, which the software spreads by half a
    // pixel on each side.
    const auto b = static_cast<float>(q * std::max(scaled, 1.0) * 0.5);
    return b > 0.5f ? b : 0;
}

// Side 101 with blur 10 goes to 51 and then 26 while the blur falls to 5 and 2.5: two halvings,
// and a factor of 101/26 = 3.88 instead of 4, as the sides round up.
void GPUGLESBaseFilterBlur::downsamplePlan(int32_t size, float blur, int32_t* halvings, float* factor) {
    float f = 1;
    int32_t count = 0;
    auto w = static_cast<float>(size);
    float b = blur;
    while (b > 4) {
        const float g = std::ceil(w * 0.5f);
        // Stops an empty side before it divides by zero. A side of 1 stays 1, so its halvings
        // count but leave the factor alone.
        if (g < 1) {
            break;
        }
        f = f * w / g;
        ++count;
        b *= 0.5f;
        w = g;
    }
    *halvings = count;
    *factor = f;
}

// The quotient is the blur in shrunken pixels. It can pass 4 on short sides: side 3 with blur 8 is
// halved once to 2, the factor is 1.5, and 5.33 asks for 7 taps.
int32_t GPUGLESBaseFilterBlur::tapCount(float blur, float factor) {
    const float v = blur / factor;
    if (v == 0) {
        return 0;
    }
    if (v <= 2) {
        return 3;
    }
    if (v <= 4) {
        return 5;
    }
    return v <= 6 ? 7 : 9;
}

// Builds one side of a symmetric kernel, then merges neighbouring weights into single linear
// samples. Quality 1 with 5 taps and blur/factor 3 gives r = 2.5 and weights 1, 1, 1, 0.5, 0 with
// total 6; the result is 1/6 at the centre, 1/3 at 1.5 texels and 1/12 at 3 texels to either side.
GPUBlurKernel GPUGLESBaseFilterBlur::kernel(int32_t taps, float blur, float factor, int32_t quality, float texel,
                                            bool horizontal) {
    GPUBlurKernel k;
    taps = std::clamp(taps, 0, GPUBlurKernel::kMaxTaps);
    k.taps = taps;
    if (taps < 3) {
        return k;
    }
    float w[GPUBlurKernel::kMaxTaps] = {1};
    if (quality == 1) {
        const float r = std::max(blur / factor - 0.5f, 0.0f);
        for (int32_t i = 1; i < taps; ++i) {
            const auto fi = static_cast<float>(i);
            w[i] = r >= fi ? 1.0f : r > fi - 1 ? r - (fi - 1) : 0.0f;
        }
    } else {
        // Distances are multiplied back by the factor, so they and the blur are both in pixels
        // from before the halvings.
        const float s = blur * 0.33333334f;
        for (int32_t i = 1; i < taps; ++i) {
            const float d = factor * static_cast<float>(i);
            w[i] = std::exp(-(d * d) / (2 * s * s));
        }
    }
    // Side weights count twice because both sides are sampled; dividing by this total keeps the
    // brightness.
    float total = w[0];
    for (int32_t i = 1; i < taps; ++i) {
        total += 2 * w[i];
    }
    for (float& v : w) {
        v /= total;
    }
    k.weight[0] = w[0];
    for (int32_t j = 0; j < taps / 2; ++j) {
        const float pair = w[2 * j + 1] + w[2 * j + 2];
        k.weight[j + 1] = pair;
        // The sample lies between the two texels in proportion to their weights, so linear
        // filtering returns both at once. An empty pair, such as the outermost of 9 box taps when
        // blur/factor is 6.1, would otherwise divide zero by zero.
        const float at = pair == 0 ? 0.0f : (static_cast<float>(2 * j + 1) + w[2 * j + 2] / pair) * texel;
        k.offset[2 * j] = horizontal ? at : 0.0f;
        k.offset[2 * j + 1] = horizontal ? 0.0f : at;
    }
    return k;
}

// Five taps give weight[3], offset[2] and the varyings 0 to 3, two per pair. The base has already
// put the centre sample in cur_color and set v_texCoord, which this code builds on. The array
// sizes must match setKernelUniforms.
void GPUGLESBaseFilterBlur::emitTapCode(int32_t taps, shaders::IShaderBuilder* builder) {
    if (taps < 3) {
        return;
    }
    const int32_t c = taps / 2;
    char line[160];
    std::snprintf(line, sizeof line, "uniform float weight[%d];\n", c + 1);
    builder->appendDeclarations(gpu_program::kFragmentStage, line);
    std::snprintf(line, sizeof line, "uniform vec2 offset[%d];\n", c);
    builder->appendDeclarations(gpu_program::kVertexStage, line);
    for (int32_t k = 0; k <= taps - 2; ++k) {
        std::snprintf(line, sizeof line, "varying vec2 v_tapCoord%d;\n", k);
        builder->appendDeclarations(gpu_program::kFragmentStage, line);
        builder->appendDeclarations(gpu_program::kVertexStage, line);
    }
    builder->appendBody(gpu_program::kFragmentStage, "cur_color *= weight[0];\n");
    for (int32_t j = 0; j < c; ++j) {
        std::snprintf(line, sizeof line,
                      "  cur_color += (texture2D(u_texture, v_tapCoord%d)+\n\t\t\t\ttexture2D(u_texture, "
                      "v_tapCoord%d))*weight[%d];\n",
                      2 * j, 2 * j + 1, j + 1);
        builder->appendBody(gpu_program::kFragmentStage, line);
        std::snprintf(line, sizeof line,
                      "  v_tapCoord%d = v_texCoord + offset[%d];\n  v_tapCoord%d = v_texCoord - offset[%d];\n",
                      2 * j, j, 2 * j + 1, j);
        builder->appendBody(gpu_program::kVertexStage, line);
    }
}

void GPUGLESBaseFilterBlur::setKernelUniforms(const GPUBlurKernel& kernel, shaders::IShader* program) {
    if (kernel.taps < 3) {
        return;
    }
    program->setFloatArray("weight", kernel.weight, kernel.taps / 2 + 1);
    program->setVec2Array("offset", kernel.offset, kernel.taps / 2);
}

void GPUGLESBaseFilterBlur::planBlur(const SRECT& inputBounds, double blurX, double blurY, int32_t quality) {
    m_quality = quality;
    m_blurX = effectiveBlur(blurX, quality, m_deviceScaleX);
    m_blurY = effectiveBlur(blurY, quality, m_deviceScaleY);
    downsamplePlan(inputBounds.xmax - inputBounds.xmin, m_blurX, &m_halvingsX, &m_factorX);
    downsamplePlan(inputBounds.ymax - inputBounds.ymin, m_blurY, &m_halvingsY, &m_factorY);
    m_horizontalTaps = tapCount(m_blurX, m_factorX);
    m_verticalTaps = tapCount(m_blurY, m_factorY);
}

void GPUGLESBaseFilterBlur::setupHalving(const SRECT& input, GPUFilterPass* record, const float clear[4]) {
    record->setCopy(input);
    record->filterMode = GPUFilterPass::kLinear;
    GPUFloatRect dest = record->destRect;
    if (m_halvingsX > 0) {
        dest.halveWidth();
        --m_halvingsX;
    }
    if (m_halvingsY > 0) {
        dest.halveHeight();
        --m_halvingsY;
    }
    record->setDestination(dest);
    // Tested after the counters went down, so the last halving itself adds the border that gives
    // the tap passes room to spread.
    if (!halvingsLeft()) {
        record->addBorder();
        record->setClearColor(clear[0], clear[1], clear[2], clear[3]);
    }
}

// ---- The blur filter

const BlurFilter& GPUGLESFilterBlur::blur() const { return *static_cast<const BlurFilter*>(m_filter); }

int32_t GPUGLESFilterBlur::beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) {
    const BlurFilter& b = blur();
    // Quality 0 skips the plan; m_quality is what makes the later methods treat the run as a
    // single copy.
    if (b.quality == 0) {
        m_passCount = 1;
        m_quality = 0;
        return m_passCount;
    }
    m_placementWidth = placement.width();
    m_placementHeight = placement.height();
    planBlur(inputBounds, b.blurX, b.blurY, b.quality);
    // The four are the first copy, the two tap passes and the stretch back. Two halvings in x and
    // one in y make 6 passes: copy 0, halvings 1 and 2, taps 3 and 4, stretch 5.
    m_passCount = std::max(m_halvingsX, m_halvingsY) + 4;
    return m_passCount;
}

void GPUGLESFilterBlur::setupPass(int32_t pass, SRECT*, const SRECT& input, GPUFilterPass* record) {
    const int32_t n = m_passCount;
    if (m_quality == 0) {
        record->variant = kOnlyCopy;
        record->setCopy(input);
        record->filterMode = GPUFilterPass::kNearest;
        return;
    }
    if (pass == 0) {
        record->variant = kFirstCopy;
        record->setCopy(input);
        record->filterMode = GPUFilterPass::kNearest;
        // With no halving to follow, the border has to be added here.
        if (!halvingsLeft()) {
            record->addBorder();
        }
    } else if (pass < n - 3) {
        record->variant = kHalving;
        setupHalving(input, record, kBlurClear);
    } else if (pass == n - 3 || pass == n - 2) {
        const int32_t taps = pass == n - 3 ? m_horizontalTaps : m_verticalTaps;
        // The tap count goes above the low 16 bits, as it changes the shader text. Both directions
        // share a program at equal counts, since they differ in uniforms alone.
        record->variant = kTaps + static_cast<uint32_t>(taps) * 0x10000u;
        record->filterMode = GPUFilterPass::kLinear;
        record->sourceRect = GPUFloatRect::fromRect(input);
        record->setDestination(GPUFloatRect::fromRect(input));
        record->flags |= GPUFilterPass::kClear;
    } else {
        record->variant = kUpsample;
        record->filterMode = GPUFilterPass::kLinear;
        // Whole-pixel margins: a blur of 3.5 gives 4, so a placement 100 wide becomes 108 wide and
        // shifts by -4.
        const float bx = std::ceil(m_blurX);
        const float by = std::ceil(m_blurY);
        GPUFloatRect source = GPUFloatRect::fromRect(input);
        // Steps back inside the border, then grows by the margin in shrunken pixels: 4 of 100 is 2
        // when the source is 50 wide.
        source.inset(16);
        const float dx = bx / m_placementWidth * source.width();
        const float dy = by / m_placementHeight * source.height();
        source.grow(dx, dy, dx, dy);
        record->sourceRect = source;
        record->setDestination({0, 0, m_placementWidth + 2 * bx, m_placementHeight + 2 * by});
        record->outputOffsetX = -bx;
        record->outputOffsetY = -by;
    }
}

void GPUGLESFilterBlur::emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) {
    if (m_quality == 0) {
        return;
    }
    if (pass == m_passCount - 3) {
        emitTapCode(m_horizontalTaps, builder);
    } else if (pass == m_passCount - 2) {
        emitTapCode(m_verticalTaps, builder);
    }
}

void GPUGLESFilterBlur::setPassUniforms(int32_t pass, float, float, float inputInvWidth, float inputInvHeight,
                                        const GPUFilterPass&, shaders::IShader* program) {
    if (m_quality == 0) {
        return;
    }
    if (pass == m_passCount - 3) {
        setKernelUniforms(kernel(m_horizontalTaps, m_blurX, m_factorX, m_quality, inputInvWidth, true), program);
    } else if (pass == m_passCount - 2) {
        setKernelUniforms(kernel(m_verticalTaps, m_blurY, m_factorY, m_quality, inputInvHeight, false), program);
    }
}
