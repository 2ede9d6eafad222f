/*
 * Keeps untyped pointers packed in slots 0 to count - 1 of one scanned block. Stores of entries go
 * through the write barrier, while pop and removeAt null the vacated last slot directly. Growth
 * replaces the block, so its address must not be kept across a push.
 */
#include "player/display/list/PointerArray.h"

#include "vm/gc/GCHeap.h"

#include <cstring>

void PointerArray::reserve(Krgc::GC* gc, uint64_t capacity) {
    if (capacity <= m_capacity)
        return;
    if (capacity > kMaxEntries)
        gc->heap()->abortObjectTooLarge();
    auto** items = static_cast<void**>(gc->alloc(capacity * sizeof(void*), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    void** old = m_items.value();
    if (old) {
        for (uint32_t i = 0; i < m_count; ++i)
            Krgc::GC::writeBarrierInObject(gc, items, &items[i], old[i]);
        Krgc::GC::freeObject(old);
    }
    m_items = items;
    m_capacity = capacity;
}

void PointerArray::push(Krgc::GC* gc, void* item) {
    // A full array of 128 entries asks for 192 here; the block pointer is read only afterwards.
    if (m_count == m_capacity)
        reserve(gc, nextCapacity(m_capacity));
    void** items = m_items.value();
    Krgc::GC::writeBarrierInObject(gc, items, &items[m_count], item);
    ++m_count;
}

void* PointerArray::pop() {
    if (!m_count)
        return nullptr;
    --m_count;
    void** items = m_items.value();
    void* item = items[m_count];
    items[m_count] = nullptr;
    return item;
}

// Order is kept: removing entry 1 from A, B, C moves C into slot 1 and clears slot 2. An index at
// or past the count changes nothing.
void PointerArray::removeAt(Krgc::GC* gc, uint32_t i) {
    if (i >= m_count)
        return;
    void** items = m_items.value();
    // Each move is barriered: a scan of the block split across steps must
    // not miss an entry that moved into its scanned part.
    for (uint32_t k = i; k + 1 < m_count; ++k)
        Krgc::GC::writeBarrierInObject(gc, items, &items[k], items[k + 1]);
    --m_count;
    items[m_count] = nullptr;
}

void PointerArray::release() {
    if (void** items = m_items.value())
        Krgc::GC::freeObject(items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}
