#include "player/swf/ArrayList.h"

#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kInitialRoom = 16;
constexpr int64_t kRoundTo = 8;

void* systemAllocate(size_t bytes) {
    return Krgc::systemAlloc(bytes);
}

}  // namespace

const ArrayList::Allocator ArrayList::kSystemAllocator = {systemAllocate, Krgc::systemFree};

ArrayList::ArrayList(const Allocator& allocator) : m_allocator(allocator) {
    ensureCapacity(kInitialRoom);
}

ArrayList::~ArrayList() {
    if (m_elements) {
        m_allocator.free(m_elements);
    }
    m_elements = nullptr;
    m_size = 0;
    m_capacity = 0;
}

bool ArrayList::ensureCapacity(int64_t n) {
    if (n <= m_capacity) {
        return true;
    }
    const int64_t grown = std::max<int64_t>(n, int64_t{m_capacity} * 7 / 4);
    const int64_t capacity = (grown + kRoundTo) & ~(kRoundTo - 1);
    // The count must stay a 32-bit count and its bytes a size.
    if (capacity > std::numeric_limits<int32_t>::max() ||
        static_cast<uint64_t>(capacity) > std::numeric_limits<size_t>::max() / sizeof(void*)) {
        return false;
    }
    auto* elements = static_cast<void**>(m_allocator.allocate(static_cast<size_t>(capacity) * sizeof(void*)));
    if (!elements) {
        return false;
    }
    if (m_elements) {
        std::memcpy(elements, m_elements, static_cast<size_t>(m_size) * sizeof(void*));
        m_allocator.free(m_elements);
    }
    m_elements = elements;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

bool ArrayList::insertAt(int32_t index, void* element) {
    if (index < 0 || index > m_size || !ensureCapacity(int64_t{m_size} + 1)) {
        return false;
    }
    std::memmove(m_elements + index + 1, m_elements + index, static_cast<size_t>(m_size - index) * sizeof(void*));
    m_elements[index] = element;
    ++m_size;
    return true;
}

int32_t ArrayList::append(void* element) {
    const int32_t index = m_size;
    return insertAt(index, element) ? index : -1;
}

void* ArrayList::removeAt(int32_t index) {
    if (index < 0 || index >= m_size) {
        return nullptr;
    }
    void* element = m_elements[index];
    std::memmove(m_elements + index, m_elements + index + 1, static_cast<size_t>(m_size - index - 1) * sizeof(void*));
    --m_size;
    return element;
}

void* ArrayList::set(int32_t index, void* element) {
    if (index < 0 || index >= m_size) {
        return nullptr;
    }
    void* old = m_elements[index];
    m_elements[index] = element;
    return old;
}

void* ArrayList::get(int32_t index) const {
    return index < 0 || index >= m_size ? nullptr : m_elements[index];
}

int32_t ArrayList::indexOf(const void* element) const {
    for (int32_t k = 0; k < m_size; ++k) {
        if (m_elements[k] == element) {
            return k;
        }
    }
    return -1;
}
