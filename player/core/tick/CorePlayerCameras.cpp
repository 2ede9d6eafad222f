// The player's cameras: made on first use by the capture side's maker,
// ticked in the play step (CorePlayerTick), released at shut-down
// (CorePlayerShutdown).
#include "player/core/CorePlayer.h"

PlayerCameras* CorePlayer::cameras()
{
    if (!m_cameras && !m_shutDown) {
        if (PlayerCameras::Maker make = PlayerCameras::maker())
            m_cameras.reset(make(this));
    }
    return m_cameras.get();
}
