#include "render/surfaces/filters/SurfaceFilter.h"

#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double degreesToRadiansWrapped(double degrees)
{
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

// ---- The way back to script objects

namespace {
SurfaceFilter::ScriptObjectFactory g_scriptObjectFactory = nullptr;
}  // namespace

void SurfaceFilter::setScriptObjectFactory(ScriptObjectFactory factory)
{
    g_scriptObjectFactory = factory;
}

tolvane::ScriptObject* SurfaceFilter::createScriptObject(tolvane::PlayerToplevel* toplevel) const
{
    return g_scriptObjectFactory ? g_scriptObjectFactory(*this, toplevel) : nullptr;
}

// ---- The GPU counterpart

IGPUFilterInterface* SurfaceFilter::getGPUFilter(IGPURenderInterface* renderInterface)
{
    if (!gpuFilter && renderInterface)
        gpuFilter.reset(renderInterface->createGPUFilter(this));
    return gpuFilter.get();
}

// ---- Applying to pixels: what a record without a pass of its own does

void SurfaceFilter::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t, const FilterScale&)
{
    *out = in;
}

bool SurfaceFilter::applyToSurface(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&,
                                   const FilterContext&)
{
    return false;
}

int32_t SurfaceFilter::filterPixels(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&,
                                    Canvas*, const SRECT&)
{
    return 0;
}

// ---- Drop shadow, glow, bevel

bool DropShadowFilter::signedForm() const
{
    const int32_t type = filterType();
    return type == kBevel || type == kGradientGlow || type == kGradientBevel;
}

void DropShadowFilter::copyShadowSettings(const DropShadowFilter& from)
{
    color = from.color;
    shadowColor = from.shadowColor;
    blurX = from.blurX;
    blurY = from.blurY;
    quality = from.quality;
    strength = from.strength;
    angle = from.angle;
    distance = from.distance;
    inner = from.inner;
    knockout = from.knockout;
    compositeSource = from.compositeSource;
    isBevel = from.isBevel;
    full = from.full;
}

bool DropShadowFilter::isEqual(const SurfaceFilter& other) const
{
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const DropShadowFilter&>(other);
    return color == b.color && shadowColor == b.shadowColor && blurX == b.blurX && blurY == b.blurY &&
           quality == b.quality && strength == b.strength && angle == b.angle && distance == b.distance &&
           inner == b.inner && knockout == b.knockout && compositeSource == b.compositeSource &&
           isBevel == b.isBevel && full == b.full;
}

SurfaceFilter* DropShadowFilter::clone() const
{
    auto* copy = new DropShadowFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

GlowFilter::GlowFilter()
{
    color = 0xFFFF0000u;
    blurX = 6.0;
    blurY = 6.0;
    strength = 512;
    distance = 0.0;
}

SurfaceFilter* GlowFilter::clone() const
{
    auto* copy = new GlowFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

BevelFilter::BevelFilter()
{
    color = 0xFFFFFFFFu;
    inner = true;
}

SurfaceFilter* BevelFilter::clone() const
{
    auto* copy = new BevelFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

// ---- Gradient glow and bevel

GradientGlowAndBevelFilter::GradientGlowAndBevelFilter(bool bevel)
{
    isBevel = bevel;
    inner = true;
    // Entries never given an alpha are opaque black.
    std::fill(std::begin(colors), std::end(colors), 0xFF000000u);
}

void GradientGlowAndBevelFilter::copyGradientSettings(const GradientGlowAndBevelFilter& from)
{
    copyShadowSettings(from);
    gradientCount = from.gradientCount;
    std::memcpy(ratios, from.ratios, sizeof ratios);
    std::memcpy(colors, from.colors, sizeof colors);
    std::memcpy(ramp, from.ramp, sizeof ramp);
}

bool GradientGlowAndBevelFilter::isEqual(const SurfaceFilter& other) const
{
    if (!DropShadowFilter::isEqual(other))
        return false;
    const auto& b = static_cast<const GradientGlowAndBevelFilter&>(other);
    if (gradientCount != b.gradientCount)
        return false;
    // The ramp is derived from the entries and not compared.
    for (int32_t i = 0; i < gradientCount && i < kMaxEntries; ++i) {
        if (colors[i] != b.colors[i] || ratios[i] != b.ratios[i])
            return false;
    }
    return true;
}

SurfaceFilter* GradientGlowAndBevelFilter::clone() const
{
    auto* copy = new GradientGlowAndBevelFilter(isBevel);
    copy->copyGradientSettings(*this);
    return copy;
}

namespace {

uint32_t premultipliedGradientColor(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    const uint32_t r = ((argb >> 16) & 0xFF) * a / 255;
    const uint32_t g = ((argb >> 8) & 0xFF) * a / 255;
    const uint32_t b = (argb & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Channel by channel, t of 0..256 from c0 towards c1.
uint32_t mixGradientColors(uint32_t c0, uint32_t c1, uint32_t t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (c0 >> shift) & 0xFF;
        const uint32_t b = (c1 >> shift) & 0xFF;
        out |= ((a * (256 - t) + b * t) >> 8) << shift;
    }
    return out;
}

}  // namespace

void GradientGlowAndBevelFilter::updateGradientRamp()
{
    const int32_t count = std::min<int32_t>(gradientCount, kMaxEntries);
    for (int32_t i = 0; i < kRampSize; ++i) {
        if (count == 0) {
            ramp[i] = 0;
            continue;
        }
        // The ramp's positions 0..256 on the ratios' scale 0..255.
        const int32_t position = i * 255 / 256;
        if (position <= ratios[0]) {
            ramp[i] = premultipliedGradientColor(colors[0]);
            continue;
        }
        int32_t k = 0;
        while (k + 1 < count && ratios[k + 1] < position)
            ++k;
        if (k + 1 >= count) {
            ramp[i] = premultipliedGradientColor(colors[count - 1]);
            continue;
        }
        const int32_t span = ratios[k + 1] - ratios[k];
        const uint32_t t = span > 0 ? static_cast<uint32_t>((position - ratios[k]) * 256 / span) : 256;
        ramp[i] = premultipliedGradientColor(mixGradientColors(colors[k], colors[k + 1], t));
    }
}

// ---- Blur

bool BlurFilter::isEqual(const SurfaceFilter& other) const
{
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const BlurFilter&>(other);
    return blurX == b.blurX && blurY == b.blurY && quality == b.quality;
}

SurfaceFilter* BlurFilter::clone() const
{
    auto* copy = new BlurFilter;
    copy->blurX = blurX;
    copy->blurY = blurY;
    copy->quality = quality;
    return copy;
}

// ---- Colour matrix

ColorMatrixFilter::ColorMatrixFilter()
{
    updateFixedMatrix();
}

void ColorMatrixFilter::copyMatrixSettings(const ColorMatrixFilter& from)
{
    std::memcpy(matrix, from.matrix, sizeof matrix);
    fixedPointReady = from.fixedPointReady;
    alphaOnly = from.alphaOnly;
    std::memcpy(fixedMatrix, from.fixedMatrix, sizeof fixedMatrix);
}

bool ColorMatrixFilter::isEqual(const SurfaceFilter& other) const
{
    if (filterType() != other.filterType())
        return false;
    // The 20 entries with float equality; the derived fields follow them.
    const auto& b = static_cast<const ColorMatrixFilter&>(other);
    return std::equal(std::begin(matrix), std::end(matrix), std::begin(b.matrix));
}

SurfaceFilter* ColorMatrixFilter::clone() const
{
    auto* copy = new ColorMatrixFilter;
    copy->copyMatrixSettings(*this);
    return copy;
}

void ColorMatrixFilter::updateFixedMatrix()
{
    // The identity apart from an alpha scale in 0..1: only alpha changes.
    bool identityButAlpha = true;
    for (int32_t i = 0; i < kValues && identityButAlpha; ++i) {
        if (i == 18)
            continue;
        const float identity = (i == 0 || i == 6 || i == 12) ? 1.0f : 0.0f;
        identityButAlpha = matrix[i] == identity;
    }
    alphaOnly = identityButAlpha && matrix[18] >= 0.0f && matrix[18] <= 1.0f;

    // The fixed form: every value x 2048, rounded, unless a row could reach
    // beyond the limit for channels of 0..255 (a NaN never fits).
    fixedPointReady = true;
    for (int32_t row = 0; row < 4 && fixedPointReady; ++row) {
        double magnitude = std::fabs(static_cast<double>(matrix[row * 5 + 4]));
        for (int32_t column = 0; column < 4; ++column)
            magnitude += std::fabs(static_cast<double>(matrix[row * 5 + column])) * 255.0;
        fixedPointReady = magnitude <= kFixedRowLimit;
    }
    for (int32_t i = 0; i < kValues; ++i)
        fixedMatrix[i] = fixedPointReady ? static_cast<int32_t>(std::lround(matrix[i] * kFixedScale)) : 0;
}

// ---- Convolution

void ConvolutionFilter::copyFrom(const ConvolutionFilter& from)
{
    matrixX = from.matrixX;
    matrixY = from.matrixY;
    matrixCount = from.matrixCount;
    matrixValues.reset(matrixCount > 0 ? new float[static_cast<size_t>(matrixCount)] : nullptr);
    if (matrixCount > 0)
        std::memcpy(matrixValues.get(), from.matrixValues.get(), sizeof(float) * static_cast<size_t>(matrixCount));
    divisor = from.divisor;
    bias = from.bias;
    preserveAlpha = from.preserveAlpha;
    clamp = from.clamp;
    color = from.color;
}

bool ConvolutionFilter::isEqual(const SurfaceFilter& other) const
{
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const ConvolutionFilter&>(other);
    if (matrixX != b.matrixX || matrixY != b.matrixY || matrixCount != b.matrixCount || divisor != b.divisor ||
        bias != b.bias || preserveAlpha != b.preserveAlpha || clamp != b.clamp || color != b.color)
        return false;
    // Every entry held, also those beyond matrixX x matrixY.
    for (int32_t i = 0; i < matrixCount; ++i) {
        if (matrixValues[i] != b.matrixValues[i])
            return false;
    }
    return true;
}

SurfaceFilter* ConvolutionFilter::clone() const
{
    auto* copy = new ConvolutionFilter;
    copy->copyFrom(*this);
    return copy;
}

void ConvolutionFilter::setMatrixSize(int32_t columns, int32_t rows)
{
    matrixX = columns;
    matrixY = rows;
    const int32_t product = columns * rows;
    if (product <= matrixCount)
        return;
    std::unique_ptr<float[]> grown(new float[static_cast<size_t>(product)]());
    if (matrixCount > 0)
        std::memcpy(grown.get(), matrixValues.get(), sizeof(float) * static_cast<size_t>(matrixCount));
    matrixValues = std::move(grown);
    matrixCount = product;
}

// ---- Displacement map

DisplacementMapFilter::~DisplacementMapFilter()
{
    if (mapBitmap)
        mapBitmap->releaseUser();
}

void DisplacementMapFilter::setMap(SBitmapCore* map)
{
    // Count the new use before releasing the old one: the same store given
    // again must not reach a count of zero in between.
    if (map)
        map->addUser();
    if (mapBitmap)
        mapBitmap->releaseUser();
    mapBitmap = map;
    mapReady = false;
}

void DisplacementMapFilter::copyFrom(const DisplacementMapFilter& from)
{
    setMap(from.mapBitmap);
    mapPointX = from.mapPointX;
    mapPointY = from.mapPointY;
    componentX = from.componentX;
    componentY = from.componentY;
    scaleX = from.scaleX;
    scaleY = from.scaleY;
    mode = from.mode;
    color = from.color;
    premultipliedColor = from.premultipliedColor;
    maxDisplacementX = from.maxDisplacementX;
    maxDisplacementY = from.maxDisplacementY;
    mapReady = false;
}

bool DisplacementMapFilter::isEqual(const SurfaceFilter& other) const
{
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const DisplacementMapFilter&>(other);
    return mapBitmap == b.mapBitmap && mapPointX == b.mapPointX && mapPointY == b.mapPointY &&
           componentX == b.componentX && componentY == b.componentY && scaleX == b.scaleX && scaleY == b.scaleY &&
           mode == b.mode && color == b.color;
}

SurfaceFilter* DisplacementMapFilter::clone() const
{
    auto* copy = new DisplacementMapFilter;
    copy->copyFrom(*this);
    return copy;
}

// ---- Shader

namespace {
ShaderFilter::ProgramLookup g_shaderProgramLookup = nullptr;
}  // namespace

void ShaderFilter::setProgramLookup(ProgramLookup lookup)
{
    g_shaderProgramLookup = lookup;
}

ShaderFilterProgram* ShaderFilter::lookUpProgram(tolvane::ScriptObject* shaderData, int32_t usage,
                                                 int32_t precision)
{
    return g_shaderProgramLookup && shaderData ? g_shaderProgramLookup(shaderData, usage, precision) : nullptr;
}

ShaderFilter::~ShaderFilter()
{
    if (program)
        program->release();
}

void ShaderFilter::setShaderProgram(tolvane::ScriptObject* shader, ShaderFilterProgram* newProgram)
{
    if (newProgram != program) {
        if (newProgram)
            newProgram->addRef();
        if (program)
            program->release();
        program = newProgram;
    }
    boundShader = shader;
}

void ShaderFilter::copyFrom(const ShaderFilter& from)
{
    // The copy carries the source's program (one more count) and shader, so
    // a display object's clone renders with what prepareFilter bound.
    extension = from.extension;
    setShaderProgram(from.boundShader, from.program);
}

void ShaderFilter::growBounds(const SRECT& bounds, const SRECT&, SRECT* out, int32_t n, const FilterScale&)
{
    // The shader's extension grows the whole bounds, not the input.
    *out = {bounds.xmin - n * extension.xmin, bounds.xmax + n * extension.xmax, bounds.ymin - n * extension.ymin,
            bounds.ymax + n * extension.ymax};
}

bool ShaderFilter::isEqual(const SurfaceFilter& other) const
{
    // The same script shader object; the extensions are not compared.
    return filterType() == other.filterType() && boundShader == static_cast<const ShaderFilter&>(other).boundShader;
}

SurfaceFilter* ShaderFilter::clone() const
{
    auto* copy = new ShaderFilter;
    copy->copyFrom(*this);
    return copy;
}

// ---- The list

void SurfaceFilterList::append(SurfaceFilter* record)
{
    record->next = nullptr;
    record->prev = m_tail;
    if (m_tail)
        m_tail->next = record;
    else
        m_head = record;
    m_tail = record;
    ++m_count;
}

void SurfaceFilterList::clear()
{
    SurfaceFilter* record = m_head;
    while (record) {
        SurfaceFilter* following = record->next;
        delete record;
        record = following;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

void SurfaceFilterList::copyFrom(const SurfaceFilterList& other)
{
    if (&other == this)
        return;
    clear();
    for (const SurfaceFilter* record = other.m_head; record; record = record->next)
        append(record->clone());
}
