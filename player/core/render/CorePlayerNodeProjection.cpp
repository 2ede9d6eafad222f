// The default perspective projection of a display tree's top node: a movie
// root placed on the display list gets a 55-degree viewport over the stage
// of the movie that placed it, in the render units of the surface the node
// draws into, through the node's stage-to-render matrix
// (SObject::createDefaultProjection).
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"

// The viewport replaces one the node had (SObject::setViewport3D deletes
// it). A node that cannot have a target surface gets none.
void CoreDisplayAnswers::setDefaultProjection(SObject* node)
{
    SObject::createDefaultProjection(node);
}
