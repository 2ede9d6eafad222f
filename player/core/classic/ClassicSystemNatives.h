// The classic system natives: the input-method object (class 13), host-name
// resolution with its callbacks (class 15), the redraw-region switch
// (class 1021) and the clipboard (class 1066).
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

void imeNative(NativeCallInfo* call);
void urlResolveNative(NativeCallInfo* call);
void showRedrawRegionsNative(NativeCallInfo* call);
void setClipboardNative(NativeCallInfo* call);

// Puts the text on the host's clipboard: the process's clipboard here.
void platformSetClipboardText(const char* text, int32_t version);
