/*
 * Sets up a debugger's record and takes it down again, unrooting the listener before the tables
 * go.
 */
#include "vm/core/Debugger.h"

#include "vm/core/AvmCore.h"
#include "vm/core/PlatformHelpers.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

Debugger::Debugger(AvmCore* core, int32_t mode)
    : consoleTraceLevel(mode), m_mode(mode), m_startTime(getTimeMilliseconds()), m_core(core)
{
    // The root spans the listener field inside this object; without a core or collector none is
    // made.
    if (core && core->gc)
        m_listenerRoot = std::make_unique<Krgc::GCRoot>(core->gc, &traceListener, sizeof traceListener);
    m_abcFiles.ensureCapacity(kInitialFileCapacity);
    m_pools.rehash(false);
}

Debugger::~Debugger()
{
    traceListener = nullptr;
    m_listenerRoot.reset();
    m_currentSource = nullptr;
    m_abcFiles.destroy();
    m_pools.destroy();
}

}  // namespace tolvane
