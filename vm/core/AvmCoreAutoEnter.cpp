#include "vm/core/AvmCoreAutoEnter.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/HeapEntryFrame.h"

namespace tolvane {

AvmCoreAutoEnter::AvmCoreAutoEnter(AvmCore* owner)
    : entryFrame(Krgc::HeapEntryFrame::current())
    , core(owner)
    , savedCallStack(owner ? owner->callStack : nullptr)
{
    if (entryFrame)
        entryFrame->addAbortUnwindObject(this);
}

AvmCoreAutoEnter::~AvmCoreAutoEnter()
{
    if (entryFrame)
        entryFrame->removeAbortUnwindObject(this);
}

void AvmCoreAutoEnter::unwind()
{
    if (core)
        core->callStack = savedCallStack;
}

}  // namespace tolvane
