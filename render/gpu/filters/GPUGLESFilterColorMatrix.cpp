/*
 * Supplies three filters to the base pass loop: a colour matrix in one pass, a convolution in a
 * padding pass and a tap pass, and a displacement map in one pass with the map on a texture unit
 * of its own. The first two compute on straight colour, so they divide alpha out first and
 * multiply it back at the end; the displacement only moves the place that is sampled. Convolution
 * and displacement choose their mode and margins in beginFilter or setupPass, and the code,
 * uniform and cleanup steps rely on those members afterwards.
 */
#include "render/gpu/filters/GPUGLESFilterColorMatrix.h"

#include "host/gl/GLFunctions.h"
#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/renderer/ProgramSnippets.h"
#include "render/software/SBitmapCore.h"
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

// Zero alpha multiplies by 0 instead of dividing by it, so a fully transparent pixel becomes black
// and not infinity.
constexpr const char* kUnpremultiply = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
constexpr const char* kPremultiply = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";
// Straight colour beyond 0..1 would premultiply into channels above their
// alpha (an invalid premultiplied pixel that later blending brightens):
// limited first, as the software passes limit each channel.
constexpr const char* kLimit = "cur_color = clamp(cur_color, 0.0, 1.0);\n";

}  // namespace

// ---- Colour matrix

void GPUGLESFilterColorMatrix::setupPass(int32_t, SRECT*, const SRECT& input, GPUFilterPass* record) {
    // A one-to-one copy whose bounds do not change; nearest sampling hands the shader the pixel's
    // own colour without a neighbour mixed in.
    record->variant = kColorMatrixVariant;
    record->setCopy(input);
    record->filterMode = GPUFilterPass::kNearest;
}

// The order matters: the matrix expects straight colour, and the limit has to see the new alpha
// before the colour is multiplied by it.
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
    // The filter stores rows of five, four factors and then a bias. Row 1 takes m[5] to m[8] from
    // here, while m[9] goes to the bias below.
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            matrix[j * 4 + i] = m[5 * j + i];
        }
    }
    program->setMatrix4Array("u_colorFilterMatrix", matrix, 1);
    // The bias comes in colour steps and is divided by 256, so 128 adds 0.5.
    const float bias[4] = {m[4] * 0.00390625f, m[9] * 0.00390625f, m[14] * 0.00390625f, m[19] * 0.00390625f};
    program->setVec4Array("u_colorFilterBias", bias, 1);
}

// ---- Convolution

const ConvolutionFilter& GPUGLESFilterConvolution::convolution() const {
    return *static_cast<const ConvolutionFilter*>(m_filter);
}

// Zero stands for a matrix that cannot be used: missing, without a side, or larger than its
// storage, such as 3 by 3 with room for 8. The product is taken in 64 bits so that huge sides
// cannot overflow past the check. The loop in setPassUniforms relies on this before it reads the
// matrix.
int32_t GPUGLESFilterConvolution::count() const {
    const ConvolutionFilter& c = convolution();
    if (!c.matrix || c.matrixX <= 0 || c.matrixY <= 0 || int64_t{c.matrixX} * c.matrixY > c.matrixCapacity) {
        return 0;
    }
    return c.matrixX * c.matrixY;
}

// Holds the options that change the tap pass's shader text. A 3 by 3 matrix adds 9 * 0x80000 =
// 0x480000. The shape is left out, so 3 by 5 and 5 by 3 share a program and differ in their
// offsets.
uint32_t GPUGLESFilterConvolution::convolveVariant() const {
    const ConvolutionFilter& c = convolution();
    return kConvolutionTaps | (c.bias != 0 ? 0x10000u : 0) | (c.clamp ? 0x20000u : 0) |
           (c.preserveAlpha ? 0x40000u : 0) | static_cast<uint32_t>(count()) * 0x80000u;
}

int32_t GPUGLESFilterConvolution::beginFilter(const SRECT&, const GPUFloatRect&) {
    const ConvolutionFilter& c = convolution();
    // Without a usable matrix the filter becomes one plain copy, and m_passes == 1 is how the
    // later methods recognise that.
    if (count() == 0) {
        m_passes = 1;
        return 1;
    }
    // The distance from the kernel's centre to its first column and row, in whole pixels: 1 for a
    // side of 3, 2 for a side of 4, 0 for a side of 1.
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
        // Clamped taps stay inside the image and need no margin. Otherwise the image keeps its
        // size and moves in: 100 wide with a margin of 1 gives an output 102 wide with the image
        // from 1 to 101.
        if (!c.clamp) {
            // A margin of the filter's colour (straight) for the taps
            // beyond the image.
            record->destRect.offset(m_hx, m_hy);
            record->outputBounds.xmax += static_cast<int32_t>(2 * m_hx);
            record->outputBounds.ymax += static_cast<int32_t>(2 * m_hy);
            record->flags |= GPUFilterPass::kClear;
            // Alpha is the top byte: 0x80FF0000 clears to red 1 with alpha 0.502. The padding pass
            // also writes its image as straight colour, so margin and image can be summed
            // together.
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
    // Alpha is divided out before the taps run, so neighbours are summed as straight colour. The
    // result stays straight in the scratch texture until the second pass multiplies alpha back in.
    if (pass == 0) {
        builder->appendBody(kFragment, kUnpremultiply);
        return;
    }
    const ConvolutionFilter& c = convolution();
    const int32_t n = count();
    // A larger kernel gets no tap code: cur_color stays the centre sample and the image comes
    // through unfiltered. setPassUniforms leaves on the same limit, and the two tests have to
    // agree.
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
        // Saved here because the next step clears cur_color to start the sum.
        if (c.preserveAlpha) {
            builder->appendBody(kFragment, "float alpha = cur_color.a;\n");
        }
        builder->appendBody(kFragment, "cur_color = vec4(0.0);\n");
        // GLSL ES 1.00 lets an implementation insist on constant loop bounds, so the count is
        // written into the text, and for that reason it is also part of the variant.
        std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", n);
        builder->appendBody(kFragment, line);
        builder->appendBody(kFragment, c.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                                               : "  vec2 texPos = v_texCoord + u_offsets[i];");
        builder->appendBody(kFragment, "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
        // The bias is added to alpha as well; preserveAlpha then puts the saved value back. The
        // limit follows both, so it sees the final alpha.
        if (c.bias != 0) {
            builder->appendBody(kFragment, "cur_color += vec4(u_bias);\n");
        }
        if (c.preserveAlpha) {
            builder->appendBody(kFragment, "cur_color.a = alpha;\n");
        }
        builder->appendBody(kFragment, kLimit);
    }
    // Needed for an oversized kernel too, since its input was also made straight by the padding
    // pass.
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
    // A divisor of 0 counts as 1, which leaves the weights as they are.
    const float scale = c.divisor == 0 ? 1.0f : 1.0f / c.divisor;
    for (int32_t r = 0; r < c.matrixY; ++r) {
        for (int32_t k = 0; k < c.matrixX; ++k) {
            const auto at = static_cast<size_t>(r * c.matrixX + k);
            offsets[2 * at] = tx * (static_cast<float>(k) - m_hx);
            // Rows run against the texture's vertical axis, hence the minus: in a 3 by 3 matrix
            // the first row reads at +ty and the last at -ty, while the first column reads at -tx.
            offsets[2 * at + 1] = -ty * (static_cast<float>(r) - m_hy);
            weights[at] = c.matrix[at] * scale;
        }
    }
    program->setVec2Array("u_offsets", offsets.data(), n);
    program->setFloatArray("u_weights", weights.data(), n);
    if (c.bias != 0) {
        // The bias comes in steps of 0 to 255, so 255 adds 1.0.
        program->setFloat("u_bias", c.bias * 0.003921569f);
    }
    if (c.clamp) {
        // The centres of the edge texels: a linear lookup on the rectangle's
        // own edge would mix in half of the texel outside it.
        program->setVec2("u_texMinBound", tx * (record.sourceRect.x1 + 0.5f), ty * (record.sourceRect.y1 + 0.5f));
        program->setVec2("u_texMaxBound", tx * (record.sourceRect.x2 - 0.5f), ty * (record.sourceRect.y2 - 0.5f));
    }
}

// ---- Displacement map

namespace {

constexpr uint32_t kDisplacementVariant = 0x110;
// Units 0 and 1 belong to drawPass, which binds the input and the source copy there after the map
// is already in place.
constexpr int32_t kMapUnit = 2;

// The channel a component selects in the map texture ('\0': none).
char channelLetter(uint32_t component, bool swapped) {
    // A component is one single bit. Combinations such as 3 select nothing, and for a swapped map
    // red and blue trade places while green and alpha stay.
    switch (component) {
    case 1:
        return swapped ? 'b' : 'r';
    case 2:
        return 'g';
    case 4:
        return swapped ? 'r' : 'b';
    case 8:
        return 'a';
    default:
        return '\0';
    }
}

}  // namespace

DisplacementMapFilter& GPUGLESFilterDisplacement::displacement() const {
    return *static_cast<DisplacementMapFilter*>(m_filter);
}

// Packs the choices into separate bit fields: components 1 and 2 in mode 0 with neither flag give
// 0x01080110. A component above 15 would spill into the next field, and it selects no channel
// anyway, so it is stored as 0.
uint32_t GPUGLESFilterDisplacement::variantOf(uint32_t componentX, uint32_t componentY, int32_t mode,
                                              bool premultipliedMap, bool swapped) {
    const uint32_t cx = componentX > 15 ? 0 : componentX;
    const uint32_t cy = componentY > 15 ? 0 : componentY;
    return kDisplacementVariant | cx * 0x80000u | cy * 0x800000u | (static_cast<uint32_t>(mode) & 3u) * 0x8000000u |
           (premultipliedMap ? 0x20000000u : 0) | (swapped ? 0x40000000u : 0);
}

int32_t GPUGLESFilterDisplacement::beginFilter(const SRECT&, const GPUFloatRect&) {
    DisplacementMapFilter& f = displacement();
    // Alpha is forced to full first, so that scaling by the filter's own alpha gives a
    // premultiplied colour with that alpha.
    f.premultipliedColor = colorScaleChannels(f.color | 0xFF000000u, static_cast<int32_t>(f.color >> 24));
    if (!f.mapMeasured) {
        f.measureMap();
    }
    return 1;
}

// Decides m_swap, m_disabled, the margins and the map matrix. Code, uniforms and cleanup of the
// pass read them, so this has to run first.
void GPUGLESFilterDisplacement::setupPass(int32_t, SRECT*, const SRECT& input, GPUFilterPass* record) {
    DisplacementMapFilter& f = displacement();
    SBitmapCore* map = f.mapBitmap;
    m_swap = map && (map->textureFormatFlags(m_renderer) & 1) != 0;
    record->variant = variantOf(f.componentX, f.componentY, f.mode, map && map->hasAlpha, m_swap);
    record->setCopy(input);
    record->filterMode = GPUFilterPass::kNearest;
    const bool selects = channelLetter(f.componentX, false) != '\0' || channelLetter(f.componentY, false) != '\0';
    // Without a map that has pixels, or with neither axis selecting a channel, the plain nearest
    // copy set up above is what remains.
    if (!map || !selects || map->width() <= 0 || map->height() <= 0) {
        m_disabled = true;
        return;
    }
    m_disabled = false;
    m_marginX = m_marginY = 0;
    // In colour mode the output grows by the largest shift the map can cause, so moved pixels are
    // not cut off. A scale of 64 at device scale 2 with a largest displacement of 128 gives 64 * 2
    // * 128 / 256 = 64 pixels; fabs covers negative scales.
    if (f.mode == DisplacementMapFilter::kColor) {
        if (!f.mapMeasured) {
            f.measureMap();
        }
        m_marginX = std::fabs(std::trunc(f.scaleX * m_deviceScaleX * static_cast<float>(f.maxDisplacementX) / 256.0f));
        m_marginY = std::fabs(std::trunc(f.scaleY * m_deviceScaleY * static_cast<float>(f.maxDisplacementY) / 256.0f));
    }
    const auto w = static_cast<float>(input.xmax - input.xmin);
    const auto h = static_cast<float>(input.ymax - input.ymin);
    GPUFloatRect source = GPUFloatRect::fromRect(input);
    // Source and destination grow alike, so pixels keep their size: 100 wide with a margin of 8
    // reads from -8 to 108, draws 116 wide and shifts by -8.
    source.grow(m_marginX, m_marginY, m_marginX, m_marginY);
    record->sourceRect = source;
    record->setDestination({0, 0, w + 2 * m_marginX, h + 2 * m_marginY});
    record->outputOffsetX = -m_marginX;
    record->outputOffsetY = -m_marginY;
    m_sourceWidth = source.width();
    m_sourceHeight = source.height();
    // Displaced positions fall between texels, so the copy's nearest sampling is replaced.
    record->filterMode = GPUFilterPass::kLinear;
    const auto mapW = static_cast<float>(map->width());
    const auto mapH = static_cast<float>(map->height());
    const float sx = m_deviceScaleX, sy = m_deviceScaleY;
    const auto px = static_cast<float>(f.mapPoint.x), py = static_cast<float>(f.mapPoint.y);
    const auto ih = static_cast<float>(input.ymax - input.ymin);
    // These map the unit square to map coordinates, u = m_a * x + m_c. With no margin, scale 1, an
    // image 100 wide and a map 50 wide at 10, m_a is 2 and m_c is -0.2: pixel 10 reads the map at
    // 0 and pixel 60 at 1. The vertical factor is negative because the map runs the other way up.
    m_a = m_sourceWidth / (sx * mapW);
    m_b = -m_sourceHeight / (sy * mapH);
    m_c = -(m_marginX + px * sx) / (sx * mapW);
    m_d = 1 - (-m_marginY - (ih - sy * mapH) - py * sy) / (sy * mapH);
}

void GPUGLESFilterDisplacement::emitPassCode(int32_t, shaders::IShaderBuilder* builder) {
    if (m_disabled) {
        return;
    }
    constexpr int32_t kFragment = gpu_program::kFragmentStage;
    constexpr int32_t kVertex = gpu_program::kVertexStage;
    const DisplacementMapFilter& f = displacement();
    builder->appendDeclarations(kVertex, "varying vec2 v_texCoord2;\n");
    builder->appendDeclarations(kVertex, "uniform mat4 u_textureMatrix2;\n");
    builder->appendBody(kVertex, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
    builder->appendDeclarations(kFragment, "varying vec2 v_texCoord2;\n");
    builder->appendDeclarations(kFragment, "uniform sampler2D u_displacement;\n");
    builder->addSampler(kMapUnit, "u_displacement");
    builder->appendDeclarations(kFragment, "uniform vec4 u_imageBounds;\n");
    builder->appendDeclarations(kFragment, "uniform vec4 u_boundsScale;\n");
    builder->appendDeclarations(kFragment, "uniform vec2 u_scale;\n");
    builder->appendBody(kFragment, "vec4 rawdisp = texture2D(u_displacement,v_texCoord2);\n");
    builder->appendBody(kFragment, "vec2 disp;\n");
    builder->appendBody(kFragment, "vec2 scale = u_scale;\n");
    // Beyond the map, and right on its edges, there is no displacement: the clamped edge colour
    // would otherwise keep pushing pixels outside it.
    builder->appendBody(kFragment, "if( v_texCoord2.x>=1.0 ||  v_texCoord2.x<=0.0 || v_texCoord2.y>=1.0 ||  "
                                   "v_texCoord2.y<=0.0) \n  scale=vec2(0.0,0.0);\n");
    char line[96];
    // Half intensity means no movement. With u_scale.x at 0.2 a full channel shifts the sample by
    // 0.5 * 0.2 = 0.1 of the texture, and an empty one shifts it as far the other way.
    if (const char c = channelLetter(f.componentX, m_swap)) {
        std::snprintf(line, sizeof line, "disp.x = v_texCoord.x + ((rawdisp.%c-0.5) * scale.x);\n", c);
        builder->appendBody(kFragment, line);
    } else {
        builder->appendBody(kFragment, "disp.x = v_texCoord.x;\n");
    }
    if (const char c = channelLetter(f.componentY, m_swap)) {
        std::snprintf(line, sizeof line, "disp.y = v_texCoord.y + ((rawdisp.%c-0.5) * scale.y);\n", c);
        builder->appendBody(kFragment, line);
    } else {
        builder->appendBody(kFragment, "disp.y = v_texCoord.y;\n");
    }
    const char* const sample = "cur_color = texture2D(u_texture,disp.xy);\n";
    // The lower edges count as inside and the upper ones as outside.
    const char* const outside = "if( disp.x>=u_imageBounds.z ||  disp.x<u_imageBounds.x ||    disp.y>=u_imageBounds.w "
                                "||  disp.y<u_imageBounds.y) \n";
    switch (f.mode) {
    // Works relative to the image, as it may fill just part of the texture. For bounds 0.25 to
    // 0.75, a position of 0.8 becomes 0.55, scaled 1.1, wrapped 0.1, and returns as 0.05 + 0.25 =
    // 0.3.
    case DisplacementMapFilter::kWrap:
        builder->appendBody(kFragment, "disp.xy = disp.xy-u_imageBounds.xy;\n");
        builder->appendBody(kFragment, "disp.xy *= u_boundsScale.xy;\n");
        builder->appendBody(kFragment, "disp.xy = disp.xy-floor(disp.xy);\n");
        // Back to the image's own place: the wrapped offset is from its
        // corner, which need not be the texture's.
        builder->appendBody(kFragment, "disp.xy = disp.xy*u_boundsScale.zw + u_imageBounds.xy;\n");
        builder->appendBody(kFragment, sample);
        break;
    case DisplacementMapFilter::kClamp:
        builder->appendBody(kFragment, "disp.xy = clamp(disp.xy,u_imageBounds.xy,u_imageBounds.zw);\n");
        builder->appendBody(kFragment, sample);
        break;
    // A position outside falls back to the pixel's own undisplaced place, so the sample comes
    // after the test.
    case DisplacementMapFilter::kIgnore:
        builder->appendBody(kFragment, outside);
        builder->appendBody(kFragment, "  disp.xy=v_texCoord.xy;\n");
        builder->appendBody(kFragment, sample);
        break;
    // Here the sample comes first, and the constant colour replaces it where the position lies
    // outside the image.
    default:
        builder->appendDeclarations(kFragment, "uniform vec4 u_constColor;\n");
        builder->appendBody(kFragment, sample);
        builder->appendBody(kFragment, outside);
        builder->appendBody(kFragment, "  cur_color=u_constColor;\n");
        break;
    }
}

void GPUGLESFilterDisplacement::setPassUniforms(int32_t, float, float, float tx, float ty,
                                                const GPUFilterPass& record, shaders::IShader* program) {
    if (m_disabled) {
        return;
    }
    const DisplacementMapFilter& f = displacement();
    f.mapBitmap->bindTexture(m_renderer, kMapUnit, 0);
    // Makes unit 0 active again, so that later texture calls do not act on the map by accident.
    m_renderer->gl().glActiveTexture(GL_TEXTURE0);
    const float matrix[16] = {m_a, 0, 0, 0, 0, m_b, 0, 0, 0, 0, 1, 0, m_c, m_d, 0, 1};
    program->setMatrix4Array("u_textureMatrix2", matrix, 1);
    // Turns the filter's scale from pixels into texture fractions: 40 in a texture 200 wide gives
    // 0.2, so a full channel moves the sample by 20 pixels. The vertical sign is flipped, as for
    // the convolution's rows.
    program->setVec2("u_scale", tx * m_deviceScaleX * f.scaleX, -ty * m_deviceScaleY * f.scaleY);
    if (f.mode == DisplacementMapFilter::kColor) {
        const uint32_t c = f.premultipliedColor;
        program->setColor("u_constColor", static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                          static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24));
    }
    // The source rectangle already includes the margins. Taking them off again leaves the image
    // itself, so a source from -8 to 108 with a margin of 8 gives 0 to 100, and samples in the
    // margin count as outside.
    const GPUFloatRect& s = record.sourceRect;
    const float bounds[4] = {tx * (s.x1 + m_marginX), ty * (s.y1 + m_marginY), tx * (s.x2 - m_marginX),
                             ty * (s.y2 - m_marginY)};
    program->setVec4Array("u_imageBounds", bounds, 1);
    // The wrap code is the one that declares u_boundsScale as well as using it for both
    // directions: the inverse size first, to reach 0 to 1, then the size, to get back.
    if (f.mode == DisplacementMapFilter::kWrap) {
        const float cw = bounds[2] - bounds[0];
        const float ch = bounds[3] - bounds[1];
        const float scale[4] = {1 / cw, 1 / ch, cw, ch};
        program->setVec4Array("u_boundsScale", scale, 1);
    }
}

// Releases the map bound in setPassUniforms once the quad is drawn. The test has to be the same
// one, since a disabled pass bound nothing and may have no map at all.
void GPUGLESFilterDisplacement::endPass(int32_t) {
    if (!m_disabled) {
        displacement().mapBitmap->unbindTexture(m_renderer, kMapUnit);
        m_renderer->gl().glActiveTexture(GL_TEXTURE0);
    }
}
