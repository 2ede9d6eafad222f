/*
 * Builds a flat, indexable copy of a node's linked child chain in garbage-collected storage. A
 * rebuild empties the array, then appends children one by one, growing the storage when it is
 * full. Capacity is kept between rebuilds, and slots at or past the count stay null.
 */
#include "player/display/list/ChildArray.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/PointerArray.h"
#include "player/display/node/SObject.h"
#include "vm/gc/GCHeap.h"

#include <cstring>

ChildArray::ChildArray(Krgc::GC* gc) : m_gc(gc) {
    m_items = static_cast<SObject**>(
        gc->alloc(kFirstCapacity * sizeof(SObject*), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    capacity = kFirstCapacity;
}

void ChildArray::grow() {
    const uint64_t next = PointerArray::nextCapacity(capacity);
    // Checked in 64 bits before allocating, so the later narrowing to 32 bits cannot truncate.
    if (next >= PointerArray::kMaxEntries)
        m_gc->heap()->abortObjectTooLarge();
    auto** items = static_cast<SObject**>(
        m_gc->alloc(next * sizeof(SObject*), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    SObject** old = m_items.value();
    for (uint32_t i = 0; i < count; ++i)
        Krgc::GC::writeBarrierInObject(m_gc, items, &items[i], old[i]);
    // The new block is filled and published before the old one is freed, so m_items never refers
    // to freed storage.
    m_items = items;
    Krgc::GC::freeObject(old);
    capacity = static_cast<uint32_t>(next);
}

void ChildArray::append(SObject* node) {
    if (count == capacity)
        grow();
    SObject** items = m_items.value();
    Krgc::GC::writeBarrierInObject(m_gc, items, &items[count], node);
    ++count;
}

void ChildArray::reset() {
    // Clearing drops the old node references, so the collector does not see removed children
    // through leftover slots.
    std::memset(static_cast<void*>(m_items.value()), 0, count * sizeof(SObject*));
    count = 0;
}

void SObject::getChildArray() {
    // The node's array, made on first use, refilled from the child chain up to
    // the first child hidden from indexing; then the count is current.
    ChildArray* array = childArray.value();
    if (!array) {
        array = new (gc()) ChildArray(gc());
        childArray = array;
    }
    array->reset();
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        tolvane::ScriptObject* object = child->getScriptObject();
        // With three children and the second one flagged, only the first is indexed and childCount
        // is 1. A child without a script object, or a node without display services, skips this
        // test and the child is appended.
        if (object && ds && (ds->displayObjectFlags(object) & ChildArray::kHiddenFromIndex))
            break;
        array->append(child);
    }
    childCount = static_cast<int32_t>(array->count);
    flags &= ~ChildArrayStale;
}
