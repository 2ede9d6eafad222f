#include "vm/abc/FrameState.h"

#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <new>

namespace tolvane {

FrameState::FrameState(const FrameLayout& layout)
    : slotCount(layout.slotCount), firstScopeSlot(layout.firstScopeSlot), firstStackSlot(layout.firstStackSlot)
{
    // The verifier has checked the byte size against the collector's object
    // limit. One entry more than the frame: a handler edge puts the caught
    // value on the operand stack even when max_stack is 0.
    const size_t bytes = sizeof(FrameValue) * (static_cast<size_t>(slotCount) + 1);
    entries = static_cast<FrameValue*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocZero));
}

FrameState::~FrameState()
{
    Krgc::systemFree(entries);
}

FrameState* FrameState::create(const FrameLayout& layout)
{
    void* memory = Krgc::systemAlloc(sizeof(FrameState));
    try {
        return ::new (memory) FrameState(layout);
    } catch (...) {
        Krgc::systemFree(memory);
        throw;
    }
}

void FrameState::destroy(FrameState* state)
{
    if (!state)
        return;
    state->~FrameState();
    Krgc::systemFree(state);
}

void FrameState::push(Traits* traits, bool notNull)
{
    entries[firstStackSlot + stackCount] = FrameValue{traits, notNull, false};
    ++stackCount;
}

void FrameState::copyFrom(const FrameState& other)
{
    scopeCount = other.scopeCount;
    stackCount = other.stackCount;
    outerWithIndex = other.outerWithIndex;
    loopHeader = other.loopHeader;
    // Entries above the live parts of the two stacks are never read before
    // they are written, so only the live ones are copied.
    std::copy(other.entries, other.entries + firstScopeSlot + scopeCount, entries);
    std::copy(other.entries + firstStackSlot, other.entries + firstStackSlot + stackCount,
              entries + firstStackSlot);
}

}  // namespace tolvane
