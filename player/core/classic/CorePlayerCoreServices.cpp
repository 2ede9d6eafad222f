// The core player's small services: event-handler and property names, the
// level movie, deadline keeping, the classic call depth and the active
// security domain.
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/SystemAlloc.h"

#include <strings.h>

// Compares name with each handler name, ignoring case, by way of C string copies that are freed
// before returning. The loop stops at the first match, so the lowest index wins. A name that is no
// string, or whose copy fails, gives -1.
int CoreClassicPart::handlerNameIndex(ScriptAtom name)
{
    if (!name.isStringType())
        return -1;
    char* text = atomToNewCString(name);
    if (!text)
        return -1;
    int found = -1;
    for (int i = 0; i < kEventNameCount && found < 0; ++i) {
        char* handler = atomToNewCString(eventName(i));
        if (handler && *handler && !strcasecmp(handler, text))
            found = i;
        Krgc::systemFree(handler);
    }
    Krgc::systemFree(text);
    return found;
}

int CoreClassicPart::propertyIndexOfName(ScriptAtom name)
{
    if (!name.isStringType())
        return -1;
    char* text = atomToNewCString(name);
    const bool underscore = text && text[0] == '_';
    Krgc::systemFree(text);
    if (!underscore)
        return -1;
    return propertyIndexByName(name);
}

// A negative deadline means none is set. From -1, a candidate of 40 stores 40, then 25 stores 25,
// and a later 30 or -1 changes nothing.
void CoreClassicPart::keepSmallerDeadline(double* deadline, double candidate)
{
    if (candidate < 0)
        return;
    if (*deadline < 0 || candidate < *deadline)
        *deadline = candidate;
}

void CoreClassicPart::keepLaterTime(double* stored, double now)
{
    if (now > *stored)
        *stored = now;
}

void CoreClassicPart::setCallDepth(int32_t depth)
{
    // Reaching the limit aborts the scripts and leaves m_callDepth as it was: with a limit of 256,
    // depth 255 is stored and 256 aborts. The early return keeps the refused depth out of the
    // 16-bit field.
    if (depth >= static_cast<int32_t>(m_recursionLimit)) {
        abortScript();
        return;
    }
    m_callDepth = static_cast<uint16_t>(depth < 0 ? 0 : depth);
}

void CoreClassicPart::abortScript()
{
    // The debugger hook (none on this platform) hears of it first.
    debuggerTrace(0, 0, "script aborted", nullptr);
    m_scriptsAborted = true;
}

SecurityDomain* CoreClassicPart::getActiveSecurityDomain()
{
    return m_activeSecurityContext ? m_activeSecurityContext->securityDomain(SecurityContext::kDomainByVersion)
                                   : nullptr;
}
