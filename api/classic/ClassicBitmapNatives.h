// The classic BitmapData object (class 1100) and the classic displacement
// map filter (class 1111). A BitmapData is a classic object of kind 27
// whose native data is its bitmap core; its methods read the classic
// arguments, run the bitmap operations the ActionScript 3 BitmapData runs
// (render/surfaces/bitmapdata/, api/display/BitmapPixels.h) and answer a
// value or a negative status code that classic content can test. The
// displacement map filter object (kind 36) holds the filter record the
// renderer applies, whose map is a BitmapData's bitmap. Both are served
// through the native table's forwarding rows.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ScriptObject;

namespace classicbitmaps {

// The status codes of the BitmapData methods.
inline constexpr int32_t kNoBitmap = -1;
inline constexpr int32_t kNoSource = -2;
inline constexpr int32_t kSourceNotReady = -3;
inline constexpr int32_t kBadSourceRect = -4;
inline constexpr int32_t kNotAFilter = -5;
inline constexpr int32_t kFilterFailed = -6;

void bitmapDataNative(NativeCallInfo* call);
void displacementMapFilterNative(NativeCallInfo* call);

// The native-data destructor of a BitmapData: the bitmap is no longer owned
// by script (its memory leaves the collector's account) and the object's
// use of it goes.
void releaseClassicBitmap(ScriptObject* object, uintptr_t data);

}  // namespace classicbitmaps
