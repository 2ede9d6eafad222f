// The natives of MouseEvent (the redraw request and the stage position) and
// the redraw request every input and timer event shares.
#include "library/api/events/MouseEventClass.h"
#include "library/api/events/TimerEventClass.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace tolvane {

void requestRedrawAfterEvent(EventObject* event)
{
    if (CorePlayer* player = PlayerAvmCore::of(event->core())->corePlayer())
        player->requestUpdateAfterEvent();
}

void MouseEventObject::updateAfterEvent()
{
    requestRedrawAfterEvent(this);
}

int32_t MouseEventObject::toTwips(double pixels)
{
    return saturatingTruncateToInt32(pixels * 20);
}

bool MouseEventObject::stagePoint(int32_t* x, int32_t* y)
{
    ScriptObject* at = target;
    if (!at || !PlayerToplevel::of(toplevel())->isInstanceOfClassId(at->toAtom(), kInteractiveObjectClassId))
        return false;
    const SPOINT local{toTwips(localX), toTwips(localY)};
    SPOINT global = local;
    // The target's node maps the point to the stage (without the device
    // matrix); a target the display list has no node for keeps it as it is.
    CorePlayer* player = PlayerAvmCore::of(core())->corePlayer();
    if (SObject* node = player ? player->displayObjectNode(at) : nullptr) {
        MATRIX m;
        if (node->getConcatenatedMatrix(&m, true))
            matrixTransformPoint(&m, &local, &global);
    }
    *x = global.x;
    *y = global.y;
    return true;
}

double MouseEventObject::getStageX()
{
    int32_t x = 0;
    int32_t y = 0;
    return stagePoint(&x, &y) ? x / 20.0 : 0;
}

double MouseEventObject::getStageY()
{
    int32_t x = 0;
    int32_t y = 0;
    return stagePoint(&x, &y) ? y / 20.0 : 0;
}

}  // namespace tolvane
