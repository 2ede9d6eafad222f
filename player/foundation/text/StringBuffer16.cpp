/*
 * Collects 16-bit units in one system block, moving them to a larger zeroed block whenever an
 * append would use up the last free slot. Every append path keeps the count below the capacity.
 * Pointers taken from items() go stale once an append reallocates.
 */
#include "player/foundation/text/StringBuffer16.h"

#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kMinimumCapacity = 1;

// Takes 64 bits so that doubling a capacity of 2^30 reaches the limit check instead of wrapping.
uint16_t* newZeroedUnits(int64_t n) {
    if (n > std::numeric_limits<int32_t>::max()) {
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    }
    return static_cast<uint16_t*>(Krgc::systemAlloc(static_cast<size_t>(n) * sizeof(uint16_t), Krgc::kSystemAllocZero));
}

}  // namespace

StringBuffer16::StringBuffer16(int capacity)
    : m_items(newZeroedUnits(std::max(capacity, kMinimumCapacity))), m_capacity(std::max(capacity, kMinimumCapacity)) {}

StringBuffer16::~StringBuffer16() {
    Krgc::systemFree(m_items);
}

void StringBuffer16::reserve(int64_t n) {
    uint16_t* items = newZeroedUnits(n);
    std::memcpy(items, m_items, static_cast<size_t>(m_count) * sizeof(uint16_t));
    Krgc::systemFree(m_items);
    m_items = items;
    m_capacity = static_cast<int32_t>(n);
}

void StringBuffer16::appendUnit(uint16_t unit) {
    // With capacity 4, the fourth unit (count 3) already grows the block to 8.
    if (m_count + 1 >= m_capacity) {
        reserve(2 * static_cast<int64_t>(m_capacity));
    }
    m_items[m_count++] = unit;
}

// units must not point into this buffer, because reserve frees the old block before the copy.
void StringBuffer16::appendUnits(const uint16_t* units, int k) {
    if (!units || k <= 0) {
        return;
    }
    const int64_t needed = static_cast<int64_t>(m_count) + k;
    if (needed >= m_capacity) {
        // Doubling alone may fall short of a large append; the buffer always
        // ends with room for one more unit.
        reserve(std::max(k + 2 * static_cast<int64_t>(m_capacity), needed + 1));
    }
    std::memcpy(m_items + m_count, units, static_cast<size_t>(k) * sizeof(uint16_t));
    m_count += k;
}

void StringBuffer16::appendString(StringRep16* s) {
    // A string whose flatten got no buffer appends nothing, just like null.
    if (const uint16_t* units = s ? s->chars() : nullptr) {
        appendUnits(units, s->length());
    }
}
