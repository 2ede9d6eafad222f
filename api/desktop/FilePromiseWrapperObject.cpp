/*
 * Builds the wrapper, capturing the running code's security context at construction and not again
 * later.
 */
#include "api/desktop/FilePromiseWrapperObject.h"

#include "api/display/RunningContext.h"

namespace tolvane {

FilePromiseWrapperObject::FilePromiseWrapperObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate), m_securityContext(runningSecurityContext(core()))
{
}

}  // namespace tolvane
