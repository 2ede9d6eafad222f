// The security context and the toplevel of the code that runs now (null
// when none runs).
#pragma once

#include "player/swf/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/DomainEnv.h"

namespace tolvane {

inline SecurityContext* runningSecurityContext(AvmCore* core)
{
    CodeContext* context = core ? core->currentCodeContext() : nullptr;
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

inline Toplevel* runningToplevel(AvmCore* core)
{
    CodeContext* context = core ? core->currentCodeContext() : nullptr;
    DomainEnv* domain = context ? context->domainEnv() : nullptr;
    return domain ? domain->findToplevel() : nullptr;
}

}  // namespace tolvane
