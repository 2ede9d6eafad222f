#include "vm/core/MethodFrame.h"

#include "vm/core/AvmCore.h"

namespace tolvane {

MethodFrameGuard::MethodFrameGuard(AvmCore* core, MethodEnv* env) : m_core(core)
{
    link(reinterpret_cast<uintptr_t>(env));
}

MethodFrameGuard::MethodFrameGuard(AvmCore* core, CodeContext* context) : m_core(core)
{
    link(reinterpret_cast<uintptr_t>(context) | MethodFrame::kCodeContextBit);
}

void MethodFrameGuard::link(uintptr_t word)
{
    m_frame.previous = m_core->methodFrames;
    m_frame.envOrCodeContext = word;
    m_core->methodFrames = &m_frame;
}

MethodFrameGuard::~MethodFrameGuard()
{
    m_core->methodFrames = m_frame.previous;
}

}  // namespace tolvane
