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
    if (gc->threadEnter(this, true, tryOnly)) {
        m_gc = gc;
        m_previous = current;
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
