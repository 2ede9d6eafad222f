#include "vm/gc/GCAutoEnter.h"

#include "vm/gc/GC.h"

namespace Krgc {

GCAutoEnter::GCAutoEnter(GC* gc, bool tryOnly)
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

GCAutoEnter::~GCAutoEnter()
{
    if (!m_gc)
        return;
    GC* gc = m_gc;
    GC* previous = m_previous;
    gc->threadLeave(true, previous);
    m_gc = nullptr;
    m_previous = nullptr;
}

void GCAutoEnter::releaseOnAbort()
{
    if (m_gc)
        m_gc->releaseAfterAbort();
}

}  // namespace Krgc
