// SortedIntMap: 32-bit signed keys to pointer values in two parallel arrays
// sorted by key (non-collected memory). Lookup is a binary search; keys
// appended in rising order, the common case, cost no search. A loaded movie
// makes one of 1,024 entries and fills it while it decodes frames.
#pragma once

#include <cstddef>
#include <cstdint>

class SortedIntMap {
public:
    static constexpr int32_t kDefaultCapacity = 1024;

    explicit SortedIntMap(int32_t capacity = kDefaultCapacity);
    ~SortedIntMap() { release(); }
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    // The index of the key, or the bitwise complement of the position it
    // would be inserted at (negative).
    int32_t find(int32_t key) const;
    bool contains(int32_t key) const { return find(key) >= 0; }
    // The value the key had before, or null when it is new.
    void* put(int32_t key, void* value);
    // Null for an index outside 0 .. count - 1.
    void* valueAt(int32_t index) const;
    int32_t keyAt(int32_t index) const { return m_keys[index]; }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    // Count 0, arrays kept.
    void removeAll() { m_count = 0; }
    // Frees both arrays; capacity and count 0.
    void release();

private:
    // Capacity 4 from 0, else twice as many.
    void grow();

    int32_t* m_keys = nullptr;
    void** m_values = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};
