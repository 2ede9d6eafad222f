// The verifier's abstract machine state at one code position: the type facts
// of every local register, scope-stack entry and operand-stack entry. Block
// entry states and the verifier's current state are records of this kind;
// they and their entries live in fixed memory (not on the collector) and are
// freed by the verifier that made them.
#pragma once

#include <cstdint>

namespace tolvane {

class Traits;

// One entry: a type (null is the any type "*") and two marks.
struct FrameValue {
    Traits* traits = nullptr;
    // Known not to be null or undefined.
    bool notNull = false;
    // A scope entry pushed by pushwith.
    bool isWith = false;
};

// The sizes of a method's frame, computed by the verifier from the body's
// header in 64 bits and checked before any state exists.
struct FrameLayout {
    int32_t slotCount = 0;
    int32_t firstScopeSlot = 0;
    int32_t firstStackSlot = 0;
};

class FrameState {
public:
    // A state with every entry "*", empty stacks and no with-scope. The
    // entries come from the system allocator, which asks the collector's
    // heap to free memory once and then aborts for lack of memory.
    explicit FrameState(const FrameLayout& layout);
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // A new state record in fixed memory, and its release.
    static FrameState* create(const FrameLayout& layout);
    static void destroy(FrameState* state);

    FrameValue& value(int32_t index) { return entries[index]; }
    const FrameValue& value(int32_t index) const { return entries[index]; }
    FrameValue& scopeValue(int32_t index) { return entries[firstScopeSlot + index]; }
    const FrameValue& scopeValue(int32_t index) const { return entries[firstScopeSlot + index]; }
    FrameValue& stackValue(int32_t index) { return entries[firstStackSlot + index]; }
    const FrameValue& stackValue(int32_t index) const { return entries[firstStackSlot + index]; }
    // The entry index of the operand depth below the top (0: the top).
    int32_t stackIndex(int32_t depth) const { return firstStackSlot + stackCount - 1 - depth; }
    FrameValue& peek(int32_t depth = 0) { return entries[stackIndex(depth)]; }

    void push(Traits* traits, bool notNull);
    void push(const FrameValue& value) { push(value.traits, value.notNull); }
    void pop(int32_t count = 1) { stackCount -= count; }
    void setType(int32_t index, Traits* traits, bool notNull)
    {
        entries[index] = FrameValue{traits, notNull, false};
    }

    // Copies the stacks' counts, the outer with index, the loop-header mark
    // and the entries of another state of the same method.
    void copyFrom(const FrameState& other);

    int32_t localCount() const { return firstScopeSlot; }
    int32_t scopeSize() const { return firstStackSlot - firstScopeSlot; }

    FrameValue* entries;
    FrameState* queueNext = nullptr;
    const uint8_t* pc = nullptr;
    int32_t scopeCount = 0;
    int32_t stackCount = 0;
    int32_t outerWithIndex = -1;
    const int32_t slotCount;
    const int32_t firstScopeSlot;
    const int32_t firstStackSlot;
    bool loopHeader = false;
    bool queued = false;
};

}  // namespace tolvane
