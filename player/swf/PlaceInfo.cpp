/*
 * Fills in a neutral placement: the colour transform alternates zero offsets with unit
 * multipliers, and the matrix is set in the body because its form depends on the player.
 */
#include "player/swf/PlaceInfo.h"

#include "player/foundation/geometry/IContentVersion.h"

PlaceInfo::PlaceInfo(const IContentVersion* player, ScriptAtom placedName)
    : colorTransform{0,
                     kColorTransformUnitMultiplier,
                     0,
                     kColorTransformUnitMultiplier,
                     0,
                     kColorTransformUnitMultiplier,
                     0,
                     kColorTransformUnitMultiplier,
                     0}
    , name(placedName)
{
    matrixSetIdentity(&matrix, player);
}
