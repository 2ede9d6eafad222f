// The render-context list of a dispatcher's listener tables.
#include "api/events/RenderContextList.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <cstring>

namespace tolvane {

// Keeps an ordered set of security contexts in a collector-allocated array that starts at one slot
// and grows when full. Adding and removing both search through indexOf, which keeps each context
// single and the used slots contiguous. Pointer stores go through write barriers so that the
// collector sees them.
RenderContextList* RenderContextList::create(Krgc::GC* gc)
{
    auto* list = new (gc) RenderContextList(gc);
    list->reallocate(1);
    return list;
}

RenderContextList::~RenderContextList()
{
    if (m_items)
        Krgc::GC::freeObject(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void RenderContextList::reallocate(uint64_t capacity)
{
    // Computed in 64 bits so that the size check sees the true byte count.
    const uint64_t bytes = capacity * sizeof(SecurityContext*);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    auto** items = static_cast<SecurityContext**>(
        m_collector->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    if (m_count)
        std::memcpy(items, m_items, m_count * sizeof(SecurityContext*));
    SecurityContext** old = m_items;
    // The new block is filled and published before the old one is freed.
    Krgc::GC::writeBarrier(&m_items, items);
    m_capacity = static_cast<uint32_t>(capacity);
    if (old)
        Krgc::GC::freeObject(old);
}

int32_t RenderContextList::indexOf(const RenderContextList* list, const SecurityContext* context)
{
    if (!list)
        return -1;
    for (uint32_t i = 0; i < list->m_count; ++i)
        if (list->m_items[i] == context)
            return static_cast<int32_t>(i);
    return -1;
}

void RenderContextList::add(SecurityContext* context)
{
    // A repeated context returns before the growth check, so duplicates never enlarge the array.
    if (indexOf(this, context) >= 0)
        return;
    if (m_count == m_capacity) {
        // From empty straight to 128; below 16 double; above grow by half.
        reallocate(m_capacity == 0  ? 128
                   : m_capacity < 16 ? uint64_t{m_capacity} * 2
                                     : uint64_t{m_capacity} * 3 / 2);
    }
    Krgc::GC::writeBarrierInObject(m_collector, m_items, &m_items[m_count], context);
    ++m_count;
}

void RenderContextList::remove(const SecurityContext* context)
{
    const int32_t index = indexOf(this, context);
    if (index < 0)
        return;
    const auto at = static_cast<uint32_t>(index);
    // Removing the first of three contexts moves two pointers down, and the count becomes 2.
    Krgc::GC::movePointers(m_collector, m_items, at, m_items, at + 1, m_count - at - 1);
    --m_count;
    // Slot m_count still holds a copy of the last pointer; clearing it keeps the array from
    // referring to a context no longer listed.
    Krgc::GC::writeBarrierInObject(m_collector, m_items, &m_items[m_count], nullptr);
}

}  // namespace tolvane
