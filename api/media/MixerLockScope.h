// The mixer lock of a player's globals for a scope (none without globals):
// what the sound natives hold while they change what the mixer reads on the
// audio output thread.
#pragma once

#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"

namespace tolvane {

class MixerLockScope {
public:
    explicit MixerLockScope(CorePlayer* player)
        : m_globals(player ? player->coreGlobals() : nullptr)
    {
        if (m_globals)
            m_globals->soundLock().enter();
    }
    ~MixerLockScope()
    {
        if (m_globals)
            m_globals->soundLock().leave();
    }
    MixerLockScope(const MixerLockScope&) = delete;
    MixerLockScope& operator=(const MixerLockScope&) = delete;

private:
    CoreGlobals* m_globals;
};

}  // namespace tolvane
