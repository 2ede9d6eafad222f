// A per-thread temporary arena: bump allocation from blocks that grow on
// demand; reset gives back every block but the first and starts over. The
// paint loop's per-thread records that live for one paint (colour clones,
// blend tables built on render workers) come from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/software/SystemAllocated.h"

class TempAlloc : public SystemAllocated {
public:
    static constexpr size_t kBlockBytes = 16 * 1024;
    static constexpr size_t kAlignment = 16;

    TempAlloc() = default;
    ~TempAlloc();
    TempAlloc(const TempAlloc&) = delete;
    TempAlloc& operator=(const TempAlloc&) = delete;

    // size bytes, zero-filled and 16-byte aligned; exhaustion is fatal.
    void* alloc(size_t size);
    // Frees every block but the first and restarts at it.
    void reset();

    int32_t blockCount() const;

private:
    struct Block {
        Block* next;
        size_t size;  // usable bytes after the header
    };
    static constexpr size_t kHeaderBytes = (sizeof(Block) + kAlignment - 1) & ~(kAlignment - 1);

    Block* m_first = nullptr;
    Block* m_current = nullptr;
    size_t m_used = 0;
};

// An empty base that marks objects placed in a TempAlloc: they are never
// deleted one by one, and end with the arena's reset.
class TempAllocator {};
