// The argument record the classic filter natives hand to the filter
// constructors, and the conversions the constructors share with the classic
// filter properties.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class ClassicPlayer;
class SBitmapCore;

struct ClassicNativeArgs {
    ClassicPlayer* player = nullptr;
    // Argument k is read only when count > k: the first missing argument
    // ends the reading and later fields keep their initial values.
    int32_t count = 0;
    const ScriptAtom* args = nullptr;
    // The classic natives' bitmap of an argument: a classic BitmapData's
    // bitmap core, or that of a display object (by handle or target path)
    // whose character is a bitmap, with its pending drawing flushed; null
    // otherwise. Without it a displacement map argument gives no map.
    SBitmapCore* (*bitmapCoreFromArgument)(ClassicPlayer* player, ScriptAtom value) = nullptr;
};

// n floats from a classic array: element i (as a number, then a float) for
// i below its "length", 0 beyond it. False (nothing written) when atom is no
// object or a null one.
bool scriptArrayToNumbers(ClassicPlayer* player, ScriptAtom atom, float* out, int32_t n);
