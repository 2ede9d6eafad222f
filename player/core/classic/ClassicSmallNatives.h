// The short classic natives: whether the running function was constructed
// (class 2), the mouse pointer (5), updateAfterEvent (9), String case (102),
// Boolean (107), whether the calling timeline is shown by a platform view
// (1999), the sandbox query (2198) and the asset cache (2401).
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

// The object kind of a Boolean object (its native data: 0 or 1).
inline constexpr uint8_t kClassicBooleanKind = 5;

void constructorCallNative(NativeCallInfo* call);
void mouseNative(NativeCallInfo* call);
void updateAfterEventNative(NativeCallInfo* call);
void stringCaseNative(NativeCallInfo* call);
void booleanNative(NativeCallInfo* call);
void viewStateNative(NativeCallInfo* call);
void sandboxQueryNative(NativeCallInfo* call);
void assetCacheNative(NativeCallInfo* call);
