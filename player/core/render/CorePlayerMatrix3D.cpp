// A node letting go of the script Matrix3D bound to it, through the display
// classes' answer (the matrix objects live above the core player).
#include "player/core/CorePlayer.h"
#include "player/core/render/NodeMatrix3DAnswers.h"

void CoreDisplayAnswers::detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node)
{
    const NodeMatrix3DAnswers* answers = NodeMatrix3DAnswers::installed();
    if (answers && matrix3D && node)
        answers->detach(matrix3D, node);
}
