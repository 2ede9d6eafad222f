/*
 * Links a labelled entry into the core's chain on construction and unlinks it on destruction. A
 * non-null core marks an entry to pop, so inert ones are skipped. Pending samples are taken before
 * the chain changes.
 */
#include "vm/core/CallStackEntry.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Sampler.h"

#include <cassert>

namespace tolvane {

CallStackEntry::CallStackEntry(AvmCore* owner, String* label)
    : fakeName(label)
{
    if (!label)
        return;
    if (owner->sampler)
        owner->sampler->takePendingSamples();
    core = owner;
    previous = owner->callStack;
    owner->callStack = this;
    depth = previous ? previous->depth + 1 : 1;
}

CallStackEntry::~CallStackEntry()
{
    if (!core)
        return;
    if (core->sampler)
        core->sampler->takePendingSamples();
    assert(core->callStack == this && "entries pop in stack order");
    core->callStack = previous;
    previous = nullptr;
    core = nullptr;
}

}  // namespace tolvane
