#include "vm/gc/GCAutoEnter.h"

#include "vm/gc/GC.h"

#include <exception>

namespace Krgc {

GCAutoEnter::GCAutoEnter(GC* gc, bool tryOnly)
    : m_exceptionsAtEntry(std::uncaught_exceptions())
{
    if (!gc)
        return;
    GC* current = GC::current();
    if (current == gc)
        return;
    // Recorded before entering: the entry's own reap may abort, and the
    // abort must find what to leave.
    m_gc = gc;
    m_previous = current;
    if (!gc->threadEnter(this, true, tryOnly)) {
        m_gc = nullptr;
        m_previous = nullptr;
    }
}

GCAutoEnter::~GCAutoEnter() noexcept(false)
{
    if (!m_gc)
        return;
    GC* gc = m_gc;
    GC* previous = m_previous;
    // While an exception unwinds through the guard the leave does no
    // collection work: an abort raised by it could not leave a destructor
    // that runs during unwinding. The next entry or leave does the work.
    const bool unwinding = std::uncaught_exceptions() != m_exceptionsAtEntry;
    // An abort in the leave's work leaves the collector through
    // releaseOnAbort, which clears both fields.
    gc->threadLeave(!unwinding, previous);
    m_gc = nullptr;
    m_previous = nullptr;
}

void GCAutoEnter::releaseOnAbort()
{
    if (m_gc)
        m_gc->releaseAfterAbort();
}

}  // namespace Krgc
