/*
 * Draws drop shadows, glows and bevels, plain or gradient, as a chain of passes whose length
 * beginFilter fixes. The first pass copies the source aside, the second reduces it to coverage,
 * then come the halvings, a horizontal and a vertical blur, and a last pass that combines the
 * blurred coverage with the kept copy. setupPass, emitPassCode and setPassUniforms each tell the
 * passes apart by comparing with m_passCount, so their branches have to change together. The last
 * pass uses rectangles that setupPass stored earlier, and the ramp texture bound for it is
 * released in endPass.
 */
#include "render/gpu/filters/GPUGLESFilterDropShadow.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// Pass variants of the shadow family (the program code goes above them).
constexpr uint32_t kShadowSourceCopy = 267;
constexpr uint32_t kShadowAlpha = 268;
constexpr uint32_t kShadowHalving = 269;
constexpr uint32_t kShadowTaps = 270;
constexpr uint32_t kShadowComposite = 271;

// The sampler declaration, the bind in setPassUniforms and the unbind in endPass must agree on
// this unit.
constexpr int32_t kRampUnit = 2;

// Halves go towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
float roundHalfUp(double v) { return static_cast<float>(std::floor(v + 0.5)); }

// Selects the types whose composition outside the source follows onTop. Gradient glow is among
// them although its coverage is not a difference of two samples.
bool bevelLike(int32_t type) {
    return type == SurfaceFilter::kBevel || type == SurfaceFilter::kGradientGlow ||
           type == SurfaceFilter::kGradientBevel;
}

}  // namespace

// The cast is unchecked, so the filter handed to this class has to be a DropShadowFilter or derive
// from it.
const DropShadowFilter& GPUGLESFilterDropShadow::shadow() const {
    return *static_cast<const DropShadowFilter*>(m_filter);
}

// Packs each filter setting that changes the emitted shader text, so filters with different code
// get different variants. The type has to stay below 0x100 to keep clear of the flags; inner with
// knockout, for example, adds 0x600. Colours, strength and offset are uniforms and do not belong
// here.
uint32_t GPUGLESFilterDropShadow::programCode() const {
    const DropShadowFilter& s = shadow();
    return static_cast<uint32_t>(s.filterType()) | (s.compositeSource ? 0x100u : 0) | (s.knockout ? 0x200u : 0) |
           (s.inner ? 0x400u : 0) | (s.bevel ? 0x800u : 0) | (s.onTop ? 0x1000u : 0);
}

// An inner shadow is cast by what lies outside the shape, so its coverage is 1 - alpha. An inner
// gradient glow keeps plain alpha and uses it to index the ramp.
bool GPUGLESFilterDropShadow::invertsCoverage() const {
    return shadow().inner && shadow().filterType() != SurfaceFilter::kGradientGlow;
}

// The area around the source has alpha 0, which inverted coverage turns into 1. Clearing to the
// same value keeps the blur from seeing a false edge where the drawn area ends.
void GPUGLESFilterDropShadow::clearColor(float out[4]) const {
    const float k = invertsCoverage() ? 1.0f : 0.0f;
    out[0] = out[1] = out[2] = out[3] = k;
}

int32_t GPUGLESFilterDropShadow::beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) {
    const DropShadowFilter& s = shadow();
    // An angle or distance that is not a number is no offset.
    const double angle = std::isnan(s.angle) ? 0.0 : s.angle;
    const double distance = std::isnan(s.distance) ? 0.0 : s.distance;
    // Offsets are whole device pixels. With distance 4, an angle of 45 degrees and scale 1, both
    // products are 2.83, giving m_dx = 3 and m_dy = -3. The y value is negated after rounding, so
    // a product of 2.5 gives -3, not -2.
    m_dx = static_cast<int32_t>(roundHalfUp(std::cos(angle) * distance * m_deviceScaleX));
    m_dy = -static_cast<int32_t>(roundHalfUp(std::sin(angle) * distance * m_deviceScaleY));
    m_placementWidth = placement.width();
    m_placementHeight = placement.height();
    m_inputWidth = static_cast<float>(inputBounds.xmax - inputBounds.xmin);
    m_inputHeight = static_cast<float>(inputBounds.ymax - inputBounds.ymin);
    // An empty input has nothing to cast a shadow: it reports zero passes and skips the blur plan.
    if (inputBounds.xmax == inputBounds.xmin || inputBounds.ymax == inputBounds.ymin) {
        m_passCount = 0;
        return 0;
    }
    planBlur(inputBounds, s.blurX, s.blurY, s.quality);
    // The five fixed passes are source copy, alpha, horizontal taps, vertical taps and composite.
    // The axis needing more halvings sets the rest: with 2 and 1 halvings there are 7 passes, and
    // passes 2 and 3 halve.
    m_passCount = std::max(m_halvingsX, m_halvingsY) + 5;
    return m_passCount;
}

void GPUGLESFilterDropShadow::setupPass(int32_t pass, SRECT*, const SRECT& input, GPUFilterPass* record) {
    const int32_t n = m_passCount;
    const uint32_t code = programCode() << 16;
    float k[4];
    clearColor(k);
    const auto w = static_cast<float>(input.xmax - input.xmin);
    const auto h = static_cast<float>(input.ymax - input.ymin);
    if (pass == 0) {
        record->variant = kShadowSourceCopy + code;
        record->flags |= GPUFilterPass::kIntoSourceCopy | GPUFilterPass::kClear;
        record->filterMode = GPUFilterPass::kNearest;
        record->sourceRect = GPUFloatRect::fromRect(input);
        // Leaves a one pixel cleared rim around the copy: a 100 by 50 input lands at 1..101 by
        // 1..51 in a 102 by 52 output. m_paddedSource keeps the inner rectangle for the composite
        // pass.
        record->destRect = {1, 1, w + 1, h + 1};
        record->outputBounds = {0, static_cast<int32_t>(w) + 2, 0, static_cast<int32_t>(h) + 2};
        m_paddedSource = record->destRect.rounded();
    } else if (pass == 1) {
        record->variant = kShadowAlpha + code;
        // Takes the one pixel rim off again: an input 102 wide is read from 1 to 101 and written
        // 100 wide from 0.
        GPUFloatRect source = GPUFloatRect::fromRect(input);
        source.inset(1);
        record->sourceRect = source;
        record->setDestination({0, 0, w - 2, h - 2});
        // Without halvings the tap passes read this output next, so the border and its clear
        // colour have to be set up here. Otherwise setupHalving receives the same colour.
        if (!halvingsLeft()) {
            record->addBorder();
            record->setClearColor(k[0], k[1], k[2], k[3]);
        }
    } else if (pass < n - 3) {
        record->variant = kShadowHalving + code;
        setupHalving(input, record, k);
    } else if (pass == n - 3 || pass == n - 2) {
        const bool horizontal = pass == n - 3;
        const auto taps = static_cast<uint32_t>(horizontal ? m_horizontalTaps : m_verticalTaps);
        record->variant = (kShadowTaps + code) | taps * 0x10000000u;
        record->filterMode = GPUFilterPass::kLinear;
        // Source and destination are the same rectangle, so the taps blur without scaling. The
        // horizontal pass trims 8 from each side of its input, while the vertical pass takes its
        // input whole.
        GPUFloatRect area = GPUFloatRect::fromRect(input);
        if (horizontal) {
            area.inset(8);
        }
        record->sourceRect = area;
        record->setDestination(area);
        record->flags |= GPUFilterPass::kClear;
        record->setClearColor(k[0], k[1], k[2], k[3]);
    } else {
        record->variant = kShadowComposite + code;
        const float bxc = std::ceil(m_blurX);
        const float byc = std::ceil(m_blurY);
        const auto dx = static_cast<float>(m_dx);
        const auto dy = static_cast<float>(m_dy);
        float left, right, top, bottom;
        // A bevel samples at both plus and minus the offset, so it needs equal room on opposite
        // sides. With dx = 3 and a blur of 4, left and right are both 7.
        if (shadow().bevel) {
            left = right = bxc + std::fabs(dx);
            top = bottom = byc + std::fabs(dy);
        } else {
            // A plain shadow grows the output just where it reaches past the source. With a blur
            // of 4, dx = 3 gives left 1 and right 7, while dx = 10 gives left 0 and right 14. No
            // margin is negative, so the source area stays inside the output.
            left = dx - m_blurX < 0 ? bxc - dx : 0;
            right = dx + m_blurX > 0 ? dx + bxc : 0;
            top = dy - m_blurY < 0 ? byc - dy : 0;
            bottom = dy + m_blurY > 0 ? dy + byc : 0;
        }
        record->flags |= GPUFilterPass::kReadsSourceCopy;
        record->filterMode = GPUFilterPass::kLinear;
        // Kept for setPassUniforms, which limits the shadow lookups to this rectangle; setupPass
        // therefore has to run first for this pass.
        m_blurredContent = GPUFloatRect::fromRect(input);
        const auto wp = static_cast<float>(m_paddedSource.xmax - m_paddedSource.xmin);
        const auto hp = static_cast<float>(m_paddedSource.ymax - m_paddedSource.ymin);
        record->setDestination({0, 0, wp + left + right, hp + top + bottom});
        // The source copy grows by the same margins as the destination, which keeps it at its
        // original size.
        GPUFloatRect second = GPUFloatRect::fromRect(m_paddedSource);
        second.grow(left, top, right, bottom);
        record->secondRect = second;
        GPUFloatRect source = m_blurredContent;
        source.inset(8);
        // The blurred image is smaller by the halving factors, so margins are divided by them: a
        // margin of 7 at factor 2 is 3.5 texels.
        source.grow(left / m_factorX, top / m_factorY, right / m_factorX, bottom / m_factorY);
        record->sourceRect = source;
        // Moves the enlarged output left and up by its margins, so the source content stays in
        // place.
        record->outputOffsetX = -left;
        record->outputOffsetY = -top;
    }
}

void GPUGLESFilterDropShadow::emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) {
    constexpr int32_t kFragment = gpu_program::kFragmentStage;
    const int32_t n = m_passCount;
    if (pass == 1) {
        // Coverage is written to each channel, so later code can read it from red or from alpha.
        builder->appendBody(kFragment, invertsCoverage() ? "cur_color.rgba = vec4(1.0-cur_color.a);\n"
                                                         : "cur_color = vec4(cur_color.a);\n");
        return;
    }
    if (pass == n - 3) {
        emitTapCode(m_horizontalTaps, builder);
        return;
    }
    if (pass == n - 2) {
        emitTapCode(m_verticalTaps, builder);
        return;
    }
    // The source copy and the halvings add no code of their own here.
    if (pass != n - 1) {
        return;
    }
    const DropShadowFilter& s = shadow();
    const int32_t type = s.filterType();
    builder->appendDeclarations(kFragment, "uniform float strength;\n");
    builder->appendDeclarations(kFragment, "uniform vec2 dropShadowOffset;\n");
    builder->appendDeclarations(kFragment, "uniform vec2 minDropShadowBounds;\n");
    builder->appendDeclarations(kFragment, "uniform vec2 maxDropShadowBounds;\n");
    // The clamp keeps a shifted lookup within the blurred content, whose edge value is then
    // repeated.
    builder->appendBody(kFragment, "vec2 clampedPos = clamp(v_texCoord1 + dropShadowOffset, minDropShadowBounds, "
                                   "maxDropShadowBounds);\n");
    if (s.bevel) {
        // The difference of two opposite samples is signed: one sign is the lit side, the other
        // the shaded side, and flat areas give 0.
        builder->appendBody(kFragment,
                            "vec4 dropShadow = (texture2D(u_texture1, clampedPos) - texture2D(u_texture1, "
                            "clamp(v_texCoord1 - dropShadowOffset, minDropShadowBounds, maxDropShadowBounds))) * "
                            "strength;\n");
        if (type == SurfaceFilter::kGradientBevel) {
            builder->appendDeclarations(kFragment, "uniform sampler2D u_ramp;\n");
            builder->addSampler(kRampUnit, "u_ramp");
            // Maps the signed difference onto the ramp: 0 reads the middle, 1 and -1 the ends,
            // swapped for an outer bevel. Strength can push it further, 1.2 giving 1.1, hence the
            // clamp that follows.
            builder->appendBody(kFragment, s.inner ? "vec2 UV = vec2(0.5 + 0.5 * dropShadow.x, 0.5);\n"
                                                   : "vec2 UV = vec2(0.5 - 0.5 * dropShadow.x, 0.5);\n");
            builder->appendBody(kFragment, "UV.x = clamp(UV.x, 0.0, 1.0);\ndropShadow = texture2D(u_ramp, UV);\n");
        } else {
            if (!s.inner) {
                builder->appendBody(kFragment, "dropShadow = -dropShadow;\n");
            }
            builder->appendDeclarations(kFragment, "uniform vec4 constColor0;\n");
            builder->appendDeclarations(kFragment, "uniform vec4 constColor1;\n");
            // The sign picks the colour and the magnitude, capped at 1, scales it. A difference of
            // exactly 0 takes the second branch and yields transparent black.
            builder->appendBody(kFragment, "if (dropShadow.r > 0.0) dropShadow = constColor0 * min(1.0, dropShadow.r);\n"
                                           "else dropShadow = constColor1 * min(1.0, -dropShadow.r);\n");
        }
    } else {
        builder->appendBody(kFragment,
                            "vec4 dropShadow = vec4(min(1.0, texture2D(u_texture1, clampedPos).r * strength));\n");
        if (type == SurfaceFilter::kGradientGlow) {
            builder->appendDeclarations(kFragment, "uniform sampler2D u_ramp;\n");
            builder->addSampler(kRampUnit, "u_ramp");
            builder->appendBody(kFragment, "dropShadow = texture2D(u_ramp, vec2(dropShadow.x, 0.5));\n");
        } else {
            builder->appendDeclarations(kFragment, "uniform vec4 constColor0;\n");
            builder->appendBody(kFragment, "dropShadow = dropShadow * constColor0;\n");
        }
    }
    const char* composition;
    // Here cur_color is the premultiplied source. To lay the shadow over it inside its own shape,
    // the colour is divided by alpha, blended and multiplied again, leaving alpha unchanged; the
    // zero test replaces the result of dividing by 0. Red 0.25 at alpha 0.5 under shadow red 0.2
    // at alpha 0.4 becomes 0.5 * 0.6 + 0.2 = 0.5, stored as 0.25.
    if (s.inner) {
        composition = s.compositeSource && !s.knockout
                          ? "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\nif( cur_color.a == 0.0 ) "
                            "cur_color.rgb = vec3(0.0);\ncur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + "
                            "dropShadow.rgb;\ncur_color.rgb *= vec3(cur_color.a);\n"
                          : "cur_color = dropShadow * vec4(cur_color.a);\n";
    } else if (s.knockout) {
        // Knockout leaves the source colour out. The shadow is also cut away where the source is
        // opaque, except for a bevel-like filter on top, which is shown whole.
        composition = bevelLike(type) && s.onTop ? "cur_color = dropShadow;\n"
                                                 : "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
    } else if (bevelLike(type)) {
        composition = s.onTop ? "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n"
                              : "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
    } else {
        composition = s.compositeSource ? "cur_color = cur_color +dropShadow*vec4(1.0-cur_color.a);\n"
                                        : "cur_color = dropShadow;\n";
    }
    builder->appendBody(kFragment, composition);
}

void GPUGLESFilterDropShadow::setPassUniforms(int32_t pass, float, float, float inputInvWidth, float inputInvHeight,
                                              const GPUFilterPass&, shaders::IShader* program) {
    const int32_t n = m_passCount;
    if (pass == n - 3) {
        // The tap count that shaped the emitted code also builds the kernel, so the uniforms match
        // the program.
        setKernelUniforms(kernel(m_horizontalTaps, m_blurX, m_factorX, m_quality, inputInvWidth, true), program);
        return;
    }
    if (pass == n - 2) {
        setKernelUniforms(kernel(m_verticalTaps, m_blurY, m_factorY, m_quality, inputInvHeight, false), program);
        return;
    }
    if (pass != n - 1) {
        return;
    }
    auto& s = const_cast<DropShadowFilter&>(shadow());
    const float tx = inputInvWidth, ty = inputInvHeight;
    // The lookup moves against the shadow: to shift it right by 3 pixels at factor 2, each pixel
    // reads 1.5 texels to its left.
    program->setVec2("dropShadowOffset", tx * (-static_cast<float>(m_dx) / m_factorX),
                     ty * (-static_cast<float>(m_dy) / m_factorY));
    program->setVec2("minDropShadowBounds", tx * m_blurredContent.x1, ty * m_blurredContent.y1);
    program->setVec2("maxDropShadowBounds", tx * m_blurredContent.x2, ty * m_blurredContent.y2);
    // The factor is 1/256, so a stored strength of 256 leaves coverage as it is and 512 doubles
    // it.
    program->setFloat("strength", 0.00390625f * static_cast<float>(s.strength));
    const int32_t type = s.filterType();
    if (type == SurfaceFilter::kGradientGlow || type == SurfaceFilter::kGradientBevel) {
        auto& gradient = static_cast<GradientGlowAndBevelFilter&>(s);
        // The substitute entry is written into the filter itself, which is why the const is cast
        // away above; later calls then find one entry.
        if (gradient.colorCount == 0) {
            // A gradient without entries is transparent black throughout.
            gradient.colorCount = 1;
            gradient.ratios[0] = 255;
            gradient.colors[0] = 0;
        }
        GPUGradientFillStyle ramp;
        ramp.setStops(gradient.colorCount, gradient.colors, gradient.ratios);
        m_ramp = m_renderer->rampFor(ramp.rampRecord(), nullptr);
        if (m_ramp && m_ramp->bindTexture(m_renderer, kRampUnit, 0)) {
            host::GLFunctions& gl = m_renderer->gl();
            // These calls act on the texture bound to the active unit, so they belong after the
            // bind and before unit 0 is selected again. Clamping stops lookups at 0 or 1 from
            // blending in the opposite end of the ramp.
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.glActiveTexture(GL_TEXTURE0);
        }
        // Gradient programs take their colours from the ramp and declare no constant colours, so
        // there is nothing more to set.
        return;
    }
    // Turns ARGB into premultiplied RGBA floats: 0x80FF0000 gives about 0.502, 0, 0, 0.502.
    const auto premultiplied = [](uint32_t argb, float out[4]) {
        const float a = static_cast<float>(argb >> 24) / 255.0f;
        out[0] = static_cast<float>((argb >> 16) & 0xFF) * a / 255.0f;
        out[1] = static_cast<float>((argb >> 8) & 0xFF) * a / 255.0f;
        out[2] = static_cast<float>(argb & 0xFF) * a / 255.0f;
        out[3] = a;
    };
    float colour[4];
    premultiplied(s.color, colour);
    program->setVec4Array("constColor0", colour, 1);
    if (type == SurfaceFilter::kBevel) {
        premultiplied(s.shadowColor, colour);
        program->setVec4Array("constColor1", colour, 1);
    }
}

// Acts after the composite pass if a ramp was obtained. Clearing the pointer keeps a later filter
// run without a ramp from unbinding an old one.
void GPUGLESFilterDropShadow::endPass(int32_t pass) {
    if (pass == m_passCount - 1 && m_ramp) {
        m_ramp->unbindTexture(m_renderer, kRampUnit);
        m_renderer->gl().glActiveTexture(GL_TEXTURE0);
        m_ramp = nullptr;
    }
}
