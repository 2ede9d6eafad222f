// The player's older list template: a buffer, a length, a capacity and the
// collector that owns the buffer (null for a buffer in malloc memory). The
// kind says what the items are: plain data, pointers to collector objects,
// or counted pointers that hold one count each.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/RCObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tolvane {

enum ListKind {
    LIST_NonGCObjects,
    LIST_GCObjects,
    LIST_RCObjects,
};

// The allocation policy of the player's lists: a collector buffer when the
// list has a collector, malloc memory otherwise.
struct ListAllocPolicy_GC {
    // A collector buffer of this many items or more is too large.
    static constexpr uint64_t kMaxCollectorItems = uint64_t{1} << 30;
    // An empty list's first buffer.
    static constexpr uint32_t kFirstCapacity = 128;
    // Capacities below this double; larger ones grow by half.
    static constexpr uint32_t kDoublingLimit = 16;

    // Items a full list of capacity max grows to.
    static constexpr uint32_t nextCapacity(uint32_t max)
    {
        if (max == 0)
            return kFirstCapacity;
        return max < kDoublingLimit ? 2 * max : static_cast<uint32_t>((uint64_t{3} * max) / 2);
    }

    static void* allocateCollector(Krgc::GC* gc, uint64_t bytes);
    // malloc with one retry after asking the page heap to free pages.
    static void* allocateMalloc(uint64_t bytes, uint64_t items);
};

template <class T, ListKind kind = LIST_NonGCObjects, class Policy = ListAllocPolicy_GC>
class List {
public:
    explicit List(Krgc::GC* gc = nullptr) : m_gc(gc) {}
    ~List() { destroy(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    uint32_t length() const { return m_len; }
    uint32_t capacity() const { return m_max; }
    Krgc::GC* collector() const { return m_gc; }
    T* data() const { return m_data; }
    T get(uint32_t index) const
    {
        assert(index < m_len);
        return m_data[index];
    }

    void ensureCapacity(uint32_t n)
    {
        if (m_max >= n)
            return;
        T* buffer;
        if (m_gc) {
            if (n >= Policy::kMaxCollectorItems)
                Krgc::GCHeap::instance()->abortObjectTooLarge();
            buffer = static_cast<T*>(Policy::allocateCollector(m_gc, uint64_t{n} * sizeof(T)));
        } else {
            buffer = static_cast<T*>(Policy::allocateMalloc(uint64_t{n} * sizeof(T), n));
        }
        for (uint32_t i = 0; i < m_len; ++i)
            buffer[i] = m_data[i];
        if (m_gc) {
            // The old buffer is left to the collector.
            Krgc::GC::writeBarrierNoStore(m_gc, &m_data);
        } else {
            std::free(m_data);
        }
        m_data = buffer;
        m_max = n;
    }

    // Appends and answers the item's index.
    uint32_t add(T item)
    {
        if (m_len >= m_max)
            ensureCapacity(Policy::nextCapacity(m_max));
        const uint32_t index = m_len++;
        store(&m_data[index], item);
        return index;
    }

    // Moves count items between buffers of this list's kind; the ranges may
    // overlap.
    void copyItems(const T* source, uint32_t sourceIndex, T* destination, uint32_t destinationIndex, uint32_t count)
    {
        if (m_gc) {
            // A move inside one small buffer needs no barrier: it is scanned
            // whole.
            const bool differ = source != destination;
            if (Krgc::GCBlockHeader::of(destination)->containsPointers
                && (differ || Krgc::GC::Size(destination) > Krgc::kLargestSmallItem))
                m_gc->barrierOnContainer(destination);
            std::memmove(destination + destinationIndex, source + sourceIndex, size_t{count} * sizeof(T));
            return;
        }
        // Forwards when the destination lies below the source in one buffer,
        // backwards otherwise, so that overlapping ranges copy correctly.
        if (source == destination && destinationIndex < sourceIndex) {
            for (uint32_t i = 0; i < count; ++i)
                destination[destinationIndex + i] = source[sourceIndex + i];
        } else {
            for (uint32_t i = count; i > 0; --i)
                destination[destinationIndex + i - 1] = source[sourceIndex + i - 1];
        }
    }

    // Removes the item at index, shifting the later items down by one.
    void removeAt(uint32_t index)
    {
        assert(index < m_len);
        if constexpr (kind == LIST_RCObjects)
            clearCountedWord(reinterpret_cast<uintptr_t*>(&m_data[index]));
        copyItems(m_data, index + 1, m_data, index, m_len - index - 1);
        --m_len;
        std::memset(static_cast<void*>(&m_data[m_len]), 0, sizeof(T));
    }

    // Releases counted items, frees the buffer and zeroes all four fields.
    void destroy()
    {
        if (m_data) {
            if (m_gc) {
                releaseItems();
                Krgc::GC::freeObject(m_data);
            } else {
                releaseItems();
                std::free(m_data);
            }
        }
        m_data = nullptr;
        m_len = 0;
        m_max = 0;
        m_gc = nullptr;
    }

private:
    // Counted items give their counts back; storing null needs no marking
    // barrier.
    void releaseItems()
    {
        if constexpr (kind == LIST_RCObjects) {
            for (uint32_t i = 0; i < m_len; ++i)
                clearCountedWord(reinterpret_cast<uintptr_t*>(&m_data[i]));
        }
    }

    // Stores into the slot behind the last item, which holds nothing (a
    // malloc buffer is not cleared).
    void store(T* slot, T item)
    {
        if constexpr (kind == LIST_RCObjects) {
            if (m_gc)
                m_gc->barrierOnContainer(m_data);
            *slot = item;
            Krgc::incrementCounted(reinterpret_cast<uintptr_t>(item));
        } else if constexpr (kind == LIST_GCObjects) {
            if (m_gc)
                Krgc::GC::writeBarrierInObject(m_gc, m_data, slot, item);
            else
                *slot = item;
        } else {
            *slot = item;
        }
    }

    T* m_data = nullptr;
    uint32_t m_len = 0;
    uint32_t m_max = 0;
    Krgc::GC* m_gc;
};

}  // namespace tolvane
