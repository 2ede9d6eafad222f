/*
 * Keeps the pointer's hidden flag on the player and passes every show or hide request on to the
 * stage view when there is one.
 */
#include "player/core/CorePlayer.h"
#include "player/core/render/StageViewClient.h"

bool CoreInputPart::setPointerVisible(bool show)
{
    auto& player = static_cast<CorePlayer&>(*this);
    // Read before the flag is overwritten, so the caller gets the previous state.
    const bool wasShown = !player.m_pointerHidden;
    player.m_pointerHidden = !show;
    if (coreplayer::StageViewClient* view = player.stageViewClient())
        view->setPointerShown(show);
    return wasShown;
}

bool CoreInputPart::pointerHidden() const
{
    return static_cast<const CorePlayer&>(*this).m_pointerHidden;
}
