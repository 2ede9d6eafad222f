/*
 * Makes the shared record on demand, moves handles from one record to another, and keeps a
 * collector's external memory account in step as a collector is attached and the last handle goes.
 */
#include "vm/values/tables/SharedBufferRef.h"

#include "vm/gc/GC.h"
#include "vm/values/tables/List.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

SharedBufferRecord* SharedBufferRef::record()
{
    if (!m_record) {
        // One page is asked for when the first try fails.
        void* memory = ListAllocPolicy_GC::allocateMalloc(sizeof(SharedBufferRecord), 0);
        // Zeroing leaves the record with no buffer, no collector and owned false, so releasing it
        // unfilled frees the record alone.
        std::memset(memory, 0, sizeof(SharedBufferRecord));
        m_record = static_cast<SharedBufferRecord*>(memory);
        m_record->refCount = 1;
    }
    return m_record;
}

void SharedBufferRef::share(SharedBufferRef& target, SharedBufferRef& handle)
{
    SharedBufferRecord* shared = handle.record();
    if (target.m_record == shared)
        return;
    ++shared->refCount;
    target.release();
    target.m_record = shared;
}

void SharedBufferRef::attachGC(SharedBufferRef& handle, Krgc::GC* gc)
{
    SharedBufferRecord* shared = handle.record();
    if (!gc || shared->gc)
        return;
    shared->gc = gc;
    if (shared->owned)
        gc->signalExternalAlloc(shared->chargedSize());
}

void SharedBufferRef::release()
{
    SharedBufferRecord* shared = m_record;
    if (!shared)
        return;
    m_record = nullptr;
    if (--shared->refCount > 0)
        return;
    // The credit is worked out again from size, so it equals the charge made by attachGC only
    // while size and owned are unchanged.
    if (shared->owned) {
        std::free(shared->buffer);
        if (shared->gc)
            shared->gc->signalExternalFree(shared->chargedSize());
    }
    std::free(shared);
}

}  // namespace tolvane
