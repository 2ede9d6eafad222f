// Holds the player lock of the renderer's player for a scope (the lock
// counts itself in the heap's abort-unwind list while held).
#pragma once

#include "text/glyphs/GlyphPlayerServices.h"
#include "vm/gc/CoreCriticalSectionBase.h"

namespace pellior {

class PlayerLockHold {
public:
    explicit PlayerLockHold(GlyphPlayerServices* player) : m_lock(player->playerLock()) { m_lock.enter(); }
    ~PlayerLockHold() { m_lock.leave(); }
    PlayerLockHold(const PlayerLockHold&) = delete;
    PlayerLockHold& operator=(const PlayerLockHold&) = delete;

private:
    CoreCriticalSectionBase& m_lock;
};

}  // namespace pellior
