/*
 * Serves the gradient glow and gradient bevel filters with one record type and one handler. They
 * differ in object kind and in the flag passed to the record's constructor. Later calls on either
 * go first to runArrays, for colours, alphas and ratios, and then to the property table for single
 * fields. A write to any of the three arrays also rebuilds the gradient ramp.
 */
#include "api/classic/ClassicFilterFrame.h"

namespace classicfilters {

namespace {

using GF = GradientGlowAndBevelFilter;
using C = Conversion;

constexpr uintptr_t kGradientGlowConstructor = 0;
// Lies well beyond the property indices, which end at 22, so it cannot collide with a getter or
// setter.
constexpr uintptr_t kGradientBevelConstructor = 1000;

// These fill the gap from 5 to 10 that the property table leaves between the angle and the blur.
enum GradientArrayMethod : uintptr_t {
    kGetColors = 5,
    kSetColors = 6,
    kGetAlphas = 7,
    kSetAlphas = 8,
    kGetRatios = 9,
    kSetRatios = 10,
};

// For the type at 21 the field pointer is not read: kType works on the whole record, and does so
// only for records derived from DropShadowFilter.
constexpr FilterProperty<GF> kGradientProperties[] = {
    numberProperty<GF>(1, C::kNumber, &GF::distance),     numberProperty<GF>(3, C::kDegrees, &GF::angle),
    numberProperty<GF>(11, C::kBlur, &GF::blurX),         numberProperty<GF>(13, C::kBlur, &GF::blurY),
    integerProperty<GF>(15, C::kQuality, &GF::quality),   integerProperty<GF>(17, C::kStrength, &GF::strength),
    flagProperty<GF>(19, C::kBoolean, &GF::knockout),     flagProperty<GF>(21, C::kType, &GF::inner),
};

// A new classic Array of one number per counted entry.
template <class Value>
void entriesArray(NativeCallInfo* call, const GF& record, Value value)
{
    call->result.setNewArray(call->player);
    ScriptObject* array = call->result.isObject() ? call->result.objectValue() : nullptr;
    if (!array)
        return;
    // The colour count bounds all three arrays; a count of zero gives an empty array, not
    // undefined.
    for (int32_t k = 0; k < record.colorCount; ++k) {
        ScriptAtom element;
        element.setDouble(value(k), call->player);
        array->appendElement(element, 0);
    }
}

bool runArrays(NativeCallInfo* call, GF* record)
{
    switch (call->methodIndex) {
    case kGetColors:
        entriesArray(call, *record, [&](int32_t k) { return static_cast<double>(record->colors[k] & 0x00FFFFFFu); });
        return true;
    case kGetAlphas:
        // Alpha is the top byte scaled to 0..1: 0x80 gives 128 / 255, about 0.502.
        entriesArray(call, *record, [&](int32_t k) { return (record->colors[k] >> 24) / 255.0; });
        return true;
    case kGetRatios:
        entriesArray(call, *record, [&](int32_t k) { return static_cast<double>(record->ratios[k]); });
        return true;
    case kSetColors:
    case kSetAlphas:
    case kSetRatios: {
        // A value that is no object changes nothing, the ramp included.
        if (call->argc < 1 || !call->argv[0].isObject())
            return true;
        const ScriptAtom v = call->argv[0];
        if (call->methodIndex == kSetColors)
            classicfilter::readGradientColors(call->player, v, record);
        else if (call->methodIndex == kSetAlphas)
            classicfilter::readGradientAlphas(call->player, v, record);
        else
            classicfilter::readGradientRatios(call->player, v, record);
        // Runs after whichever reader was chosen, so the ramp does not lag behind the entries.
        record->updateGradientRamp();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void gradientFilterNative(NativeCallInfo* call)
{
    ScriptObject* self = filterReceiver(call);
    if (!self)
        return;
    const uintptr_t method = call->methodIndex;
    if (method == kGradientGlowConstructor || method == kGradientBevelConstructor) {
        if (!call->isConstructor)
            return;
        const bool bevel = method == kGradientBevelConstructor;
        // The flag is captured because constructFilter passes its maker nothing but the argument
        // record.
        constructFilter(call, self, bevel ? kGradientBevelKind : kGradientGlowKind,
                        [bevel](const ClassicNativeArgs* args) -> SurfaceFilter* {
                            return new (std::nothrow) GF(bevel, args);
                        });
        return;
    }
    // An object has one kind, so at most one of the two lookups succeeds.
    GF* record = recordOfKind<GF>(self, kGradientGlowKind);
    if (!record)
        record = recordOfKind<GF>(self, kGradientBevelKind);
    // A true result means the index was an array method, even if its setter changed nothing, and
    // the table is skipped.
    if (!record || runArrays(call, record))
        return;
    runProperty<GF>(call, record, kGradientProperties);
}

}  // namespace classicfilters
