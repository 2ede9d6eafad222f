#include "api/toplevel/ScriptPlayerList.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace tolvane {

ScriptPlayerList::~ScriptPlayerList()
{
    if (!m_gc)
        Krgc::systemFree(m_items);
    m_items = nullptr;
}

int64_t ScriptPlayerList::indexOf(const ScriptPlayer* movie) const
{
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_items[i] == movie)
            return i;
    }
    return -1;
}

bool ScriptPlayerList::add(ScriptPlayer* movie)
{
    if (contains(movie))
        return false;
    if (m_count == m_capacity)
        grow();
    m_items[m_count++] = movie;
    return true;
}

bool ScriptPlayerList::remove(ScriptPlayer* movie)
{
    const int64_t index = indexOf(movie);
    if (index < 0)
        return false;
    const auto at = static_cast<uint32_t>(index);
    std::memmove(&m_items[at], &m_items[at + 1], size_t{m_count - at - 1} * sizeof(ScriptPlayer*));
    m_items[--m_count] = nullptr;
    return true;
}

void ScriptPlayerList::grow()
{
    const uint64_t capacity = grownCapacity(m_capacity);
    if (capacity > kMaxCapacity)
        Krgc::GCHeap::instance()->abortOutOfMemory();
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(ScriptPlayer*);
    // Plain memory aborts through the collector when it cannot be had; the
    // collector's block is not scanned: the list keeps no movie alive.
    auto* items = static_cast<ScriptPlayer**>(m_gc ? m_gc->alloc(bytes, Krgc::GC::kZero) : Krgc::systemAlloc(bytes));
    if (m_count)
        std::memcpy(items, m_items, size_t{m_count} * sizeof(ScriptPlayer*));
    if (!m_gc)
        Krgc::systemFree(m_items);
    m_items = items;
    m_capacity = static_cast<uint32_t>(capacity);
}

}  // namespace tolvane
