#include "vm/core/Debugger.h"

#include "vm/core/PlatformHelpers.h"

namespace tolvane {

Debugger::Debugger(AvmCore* core, int32_t mode) : m_mode(mode), m_startTime(getTimeMilliseconds()), m_core(core)
{
    m_abcFiles.ensureCapacity(kInitialFileCapacity);
    m_pools.rehash(false);
}

Debugger::~Debugger()
{
    m_currentSource = nullptr;
    m_abcFiles.destroy();
    m_pools.destroy();
}

}  // namespace tolvane
