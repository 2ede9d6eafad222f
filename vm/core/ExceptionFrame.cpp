#include "vm/core/ExceptionFrame.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"

#include "vm/gc/GC.h"

#include <cassert>
#include <cstdlib>

namespace tolvane {

ExceptionFrame::EscapeHandler ExceptionFrame::escapeHandler = nullptr;

void ExceptionFrame::beginTry(AvmCore* owner)
{
    assert(!m_linked && "a frame is begun once");
    core = owner;
    prevFrame = owner->exceptionFrame;
    if (!prevFrame)
        owner->setStackLimit();
    owner->exceptionFrame = this;
    savedCallStack = owner->callStack;
    // The catch action is the frame's own: a caller may choose it before or
    // after the frame is linked.
    savedAllocaTop = owner->gc->allocaTop();
    savedMethodFrame = owner->methodFrames;
    escape = 0;
    m_linked = true;
}

void ExceptionFrame::beginCatch()
{
    assert(core);
    m_linked = false;
    core->exceptionFrame = prevFrame;
    if (Profiler* profiler = core->profiler;
        profiler && profiler->isEnabled() && savedCallStack && savedCallStack->profilerRecord) {
        profiler->notifyCatch(savedCallStack->profilerRecord);
    }
    core->callStack = savedCallStack;
    core->methodFrames = savedMethodFrame;
    restoreAllocaTop();
}

void ExceptionFrame::endTry()
{
    if (!core || !m_linked)
        return;
    m_linked = false;
    core->exceptionFrame = prevFrame;
    restoreAllocaTop();
    core->methodFrames = savedMethodFrame;
}

void ExceptionFrame::restoreAllocaTop()
{
    // allocaPopTo sets the top directly when it lies in the current segment
    // and pops segments otherwise.
    if (core->gc->allocaTop() != savedAllocaTop)
        core->gc->allocaPopTo(savedAllocaTop);
}

void ExceptionFrame::throwException(Exception* exception)
{
    core->exception = exception;
    if (escape) {
        if (escapeHandler)
            escapeHandler();
        std::abort();
    }
    throw ScriptErrorUnwind{};
}

Exception* ExceptionFrame::caughtException() const
{
    return core->exception;
}

}  // namespace tolvane
