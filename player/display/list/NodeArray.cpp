/*
 * Keeps node pointers in a collector block used as a stack: push fills the slot at the count,
 * growing the block when it is full, and pop takes the last entry back.
 */
#include "player/display/list/NodeArray.h"

#include "vm/gc/GCHeap.h"

#include <cstring>

void NodeArray::reserve(Krgc::GC* gc, uint64_t capacity) {
    if (capacity <= m_capacity)
        return;
    if (capacity > kMaxEntries)
        gc->heap()->abortObjectTooLarge();
    auto** items = static_cast<void**>(gc->alloc(capacity * sizeof(void*), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    void** old = m_items.value();
    if (old) {
        // Entries are copied while the old block still exists, and m_items changes only once the
        // new block is filled.
        for (uint32_t i = 0; i < m_count; ++i)
            Krgc::GC::writeBarrierInObject(gc, items, &items[i], old[i]);
        Krgc::GC::freeObject(old);
    }
    m_items = items;
    m_capacity = capacity;
}

void NodeArray::push(Krgc::GC* gc, SObject* node) {
    if (m_count == m_capacity)
        reserve(gc, nextCapacity(m_capacity));
    void** items = m_items.value();
    Krgc::GC::writeBarrierInObject(gc, items, &items[m_count], node);
    ++m_count;
}

SObject* NodeArray::pop() {
    if (!m_count)
        return nullptr;
    --m_count;
    void** items = m_items.value();
    auto* node = static_cast<SObject*>(items[m_count]);
    // The block is scanned, so a pointer left here would keep the popped node reachable.
    items[m_count] = nullptr;
    return node;
}

void NodeArray::release() {
    if (void** items = m_items.value())
        Krgc::GC::freeObject(items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}
