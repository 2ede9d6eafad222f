// The per-thread block allocator of the paint loop's records (active edges,
// span runs).
//
// Records come from zero-filled blocks listed in a block table. A pass does
// not free anything: reset marks the current block used up and starts again
// at block 0, reusing the blocks already made; the end of a paint also gives
// back every block but the first (trimToFirstBlock). Only growing the block
// table may fail (the allocation then answers null); blocks themselves come
// from the system allocator, whose exhaustion is fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "render/software/SystemAllocated.h"
#include "vm/gc/SystemAlloc.h"

template <class Record, size_t BlockBytes>
class RBlockAllocator : public SystemAllocated {
public:
    static constexpr size_t kBlockBytes = BlockBytes;
    static constexpr int32_t kRecordsPerBlock = static_cast<int32_t>(kBlockBytes / sizeof(Record));
    static constexpr int32_t kInitialTableCapacity = 8;
    static_assert(kRecordsPerBlock > 1, "a block holds several records");

    RBlockAllocator() = default;
    ~RBlockAllocator()
    {
        for (int32_t i = 0; i < m_capacity; ++i)
            Krgc::systemFreeIfSet(m_blocks[i]);
        Krgc::systemFreeIfSet(m_blocks);
    }
    RBlockAllocator(const RBlockAllocator&) = delete;
    RBlockAllocator& operator=(const RBlockAllocator&) = delete;

    // The next record, or null when the block table cannot grow. Records of
    // a block used before hold what they held; callers set every field.
    Record* alloc()
    {
        if (m_used < kRecordsPerBlock && m_current) [[likely]]
            return &m_current[m_used++];
        return allocFromNextBlock();
    }

    // Starts the next allocation at block 0 again.
    void reset()
    {
        m_used = kRecordsPerBlock;
        m_index = -1;
        m_current = nullptr;
    }

    // Frees every block but the first and starts again at it.
    void trimToFirstBlock()
    {
        for (int32_t i = 1; i < m_capacity; ++i) {
            Krgc::systemFreeIfSet(m_blocks[i]);
            m_blocks[i] = nullptr;
        }
        reset();
    }

    int32_t blockCount() const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < m_capacity; ++i)
            count += m_blocks[i] != nullptr;
        return count;
    }
    int32_t tableCapacity() const { return m_capacity; }

    // Tests stand in for a failing table allocation with a capacity limit.
    void setTableLimitForTesting(int32_t limit) { m_tableLimit = limit; }

private:
    Record* allocFromNextBlock()
    {
        const int32_t next = m_index + 1;
        if (next >= m_capacity && !growTable())
            return nullptr;
        if (!m_blocks[next])
            m_blocks[next] = static_cast<Record*>(Krgc::systemAlloc(kBlockBytes, Krgc::kSystemAllocZero));
        m_index = next;
        m_current = m_blocks[next];
        m_used = 1;
        return &m_current[0];
    }

    bool growTable()
    {
        const int32_t capacity = m_capacity ? m_capacity * 2 : kInitialTableCapacity;
        if (capacity > m_tableLimit)
            return false;
        auto* blocks = static_cast<Record**>(
            Krgc::systemAlloc(static_cast<size_t>(capacity) * sizeof(Record*), Krgc::kSystemAllocCanFail));
        if (!blocks)
            return false;
        if (m_capacity)
            std::memcpy(blocks, m_blocks, static_cast<size_t>(m_capacity) * sizeof(Record*));
        std::memset(blocks + m_capacity, 0, static_cast<size_t>(capacity - m_capacity) * sizeof(Record*));
        Krgc::systemFreeIfSet(m_blocks);
        m_blocks = blocks;
        m_capacity = capacity;
        return true;
    }

    int32_t m_used = kRecordsPerBlock;
    Record* m_current = nullptr;
    Record** m_blocks = nullptr;
    int32_t m_index = -1;
    int32_t m_capacity = 0;
    int32_t m_tableLimit = std::numeric_limits<int32_t>::max();
};
