// The classic MovieClipLoader natives (class 112): the constructor (0),
// loadInto (100), readProgress (101) and unloadFrom (102). loadInto and
// unloadFrom queue a request of the core player that loads a movie into, or
// removes it from, a clip or level; loadInto's request carries the
// MovieClipLoader record that reports the load to the receiver.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

// The kind code of a classic MovieClipLoader object.
inline constexpr uint8_t kClassicMovieClipLoaderKind = 22;

void movieClipLoaderNative(NativeCallInfo* call);
