// The default perspective projection of a display tree's top node: a movie
// root placed on the display list gets a 55-degree viewport over the stage
// of the movie that placed it, in the render units of the surface the node
// draws into, through the node's stage-to-render matrix.
#include "player/core/CorePlayer.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/Viewport3D.h"

namespace {

constexpr double kDefaultProjectionDegrees = 55.0;
// The stage assumed when neither the node's movie nor its parent's gives
// one: 500 x 500 pixels.
constexpr SRECT kDefaultProjectionStage{0, 10000, 0, 10000};

const SRECT* movieStageOf(const SObject* node)
{
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    auto* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie.value()) : nullptr;
    return movie ? &movie->m_frameRect : nullptr;
}

}  // namespace

// The viewport replaces one the node had (SObject::setViewport3D deletes
// it). A node that cannot have a target surface gets none.
void CoreDisplayAnswers::setDefaultProjection(SObject* node)
{
    if (!node)
        return;
    SubDisp* target = node->getOrCreateSurface();
    if (!target)
        return;
    const int32_t unitSize = target->oversampling;
    const SRECT* stage = movieStageOf(node);
    if (!stage)
        stage = movieStageOf(node->parent.value());
    if (!stage)
        stage = &kDefaultProjectionStage;
    MATRIX render;
    node->getRenderMatrix(&render);
    node->setViewport3D(SObject::buildViewport3D(kDefaultProjectionDegrees, render, unitSize, *stage));
}
