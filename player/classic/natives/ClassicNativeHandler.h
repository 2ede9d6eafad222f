// The handlers of the classic built-in native tables built in this layer:
// a small table from table number to handler that the core player's
// dispatch table (and the test players) ask. A table's natives tell their
// entries apart by the native data, which carries the index.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

// The handler of a native table, or null for a table this layer does not
// serve.
ClassicNativeHandler classicNativeHandler(int32_t table);
