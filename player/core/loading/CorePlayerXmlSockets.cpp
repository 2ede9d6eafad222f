// The player's side of classic XML sockets: the administrator's socket
// settings of the player's globals.
#include "player/core/CorePlayer.h"

#include "player/core/globals/CoreGlobals.h"

bool CorePlatformAnswers::socketsDisabled()
{
    return m_glob && m_glob->config().disableSockets;
}

const std::vector<std::string>& CorePlatformAnswers::socketHostsAllowed()
{
    static const std::vector<std::string> kNone;
    return m_glob ? m_glob->config().socketHosts : kNone;
}

bool CorePlatformAnswers::classicScriptCallsOff()
{
    // The player has no switch that turns classic script calls off: they
    // are always on.
    return false;
}
