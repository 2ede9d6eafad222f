// An entry of the core's call-stack chain, on the machine stack of the code
// that pushes it: the method running (or a pseudo-frame label of the
// sampler), where it is, and how deep. Entries are pushed and popped in
// strict stack order; the core's callStack names the innermost one.
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;
class MethodInfoBase;
class String;

class CallStackEntry {
public:
    // With a label the entry is linked as the core's innermost; with a null
    // label it is inert and linked nowhere.
    CallStackEntry(AvmCore* core, String* label);
    ~CallStackEntry();
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

    // Non-zero: the entry stands for this identity in captured traces.
    uint64_t identity = 0;
    AvmCore* core = nullptr;
    void* profilerRecord = nullptr;
    const MethodInfoBase* method = nullptr;
    CallStackEntry* previous = nullptr;
    String* fakeName = nullptr;
    // The word holding the method's current code position, or null.
    const intptr_t* position = nullptr;
    String* file = nullptr;
    uintptr_t reserved[2] = {};
    int32_t line = 0;
    // 1 for the outermost linked entry, one more per entry inward; 0 inert.
    int32_t depth = 0;
};

}  // namespace tolvane
