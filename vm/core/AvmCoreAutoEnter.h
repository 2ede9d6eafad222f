// The scope guard with which the player enters a core, after the
// collector's guard. It registers with the thread's heap entry frame, so
// that an out-of-memory abort that unwinds the entry restores the core's
// call-stack chain as it was at the guard.
#pragma once

#include "vm/gc/AbortUnwindObject.h"

namespace Krgc {
class HeapEntryFrame;
}

namespace tolvane {

class AvmCore;
class CallStackEntry;

class AvmCoreAutoEnter final : public Krgc::AbortUnwindObject {
public:
    explicit AvmCoreAutoEnter(AvmCore* core);
    // Unregisters; the core's state is not touched.
    ~AvmCoreAutoEnter() override;

    // Run by the abort: the call stack as it was at construction.
    void unwind() override;

    Krgc::HeapEntryFrame* entryFrame;
    AvmCore* core;
    CallStackEntry* savedCallStack;
    // The core whose values the compiled blocks held at the entry.
    AvmCore* previousCompiledCore;
};

}  // namespace tolvane
