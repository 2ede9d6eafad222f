// Class 106: the classic Number constructor and conversion function, and
// valueOf and toString of Number objects (kind 4, the value in an 8-byte
// block of their own).
#pragma once

#include "player/classic/model/NativeCallInfo.h"

// 0 valueOf, 1 toString (optional radix), 2 constructor and conversion.
void numberNative(NativeCallInfo* call);
