#include "vm/core/CallStackEntry.h"

#include "vm/core/AvmCore.h"
#include "vm/core/AwaitedStep.h"

#include <cassert>

namespace tolvane {

CallStackEntry::CallStackEntry(AvmCore* owner, String* label)
    : fakeName(label)
{
    if (!label)
        return;
    // The sampler would take its pending samples here.
    checkAwaitedStep(owner->sampler != nullptr, "the sampler's samples at a call-stack entry");
    core = owner;
    previous = owner->callStack;
    owner->callStack = this;
    depth = previous ? previous->depth + 1 : 1;
}

CallStackEntry::~CallStackEntry()
{
    if (!core)
        return;
    checkAwaitedStep(core->sampler != nullptr, "the sampler's samples at a call-stack entry");
    assert(core->callStack == this && "entries pop in stack order");
    core->callStack = previous;
    previous = nullptr;
    core = nullptr;
}

}  // namespace tolvane
