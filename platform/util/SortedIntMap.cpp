/*
 * Keeps keys and pointers in step: entry i of one array belongs to entry i of the other, and the
 * first m_count keys are strictly rising. put relies on find for the place of a key and on grow
 * for room in both arrays at once. The map does not free the objects its values point to.
 */
#include "platform/util/SortedIntMap.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

template <class T>
T* allocArray(int32_t count)
{
    return count > 0 ? static_cast<T*>(Krgc::systemAlloc(sizeof(T) * static_cast<size_t>(count))) : nullptr;
}

}  // namespace

SortedIntMap::SortedIntMap(int32_t capacity)
    : m_keys(allocArray<int32_t>(capacity))
    , m_values(allocArray<void*>(capacity))
    , m_capacity(capacity > 0 ? capacity : 0)
{
}

void SortedIntMap::release()
{
    Krgc::systemFreeIfSet(m_keys);
    Krgc::systemFreeIfSet(m_values);
    m_keys = nullptr;
    m_values = nullptr;
    m_capacity = 0;
    m_count = 0;
}

// With keys 10, 20, 30, find(25) probes 20, then 30, and ends with low at 2, so it returns ~2,
// which is -3. In an empty map the loop is skipped and the result is ~0, or -1.
int32_t SortedIntMap::find(int32_t key) const
{
    int32_t low = 0;
    int32_t high = m_count - 1;
    while (low <= high) {
        // Summed unsigned: low + high of two large counts would overflow.
        const int32_t middle = static_cast<int32_t>((static_cast<uint32_t>(low) + static_cast<uint32_t>(high)) / 2);
        const int32_t at = m_keys[middle];
        if (key > at)
            low = middle + 1;
        else if (key < at)
            high = middle - 1;
        else
            return middle;
    }
    return ~low;
}

void* SortedIntMap::put(int32_t key, void* value)
{
    // The count is tested first because an empty map has no last key to read.
    if (m_count == 0 || key > m_keys[m_count - 1]) {
        if (m_count == m_capacity)
            grow();
        m_keys[m_count] = key;
        m_values[m_count] = value;
        ++m_count;
        return nullptr;
    }
    const int32_t found = find(key);
    if (found >= 0) {
        void* old = m_values[found];
        m_values[found] = value;
        return old;
    }
    if (m_count == m_capacity)
        grow();
    const int32_t position = ~found;
    // Entries move from the end downwards, so none is overwritten before it has been copied.
    for (int32_t i = m_count; i > position; --i) {
        m_keys[i] = m_keys[i - 1];
        m_values[i] = m_values[i - 1];
    }
    m_keys[position] = key;
    m_values[position] = value;
    ++m_count;
    return nullptr;
}

void* SortedIntMap::valueAt(int32_t index) const
{
    return index >= 0 && index < m_count ? m_values[index] : nullptr;
}

void SortedIntMap::grow()
{
    const int32_t capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    int32_t* keys = allocArray<int32_t>(capacity);
    void** values = allocArray<void*>(capacity);
    // An empty map may have null arrays, which must not reach memcpy.
    if (m_count) {
        std::memcpy(keys, m_keys, sizeof(int32_t) * static_cast<size_t>(m_count));
        std::memcpy(values, m_values, sizeof(void*) * static_cast<size_t>(m_count));
    }
    Krgc::systemFreeIfSet(m_keys);
    Krgc::systemFreeIfSet(m_values);
    m_keys = keys;
    m_values = values;
    m_capacity = capacity;
}
