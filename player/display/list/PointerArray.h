// PointerArray: a growable array of pointers to collected objects whose
// storage lives on the player's collector (scanned), as the display list
// keeps its rebuild stack and its arrays of weak references. NodeArray is
// the same array of nodes.
//
// Growth follows the player's rule for its arrays: an empty array grows to
// 128 entries, a capacity below 16 doubles, any other grows by half. Sizes
// are computed in 64 bits; an array past 2^30 entries takes the collector's
// too-large abort.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class SObject;

class PointerArray {
public:
    static constexpr uint64_t kFirstCapacity = 128;
    static constexpr uint64_t kMaxEntries = uint64_t{1} << 30;

    // The capacity that follows capacity.
    static constexpr uint64_t nextCapacity(uint64_t capacity)
    {
        if (capacity == 0)
            return kFirstCapacity;
        return capacity < 16 ? capacity * 2 : capacity + capacity / 2;
    }

    // Storage for capacity entries made at once (0: none until the first
    // push).
    void reserve(Krgc::GC* gc, uint64_t capacity);
    void push(Krgc::GC* gc, void* item);
    void* pop();
    void* top() const { return m_count ? m_items.value()[m_count - 1] : nullptr; }
    void* at(uint32_t i) const { return m_items.value()[i]; }
    // Removes entry i; later entries move down.
    void removeAt(Krgc::GC* gc, uint32_t i);
    uint32_t count() const { return m_count; }
    uint64_t capacity() const { return m_capacity; }
    // Returns the storage to the collector.
    void release();

private:
    WriteBarrier<void**> m_items;
    uint32_t m_count = 0;
    uint64_t m_capacity = 0;
};

class NodeArray : public PointerArray {
public:
    void push(Krgc::GC* gc, SObject* node) { PointerArray::push(gc, node); }
    SObject* pop() { return static_cast<SObject*>(PointerArray::pop()); }
    SObject* top() const { return static_cast<SObject*>(PointerArray::top()); }
    SObject* at(uint32_t i) const { return static_cast<SObject*>(PointerArray::at(i)); }
};
