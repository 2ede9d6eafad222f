// NodeArray: a growable array of node pointers whose storage lives on the
// player's collector (scanned), as the display list's rebuild stack keeps it.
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

class NodeArray {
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
    void push(Krgc::GC* gc, SObject* node);
    SObject* pop();
    SObject* top() const { return m_count ? at(m_count - 1) : nullptr; }
    SObject* at(uint32_t i) const { return static_cast<SObject*>(m_items.value()[i]); }
    uint32_t count() const { return m_count; }
    uint64_t capacity() const { return m_capacity; }
    // Returns the storage to the collector.
    void release();

private:
    WriteBarrier<void**> m_items;
    uint32_t m_count = 0;
    uint64_t m_capacity = 0;
};
