#include "vm/core/CallStackEntry.h"

#include "vm/core/AvmCore.h"

#include <cassert>

namespace tolvane {

CallStackEntry::CallStackEntry(AvmCore* owner, String* label)
    : fakeName(label)
{
    // The sampler takes its pending samples here once it exists.
    assert(!owner || !owner->sampler);
    if (!label)
        return;
    core = owner;
    previous = owner->callStack;
    owner->callStack = this;
    depth = previous ? previous->depth + 1 : 1;
}

CallStackEntry::~CallStackEntry()
{
    if (!core)
        return;
    assert(core->callStack == this && "entries pop in stack order");
    core->callStack = previous;
    previous = nullptr;
    core = nullptr;
}

}  // namespace tolvane
