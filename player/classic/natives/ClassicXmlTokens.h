// Class 300: a piece of XML text as a flat array of token objects ("type",
// "value", "empty", "attrs"), from which the classic XML object's script
// builds its tree.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

// Any index; arguments text, array, ignore-white flag. The result is 0 when
// the whole text was read, else the tokenizer's negative status.
void xmlTokensNative(NativeCallInfo* call);
