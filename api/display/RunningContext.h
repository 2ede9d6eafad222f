// The security context of the code that runs now (null when none runs).
#pragma once

#include "player/swf/ScriptPlayer.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

inline SecurityContext* runningSecurityContext(AvmCore* core)
{
    CodeContext* context = core ? core->currentCodeContext() : nullptr;
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

}  // namespace tolvane
