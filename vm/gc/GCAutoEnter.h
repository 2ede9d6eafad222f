// The scope guard by which a thread enters a collector before it touches its
// heap. Nested guards of the owning thread only count; another thread waits
// (or, asked only to try, enters nothing) until the owner's outermost guard
// ends. The outermost entry and leave reap the zero-count table. An
// out-of-memory abort that unwinds through the guard leaves the collector idle
// and unlocked; an abort raised by the leave's own collection work leaves the
// destructor towards the thread's entry frame.
#pragma once

#include "vm/gc/AbortUnwindObject.h"

namespace Krgc {

class GC;

class GCAutoEnter : public AbortUnwindObject {
public:
    explicit GCAutoEnter(GC* gc, bool tryOnly = false);
    ~GCAutoEnter() noexcept(false) override;

    void releaseOnAbort();
    void unwind() override { releaseOnAbort(); }

    // The collector this guard entered, or null (already current, or a
    // try-only guard that could not enter).
    GC* entered() const { return m_gc; }
    GC* previous() const { return m_previous; }

private:
    friend class GC;

    GC* m_gc = nullptr;
    GC* m_previous = nullptr;
    // Exceptions in flight when the guard was made: more of them at its end
    // mean that it is being unwound.
    int m_exceptionsAtEntry;
};

}  // namespace Krgc
