// The per-thread block allocator of active edges.
//
// Records come from zero-filled blocks listed in a block table. A pass does
// not free anything: reset marks the current block used up and starts again
// at block 0, reusing the blocks already made. Only growing the block table
// may fail (the allocation then answers null); blocks themselves come from
// the system allocator, whose exhaustion is fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "render/software/RActiveEdge.h"
#include "render/software/SystemAllocated.h"

class RActiveEdgeAllocator : public SystemAllocated {
public:
    static constexpr size_t kBlockBytes = 4096;
    static constexpr int32_t kRecordsPerBlock = static_cast<int32_t>(kBlockBytes / sizeof(RActiveEdge));
    static constexpr int32_t kInitialTableCapacity = 8;

    RActiveEdgeAllocator() = default;
    ~RActiveEdgeAllocator();
    RActiveEdgeAllocator(const RActiveEdgeAllocator&) = delete;
    RActiveEdgeAllocator& operator=(const RActiveEdgeAllocator&) = delete;

    // The next record, or null when the block table cannot grow.
    RActiveEdge* alloc()
    {
        if (m_used < m_perBlock && m_current) [[likely]]
            return &m_current[m_used++];
        return allocFromNextBlock();
    }

    // Starts the next allocation at block 0 again.
    void reset()
    {
        m_used = m_perBlock;
        m_index = -1;
        m_current = nullptr;
    }

    int32_t blockCount() const;
    int32_t tableCapacity() const { return m_capacity; }

    // Tests stand in for a failing table allocation with a capacity limit.
    void setTableLimitForTesting(int32_t limit) { m_tableLimit = limit; }

private:
    RActiveEdge* allocFromNextBlock();
    bool growTable();

    int32_t m_used = kRecordsPerBlock;
    int32_t m_perBlock = kRecordsPerBlock;
    RActiveEdge* m_current = nullptr;
    RActiveEdge** m_blocks = nullptr;
    int32_t m_index = -1;
    int32_t m_capacity = 0;
    int32_t m_tableLimit = std::numeric_limits<int32_t>::max();
};
