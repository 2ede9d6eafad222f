// The frame record of a running compiled method: two words on the method's
// own stack, linked as the head of the core's method-frame chain while the
// method runs. The chain is what the core walks to find the code context,
// the API version and the default XML namespace of the running code.
//
// The second word holds a MethodEnv (low bit 0) or, for a pushed code
// context, a CodeContext with the low bit set; values below 4 hold nothing.
// Compiled methods hold their environment.
//
// Every compiled method links its frame on entry and unlinks it on every way
// out: MethodFrameGuard does both, on return and when an exception unwinds
// past it (the catching ExceptionFrame also puts back the head it saved).
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;
class CodeContext;
class MethodEnv;

class MethodFrame {
public:
    static constexpr uintptr_t kCodeContextBit = 1;
    static constexpr uintptr_t kFlagBits = 3;
    static constexpr uintptr_t kEmptyBelow = 4;

    // The method environment the record holds, or null.
    MethodEnv* env() const
    {
        return (envOrCodeContext & kCodeContextBit) || envOrCodeContext < kEmptyBelow
                   ? nullptr
                   : reinterpret_cast<MethodEnv*>(envOrCodeContext & ~kFlagBits);
    }
    // The code context the record holds, or null.
    CodeContext* codeContext() const
    {
        return (envOrCodeContext & kCodeContextBit) && envOrCodeContext >= kEmptyBelow
                   ? reinterpret_cast<CodeContext*>(envOrCodeContext & ~kFlagBits)
                   : nullptr;
    }

    // The chain head when the method was entered.
    MethodFrame* previous = nullptr;
    uintptr_t envOrCodeContext = 0;
};

static_assert(sizeof(MethodFrame) == 2 * sizeof(void*), "two words");

// Links a frame holding env (or a code context) as the core's chain head for
// the guard's lifetime.
class MethodFrameGuard {
public:
    MethodFrameGuard(AvmCore* core, MethodEnv* env);
    MethodFrameGuard(AvmCore* core, CodeContext* context);
    ~MethodFrameGuard();
    MethodFrameGuard(const MethodFrameGuard&) = delete;
    MethodFrameGuard& operator=(const MethodFrameGuard&) = delete;

    const MethodFrame& frame() const { return m_frame; }

private:
    void link(uintptr_t word);

    AvmCore* m_core;
    MethodFrame m_frame;
};

}  // namespace tolvane
