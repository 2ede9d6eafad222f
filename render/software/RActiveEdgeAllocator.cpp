/*
 * Hands out active edges from fixed-size blocks listed in a growable table. When the current block
 * is full, or none is current, the next table slot supplies one, and m_index, m_current and m_used
 * then move together to mark the next free record.
 */
#include "render/software/RActiveEdgeAllocator.h"

#include <cstring>

#include "vm/gc/SystemAlloc.h"

RActiveEdgeAllocator::~RActiveEdgeAllocator()
{
    for (int32_t i = 0; i < m_capacity; ++i)
        Krgc::systemFreeIfSet(m_blocks[i]);
    Krgc::systemFreeIfSet(m_blocks);
}

int32_t RActiveEdgeAllocator::blockCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_capacity; ++i)
        count += m_blocks[i] != nullptr;
    return count;
}

RActiveEdge* RActiveEdgeAllocator::allocFromNextBlock()
{
    const int32_t next = m_index + 1;
    if (next >= m_capacity && !growTable())
        return nullptr;
    // A block left from an earlier pass is taken as it is, so its records are not zeroed again.
    if (!m_blocks[next])
        m_blocks[next] = static_cast<RActiveEdge*>(Krgc::systemAlloc(kBlockBytes, Krgc::kSystemAllocZero));
    m_index = next;
    m_current = m_blocks[next];
    m_used = 1;
    return &m_current[0];
}

bool RActiveEdgeAllocator::growTable()
{
    const int32_t capacity = m_capacity ? m_capacity * 2 : kInitialTableCapacity;
    if (capacity > m_tableLimit)
        return false;
    auto* blocks = static_cast<RActiveEdge**>(
        Krgc::systemAlloc(static_cast<size_t>(capacity) * sizeof(RActiveEdge*), Krgc::kSystemAllocCanFail));
    if (!blocks)
        return false;
    if (m_capacity)
        std::memcpy(blocks, m_blocks, static_cast<size_t>(m_capacity) * sizeof(RActiveEdge*));
    // The new slots must be null, because a null slot is what tells allocFromNextBlock to make a
    // block.
    std::memset(blocks + m_capacity, 0, static_cast<size_t>(capacity - m_capacity) * sizeof(RActiveEdge*));
    Krgc::systemFreeIfSet(m_blocks);
    m_blocks = blocks;
    m_capacity = capacity;
    return true;
}
