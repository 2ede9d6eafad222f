// The classic URL-variables natives (class 301): load (0), send (1), send
// and load (2) and decode (3); the result of 0 to 2 tells whether a request
// was made.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

void urlVariablesNative(NativeCallInfo* call);
