/*
 * Counts enters under the platform lock, so that only the outermost enter and leave touch the
 * frame's abort list.
 */
#include "vm/gc/CoreCriticalSectionBase.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

void CoreCriticalSectionBase::enter()
{
    platformLock();
    if (!Krgc::GCHeap::instance())
        return;
    Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current();
    if (!frame)
        return;
    if (m_enterCount++ == 0)
        frame->addAbortUnwindObject(this);
}

void CoreCriticalSectionBase::leave()
{
    // A count of 0 means the enter met no heap or frame, so there is only the platform lock to
    // release.
    if (m_enterCount != 0 && Krgc::GCHeap::instance()) {
        if (--m_enterCount == 0) {
            if (Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current())
                frame->removeAbortUnwindObject(this);
        }
    }
    platformUnlock();
}

void CoreCriticalSectionBase::unwind()
{
    while (m_enterCount != 0)
        leave();
}
