// The filter lists of placements: read, freed and copied through the
// answers the display classes install (the filter records live above the
// core player). Without them no list is read.
#include "player/core/CorePlayer.h"
#include "player/core/render/NodeFilterAnswers.h"

SurfaceFilterList* CoreSwfAnswers::readFilterList(SParser& reader)
{
    const NodeFilterAnswers* answers = NodeFilterAnswers::installed();
    return answers ? answers->read(reader) : nullptr;
}

void CoreSwfAnswers::freeFilterList(SurfaceFilterList* filters)
{
    const NodeFilterAnswers* answers = NodeFilterAnswers::installed();
    if (filters && answers)
        answers->release(filters);
}

SurfaceFilterList* CoreSwfAnswers::copyNodeFilters(SObject* node)
{
    const NodeFilterAnswers* answers = NodeFilterAnswers::installed();
    return answers ? answers->copyOfNode(node) : nullptr;
}
