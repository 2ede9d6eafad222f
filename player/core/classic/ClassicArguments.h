// Argument conversions shared by the classic natives of the core player.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

// A value taken as an integer: an integer atom's value; any other value's
// number (a boxed double directly) converted as ToInt32.
inline int32_t classicIntegerArgument(ClassicPlayer* player, ScriptAtom value)
{
    if (value.effective().kind() == ScriptAtom::kInteger)
        return value.intValue();
    const double number =
        value.typeCode() == ScriptAtom::kTypeNumber ? value.numberValue() : player->atomToNumber(value, true);
    return ClassicPlayer::doubleToInt32(number);
}
