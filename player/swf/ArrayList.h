// ArrayList: a growable array of untyped pointers in non-collected memory.
// The elements are not owned. Growth sizes are computed in 64 bits: a size
// whose byte count does not fit is refused (the insertion fails and the list
// is unchanged) rather than wrapping into a short allocation.
#pragma once

#include <cstddef>
#include <cstdint>

class ArrayList {
public:
    // The storage allocator; tests substitute one to reach sizes near the
    // limit. Null from allocate is a refusal.
    struct Allocator {
        void* (*allocate)(size_t bytes);
        void (*free)(void* pointer);
    };
    static const Allocator kSystemAllocator;

    // Empty, with room for 16 elements (a capacity of 24 after rounding).
    explicit ArrayList(const Allocator& allocator = kSystemAllocator);
    ~ArrayList();
    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;

    // index 0..size, else false; the tail moves up one place.
    bool insertAt(int32_t index, void* element);
    // The element's index, or -1 when the insertion is refused.
    int32_t append(void* element);
    // The element at index (0..size - 1, else null); the tail moves down.
    void* removeAt(int32_t index);
    // Replaces the element at index (0..size - 1, else null); the old one.
    void* set(int32_t index, void* element);
    // The element, or null outside 0..size - 1.
    void* get(int32_t index) const;
    // The first index holding element, or -1.
    int32_t indexOf(const void* element) const;

    int32_t size() const { return m_size; }
    int32_t capacity() const { return m_capacity; }

    // Room for n elements: nothing when the capacity suffices; else
    // max(n, capacity * 7 / 4) rounded up to the next multiple of 8 strictly
    // above it. False (list unchanged) when that size cannot be allocated.
    bool ensureCapacity(int64_t n);

private:
    Allocator m_allocator;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    void** m_elements = nullptr;
};
