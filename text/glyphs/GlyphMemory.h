// Memory of the renderer layer: its records (the renderer, the CSM tables
// and rows, a node's settings) and their lists live in the system
// allocator's memory, outside the collected heap. Such an allocation never
// answers null: the allocator asks the heap to release memory once and
// otherwise ends the process through the out-of-memory abort, so nothing
// here reports a lack of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/gc/SystemAlloc.h"

namespace pellior {

// A base that puts its class's objects in the system allocator's memory.
struct SystemAllocated {
    static void* operator new(size_t size) { return Krgc::systemAlloc(size); }
    static void operator delete(void* memory) { Krgc::systemFreeIfSet(memory); }
};

// A growable list of pointers the list owns: clearing or destroying the
// list deletes every element. Growth doubles (from 16), so appending n
// elements copies O(n) words in all.
template <class T>
class OwnedList {
public:
    OwnedList() = default;
    ~OwnedList() { clear(); }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    void append(T* element)
    {
        if (m_size == m_capacity)
            grow();
        m_elements[m_size++] = element;
    }
    // Deletes every element and frees the storage.
    void clear()
    {
        for (size_t i = 0; i < m_size; ++i)
            delete m_elements[i];
        Krgc::systemFreeIfSet(m_elements);
        m_elements = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    size_t size() const { return m_size; }
    T* operator[](size_t index) const { return m_elements[index]; }
    T* const* begin() const { return m_elements; }
    T* const* end() const { return m_elements + m_size; }

private:
    static constexpr size_t kFirstCapacity = 16;

    void grow()
    {
        const size_t capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
        auto** grown = static_cast<T**>(Krgc::systemAlloc(capacity * sizeof(T*)));
        if (m_size)
            std::memcpy(grown, m_elements, m_size * sizeof(T*));
        Krgc::systemFreeIfSet(m_elements);
        m_elements = grown;
        m_capacity = capacity;
    }

    T** m_elements = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A NUL-terminated copy of a UTF-8 text in the system allocator's memory.
inline char* copyText(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    auto* copy = static_cast<char*>(Krgc::systemAlloc(length + 1));
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace pellior
