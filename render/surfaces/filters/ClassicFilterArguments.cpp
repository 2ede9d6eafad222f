// The filter records' constructors: the class's initial values, then, when
// the classic natives pass an argument record, the arguments in the class's
// order, each converted and limited; the first missing argument ends the
// reading. No argument is refused: values of another kind are converted
// (a non-numeric text is NaN as a number; NaN blurs stay NaN, NaN
// strengths, alphas and qualities give 0).
#include "render/surfaces/filters/ClassicFilterArguments.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>

namespace {

constexpr double kMaxBlur = 255.0;
constexpr int32_t kMaxQuality = 15;
constexpr int32_t kMaxStrength = 65280;  // 255 in 8.8
constexpr float kMaxDisplacementScale = 65535.0f;

// The arguments in order, each converted by the classic rules.
class ArgumentReader {
public:
    explicit ArgumentReader(const ClassicNativeArgs* record) : m_record(record) {}

    // The next argument (looked through a binding), or false once the
    // arguments are used up.
    bool next(ScriptAtom* value)
    {
        if (!m_record || !m_record->args || m_index >= m_record->count)
            return false;
        *value = m_record->args[m_index++].effective();
        return true;
    }
    ClassicPlayer* player() const { return m_record->player; }
    bool any() const { return m_record && m_record->args && m_record->count > 0; }
    int32_t count() const { return m_record ? m_record->count : 0; }
    const ClassicNativeArgs& record() const { return *m_record; }

    double number(ScriptAtom v) const
    {
        switch (v.typeCode()) {
        case ScriptAtom::kTypeInteger:
            return v.intValue();
        case ScriptAtom::kTypeNumber:
            return v.numberValue();
        default:
            return player()->atomToNumber(v, true);
        }
    }
    int32_t integer(ScriptAtom v) const { return classicnatives::integerOf(player(), v); }
    bool boolean(ScriptAtom v) const { return player()->atomToBoolean(v); }

private:
    const ClassicNativeArgs* m_record;
    int32_t m_index = 0;
};

// A NaN passes a clamp of doubles unchanged.
double clampNumber(double v, double lo, double hi)
{
    return v < lo ? lo : hi < v ? hi : v;
}

float clampFloat(float v, float lo, float hi)
{
    return v < lo ? lo : hi < v ? hi : v;
}

int32_t truncated(double v)
{
    return saturatingTruncateToInt32(v);
}

uint32_t withRgb(uint32_t word, int32_t rgb)
{
    return (word & 0xFF000000u) | (static_cast<uint32_t>(rgb) & 0x00FFFFFFu);
}

// The alpha byte truncated(clamp(0, 1)(alpha) x 255).
uint32_t withAlpha(uint32_t word, double alpha)
{
    const uint32_t byte = static_cast<uint32_t>(truncated(clampNumber(alpha, 0.0, 1.0) * 255.0)) & 0xFF;
    return (word & 0x00FFFFFFu) | byte << 24;
}

int32_t strengthOf(double v)
{
    return std::clamp(truncated(v * 256.0), 0, kMaxStrength);
}

int32_t qualityOf(int32_t v)
{
    return std::clamp(v, 0, kMaxQuality);
}

// The bevel and gradient type: "inner", "outer", and anything else the full
// type, compared exactly.
void readType(ArgumentReader& r, ScriptAtom v, DropShadowFilter* f)
{
    ZinthString text;
    r.player()->atomToZinthString(v, &text);
    f->inner = text.equalsCString("inner");
    f->onTop = !f->inner && !text.equalsCString("outer");
}

}  // namespace

bool scriptArrayToNumbers(ClassicPlayer* player, ScriptAtom atom, float* out, int32_t n)
{
    const ScriptAtom value = atom.effective();
    if (!value.isObject() || value.isNull())
        return false;
    ScriptObject* object = value.objectValue();
    if (!object)
        return false;
    const int32_t length = object->getLength();
    for (int32_t i = 0; i < n; ++i) {
        if (i >= length) {
            out[i] = 0.0f;
            continue;
        }
        ScriptAtom element = ScriptAtom::undefined();
        object->getElement(i, &element);
        element = element.effective();
        double number = 0.0;
        if (element.typeCode() == ScriptAtom::kTypeInteger)
            number = element.intValue();
        else if (element.typeCode() == ScriptAtom::kTypeNumber)
            number = element.numberValue();
        else
            number = player->atomToNumber(element, true);
        out[i] = static_cast<float>(number);
    }
    return true;
}

DropShadowFilter::DropShadowFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    distance = r.number(v);
    if (!r.next(&v))
        return;
    angle = degreesToRadiansWrapped(r.number(v));
    if (!r.next(&v))
        return;
    color = withRgb(color, r.integer(v));
    if (!r.next(&v))
        return;
    color = withAlpha(color, r.number(v));
    if (!r.next(&v))
        return;
    blurX = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    blurY = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    strength = strengthOf(r.number(v));
    if (!r.next(&v))
        return;
    quality = qualityOf(r.integer(v));
    if (!r.next(&v))
        return;
    inner = r.boolean(v);
    if (!r.next(&v))
        return;
    knockout = r.boolean(v);
    if (!r.next(&v))
        return;
    compositeSource = !r.boolean(v);
}

GlowFilter::GlowFilter(const ClassicNativeArgs* args)
{
    color = 0xFFFF0000u;
    blurX = 6.0;
    blurY = 6.0;
    strength = 512;
    angle = 0.0;
    distance = 0.0;
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    color = withRgb(color, r.integer(v));
    if (!r.next(&v))
        return;
    color = withAlpha(color, r.number(v));
    if (!r.next(&v))
        return;
    blurX = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    blurY = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    strength = strengthOf(r.number(v));
    if (!r.next(&v))
        return;
    quality = qualityOf(r.integer(v));
    if (!r.next(&v))
        return;
    inner = r.boolean(v);
    if (!r.next(&v))
        return;
    knockout = r.boolean(v);
}

BevelFilter::BevelFilter(const ClassicNativeArgs* args)
{
    color = 0xFFFFFFFFu;
    inner = true;
    bevel = true;
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    distance = r.number(v);
    if (!r.next(&v))
        return;
    angle = degreesToRadiansWrapped(r.number(v));
    if (!r.next(&v))
        return;
    color = withRgb(color, r.integer(v));
    if (!r.next(&v))
        return;
    color = withAlpha(color, r.number(v));
    if (!r.next(&v))
        return;
    shadowColor = withRgb(shadowColor, r.integer(v));
    if (!r.next(&v))
        return;
    shadowColor = withAlpha(shadowColor, r.number(v));
    if (!r.next(&v))
        return;
    blurX = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    blurY = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    strength = strengthOf(r.number(v));
    if (!r.next(&v))
        return;
    quality = qualityOf(r.integer(v));
    if (!r.next(&v))
        return;
    readType(r, v, this);
    if (!r.next(&v))
        return;
    knockout = r.boolean(v);
}

namespace {

// Arguments 2 to 4 of the gradient classes; the ramp is rebuilt after them
// whatever they were.
void readGradientEntries(ArgumentReader& r, GradientGlowAndBevelFilter* f, bool* ended)
{
    ScriptAtom v;
    *ended = true;
    if (!r.next(&v))
        return;
    if (v.isObject() && !v.isNull() && v.objectValue()) {
        ScriptObject* colors = v.objectValue();
        const int32_t n = std::clamp(colors->getLength(), 0, GradientGlowAndBevelFilter::kMaxEntries);
        f->colorCount = static_cast<uint8_t>(n);
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            colors->getElement(i, &element);
            f->colors[i] = withRgb(f->colors[i], r.integer(element.effective()));
        }
    }
    if (!r.next(&v))
        return;
    if (v.isObject() || v.isNull()) {
        // A null object makes every counted alpha opaque.
        ScriptObject* alphas = v.isObject() ? v.objectValue() : nullptr;
        const int32_t length = alphas ? alphas->getLength() : 0;
        for (int32_t i = 0; i < f->colorCount; ++i) {
            uint32_t byte = 255;
            if (alphas && i < length) {
                ScriptAtom element = ScriptAtom::undefined();
                alphas->getElement(i, &element);
                // Rounded, unlike the other classes' alphas.
                byte = static_cast<uint32_t>(truncated(clampNumber(r.number(element.effective()) * 255.0 + 0.5, 0.0,
                                                                   255.0)));
            }
            f->colors[i] = (f->colors[i] & 0x00FFFFFFu) | byte << 24;
        }
    }
    if (!r.next(&v))
        return;
    if (v.isObject() && !v.isNull() && v.objectValue()) {
        ScriptObject* ratios = v.objectValue();
        const int32_t n = std::clamp(ratios->getLength(), 0, static_cast<int32_t>(f->colorCount));
        f->colorCount = static_cast<uint8_t>(n);
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            ratios->getElement(i, &element);
            f->ratios[i] = static_cast<uint8_t>(std::clamp(r.integer(element.effective()), 0, 255));
        }
    }
    *ended = false;
}

}  // namespace

GradientGlowAndBevelFilter::GradientGlowAndBevelFilter(bool bevelForm, const ClassicNativeArgs* args)
{
    bevel = bevelForm;
    inner = true;
    // The script objects' entries never given an alpha are opaque black.
    std::fill(std::begin(colors), std::end(colors), 0xFF000000u);
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    // A classic record starts with no entries, every word zero.
    colorCount = 0;
    std::fill(std::begin(colors), std::end(colors), 0u);
    distance = r.number(v);
    const bool withAngle = r.next(&v);
    bool ended = true;
    if (withAngle) {
        angle = degreesToRadiansWrapped(r.number(v));
        readGradientEntries(r, this, &ended);
    }
    updateGradientRamp();
    if (ended || !r.next(&v))
        return;
    blurX = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    blurY = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    strength = strengthOf(r.number(v));
    if (!r.next(&v))
        return;
    quality = qualityOf(r.integer(v));
    if (!r.next(&v))
        return;
    readType(r, v, this);
    if (!r.next(&v))
        return;
    knockout = r.boolean(v);
}

BlurFilter::BlurFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    blurX = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    blurY = clampNumber(r.number(v), 0.0, kMaxBlur);
    if (!r.next(&v))
        return;
    quality = qualityOf(r.integer(v));
}

ConvolutionFilter::ConvolutionFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    matrixX = std::clamp(r.integer(v), 0, kMaxSide);
    if (r.next(&v))
        matrixY = std::clamp(r.integer(v), 0, kMaxSide);
    // With any argument the matrix is made anew, every entry 0.
    matrixCapacity = matrixX * matrixY;
    matrix.reset(matrixCapacity > 0 ? new float[static_cast<size_t>(matrixCapacity)]() : nullptr);
    if (r.count() > 2 && r.next(&v) && matrixCapacity > 0)
        scriptArrayToNumbers(r.player(), v, matrix.get(), matrixCapacity);
    if (r.count() < 4) {
        // Without a divisor: the entries' float sum, from the first.
        float sum = 0.0f;
        for (int32_t i = 0; i < matrixCapacity; ++i)
            sum += matrix[i];
        divisor = sum;
        return;
    }
    if (!r.next(&v))
        return;
    divisor = static_cast<float>(r.number(v));
    if (!r.next(&v))
        return;
    bias = static_cast<float>(r.number(v));
    if (!r.next(&v))
        return;
    preserveAlpha = r.boolean(v);
    if (!r.next(&v))
        return;
    clamp = r.boolean(v);
    if (!r.next(&v))
        return;
    color = static_cast<uint32_t>(r.integer(v)) | 0xFF000000u;
    if (!r.next(&v))
        return;
    color = withAlpha(color, r.number(v));
}

ColorMatrixFilter::ColorMatrixFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    ScriptAtom v;
    if (r.next(&v))
        scriptArrayToNumbers(r.player(), v, matrix, kValues);
    prepare();
}

DisplacementMapFilter::DisplacementMapFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    ScriptAtom v;
    if (!r.next(&v))
        return;
    SBitmapCore* map = r.record().bitmapCoreFromArgument ? r.record().bitmapCoreFromArgument(r.player(), v) : nullptr;
    if (map)
        setMap(map);
    if (!r.next(&v))
        return;
    r.player()->readPointObject(v, &mapPoint);
    if (!r.next(&v))
        return;
    componentX = static_cast<uint32_t>(r.integer(v));
    if (!r.next(&v))
        return;
    componentY = static_cast<uint32_t>(r.integer(v));
    if (!r.next(&v))
        return;
    scaleX = clampFloat(static_cast<float>(r.number(v)), -kMaxDisplacementScale, kMaxDisplacementScale);
    if (!r.next(&v))
        return;
    scaleY = clampFloat(static_cast<float>(r.number(v)), -kMaxDisplacementScale, kMaxDisplacementScale);
    if (!r.next(&v))
        return;
    mode = modeFromString(r.player(), v);
    if (!r.next(&v))
        return;
    color = static_cast<uint32_t>(r.integer(v)) | 0xFF000000u;
    if (!r.next(&v))
        return;
    color = withAlpha(color, r.number(v));
}

int32_t DisplacementMapFilter::modeFromString(ClassicPlayer* player, ScriptAtom value)
{
    char* text = player->atomToNewCString(value);
    const int32_t mode = modeFromString(text);
    Krgc::systemFree(text);
    return mode;
}
