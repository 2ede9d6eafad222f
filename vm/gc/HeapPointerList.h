// The page heap's lists of collectors and of out-of-memory callbacks. They are
// walked with the heap's lock released around each call, so they tolerate
// changes during a walk: removal only clears a slot (a hole), and holes are
// squeezed out when no walk is active. The cursor is where the round-robin
// request to free memory starts next time. Storage comes from the system
// allocator and may fail (add then answers false).
#pragma once

#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace Krgc {

template <class T>
class HeapPointerList {
public:
    HeapPointerList() = default;
    ~HeapPointerList() { destroy(); }
    HeapPointerList(const HeapPointerList&) = delete;
    HeapPointerList& operator=(const HeapPointerList&) = delete;

    // Appends after the live items; false when the storage cannot grow.
    bool add(T* item)
    {
        compactIfIdle();
        if (m_used == m_capacity) {
            const uint32_t capacity = m_capacity + kGrowth;
            auto* items = static_cast<T**>(systemAlloc(capacity * sizeof(T*), kSystemAllocCanFail));
            if (!items)
                return false;
            if (m_items) {
                std::memcpy(items, m_items, m_used * sizeof(T*));
                systemFree(m_items);
            }
            m_items = items;
            m_capacity = capacity;
        }
        m_items[m_used++] = item;
        ++m_count;
        return true;
    }

    // Clears the item's slot; nothing when the item is absent.
    void remove(T* item)
    {
        compactIfIdle();
        for (uint32_t i = 0; i < m_used; ++i) {
            if (m_items[i] != item)
                continue;
            if (i == m_cursor)
                ++m_cursor;
            m_items[i] = nullptr;
            --m_count;
            if (i + 1 == m_used)
                --m_used;
            else
                m_holes = true;
            return;
        }
    }

    bool contains(const T* item) const
    {
        for (uint32_t i = 0; i < m_used; ++i) {
            if (m_items[i] == item)
                return true;
        }
        return false;
    }

    // Frees the storage.
    void destroy()
    {
        assert(m_walkers == 0);
        systemFree(m_items);
        m_items = nullptr;
        m_count = m_capacity = m_used = m_cursor = 0;
        m_holes = false;
    }

    uint32_t count() const { return m_count; }
    // Slots in use, holes included; walks go up to here.
    uint32_t extent() const { return m_used; }
    // The item in a slot, null for a hole.
    T* at(uint32_t slot) const { return slot < m_used ? m_items[slot] : nullptr; }

    uint32_t cursor() const { return m_cursor; }
    void setCursor(uint32_t slot) { m_cursor = slot; }

    // Marks a walk for its scope; the list is compacted first when no other
    // walk is active.
    class Walk {
    public:
        explicit Walk(HeapPointerList& list) : m_list(list)
        {
            m_list.compactIfIdle();
            ++m_list.m_walkers;
        }
        ~Walk() { --m_list.m_walkers; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        HeapPointerList& m_list;
    };

private:
    static constexpr uint32_t kGrowth = 4;

    void compactIfIdle()
    {
        if (!m_holes || m_walkers != 0)
            return;
        uint32_t live = 0;
        uint32_t cursor = 0;
        for (uint32_t i = 0; i < m_used; ++i) {
            if (i == m_cursor)
                cursor = live;
            if (m_items[i])
                m_items[live++] = m_items[i];
        }
        m_cursor = m_cursor >= m_used ? live : cursor;
        m_used = live;
        m_holes = false;
    }

    T** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    uint32_t m_walkers = 0;
    bool m_holes = false;
    uint32_t m_cursor = 0;
};

}  // namespace Krgc
