/*
 * Maps class ids to handlers and defines the handlers that need nothing beyond a property table. A
 * static initialiser publishes handlerFor when the library loads. From then on a call goes from
 * class id to handler, and for the table-driven classes on to runFilterClass, which either
 * constructs the record or applies one table entry. The way from script object to record is
 * filterRecordOf, and deleteNativeObject ends the record's life.
 */
#include "api/classic/ClassicFilterNatives.h"

#include "api/classic/ClassicBitmapNatives.h"
#include "api/classic/ClassicFilterFrame.h"
#include "player/core/ClassicNativeTable.h"

namespace classicfilters {

namespace {

using DS = DropShadowFilter;
using C = Conversion;

// Entries must stay at least two indices apart, since each takes its getter and the next number,
// and the first match wins. Colour and alpha share one word: 6 replaces its low 24 bits, 8 its top
// byte. Strength is stored in 256ths, so a stored 256 reads as 1.0.
constexpr FilterProperty<DS> kDropShadowProperties[] = {
    numberProperty<DS>(1, C::kNumber, &DS::distance),     numberProperty<DS>(3, C::kDegrees, &DS::angle),
    wordProperty<DS>(5, C::kColor, &DS::color),           wordProperty<DS>(7, C::kAlpha, &DS::color),
    integerProperty<DS>(9, C::kQuality, &DS::quality),    flagProperty<DS>(11, C::kBoolean, &DS::inner),
    flagProperty<DS>(13, C::kBoolean, &DS::knockout),     numberProperty<DS>(15, C::kBlur, &DS::blurX),
    numberProperty<DS>(17, C::kBlur, &DS::blurY),         integerProperty<DS>(19, C::kStrength, &DS::strength),
    flagProperty<DS>(21, C::kHideObject, &DS::compositeSource),
};

// Indices have meaning only within a class: 5 is the quality here but the colour in the
// drop-shadow table.
constexpr FilterProperty<BlurFilter> kBlurProperties[] = {
    numberProperty<BlurFilter>(1, C::kBlur, &BlurFilter::blurX),
    numberProperty<BlurFilter>(3, C::kBlur, &BlurFilter::blurY),
    integerProperty<BlurFilter>(5, C::kQuality, &BlurFilter::quality),
};

// The record also has distance, angle and compositeSource, but no entry exposes them, so an index
// above 16 matches nothing and changes nothing.
constexpr FilterProperty<DS> kGlowProperties[] = {
    wordProperty<DS>(1, C::kColor, &DS::color),          wordProperty<DS>(3, C::kAlpha, &DS::color),
    integerProperty<DS>(5, C::kQuality, &DS::quality),   flagProperty<DS>(7, C::kBoolean, &DS::inner),
    flagProperty<DS>(9, C::kBoolean, &DS::knockout),     numberProperty<DS>(11, C::kBlur, &DS::blurX),
    numberProperty<DS>(13, C::kBlur, &DS::blurY),        integerProperty<DS>(15, C::kStrength, &DS::strength),
};

// The highlight is the record's colour, the shadow its second colour.
constexpr FilterProperty<DS> kBevelProperties[] = {
    numberProperty<DS>(1, C::kNumber, &DS::distance),      numberProperty<DS>(3, C::kDegrees, &DS::angle),
    wordProperty<DS>(5, C::kColor, &DS::color),            wordProperty<DS>(7, C::kAlpha, &DS::color),
    wordProperty<DS>(9, C::kColor, &DS::shadowColor),      wordProperty<DS>(11, C::kAlpha, &DS::shadowColor),
    integerProperty<DS>(13, C::kQuality, &DS::quality),    integerProperty<DS>(15, C::kStrength, &DS::strength),
    flagProperty<DS>(17, C::kBoolean, &DS::knockout),      numberProperty<DS>(19, C::kBlur, &DS::blurX),
    numberProperty<DS>(21, C::kBlur, &DS::blurY),          flagProperty<DS>(23, C::kType, &DS::inner),
};

// A record of the class from an argument record, or null when memory is short.
template <class Record>
SurfaceFilter* makeRecord(const ClassicNativeArgs* args)
{
    // On null, constructFilter makes thisAtom undefined and leaves the object's earlier record in
    // place.
    return new (std::nothrow) Record(args);
}

// Kept above kInstalled: initialisers in one file run in order, so the answers are filled in
// before their address is published.
const ClassicNativeAnswers kAnswers{handlerFor};
// The comma expression exists to run the installation during static initialisation.
const bool kInstalled = (installClassicFilterNatives(), true);

}  // namespace

void dropShadowFilterNative(NativeCallInfo* call)
{
    runFilterClass<DS>(call, kDropShadowKind, kDropShadowProperties, makeRecord<DropShadowFilter>);
}

void blurFilterNative(NativeCallInfo* call)
{
    runFilterClass<BlurFilter>(call, kBlurKind, kBlurProperties, makeRecord<BlurFilter>);
}

void glowFilterNative(NativeCallInfo* call)
{
    // The object made is a GlowFilter, but the table reaches its fields through DropShadowFilter;
    // the kind is what tells the classes apart.
    runFilterClass<DS>(call, kGlowKind, kGlowProperties, makeRecord<GlowFilter>);
}

void bevelFilterNative(NativeCallInfo* call)
{
    runFilterClass<DS>(call, kBevelKind, kBevelProperties, makeRecord<BevelFilter>);
}

SurfaceFilter* filterRecordOf(ScriptObject* object)
{
    // The kind is tested before the cast because nativeData is a SurfaceFilter pointer just for
    // the filter kinds.
    if (!object || !isFilterKind(object->kind()) || !object->info())
        return nullptr;
    // Still null when nativeData is zero, so callers check the result.
    return reinterpret_cast<SurfaceFilter*>(object->info()->nativeData);
}

ClassicNativeHandler handlerFor(uint32_t classId)
{
    switch (classId) {
    case 1100:
        return classicbitmaps::bitmapDataNative;
    case 1101:
        return dropShadowFilterNative;
    case 1102:
        return blurFilterNative;
    case 1103:
        return glowFilterNative;
    case 1107:
        return bevelFilterNative;
    // One id covers gradient glow and gradient bevel; the handler tells them apart by constructor
    // index and object kind.
    case 1108:
        return gradientFilterNative;
    case 1109:
        return convolutionFilterNative;
    case 1110:
        return colorMatrixFilterNative;
    case 1111:
        return classicbitmaps::displacementMapFilterNative;
    case 1112:
        return bitmapFilterNative;
    default:
        return nullptr;
    }
}

void installClassicFilterNatives()
{
    // Stores the address of a static object, so a repeated call writes the same pointer again.
    ClassicNativeAnswers::installed() = &kAnswers;
    installClassicNodeFilters();
}

}  // namespace classicfilters

void deleteNativeObject(ScriptObject*, uintptr_t data)
{
    delete reinterpret_cast<SurfaceFilter*>(data);
}
