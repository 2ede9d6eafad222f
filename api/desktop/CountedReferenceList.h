// A list of counted references to objects of one collector, kept in order
// in an array of that collector (so marking sees the entries): a menu's
// items, the script items a script menu made. Every entry holds a count on
// its object, released when the entry goes or the list is destroyed.
//
// The array grows when full: from nothing to 128 entries, doubled while
// below 16, else by half again (rounded down). Larger arrays than the
// collector's object limit end the process through its out-of-memory abort.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <cstdint>
#include <cstring>

template <class T>
class CountedReferenceList {
public:
    static constexpr uint64_t kFirstCapacity = 128;
    static constexpr uint64_t kDoublingLimit = 16;

    // initialCapacity entries are allocated at once (none: on first use).
    explicit CountedReferenceList(Krgc::GC* gc, uint32_t initialCapacity = 0) : m_gc(gc)
    {
        if (initialCapacity)
            reallocate(initialCapacity);
    }
    ~CountedReferenceList() { clear(true); }
    CountedReferenceList(const CountedReferenceList&) = delete;
    CountedReferenceList& operator=(const CountedReferenceList&) = delete;

    static constexpr uint64_t grownCapacity(uint64_t capacity)
    {
        if (capacity == 0)
            return kFirstCapacity;
        if (capacity < kDoublingLimit)
            return capacity * 2;
        return capacity * 3 / 2;
    }

    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    T* at(uint32_t index) const { return index < m_length ? m_items[index] : nullptr; }
    int64_t indexOf(const T* item) const
    {
        for (uint32_t i = 0; i < m_length; ++i) {
            if (m_items[i] == item)
                return i;
        }
        return -1;
    }

    // Inserts at the index, the later entries moving up by one; an index at
    // or past the end appends.
    void insertAt(uint32_t index, T* item)
    {
        if (index > m_length)
            index = m_length;
        if (m_length == m_capacity)
            reallocate(grownCapacity(m_capacity));
        Krgc::GC::movePointers(m_gc, m_items, index + 1, m_items, index, m_length - index);
        // The moved slot still shows the old entry; overwrite without a
        // release (its count moved up with it).
        m_items[index] = nullptr;
        Krgc::GC::writeBarrierCountedInObject(m_gc, m_items, &m_items[index], reinterpret_cast<uintptr_t>(item));
        ++m_length;
    }
    void append(T* item) { insertAt(m_length, item); }

    // Takes the entry out, the later entries moving down by one, and
    // releases its count; the object is returned (alive while the caller's
    // stack holds it).
    T* removeAt(uint32_t index)
    {
        if (index >= m_length)
            return nullptr;
        T* item = m_items[index];
        Krgc::GC::clearCountedField(&m_items[index]);
        Krgc::GC::movePointers(m_gc, m_items, index, m_items, index + 1, m_length - index - 1);
        --m_length;
        m_items[m_length] = nullptr;
        return item;
    }

    // Releases every entry; with freeStorage the array goes too.
    void clear(bool freeStorage)
    {
        for (uint32_t i = m_length; i > 0; --i)
            Krgc::GC::clearCountedField(&m_items[i - 1]);
        m_length = 0;
        if (freeStorage && m_items) {
            Krgc::GC::freeObject(m_items);
            m_items = nullptr;
            m_capacity = 0;
        }
    }

private:
    void reallocate(uint64_t capacity)
    {
        const uint64_t bytes = capacity * sizeof(T*);
        if (bytes > UINT32_MAX)
            Krgc::GCHeap::instance()->abortObjectTooLarge();
        auto** items =
                static_cast<T**>(m_gc->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
        if (m_length)
            Krgc::GC::movePointers(m_gc, items, 0, m_items, 0, m_length);
        T** old = m_items;
        m_items = items;
        m_capacity = static_cast<uint32_t>(capacity);
        if (old)
            Krgc::GC::freeObject(old);
    }

    Krgc::GC* m_gc;
    T** m_items = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};
