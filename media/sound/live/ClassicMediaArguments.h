// The numbers the classic media natives (microphone, camera) read from their
// arguments: a number that is never NaN or infinite, and an integer rounded
// half away from zero that saturates at the 32-bit limits instead of
// overflowing (1e20 gives 2^31 - 1).
#pragma once

#include <cstdint>

#include "player/classic/model/ScriptAtom.h"

class ClassicPlayer;

// The classic number of the value; 0 for NaN and the infinities.
double classicArgToNumber(ClassicPlayer* player, ScriptAtom value);
// That number rounded half away from zero, saturated to 32 bits.
int32_t classicArgToInt(ClassicPlayer* player, ScriptAtom value);
