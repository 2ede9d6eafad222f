// The stage position of a point of an event's target and the redraw request
// every input and timer event shares.
#include "library/api/events/LocalPointEventObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace tolvane {

void requestRedrawAfterEvent(EventObject* event)
{
    if (CorePlayer* player = PlayerAvmCore::of(event->core())->corePlayer())
        player->requestUpdateAfterEvent();
}

int32_t LocalPointEventObject::toTwips(double pixels)
{
    return saturatingTruncateToInt32(pixels * 20);
}

bool eventStagePoint(EventObject* event, double x, double y, int32_t* stageX, int32_t* stageY)
{
    ScriptObject* at = event->target;
    if (!at || !PlayerToplevel::of(event->toplevel())
                    ->isInstanceOfClassId(at->toAtom(), LocalPointEventObject::kInteractiveObjectClassId))
        return false;
    const SPOINT local{LocalPointEventObject::toTwips(x), LocalPointEventObject::toTwips(y)};
    SPOINT global = local;
    // The target's node maps the point to the stage (without the device
    // matrix); a target the display list has no node for keeps it as it is.
    CorePlayer* player = PlayerAvmCore::of(event->core())->corePlayer();
    if (SObject* node = player ? player->displayObjectNode(at) : nullptr) {
        MATRIX m;
        if (node->getConcatenatedMatrix(&m, true))
            matrixTransformPoint(&m, &local, &global);
    }
    *stageX = global.x;
    *stageY = global.y;
    return true;
}

double LocalPointEventObject::stageCoordinate(double x, double y, bool vertical)
{
    int32_t sx = 0;
    int32_t sy = 0;
    if (!eventStagePoint(this, x, y, &sx, &sy))
        return 0;
    return (vertical ? sy : sx) / 20.0;
}

}  // namespace tolvane
