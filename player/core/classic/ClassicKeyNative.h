// The classic Key object's queries (class 800): the character and key code
// of the player's last key event, whether a key is down or toggled, and
// whether the running script may see key information at all.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

// The character code of a special key value (0 for a key without one).
int32_t specialKeyAscii(int32_t specialValue);

void keyNative(NativeCallInfo* call);
