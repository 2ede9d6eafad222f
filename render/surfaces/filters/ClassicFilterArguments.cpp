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
#include <functional>
#include <initializer_list>

namespace classicfilter {

double clampNumber(double v, double lo, double hi)
{
    return v < lo ? lo : hi < v ? hi : v;
}

// The cast to unsigned comes before the mask, so a negative colour counts by its low 24 bits: -1
// stores 0xFFFFFF.
uint32_t withRgb(uint32_t word, int32_t rgb)
{
    return (word & 0xFF000000u) | (static_cast<uint32_t>(rgb) & 0x00FFFFFFu);
}

uint32_t withAlpha(uint32_t word, double alpha)
{
    // Clamping before the multiplication keeps the product within 0..255, so the mask drops
    // nothing. The fraction is cut off: 0.5 gives 127.5 and stores 127, where readGradientAlphas
    // stores 128 for the same number.
    const uint32_t byte =
        static_cast<uint32_t>(saturatingTruncateToInt32(clampNumber(alpha, 0.0, 1.0) * 255.0)) & 0xFF;
    return (word & 0x00FFFFFFu) | byte << 24;
}

int32_t strengthOf(double v)
{
    // 1.0 becomes 256 and 255.0 becomes 65280. The saturating conversion has to come before the
    // clamp: a huge number ends at the upper limit instead of wrapping to some other strength.
    return std::clamp(saturatingTruncateToInt32(v * 256.0), 0, kMaxStrength);
}

int32_t qualityOf(int32_t v)
{
    return std::clamp(v, 0, kMaxQuality);
}

double blurOf(double v)
{
    return clampNumber(v, 0.0, kMaxBlur);
}

void setTypeText(ClassicPlayer* player, ScriptAtom value, DropShadowFilter* f)
{
    ZinthString text;
    player->atomToZinthString(value, &text);
    // Two flags hold the three types. onTop is set just when the text is neither "inner" nor
    // "outer", so inner and onTop are never both left true here.
    f->inner = text.equalsCString("inner");
    f->onTop = !f->inner && !text.equalsCString("outer");
}

const char* typeText(const DropShadowFilter& f)
{
    // onTop is tested first, so a filter with both flags set still reads as "full".
    return f.onTop ? "full" : f.inner ? "inner" : "outer";
}

}  // namespace classicfilter

namespace {

using classicfilter::blurOf;
using classicfilter::clampNumber;
using classicfilter::qualityOf;
using classicfilter::setTypeText;
using classicfilter::strengthOf;
using classicfilter::withAlpha;
using classicfilter::withRgb;

constexpr float kMaxDisplacementScale = 65535.0f;

float clampFloat(float v, float lo, float hi)
{
    // The comparisons are both false for NaN, so a NaN scale comes back unchanged.
    return v < lo ? lo : hi < v ? hi : v;
}

// The arguments in order, each converted by the classic rules.
class ArgumentReader {
public:
    // Keeps the pointer without copying the record, so the record must outlive the reader. Null is
    // allowed and reads as no arguments.
    explicit ArgumentReader(const ClassicNativeArgs* record) : m_record(record) {}

    // The next argument (looked through a binding), or false once the
    // arguments are used up.
    bool next(ScriptAtom* value)
    {
        // A null argument array ends the reading even when count is positive.
        if (!m_record || !m_record->args || m_index >= m_record->count)
            return false;
        *value = m_record->args[m_index++].effective();
        return true;
    }
    // Dereferences the record without a test, as record() and the conversions below do. The
    // constructors call these from inside steps, which run after next() has returned true and so
    // proved the record is there.
    ClassicPlayer* player() const { return m_record->player; }
    bool any() const { return m_record && m_record->args && m_record->count > 0; }
    int32_t count() const { return m_record ? m_record->count : 0; }
    const ClassicNativeArgs& record() const { return *m_record; }

    double number(ScriptAtom v) const { return classicnatives::numberOf(player(), v); }
    int32_t integer(ScriptAtom v) const { return classicnatives::integerOf(player(), v); }
    bool boolean(ScriptAtom v) const { return player()->atomToBoolean(v); }

private:
    const ClassicNativeArgs* m_record;
    int32_t m_index = 0;
};

// One argument's treatment; the steps run in order while arguments last.
using Step = std::function<void(ScriptAtom)>;

// Pairs argument k with step k, so the list's order is the script's argument order: inserting or
// moving a step shifts the meaning of those after it. A step may rely on the ones before it having
// run, and arguments beyond the last step are ignored.
void readInOrder(ArgumentReader& r, std::initializer_list<Step> steps)
{
    ScriptAtom v;
    for (const Step& step : steps) {
        if (!r.next(&v))
            return;
        step(v);
    }
}

// The treatments the classes share.
Step numberInto(ArgumentReader& r, double* field)
{
    // The step holds a reference to the reader and a raw pointer to the field. Both must still
    // exist when it runs, so steps are built inside the readInOrder call that uses them.
    return [&r, field](ScriptAtom v) { *field = r.number(v); };
}
Step degreesInto(ArgumentReader& r, double* field)
{
    return [&r, field](ScriptAtom v) { *field = degreesToRadiansWrapped(r.number(v)); };
}
Step blurInto(ArgumentReader& r, double* field)
{
    return [&r, field](ScriptAtom v) { *field = blurOf(r.number(v)); };
}
Step rgbInto(ArgumentReader& r, uint32_t* word)
{
    // The word is read when the step runs, so its alpha byte survives if the alpha argument is
    // missing: a glow given just 0x00FF00 ends as 0xFF00FF00.
    return [&r, word](ScriptAtom v) { *word = withRgb(*word, r.integer(v)); };
}
Step alphaInto(ArgumentReader& r, uint32_t* word)
{
    return [&r, word](ScriptAtom v) { *word = withAlpha(*word, r.number(v)); };
}
// An integer colour whose alpha becomes 255 before its alpha argument.
Step opaqueColorInto(ArgumentReader& r, uint32_t* word)
{
    // Unlike rgbInto, this keeps nothing of the field's earlier word: 0x123456 becomes 0xFF123456
    // whatever alpha stood there before.
    return [&r, word](ScriptAtom v) { *word = static_cast<uint32_t>(r.integer(v)) | 0xFF000000u; };
}
Step strengthInto(ArgumentReader& r, int32_t* field)
{
    return [&r, field](ScriptAtom v) { *field = strengthOf(r.number(v)); };
}
Step qualityInto(ArgumentReader& r, int32_t* field)
{
    return [&r, field](ScriptAtom v) { *field = qualityOf(r.integer(v)); };
}
Step booleanInto(ArgumentReader& r, bool* field)
{
    return [&r, field](ScriptAtom v) { *field = r.boolean(v); };
}
Step typeInto(ArgumentReader& r, DropShadowFilter* f)
{
    return [&r, f](ScriptAtom v) { setTypeText(r.player(), v, f); };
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
    // The length is read once. With n = 20 and an array of 3, three entries are converted and 17
    // become 0; elements past n are ignored.
    const int32_t length = object->getLength();
    for (int32_t i = 0; i < n; ++i) {
        if (i >= length) {
            out[i] = 0.0f;
            continue;
        }
        // Starting from undefined gives the conversion below a defined value even if the lookup
        // stores nothing.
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
    // The eleventh argument is stored inverted: true clears compositeSource, and leaving it out
    // keeps the initial value.
    readInOrder(r, {numberInto(r, &distance), degreesInto(r, &angle), rgbInto(r, &color), alphaInto(r, &color),
                    blurInto(r, &blurX), blurInto(r, &blurY), strengthInto(r, &strength),
                    qualityInto(r, &quality), booleanInto(r, &inner), booleanInto(r, &knockout),
                    [&](ScriptAtom v) { compositeSource = !r.boolean(v); }});
}

GlowFilter::GlowFilter(const ClassicNativeArgs* args)
{
    // These values must be set before the reading, or they would overwrite the arguments. The
    // strength 512 is 2.0 in 8.8 fixed point. Angle and distance have no argument here, so they
    // stay 0.
    color = 0xFFFF0000u;
    blurX = 6.0;
    blurY = 6.0;
    strength = 512;
    angle = 0.0;
    distance = 0.0;
    ArgumentReader r(args);
    readInOrder(r, {rgbInto(r, &color), alphaInto(r, &color), blurInto(r, &blurX), blurInto(r, &blurY),
                    strengthInto(r, &strength), qualityInto(r, &quality), booleanInto(r, &inner),
                    booleanInto(r, &knockout)});
}

BevelFilter::BevelFilter(const ClassicNativeArgs* args)
{
    // inner holds unless the eleventh argument, the type, replaces it: "outer" clears it, and so
    // does a text that selects the full type.
    color = 0xFFFFFFFFu;
    inner = true;
    bevel = true;
    ArgumentReader r(args);
    readInOrder(r, {numberInto(r, &distance), degreesInto(r, &angle), rgbInto(r, &color), alphaInto(r, &color),
                    rgbInto(r, &shadowColor), alphaInto(r, &shadowColor), blurInto(r, &blurX),
                    blurInto(r, &blurY), strengthInto(r, &strength), qualityInto(r, &quality), typeInto(r, this),
                    booleanInto(r, &knockout)});
}

namespace {

ScriptObject* objectOf(ScriptAtom v)
{
    // Tests the atom as it comes, without calling effective(). Atoms from ArgumentReader::next
    // have already been looked through; other callers must do that first.
    return v.isObject() && !v.isNull() ? v.objectValue() : nullptr;
}

}  // namespace

namespace classicfilter {

// Argument 2 of the gradient classes: the colours' red, green and blue.
void readGradientColors(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f)
{
    ScriptObject* colors = objectOf(v);
    if (!colors)
        return;
    // The limit keeps both the index into colors and the cast to uint8_t in range. Elements past
    // the last entry are ignored.
    const int32_t n = std::clamp(colors->getLength(), 0, GradientGlowAndBevelFilter::kMaxEntries);
    f->colorCount = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        colors->getElement(i, &element);
        // The entry's alpha byte stays as it was. In a constructor call with arguments that byte
        // is 0, so colours without an alphas argument remain fully transparent.
        f->colors[i] = withRgb(f->colors[i], classicnatives::integerOf(player, element.effective()));
    }
}

// Argument 3: the counted entries' alphas, rounded (unlike the other
// classes' alphas); a null object makes them all opaque.
void readGradientAlphas(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f)
{
    // Numbers, texts and undefined leave the alphas alone; null goes on and takes the 255 branch
    // for each entry.
    if (!v.isObject() && !v.isNull())
        return;
    ScriptObject* alphas = objectOf(v);
    const int32_t length = alphas ? alphas->getLength() : 0;
    // Runs over the count set by readGradientColors, so the colours must be read first; with a
    // count of 0 nothing is written.
    for (int32_t i = 0; i < f->colorCount; ++i) {
        uint32_t byte = 255;
        if (alphas && i < length) {
            ScriptAtom element = ScriptAtom::undefined();
            alphas->getElement(i, &element);
            // Adding 0.5 before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
            // clamp follows the addition, so 1.0 gives 255.5, limited to 255, and cannot spill
            // into a ninth bit.
            byte = static_cast<uint32_t>(
                saturatingTruncateToInt32(
                clampNumber(classicnatives::numberOf(player, element.effective()) * 255.0 + 0.5, 0.0, 255.0)));
        }
        f->colors[i] = (f->colors[i] & 0x00FFFFFFu) | byte << 24;
    }
}

// Argument 4: the ratios, which may shorten the count.
void readGradientRatios(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f)
{
    ScriptObject* ratios = objectOf(v);
    if (!ratios)
        return;
    // The count can shrink but never grow: four colours with three ratios leave three entries,
    // four colours with six ratios leave four. An empty array leaves none.
    const int32_t n = std::clamp(ratios->getLength(), 0, static_cast<int32_t>(f->colorCount));
    f->colorCount = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        ratios->getElement(i, &element);
        f->ratios[i] = static_cast<uint8_t>(std::clamp(classicnatives::integerOf(player, element.effective()), 0, 255));
    }
}

}  // namespace classicfilter

GradientGlowAndBevelFilter::GradientGlowAndBevelFilter(bool bevelForm, const ClassicNativeArgs* args)
{
    bevel = bevelForm;
    inner = true;
    // The script objects' entries never given an alpha are opaque black.
    std::fill(std::begin(colors), std::end(colors), 0xFF000000u);
    ArgumentReader r(args);
    if (!r.any())
        return;
    // A classic record starts with no entries, every word zero.
    colorCount = 0;
    // The alpha bytes are cleared too, which matters because readGradientColors preserves them.
    std::fill(std::begin(colors), std::end(colors), 0u);
    // The three array steps depend on their order: the colours set the count, the alphas fill that
    // many entries, and the ratios may then cut it.
    readInOrder(r, {numberInto(r, &distance), degreesInto(r, &angle),
                    [&](ScriptAtom v) { classicfilter::readGradientColors(r.player(), v, this); },
                    [&](ScriptAtom v) { classicfilter::readGradientAlphas(r.player(), v, this); },
                    [&](ScriptAtom v) { classicfilter::readGradientRatios(r.player(), v, this); }, blurInto(r, &blurX), blurInto(r, &blurY), strengthInto(r, &strength),
                    qualityInto(r, &quality), typeInto(r, this), booleanInto(r, &knockout)});
    // Whatever arguments 2 to 4 were (the later ones do not touch the
    // entries, so building the ramp last builds the same ramp).
    updateGradientRamp();
}

BlurFilter::BlurFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    // A single argument sets blurX alone; blurY is not copied from it and keeps its initial value.
    readInOrder(r, {blurInto(r, &blurX), blurInto(r, &blurY), qualityInto(r, &quality)});
}

ConvolutionFilter::ConvolutionFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    if (!r.any())
        return;
    auto sideInto = [&r](int32_t* side) {
        return [&r, side](ScriptAtom v) { *side = std::clamp(r.integer(v), 0, kMaxSide); };
    };
    // With any argument the matrix is made anew, every entry 0, once the
    // sides are known.
    auto remakeMatrix = [this] {
        // Sides and capacity have to change together, because filterPixels filters nothing when
        // matrixX * matrixY exceeds matrixCapacity. A side of 0 gives a null matrix, a case
        // applyToSurface handles by copying the pixels.
        matrixCapacity = matrixX * matrixY;
        matrix.reset(matrixCapacity > 0 ? new float[static_cast<size_t>(matrixCapacity)]() : nullptr);
    };
    // Held apart from the field so that the argument count, not the value, decides below whether
    // the divisor was given.
    float divisorArgument = 0.0f;
    readInOrder(r, {sideInto(&matrixX), sideInto(&matrixY),
                    [&](ScriptAtom v) {
                        // Must precede the array read, which writes matrixCapacity floats into the
                        // new block. If the argument is no object, the entries stay 0.
                        remakeMatrix();
                        if (matrixCapacity > 0)
                            scriptArrayToNumbers(r.player(), v, matrix.get(), matrixCapacity);
                    },
                    [&](ScriptAtom v) { divisorArgument = static_cast<float>(r.number(v)); },
                    [&](ScriptAtom v) { bias = static_cast<float>(r.number(v)); }, booleanInto(r, &preserveAlpha),
                    booleanInto(r, &clamp), opaqueColorInto(r, &color), alphaInto(r, &color)});
    // With one or two arguments the matrix step never ran, so the block is made here to fit the
    // sides just read. Its entries are 0, and so the sum below is 0 as well.
    if (r.count() < 3)
        remakeMatrix();
    // A given divisor is kept as it is, even 0, which filterPixels treats as 1.
    if (r.count() >= 4) {
        divisor = divisorArgument;
        return;
    }
    // Without a divisor: the entries' float sum, from the first.
    float sum = 0.0f;
    // A 3 by 3 matrix of ones gives the divisor 9, so the result is the plain average. Float
    // addition depends on order, so summing another way could change the last bits.
    for (int32_t i = 0; i < matrixCapacity; ++i)
        sum += matrix[i];
    divisor = sum;
}

ColorMatrixFilter::ColorMatrixFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    // A short array fills the remaining values with 0, while an argument that is no object leaves
    // the initial matrix. prepare() follows in either case, once the values are final.
    readInOrder(r, {[&](ScriptAtom v) { scriptArrayToNumbers(r.player(), v, matrix, kValues); }});
    prepare();
}

DisplacementMapFilter::DisplacementMapFilter(const ClassicNativeArgs* args)
{
    ArgumentReader r(args);
    // The number is narrowed to float before it is limited, so 1000000 ends at 65535 and -1000000
    // at -65535.
    auto scaleInto = [&r](float* field) {
        return [&r, field](ScriptAtom v) {
            *field = clampFloat(static_cast<float>(r.number(v)), -kMaxDisplacementScale, kMaxDisplacementScale);
        };
    };
    // No range is applied here: a negative integer is stored as its unsigned equivalent, -1 as
    // 0xFFFFFFFF.
    auto componentInto = [&r](uint32_t* field) {
        return [&r, field](ScriptAtom v) { *field = static_cast<uint32_t>(r.integer(v)); };
    };
    readInOrder(r, {[&](ScriptAtom v) {
                        // The lookup is optional. If it is absent or finds no bitmap, setMap is
                        // not called, but the argument still counts as used and the point is read
                        // from the next one.
                        const auto lookUp = r.record().bitmapCoreFromArgument;
                        if (SBitmapCore* map = lookUp ? lookUp(r.player(), v) : nullptr)
                            setMap(map);
                    },
                    [&](ScriptAtom v) { r.player()->readPointObject(v, &mapPoint); }, componentInto(&componentX),
                    componentInto(&componentY), scaleInto(&scaleX), scaleInto(&scaleY),
                    [&](ScriptAtom v) { mode = modeFromString(r.player(), v); }, opaqueColorInto(r, &color),
                    alphaInto(r, &color)});
}

int32_t DisplacementMapFilter::modeFromString(ClassicPlayer* player, ScriptAtom value)
{
    // The converted text is owned here and must be released through Krgc::systemFree. The mode is
    // worked out before that and is a plain integer, so nothing refers to the text afterwards.
    char* text = player->atomToNewCString(value);
    const int32_t mode = modeFromString(text);
    Krgc::systemFree(text);
    return mode;
}
