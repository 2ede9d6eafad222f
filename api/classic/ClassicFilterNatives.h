// The classic bitmap filter objects: plain classic objects whose native data
// is the filter record the renderer applies (render/surfaces/filters/), made
// by the records' classic constructors and read and written property by
// property through numbered methods. The drop-shadow (1101), blur (1102),
// glow (1103) and bevel (1107) filters, the gradient glow and bevel filters
// (1108), the convolution filter (1109), the colour matrix filter (1110)
// and the clone of every filter object (1112). The core player's native
// table forwards these classes here once this library is linked in.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ScriptObject;
class SurfaceFilter;

namespace classicfilters {

// The object kinds of the filter objects.
inline constexpr uint8_t kDropShadowKind = 28;
inline constexpr uint8_t kBlurKind = 29;
inline constexpr uint8_t kGlowKind = 30;
inline constexpr uint8_t kBevelKind = 31;
inline constexpr uint8_t kGradientGlowKind = 32;
inline constexpr uint8_t kGradientBevelKind = 33;
inline constexpr uint8_t kConvolutionKind = 34;
inline constexpr uint8_t kColorMatrixKind = 35;
inline constexpr uint8_t kDisplacementMapKind = 36;
inline constexpr bool isFilterKind(uint8_t kind) { return kind >= kDropShadowKind && kind <= kDisplacementMapKind; }

void dropShadowFilterNative(NativeCallInfo* call);
void blurFilterNative(NativeCallInfo* call);
void glowFilterNative(NativeCallInfo* call);
void bevelFilterNative(NativeCallInfo* call);
void gradientFilterNative(NativeCallInfo* call);
void convolutionFilterNative(NativeCallInfo* call);
void colorMatrixFilterNative(NativeCallInfo* call);
void bitmapFilterNative(NativeCallInfo* call);

// The filter record of a filter object (any of the kinds above), or null.
SurfaceFilter* filterRecordOf(ScriptObject* object);

// The handler of a forwarded class id, or null for one served elsewhere.
ClassicNativeHandler handlerFor(uint32_t classId);
// Makes the native table forward to handlerFor (done when the library is
// loaded; calling it again changes nothing).
void installClassicFilterNatives();
// Answers the filters of classic clips and buttons (run by the above).
void installClassicNodeFilters();

}  // namespace classicfilters

// The native-data destructor of the filter objects: deletes the record
// through its virtual destructor; null is ignored.
void deleteNativeObject(ScriptObject* object, uintptr_t data);
