// The core player of a toplevel, for the system natives.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"

namespace tolvane {

// Null when the toplevel's core has no player.
inline CorePlayer* corePlayerOf(Toplevel* toplevel)
{
    PlayerAvmCore* core = PlayerToplevel::of(toplevel)->playerCore();
    return core ? core->corePlayer() : nullptr;
}

}  // namespace tolvane
