/*
 * Serves requests by advancing an offset through a linked chain of blocks, opening or inserting a
 * block when the current one is too full. Pointers into the first block go stale at reset as well,
 * because its memory is handed out again.
 */
#include "render/software/TempAlloc.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/SystemAlloc.h"

TempAlloc::~TempAlloc()
{
    for (Block* block = m_first; block;) {
        Block* next = block->next;
        Krgc::systemFree(block);
        block = next;
    }
}

void* TempAlloc::alloc(size_t size)
{
    // Rounds up to a multiple of 16, which keeps the next offset aligned; 0 takes 16 bytes and 17
    // takes 32.
    const size_t rounded = (std::max<size_t>(size, 1) + kAlignment - 1) & ~(kAlignment - 1);
    if (!m_current || m_used + rounded > m_current->size) {
        // The next block when it is large enough, else a new one after the
        // current block (big requests get a block of their own size).
        Block* next = m_current ? m_current->next : m_first;
        // A following block that is too small stays in the chain behind the new one.
        if (!next || next->size < rounded) {
            const size_t usable = std::max(kBlockBytes, rounded);
            auto* block = static_cast<Block*>(Krgc::systemAlloc(kHeaderBytes + usable));
            block->size = usable;
            block->next = next;
            if (m_current)
                m_current->next = block;
            else
                m_first = block;
            next = block;
        }
        m_current = next;
        m_used = 0;
    }
    uint8_t* at = reinterpret_cast<uint8_t*>(m_current) + kHeaderBytes + m_used;
    m_used += rounded;
    // Cleared on each request, since a block kept by reset still holds old data.
    std::memset(at, 0, rounded);
    return at;
}

void TempAlloc::reset()
{
    if (m_first) {
        for (Block* block = m_first->next; block;) {
            Block* next = block->next;
            Krgc::systemFree(block);
            block = next;
        }
        m_first->next = nullptr;
    }
    // With no current block, the next request starts again from m_first.
    m_current = nullptr;
    m_used = 0;
}

int32_t TempAlloc::blockCount() const
{
    int32_t count = 0;
    for (const Block* block = m_first; block; block = block->next)
        ++count;
    return count;
}
