/*
 * Keeps the settings of the bitmap filters as records that can be copied, compared, chained in a
 * list and asked for a GPU counterpart. A clone constructs its own class and then takes the
 * settings over through that family's copy routine, while links and GPU counterpart stay behind.
 * Comparison checks the filter type before it casts, and leaves out values derived from the
 * settings. Those derived values, the gradient ramp and the fixed-point matrix, are worked out by
 * separate calls that must follow a change of the settings. The list owns its records and deletes
 * them when cleared.
 */
#include "render/surfaces/filters/SurfaceFilter.h"

#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double degreesToRadiansWrapped(double degrees)
{
    // Whole turns are dropped before the conversion and the sign is kept: 450 becomes 90 and then
    // about 1.571, -450 becomes about -1.571.
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

// ---- The record's life

ScrubGuard::~ScrubGuard()
{
    // The guard writes to memory it does not own, so the bytes must still be allocated when it is
    // destroyed.
    if (m_start && m_byteCount)
        std::memset(m_start, 0, m_byteCount);
    m_start = nullptr;
    m_byteCount = 0;
}

SurfaceFilter::~SurfaceFilter()
{
    assertLive();
    // The neighbours are not told, so deleting a record that is still in a list would leave them
    // pointing at it. SurfaceFilterList::clear deletes the whole chain instead.
    next = nullptr;
    prev = nullptr;
    gpuFilter.reset();
}

// ---- The way back to script objects

namespace {
// Null until a factory is set, and createScriptObject answers null for as long as it is.
SurfaceFilter::ScriptObjectFactory g_scriptObjectFactory = nullptr;
}  // namespace

void SurfaceFilter::setScriptObjectFactory(ScriptObjectFactory factory)
{
    g_scriptObjectFactory = factory;
}

tolvane::ScriptObject* SurfaceFilter::createScriptObject(tolvane::PlayerToplevel* toplevel) const
{
    assertLive();
    return g_scriptObjectFactory ? g_scriptObjectFactory(*this, toplevel) : nullptr;
}

// ---- The GPU counterpart

IGPUFilterInterface* SurfaceFilter::getGPUFilter(IGPURenderInterface* renderInterface)
{
    assertLive();
    // Made on first request and then kept, so a later call with another interface gets the same
    // object. If nothing was made, the next call tries again.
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
    // A failure, not a silent pass-through: applyFilterList gives up the whole list on it.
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
    // Decided by the filter's kind alone; the bevel flag plays no part.
    const int32_t type = filterType();
    return type == kBevel || type == kGradientGlow || type == kGradientBevel;
}

// Copies the same fields that isEqual compares, so a new setting belongs in both. The kind of
// filter is not among them, which is why each subclass has its own clone.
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
    bevel = from.bevel;
    onTop = from.onTop;
}

// One blur value serves both axes and shadow goes into color. shadowColor, bevel and onTop are not
// parameters and have to be set afterwards where they matter.
DropShadowFilter::DropShadowFilter(uint32_t shadow, double blur, int32_t passes, double direction, double offset,
                                   int32_t amount, bool insideOnly, bool knockOut, bool withSource)
    : color(shadow),
      blurX(blur),
      blurY(blur),
      quality(passes),
      strength(amount),
      angle(direction),
      distance(offset),
      inner(insideOnly),
      knockout(knockOut),
      compositeSource(withSource)
{
}

DropShadowFilter::~DropShadowFilter()
{
    // The shared parameters are cleared as the record goes.
    color = shadowColor = 0;
    blurX = blurY = angle = distance = 0.0;
    quality = strength = 0;
    inner = knockout = compositeSource = bevel = onTop = false;
}

bool DropShadowFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    other.assertLive();
    // Equal types make the cast below valid. The numbers are compared exactly, so a NaN in blurX
    // makes a record unequal even to itself.
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const DropShadowFilter&>(other);
    return color == b.color && shadowColor == b.shadowColor && blurX == b.blurX && blurY == b.blurY &&
           quality == b.quality && strength == b.strength && angle == b.angle && distance == b.distance &&
           inner == b.inner && knockout == b.knockout && compositeSource == b.compositeSource &&
           bevel == b.bevel && onTop == b.onTop;
}

SurfaceFilter* DropShadowFilter::clone() const
{
    assertLive();
    auto* copy = new DropShadowFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

SurfaceFilter* GlowFilter::clone() const
{
    assertLive();
    // A plain DropShadowFilter would take the same settings but report another type, and the copy
    // would no longer equal its original.
    auto* copy = new GlowFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

SurfaceFilter* BevelFilter::clone() const
{
    assertLive();
    auto* copy = new BevelFilter;
    copy->copyShadowSettings(*this);
    return copy;
}

// ---- Gradient glow and bevel

GradientGlowAndBevelFilter::~GradientGlowAndBevelFilter()
{
    colorCount = 0;
    std::fill(std::begin(ratios), std::end(ratios), uint8_t{0});
    std::fill(std::begin(colors), std::end(colors), 0u);
    std::fill(std::begin(gradientRamp), std::end(gradientRamp), 0u);
}

void GradientGlowAndBevelFilter::copyGradientSettings(const GradientGlowAndBevelFilter& from)
{
    copyShadowSettings(from);
    colorCount = from.colorCount;
    std::memcpy(ratios, from.ratios, sizeof ratios);
    std::memcpy(colors, from.colors, sizeof colors);
    // The ramp is taken over as it stands, so a clone needs no updateGradientRamp of its own.
    std::memcpy(gradientRamp, from.gradientRamp, sizeof gradientRamp);
}

bool GradientGlowAndBevelFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    // The base comparison also settles the type, which the cast below relies on.
    if (!DropShadowFilter::isEqual(other))
        return false;
    const auto& b = static_cast<const GradientGlowAndBevelFilter&>(other);
    // Only entries in use are compared: with a colorCount of 3, whatever is left in entry 3 and
    // beyond makes no difference.
    if (colorCount != b.colorCount)
        return false;
    // The ramp is derived from the entries and not compared.
    for (int32_t i = 0; i < colorCount && i < kMaxEntries; ++i) {
        if (colors[i] != b.colors[i] || ratios[i] != b.ratios[i])
            return false;
    }
    return true;
}

SurfaceFilter* GradientGlowAndBevelFilter::clone() const
{
    assertLive();
    auto* copy = new GradientGlowAndBevelFilter(bevel);
    copy->copyGradientSettings(*this);
    return copy;
}

namespace {

// Rounds down, so no colour channel exceeds alpha. For 0x80FF0000, alpha is 128 and red becomes
// 255 * 128 / 255 = 128, giving 0x80800000.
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
        // The two weights add up to 256, which the shift divides out: t of 0 gives c0 exactly, 256
        // gives c1 exactly, and 0 towards 255 at 128 gives 127.
        out |= ((a * (256 - t) + b * t) >> 8) << shift;
    }
    return out;
}

}  // namespace

// Has to run again after colors, ratios or colorCount change, since nothing here notices that the
// ramp is out of date.
void GradientGlowAndBevelFilter::updateGradientRamp()
{
    // colorCount may be larger than the arrays, so it is capped before it serves as an index
    // limit.
    const int32_t count = std::min<int32_t>(colorCount, kMaxEntries);
    for (int32_t i = 0; i < kRampSize; ++i) {
        if (count == 0) {
            gradientRamp[i] = 0;
            continue;
        }
        // The ramp's positions 0..256 on the ratios' scale 0..255.
        const int32_t position = i * 255 / 256;
        // Positions up to the first ratio take the first colour unmixed. Past this test, position
        // is greater than ratios[0], which the search below builds on.
        if (position <= ratios[0]) {
            gradientRamp[i] = premultipliedGradientColor(colors[0]);
            continue;
        }
        // Stops with ratios[k] < position <= ratios[k + 1]. For ratios 0, 100, 255 and position
        // 100, k is 0 and t is 256, so the entry's own colour comes out exactly. Two equal ratios
        // give a hard step: the first one's colour at the ratio, the second one's just after it.
        int32_t k = 0;
        while (k + 1 < count && ratios[k + 1] < position)
            ++k;
        // The position lies beyond the last ratio, so there is no upper entry to mix with.
        if (k + 1 >= count) {
            gradientRamp[i] = premultipliedGradientColor(colors[count - 1]);
            continue;
        }
        const int32_t span = ratios[k + 1] - ratios[k];
        const uint32_t t = span > 0 ? static_cast<uint32_t>((position - ratios[k]) * 256 / span) : 256;
        // Mixed first and premultiplied after, so a fade from opaque red to transparent red stays
        // pure red and only loses alpha.
        gradientRamp[i] = premultipliedGradientColor(mixGradientColors(colors[k], colors[k + 1], t));
    }
}

// ---- Blur

bool BlurFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const BlurFilter&>(other);
    return blurX == b.blurX && blurY == b.blurY && quality == b.quality;
}

SurfaceFilter* BlurFilter::clone() const
{
    assertLive();
    // The settings are copied one by one; a new one has to be added here and in isEqual.
    auto* copy = new BlurFilter;
    copy->blurX = blurX;
    copy->blurY = blurY;
    copy->quality = quality;
    return copy;
}

// ---- Colour matrix

void ColorMatrixFilter::copyMatrixSettings(const ColorMatrixFilter& from)
{
    std::memcpy(matrix, from.matrix, sizeof matrix);
    // The derived fields are copied with the matrix, so the clone of a prepared filter is prepared
    // as well.
    fixedPointReady = from.fixedPointReady;
    alphaOnly = from.alphaOnly;
    std::memcpy(fixedMatrix, from.fixedMatrix, sizeof fixedMatrix);
}

bool ColorMatrixFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    if (filterType() != other.filterType())
        return false;
    // The 20 entries with float equality; the derived fields follow them.
    const auto& b = static_cast<const ColorMatrixFilter&>(other);
    return std::equal(std::begin(matrix), std::end(matrix), std::begin(b.matrix));
}

SurfaceFilter* ColorMatrixFilter::clone() const
{
    assertLive();
    auto* copy = new ColorMatrixFilter;
    copy->copyMatrixSettings(*this);
    return copy;
}

// Derives alphaOnly and the fixed-point matrix from matrix, and must be called again after any
// entry changes.
void ColorMatrixFilter::prepare()
{
    // The identity apart from an alpha scale in 0..1: only alpha changes.
    bool identityButAlpha = true;
    for (int32_t i = 0; i < kValues && identityButAlpha; ++i) {
        if (i == 18)
            continue;
        // Rows hold four channel factors and a constant, so the diagonal lies at 0, 6, 12 and 18.
        // Entry 18, row 3 column 3, is the alpha scale and is judged separately below.
        const float identity = (i == 0 || i == 6 || i == 12) ? 1.0f : 0.0f;
        identityButAlpha = matrix[i] == identity;
    }
    alphaOnly = identityButAlpha && matrix[18] >= 0.0f && matrix[18] <= 1.0f;

    // The fixed form: every value x 2048, rounded, unless a row could reach
    // beyond the limit for channels of 0..255 (a NaN never fits).
    fixedPointReady = true;
    for (int32_t row = 0; row < 4 && fixedPointReady; ++row) {
        // The constant in column 4 is added as it is, while factors count at a full channel of
        // 255. A row of 2, 0, 0, 0, -100 reaches 100 + 510 = 610. One row over the limit rules out
        // the fixed form for all four.
        double magnitude = std::fabs(static_cast<double>(matrix[row * 5 + 4]));
        for (int32_t column = 0; column < 4; ++column)
            magnitude += std::fabs(static_cast<double>(matrix[row * 5 + column])) * 255.0;
        fixedPointReady = magnitude <= kFixedRowLimit;
    }
    // Without the fixed form the entries are set to 0 and std::lround is skipped, as its result is
    // unspecified for NaN or values too large. With the scale of 2048, a factor of 0.5 becomes
    // 1024.
    for (int32_t i = 0; i < kValues; ++i)
        fixedMatrix[i] = fixedPointReady ? static_cast<int32_t>(std::lround(matrix[i] * kFixedScale)) : 0;
}

// ---- Convolution

void ConvolutionFilter::assign(const ConvolutionFilter& from)
{
    // Without this test, the reset below would free the array that is about to be copied.
    if (&from == this)
        return;
    matrixX = from.matrixX;
    matrixY = from.matrixY;
    matrixCapacity = from.matrixCapacity;
    // The whole capacity is copied, not just matrixX x matrixY entries, because isEqual compares
    // the capacity and everything held in it.
    matrix.reset(matrixCapacity > 0 ? new float[static_cast<size_t>(matrixCapacity)] : nullptr);
    if (matrixCapacity > 0)
        std::memcpy(matrix.get(), from.matrix.get(), sizeof(float) * static_cast<size_t>(matrixCapacity));
    divisor = from.divisor;
    bias = from.bias;
    preserveAlpha = from.preserveAlpha;
    clamp = from.clamp;
    color = from.color;
}

bool ConvolutionFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const ConvolutionFilter&>(other);
    // The capacity counts too: a matrix cut from 5 x 5 to 3 x 3 still holds 25 entries and differs
    // from one first sized 3 x 3, which holds 9.
    if (matrixX != b.matrixX || matrixY != b.matrixY || matrixCapacity != b.matrixCapacity || divisor != b.divisor ||
        bias != b.bias || preserveAlpha != b.preserveAlpha || clamp != b.clamp || color != b.color)
        return false;
    // Every entry held, also those beyond matrixX x matrixY.
    for (int32_t i = 0; i < matrixCapacity; ++i) {
        if (matrix[i] != b.matrix[i])
            return false;
    }
    return true;
}

SurfaceFilter* ConvolutionFilter::clone() const
{
    assertLive();
    auto* copy = new ConvolutionFilter;
    copy->assign(*this);
    return copy;
}

// Changes the dimensions without rearranging values: each keeps its flat index, so after a change
// of columns the caller has to write the matrix anew.
void ConvolutionFilter::setMatrixSize(int32_t columns, int32_t rows)
{
    matrixX = columns;
    matrixY = rows;
    const int32_t product = columns * rows;
    // The array never shrinks, and a smaller size leaves the surplus entries in place.
    if (product <= matrixCapacity)
        return;
    // Entries past the old capacity start at zero, and the old array is let go only after its
    // values have been copied.
    std::unique_ptr<float[]> grown(new float[static_cast<size_t>(product)]());
    if (matrixCapacity > 0)
        std::memcpy(grown.get(), matrix.get(), sizeof(float) * static_cast<size_t>(matrixCapacity));
    matrix = std::move(grown);
    matrixCapacity = product;
}

// ---- Displacement map

DisplacementMapFilter::~DisplacementMapFilter()
{
    // Gives back the one use that setMap counted for this record.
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
    // Lowered even when the same map is set again, so nothing measured earlier is taken as
    // current.
    mapMeasured = false;
}

void DisplacementMapFilter::assign(const DisplacementMapFilter& from)
{
    if (&from == this)
        return;
    // Goes through setMap so that this record counts a use of its own, and either record may be
    // destroyed first.
    setMap(from.mapBitmap);
    mapPoint = from.mapPoint;
    componentX = from.componentX;
    componentY = from.componentY;
    scaleX = from.scaleX;
    scaleY = from.scaleY;
    mode = from.mode;
    color = from.color;
    premultipliedColor = from.premultipliedColor;
    maxDisplacementX = from.maxDisplacementX;
    maxDisplacementY = from.maxDisplacementY;
    mapMeasured = false;
}

bool DisplacementMapFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    if (filterType() != other.filterType())
        return false;
    const auto& b = static_cast<const DisplacementMapFilter&>(other);
    // The map is compared by address, so two bitmaps with the same pixels are different.
    // premultipliedColor and the maximum displacements are left out.
    return mapBitmap == b.mapBitmap && mapPoint.x == b.mapPoint.x && mapPoint.y == b.mapPoint.y &&
           componentX == b.componentX && componentY == b.componentY && scaleX == b.scaleX && scaleY == b.scaleY &&
           mode == b.mode && color == b.color;
}

SurfaceFilter* DisplacementMapFilter::clone() const
{
    assertLive();
    auto* copy = new DisplacementMapFilter;
    copy->assign(*this);
    return copy;
}

// ---- Shader

namespace {
// Null until a lookup is set; lookUpProgram then answers null for any shader.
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
    // Only the shader data is let go; the other fields stay as they are.
    if (shaderData)
        shaderData->release();
    shaderData = nullptr;
}

void ShaderFilter::setShader(tolvane::ScriptObject* shaderObject, ShaderFilterProgram* data)
{
    assertLive();
    // The counts change only when the data does, so passing the data already held is harmless. The
    // shader object below is replaced in either case.
    if (data != shaderData) {
        if (data)
            data->addRef();
        if (shaderData)
            shaderData->release();
        shaderData = data;
    }
    shader = shaderObject;
}

void ShaderFilter::copyFrom(const ShaderFilter& from)
{
    // The copy carries the source's shader data (one more count) and
    // shader, so a display node's clone renders with what the script
    // object's preparation bound.
    if (&from == this)
        return;
    leftExtension = from.leftExtension;
    rightExtension = from.rightExtension;
    topExtension = from.topExtension;
    bottomExtension = from.bottomExtension;
    // Goes through setShader so that the shared data gains a count for this record and the data
    // held before loses one.
    setShader(from.shader, from.shaderData);
}

// With bounds 0..100, extensions of 5 left and 10 right and n of 1, x becomes -5..110. The second
// rectangle and the scale are ignored.
void ShaderFilter::growBounds(const SRECT& bounds, const SRECT&, SRECT* out, int32_t n, const FilterScale&)
{
    // The shader's extension grows the whole bounds, not the input.
    *out = {bounds.xmin - n * leftExtension, bounds.xmax + n * rightExtension, bounds.ymin - n * topExtension,
            bounds.ymax + n * bottomExtension};
}

bool ShaderFilter::isEqual(const SurfaceFilter& other) const
{
    assertLive();
    // The same script shader object; the extensions are not compared.
    return filterType() == other.filterType() && shader == static_cast<const ShaderFilter&>(other).shader;
}

SurfaceFilter* ShaderFilter::clone() const
{
    assertLive();
    // copyFrom does not carry the interpreter context, so it is handed over at construction.
    auto* copy = new ShaderFilter(interpreterContext);
    copy->copyFrom(*this);
    return copy;
}

// ---- The list

void SurfaceFilterList::append(SurfaceFilter* record)
{
    // The list takes ownership here: the record must come from new, and clear will delete it.
    record->assertLive();
    assert(!record->next && "a filter lives in one list at most");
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
        // Read before the delete, since the record and its link are gone afterwards.
        SurfaceFilter* following = record->next;
        delete record;
        record = following;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

void SurfaceFilterList::copyFrom(const SurfaceFilterList& other)
{
    // Copying a list onto itself would otherwise clear the very records it is about to clone.
    if (&other == this)
        return;
    clear();
    // Cloned from head to tail, which keeps the order the filters are applied in.
    for (const SurfaceFilter* record = other.m_head; record; record = record->next)
        append(record->clone());
}

SurfaceFilterList& copyFilterList(SurfaceFilterList& dst, const SurfaceFilterList& src)
{
    dst.copyFrom(src);
    return dst;
}
