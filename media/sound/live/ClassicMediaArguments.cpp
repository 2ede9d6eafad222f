#include "media/sound/live/ClassicMediaArguments.h"

#include <cmath>

#include "player/classic/model/ClassicPlayer.h"
#include "player/foundation/numeric/SaturatingConversion.h"

double classicArgToNumber(ClassicPlayer* player, ScriptAtom value)
{
    const double number = player ? player->atomToNumber(value, false) : 0.0;
    return std::isfinite(number) ? number : 0.0;
}

int32_t classicArgToInt(ClassicPlayer* player, ScriptAtom value)
{
    // std::round rounds halves away from zero; the conversion saturates
    // where a plain cast would be undefined.
    return saturatingTruncateToInt32(std::round(classicArgToNumber(player, value)));
}
