// The classic native handlers that need the core player: Object (class
// 101: watch points, accessors, own-property and prototype tests, class
// registration, the Object function, call, apply and broadcastMessage), Math
// (class 200, random from the process's generator) and the global functions
// (class 100: escape, unescape, parseInt, parseFloat, debugger output, XML
// entities).
#pragma once

#include "player/classic/model/NativeCallInfo.h"

void objectNative(NativeCallInfo* call);
void mathNative(NativeCallInfo* call);
void globalFunctionsNative(NativeCallInfo* call);
