// The action context of the player-interface scope: work the player does
// for its own interface runs in a fresh context of its own, which the
// scope's end pops again (so the context it found stays as it was).
#include "player/core/CorePlayer.h"
#include "player/display/actions/ActionContext.h"
#include "vm/gc/GC.h"

void CoreSecurityAnswers::pushPlayerInterfaceActionContext() {
    // No target and no version of its own: the player's current version
    // then comes from the root movie.
    pushActionContext(new (m_gc) ActionContext(this));
}
