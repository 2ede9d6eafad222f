#include "vm/core/AvmCoreAutoEnter.h"

#include "vm/compiled/CompiledBlockBinding.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/HeapEntryFrame.h"

namespace tolvane {

AvmCoreAutoEnter::AvmCoreAutoEnter(AvmCore* owner)
    : entryFrame(Krgc::HeapEntryFrame::current())
    , core(owner)
    , savedCallStack(owner ? owner->callStack : nullptr)
    , previousCompiledCore(activeCompiledCore())
{
    // Compiled blocks hold the entered core's values while it runs.
    activateCompiledBlocks(owner);
    if (entryFrame)
        entryFrame->addAbortUnwindObject(this);
}

AvmCoreAutoEnter::~AvmCoreAutoEnter()
{
    // An entry nested in another core's run gives the blocks back to it.
    if (previousCompiledCore && previousCompiledCore != core)
        activateCompiledBlocks(previousCompiledCore);
    if (entryFrame)
        entryFrame->removeAbortUnwindObject(this);
}

void AvmCoreAutoEnter::unwind()
{
    if (core)
        core->callStack = savedCallStack;
}

}  // namespace tolvane
