// The property natives of the filter objects. Setters clamp before they
// touch the record and write only their own field (or their own byte of a
// colour word). A clamp tests each bound in turn and keeps the value when
// neither test is true, so a NaN blur stays NaN; truncations to integers
// saturate and give 0 for NaN.
#include "api/filters/FilterObjects.h"

#include "api/display/ShaderObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/foundation/numeric/SaturatingConversion.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {
// The comma expression runs the installer during static initialisation and then yields true; the
// constant exists just to trigger that call.
const bool kFilterScriptObjectFactoryInstalled = (installFilterScriptObjectFactory(), true);
}  // namespace

namespace tolvane {

namespace {

constexpr double kFilterPi = 3.141592653589793;
constexpr double kMaxBlur = 255.0;
constexpr int32_t kMaxQuality = 15;
// 8.8 fixed point: 255.0 at most.
constexpr int32_t kMaxStrength = 65280;
constexpr double kMaxDisplacementScale = 65535.0;
constexpr int32_t kInvalidEnum = 2008;

// value clamped to low..high; NaN passes unchanged.
double clampFilterNumber(double value, double low, double high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// The alpha byte of a Number 0..1: clamped, x 255, truncated (NaN gives 0).
uint32_t alphaByteOf(double alpha)
{
    // 0.5 becomes 127.5 and is stored as 127, so it reads back as about 0.498. Clamping first
    // keeps the result within one byte.
    return static_cast<uint32_t>(saturatingTruncateToInt32(clampFilterNumber(alpha, 0.0, 1.0) * 255.0));
}


// TypeError 2007 naming the parameter when the value is null.
void requireFilterArgument(ScriptObject* self, const void* value, const char* name)
{
    // Callers use the value right after this check, so they depend on the throw not returning.
    if (!value)
        self->toplevel()->throwNullParameterError(name);
}

// object.name, by its public name.
Atom publicPropertyOf(ScriptObject* object, const char* name)
{
    AvmCore* core = object->core();
    const Multiname multiname(core->publicNamespaceForCurrentApi(), core->internConstantCString(name));
    return object->toplevel()->getProperty(object->toAtom(), &multiname, object->vtable);
}

// new <API class>(ints...).
ScriptObject* newApiValueOf(ScriptObject* self, int32_t classId, std::initializer_list<int32_t> values)
{
    ClassClosure* cls = self->toplevel()->apiClass(classId);
    // Slot 0 holds the class itself as the receiver and isn't counted in argc; the arguments start
    // at slot 1. Five slots allow at most four values, which is what a Rectangle needs.
    Atom argv[5] = {cls->toAtom()};
    int32_t argc = 0;
    for (const int32_t v : values)
        argv[++argc] = self->core()->intToAtom(v);
    return atomToObject(cls->construct(argc, argv));
}

ArrayClass* filterArrays(ScriptObject* object)
{
    return static_cast<ArrayClass*>(object->toplevel()->arrayClass.value());
}

Atom arrayElementOf(ArrayObject* array, uint32_t index)
{
    return array->getUintProperty(index);
}

// A new Array of count Numbers.
template <class Read>
ArrayObject* numbersArray(ScriptObject* owner, int32_t count, Read read)
{
    // A negative count gives an empty array, since the loop below then doesn't run either.
    ArrayObject* out = filterArrays(owner)->newArray(static_cast<uint32_t>(std::max(count, 0)));
    AvmCore* core = owner->core();
    for (int32_t i = 0; i < count; ++i)
        out->setUintProperty(static_cast<uint32_t>(i), core->doubleToAtom(read(i)));
    return out;
}

}  // namespace

uint32_t filterWordWithColor(uint32_t word, uint32_t color)
{
    // Keeps the alpha byte of the word and ignores that of the colour: 0x80112233 with 0xFF445566
    // gives 0x80445566.
    return (word & 0xFF000000u) | (color & 0x00FFFFFFu);
}

uint32_t filterWordWithAlpha(uint32_t word, double alpha)
{
    // Replaces the top byte alone: 0x00112233 with alpha 0.5 gives 0x7F112233.
    return (word & 0x00FFFFFFu) | alphaByteOf(alpha) << 24;
}

double filterAlphaOfWord(uint32_t word)
{
    return static_cast<double>(word >> 24) / 255.0;
}

ScriptObject* BitmapFilterClass::createInstance(VTable* ivtable, ScriptObject*)
{
    // Refuses every direct instantiation; the message takes its class name from the traits of the
    // instance that was asked for.
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kCannotInstantiate,
                           ivtable->traits->qualifiedNameString());
}

// ---- Drop shadow and the shadow-like classes

double DropShadowFilterObject::get_distance()
{
    return shadowRecord()->distance;
}

void DropShadowFilterObject::set_distance(double value)
{
    shadowRecord()->distance = value;
}

double DropShadowFilterObject::get_angle()
{
    // The record holds radians and scripts see degrees: pi / 4 reads as 45.
    return shadowRecord()->angle * 180.0 / kFilterPi;
}

void DropShadowFilterObject::set_angle(double value)
{
    shadowRecord()->angle = degreesToRadiansWrapped(value);
}

double DropShadowFilterObject::get_blurX()
{
    return shadowRecord()->blurX;
}

void DropShadowFilterObject::set_blurX(double value)
{
    shadowRecord()->blurX = clampFilterNumber(value, 0.0, kMaxBlur);
}

double DropShadowFilterObject::get_blurY()
{
    return shadowRecord()->blurY;
}

void DropShadowFilterObject::set_blurY(double value)
{
    shadowRecord()->blurY = clampFilterNumber(value, 0.0, kMaxBlur);
}

int32_t DropShadowFilterObject::get_quality()
{
    return shadowRecord()->quality;
}

void DropShadowFilterObject::set_quality(int32_t value)
{
    // Out-of-range values are pulled in without an error: -3 becomes 0 and 20 becomes 15.
    shadowRecord()->quality = std::clamp(value, 0, kMaxQuality);
}

double DropShadowFilterObject::get_strength()
{
    return shadowRecord()->strength / 256.0;
}

void DropShadowFilterObject::set_strength(double value)
{
    // Strength is kept in steps of 1/256: 1.5 is stored as 384, and 300 gives 76800, which is cut
    // to 65280 and reads back as 255. The saturating conversion comes before the clamp because a
    // plain cast of a huge double to an integer is undefined.
    shadowRecord()->strength = std::clamp(saturatingTruncateToInt32(value * 256.0), 0, kMaxStrength);
}

bool DropShadowFilterObject::get_inner()
{
    return shadowRecord()->inner;
}

void DropShadowFilterObject::set_inner(bool value)
{
    // Leaves onTop alone, so after type was set to "full" the type still reads "full" whatever is
    // written here.
    shadowRecord()->inner = value;
}

bool DropShadowFilterObject::get_knockout()
{
    return shadowRecord()->knockout;
}

void DropShadowFilterObject::set_knockout(bool value)
{
    shadowRecord()->knockout = value;
}

bool DropShadowFilterObject::get_hideObject()
{
    // The record stores the opposite sense, whether the source is composited, so getter and setter
    // both negate.
    return !shadowRecord()->compositeSource;
}

void DropShadowFilterObject::set_hideObject(bool value)
{
    shadowRecord()->compositeSource = !value;
}

String* DropShadowFilterObject::get_type()
{
    const ::DropShadowFilter* r = shadowRecord();
    // onTop is tested first, so a record with both flags set reads "full".
    const char* name = r->onTop ? "full" : r->inner ? "inner" : "outer";
    return core()->internConstantCString(name);
}

void DropShadowFilterObject::set_type(String* value)
{
    requireFilterArgument(this, value, "type");
    // Interned strings compare by identity: the comparison is case-sensitive.
    AvmCore* c = core();
    String* interned = c->internString(value);
    ::DropShadowFilter* r = shadowRecord();
    if (interned == c->internConstantCString("inner")) {
        r->inner = true;
        r->onTop = false;
    } else if (interned == c->internConstantCString("outer")) {
        r->inner = false;
        r->onTop = false;
    } else {
        // Any other string lands here without an error, so "Inner" selects the full type just as
        // "full" does.
        r->inner = false;
        r->onTop = true;
    }
}

// ---- Bevel

uint32_t BevelFilterObject::get_shadowColor()
{
    return m_bevel.shadowColor & 0x00FFFFFFu;
}

void BevelFilterObject::set_shadowColor(uint32_t value)
{
    m_bevel.shadowColor = filterWordWithColor(m_bevel.shadowColor, value);
}

double BevelFilterObject::get_shadowAlpha()
{
    return filterAlphaOfWord(m_bevel.shadowColor);
}

void BevelFilterObject::set_shadowAlpha(double value)
{
    m_bevel.shadowColor = filterWordWithAlpha(m_bevel.shadowColor, value);
}

// ---- Gradient glow and bevel

ArrayObject* GradientGlowAndBevelFilterObject::get_colors()
{
    ::GradientGlowAndBevelFilter& g = m_gradient;
    // A fresh array on each read: changing its elements doesn't reach the record until the array
    // is assigned back through the setter.
    ArrayObject* out = filterArrays(this)->newArray(g.colorCount);
    for (uint32_t i = 0; i < g.colorCount; ++i)
        out->setUintProperty(i, core()->intToAtom(static_cast<int32_t>(g.colors[i] & 0x00FFFFFFu)));
    return out;
}

void GradientGlowAndBevelFilterObject::set_colors(ArrayObject* value)
{
    requireFilterArgument(this, value, "colors Array");
    ::GradientGlowAndBevelFilter& g = m_gradient;
    // Entries beyond kMaxEntries are ignored, which also keeps the local buffer within bounds.
    const uint32_t count = std::min<uint32_t>(value->getLength(), ::GradientGlowAndBevelFilter::kMaxEntries);
    // Converted first: a conversion that raises leaves the record unchanged.
    uint32_t colors[::GradientGlowAndBevelFilter::kMaxEntries];
    for (uint32_t i = 0; i < count; ++i)
        colors[i] = static_cast<uint32_t>(core()->atomToInt32(arrayElementOf(value, i)));
    // The colours array sets the entry count, up or down. Entries that come into use keep the
    // alpha and ratio already in their slots, because the loop below replaces only the colour
    // bits.
    g.colorCount = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        g.colors[i] = filterWordWithColor(g.colors[i], colors[i]);
    // The ramp is rebuilt after the new entries are in place; the alphas and ratios setters end
    // the same way.
    g.updateGradientRamp();
}

ArrayObject* GradientGlowAndBevelFilterObject::get_alphas()
{
    const ::GradientGlowAndBevelFilter& g = m_gradient;
    return numbersArray(this, g.colorCount, [&](int32_t i) { return filterAlphaOfWord(g.colors[i]); });
}

void GradientGlowAndBevelFilterObject::set_alphas(ArrayObject* value)
{
    requireFilterArgument(this, value, "alphas Array");
    ::GradientGlowAndBevelFilter& g = m_gradient;
    const uint32_t length = value->getLength();
    uint32_t alphas[::GradientGlowAndBevelFilter::kMaxEntries];
    // The count stays that of the colours. Missing alphas become opaque and surplus ones are
    // ignored: with three colours, [0.5] gives 127, 255, 255.
    for (uint32_t i = 0; i < g.colorCount; ++i) {
        if (i >= length) {
            alphas[i] = 255;
            continue;
        }
        // A NaN passes through the clamp and is turned into 0 by the conversion on the next line.
        const double scaled = clampFilterNumber(core()->atomToNumber(arrayElementOf(value, i)) * 255.0, 0.0, 255.0);
        alphas[i] = static_cast<uint32_t>(saturatingTruncateToInt32(scaled));
    }
    // Written in a second pass, so an element whose conversion raises can't leave some alphas new
    // and others old.
    for (uint32_t i = 0; i < g.colorCount; ++i)
        g.colors[i] = (g.colors[i] & 0x00FFFFFFu) | alphas[i] << 24;
    g.updateGradientRamp();
}

ArrayObject* GradientGlowAndBevelFilterObject::get_ratios()
{
    const ::GradientGlowAndBevelFilter& g = m_gradient;
    return numbersArray(this, g.colorCount, [&](int32_t i) { return static_cast<double>(g.ratios[i]); });
}

void GradientGlowAndBevelFilterObject::set_ratios(ArrayObject* value)
{
    requireFilterArgument(this, value, "ratios");
    ::GradientGlowAndBevelFilter& g = m_gradient;
    // Ratios can shorten the gradient but never lengthen it: five colours with three ratios leave
    // three entries. A script that wants more entries has to assign the colours first.
    const uint32_t count = std::min<uint32_t>(g.colorCount, value->getLength());
    uint8_t ratios[::GradientGlowAndBevelFilter::kMaxEntries];
    // Values are converted to integers and then clamped to a byte, so 300 becomes 255 and -5
    // becomes 0 instead of wrapping in the cast.
    for (uint32_t i = 0; i < count; ++i)
        ratios[i] = static_cast<uint8_t>(std::clamp(core()->atomToInt32(arrayElementOf(value, i)), 0, 255));
    g.colorCount = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        g.ratios[i] = ratios[i];
    g.updateGradientRamp();
}

// ---- Blur

double BlurFilterObject::get_blurX()
{
    return m_record.blurX;
}

void BlurFilterObject::set_blurX(double value)
{
    m_record.blurX = clampFilterNumber(value, 0.0, kMaxBlur);
}

double BlurFilterObject::get_blurY()
{
    return m_record.blurY;
}

void BlurFilterObject::set_blurY(double value)
{
    m_record.blurY = clampFilterNumber(value, 0.0, kMaxBlur);
}

int32_t BlurFilterObject::get_quality()
{
    return m_record.quality;
}

void BlurFilterObject::set_quality(int32_t value)
{
    m_record.quality = std::clamp(value, 0, kMaxQuality);
}

// ---- Colour matrix

ArrayObject* ColorMatrixFilterObject::get_matrix()
{
    // The record holds floats, so a value may read back slightly changed: 0.1 returns as about
    // 0.100000001.
    return numbersArray(this, ::ColorMatrixFilter::kValues,
                        [&](int32_t i) { return static_cast<double>(m_record.matrix[i]); });
}

void ColorMatrixFilterObject::set_matrix(ArrayObject* value)
{
    requireFilterArgument(this, value, "matrix");
    float values[::ColorMatrixFilter::kValues];
    const uint32_t length = value->getLength();
    // A short array is filled up with zeros and a long one is cut off. The values go to a local
    // buffer first, so a conversion that raises leaves the old matrix in use.
    for (uint32_t i = 0; i < ::ColorMatrixFilter::kValues; ++i)
        values[i] = i < length ? static_cast<float>(core()->atomToNumber(arrayElementOf(value, i))) : 0.0f;
    std::copy(std::begin(values), std::end(values), m_record.matrix);
    // Must follow the copy, so that the record prepares itself from the new values.
    m_record.prepare();
}

// ---- Convolution

namespace {

// matrixX and matrixY: truncated toward zero (NaN gives 0), clamped to 0..15.
int32_t convolutionSideOf(double value)
{
    // For example 3.9 gives 3, -2 gives 0 and 20 gives 15.
    return std::clamp(saturatingTruncateToInt32(value), 0, ::ConvolutionFilter::kMaxSide);
}

}  // namespace

double ConvolutionFilterObject::get_matrixX()
{
    return m_record.matrixX;
}

void ConvolutionFilterObject::set_matrixX(double value)
{
    // The size changes through the record, with the other side passed back as it is. The matrix
    // accessors size their loops by matrixCapacity, so the sides must not be assigned directly.
    m_record.setMatrixSize(convolutionSideOf(value), m_record.matrixY);
}

double ConvolutionFilterObject::get_matrixY()
{
    return m_record.matrixY;
}

void ConvolutionFilterObject::set_matrixY(double value)
{
    m_record.setMatrixSize(m_record.matrixX, convolutionSideOf(value));
}

ArrayObject* ConvolutionFilterObject::get_matrix()
{
    // The length comes from the record's capacity, not from matrixX times matrixY computed here.
    return numbersArray(this, m_record.matrixCapacity,
                        [&](int32_t i) { return static_cast<double>(m_record.matrix[i]); });
}

void ConvolutionFilterObject::set_matrix(ArrayObject* value)
{
    requireFilterArgument(this, value, "matrix");
    const int32_t count = m_record.matrixCapacity;
    // With no capacity there is nothing to store, and the array's elements are not converted at
    // all.
    if (count == 0)
        return;
    std::unique_ptr<float[]> values(new float[static_cast<size_t>(count)]);
    const uint32_t length = value->getLength();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        // With a capacity of 9 and an array of 6 elements, the last three values become 0. The
        // stored matrix is overwritten only once all conversions are done.
        values[i] = index < length ? static_cast<float>(core()->atomToNumber(arrayElementOf(value, index))) : 0.0f;
    }
    std::copy(values.get(), values.get() + count, m_record.matrix.get());
}

double ConvolutionFilterObject::get_divisor()
{
    return m_record.divisor;
}

void ConvolutionFilterObject::set_divisor(double value)
{
    // Narrowed to float without a clamp; zero and NaN are stored as they come.
    m_record.divisor = static_cast<float>(value);
}

double ConvolutionFilterObject::get_bias()
{
    return m_record.bias;
}

void ConvolutionFilterObject::set_bias(double value)
{
    m_record.bias = static_cast<float>(value);
}

bool ConvolutionFilterObject::get_preserveAlpha()
{
    return m_record.preserveAlpha;
}

void ConvolutionFilterObject::set_preserveAlpha(bool value)
{
    m_record.preserveAlpha = value;
}

bool ConvolutionFilterObject::get_clamp()
{
    return m_record.clamp;
}

void ConvolutionFilterObject::set_clamp(bool value)
{
    m_record.clamp = value;
}

// ---- Displacement map

namespace {
// Shared by all displacement filters and null until install is called, so its users here test it
// first.
FilterBitmapAccess* g_filterBitmapAccess = nullptr;
}  // namespace

void FilterBitmapAccess::install(FilterBitmapAccess* access)
{
    // Replaces the former pointer without freeing it; the object must outlive its use through this
    // pointer.
    g_filterBitmapAccess = access;
}

FilterBitmapAccess* FilterBitmapAccess::installed()
{
    return g_filterBitmapAccess;
}

BitmapDataObject* DisplacementMapFilterObject::get_mapBitmap()
{
    if (!m_record.mapBitmap || !g_filterBitmapAccess)
        return nullptr;
    // The record keeps the pixel store and not the BitmapData object given to the setter, so a
    // read asks the hook for an object over that store.
    return g_filterBitmapAccess->newBitmapDataOver(PlayerToplevel::of(toplevel()), m_record.mapBitmap);
}

void DisplacementMapFilterObject::set_mapBitmap(BitmapDataObject* value)
{
    requireFilterArgument(this, value, "mapBitmap");
    // Without a hook, or when the hook finds no pixel store, the former map stays and no error is
    // raised.
    SBitmapCore* store = g_filterBitmapAccess ? g_filterBitmapAccess->pixelStoreOf(value) : nullptr;
    if (store)
        m_record.setMap(store);
}

PointObject* DisplacementMapFilterObject::get_mapPoint()
{
    // A new Point for each read; moving it has no effect on the filter until it is assigned back.
    return static_cast<PointObject*>(
        newApiValueOf(this, PlayerToplevel::kPointClassId, {m_record.mapPoint.x, m_record.mapPoint.y}));
}

void DisplacementMapFilterObject::set_mapPoint(PointObject* value)
{
    requireFilterArgument(this, value, "mapPoint");
    // Fractions are cut toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    m_record.mapPoint.x = saturatingTruncateToInt32(value->slots.x);
    m_record.mapPoint.y = saturatingTruncateToInt32(value->slots.y);
}

uint32_t DisplacementMapFilterObject::get_componentX()
{
    return m_record.componentX;
}

void DisplacementMapFilterObject::set_componentX(uint32_t value)
{
    m_record.componentX = value;
    // What was measured on the map depends on the chosen components, so a change of either one
    // clears the mark.
    m_record.mapMeasured = false;
}

uint32_t DisplacementMapFilterObject::get_componentY()
{
    return m_record.componentY;
}

void DisplacementMapFilterObject::set_componentY(uint32_t value)
{
    m_record.componentY = value;
    m_record.mapMeasured = false;
}

double DisplacementMapFilterObject::get_scaleX()
{
    return m_record.scaleX;
}

void DisplacementMapFilterObject::set_scaleX(double value)
{
    // Clamped as a double before it is narrowed; both limits are exact in a float.
    m_record.scaleX = static_cast<float>(clampFilterNumber(value, -kMaxDisplacementScale, kMaxDisplacementScale));
}

double DisplacementMapFilterObject::get_scaleY()
{
    return m_record.scaleY;
}

void DisplacementMapFilterObject::set_scaleY(double value)
{
    m_record.scaleY = static_cast<float>(clampFilterNumber(value, -kMaxDisplacementScale, kMaxDisplacementScale));
}

namespace {

// The mode names, indexed by the record's mode.
constexpr const char* kDisplacementModes[] = {"wrap", "clamp", "ignore", "color"};

}  // namespace

String* DisplacementMapFilterObject::get_mode()
{
    const int32_t mode = m_record.mode;
    // A mode outside the table reads as "wrap", and the test keeps the index inside the array.
    const bool known = mode >= 0 && mode < static_cast<int32_t>(std::size(kDisplacementModes));
    return core()->internConstantCString(known ? kDisplacementModes[mode] : kDisplacementModes[0]);
}

void DisplacementMapFilterObject::set_mode(String* value)
{
    // TypeError 2007 for null, ArgumentError 2008 for a name outside the
    // table; interned strings compare by identity, so the comparison is
    // case-sensitive. The record keeps its mode on either error.
    requireFilterArgument(this, value, "mode");
    String* interned = core()->internString(value);
    // The position in the table is the stored value, so "ignore" is stored as 2; reordering the
    // names would change the meaning of existing records.
    for (int32_t mode = 0; mode < static_cast<int32_t>(std::size(kDisplacementModes)); ++mode) {
        if (interned == core()->internConstantCString(kDisplacementModes[mode])) {
            m_record.mode = mode;
            return;
        }
    }
    toplevel()->throwArgumentErrorWithName(kInvalidEnum, "mode");
}

// ---- Shader

ScriptObject* ShaderFilterObject::shaderData(ScriptObject* shader)
{
    const Atom data = publicPropertyOf(shader, "data");
    // Null stands for a data property that is missing or no object; both callers raise the same
    // error for it.
    return isNonNullObject(data) ? atomToObject(data) : nullptr;
}

ShaderObject* ShaderFilterObject::get_shader()
{
    return static_cast<ShaderObject*>(static_cast<ScriptObject*>(m_shader));
}

void ShaderFilterObject::set_shader(ShaderObject* value)
{
    requireFilterArgument(this, value, "shader");
    // Checked before the assignment, so a refused shader leaves the former one in place.
    if (!shaderData(value))
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kShaderWithoutByteCode);
    // Just the shader object is kept here; its program is looked up in prepareFilter, which reads
    // the properties as they are at that moment.
    m_shader = value;
}

RectangleObject* ShaderFilterObject::get__extendBy()
{
    const ::ShaderFilter& r = m_record;
    // The record stores edges while a Rectangle takes position and size: left 2, top 3, right 10,
    // bottom 8 gives (2, 3, 8, 5).
    return static_cast<RectangleObject*>(newApiValueOf(
        this, PlayerToplevel::kRectangleClassId,
        {r.leftExtension, r.topExtension, r.rightExtension - r.leftExtension, r.bottomExtension - r.topExtension}));
}

void ShaderFilterObject::set__extendBy(RectangleObject* value)
{
    // A null rectangle isn't an error: it sets all four extensions to 0.
    SRECT bounds = {0, 0, 0, 0};
    if (value) {
        // Each edge rounded to the nearest integer, ties to even.
        RectangleObject::getSRECT(value, &bounds);
        // Any negative edge raises before the record is touched, so the former extensions survive.
        if (bounds.xmin < 0 || bounds.ymin < 0 || bounds.xmax < 0 || bounds.ymax < 0)
            toplevel()->throwRangeError(kIndexOutOfBounds);
    }
    m_record.leftExtension = bounds.xmin;
    m_record.rightExtension = bounds.xmax;
    m_record.topExtension = bounds.ymin;
    m_record.bottomExtension = bounds.ymax;
}

// Turns the current shader into a program for the record. The data is checked again, which also
// covers a filter that never got a shader. Each failure raises before setShader, so the record
// keeps what it had.
void ShaderFilterObject::prepareFilter()
{
    Toplevel* t = toplevel();
    ScriptObject* shader = m_shader;
    ScriptObject* data = shader ? shaderData(shader) : nullptr;
    if (!data)
        ErrorClass::throwError(t->argumentErrorClass(), kShaderWithoutByteCode);
    const Atom hint = publicPropertyOf(shader, "precisionHint");
    // The conditional applies to the whole test: the exact string "fast" gives 1, while other
    // strings and values that are no string give 0.
    const int32_t precision =
        isStringAtom(hint) && core()->internStringAtom(hint) == core()->internConstantCString("fast") ? 1 : 0;
    ShaderFilterProgram* program = ::ShaderFilter::lookUpProgram(data, ::ShaderFilter::kFilterUsage, precision);
    if (!program)
        ErrorClass::throwError(t->argumentErrorClass(), kInvalidParameter);
    m_record.setShader(shader, program);
}

}  // namespace tolvane
