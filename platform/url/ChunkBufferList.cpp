/*
 * Keeps queued bytes in a singly linked list of malloc'd chunks, with a read and a write position
 * that both count from the head chunk's first data byte. append() grows the list before it copies;
 * readBytes() copies out and leaves the advance to consume(), which resets a drained queue or else
 * recycles chunks. Whatever unlinks the head chunk must lower both positions by its size.
 */
#include "platform/url/ChunkBufferList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

bool ChunkBufferList::grow(uint32_t n)
{
    const uint64_t needed = uint64_t{m_capacity} + n;
    if (needed > UINT32_MAX)
        return false;
    const uint64_t floor = std::max<uint64_t>(needed, kFloorBytes);
    uint64_t target = uint64_t{m_capacity} * 2;
    // The limit curbs only the doubling; the bytes needed win over it. With a 16-byte header, a
    // capacity of 65520, a limit of 100000 and n of 10, the target is 100000 rather than 131040,
    // yet rounding up to a whole allocation still brings the capacity to 131040.
    if (m_limit != kNoLimit)
        target = std::min<uint64_t>(target, static_cast<uint64_t>(m_limit));
    target = std::max(target, floor);
    target = std::min<uint64_t>(target, UINT32_MAX);
    while (m_capacity < target) {
        const uint64_t wanted = target - m_capacity + sizeof(Chunk);
        const uint64_t allocation = (wanted + kChunkAllocation - 1) / kChunkAllocation * kChunkAllocation;
        auto* chunk = static_cast<Chunk*>(std::malloc(static_cast<size_t>(allocation)));
        if (!chunk)
            return false;
        chunk->next = nullptr;
        // The cap keeps m_capacity, the sum of the chunk sizes, from wrapping.
        chunk->size = static_cast<uint32_t>(std::min<uint64_t>(allocation - sizeof(Chunk), UINT32_MAX - m_capacity));
        if (m_tail)
            m_tail->next = chunk;
        else
            m_head = chunk;
        m_tail = chunk;
        m_capacity += chunk->size;
    }
    return true;
}

ChunkBufferList::Chunk* ChunkBufferList::locate(uint32_t position, uint32_t& offset) const
{
    Chunk* chunk = m_head;
    // A position equal to a chunk's size belongs to the next chunk at offset 0.
    while (chunk && position >= chunk->size) {
        position -= chunk->size;
        chunk = chunk->next;
    }
    offset = position;
    return chunk;
}

bool ChunkBufferList::append(const void* bytes, uint32_t n)
{
    if (n == 0)
        return true;
    if (uint64_t{m_writePosition} + n >= m_capacity && !grow(n))
        return false;
    if (uint64_t{m_writePosition} + n > m_capacity)
        return false;
    const auto* source = static_cast<const uint8_t*>(bytes);
    uint32_t skip = 0;
    // Looked up after grow(), since a write position at the old end has no chunk until one is
    // linked there.
    Chunk* chunk = locate(m_writePosition, skip);
    uint32_t left = n;
    while (left > 0 && chunk) {
        const uint32_t take = std::min(left, chunk->size - skip);
        std::memcpy(chunk->data() + skip, source, take);
        source += take;
        left -= take;
        skip = 0;
        chunk = chunk->next;
    }
    m_writePosition += n;
    return true;
}

void ChunkBufferList::readBytes(void* destination, uint32_t n, bool peek)
{
    if (n == 0 || !destination)
        return;
    // A request for more than is queued is shortened without a signal to the caller.
    n = std::min(n, bytesAvailable());
    auto* target = static_cast<uint8_t*>(destination);
    uint32_t skip = 0;
    Chunk* chunk = locate(m_readPosition, skip);
    uint32_t left = n;
    while (left > 0 && chunk) {
        const uint32_t take = std::min(left, chunk->size - skip);
        std::memcpy(target, chunk->data() + skip, take);
        target += take;
        left -= take;
        skip = 0;
        chunk = chunk->next;
    }
    if (!peek)
        consume(n);
}

bool ChunkBufferList::consume(uint32_t n)
{
    if (n > bytesAvailable())
        return false;
    if (n == bytesAvailable()) {
        reset();
        return true;
    }
    m_readPosition += n;
    recycleReadChunks();
    return true;
}

void ChunkBufferList::recycleReadChunks()
{
    // A chunk read to its end goes behind the tail, where it is free room.
    while (m_head && m_head != m_tail && m_readPosition >= m_head->size) {
        Chunk* done = m_head;
        m_head = done->next;
        // With chunks of 65520 bytes, read 70000 and write 100000 become 4480 and 34480; the
        // capacity stays.
        m_readPosition -= done->size;
        m_writePosition -= done->size;
        done->next = nullptr;
        m_tail->next = done;
        m_tail = done;
    }
}

void ChunkBufferList::reset()
{
    m_readPosition = 0;
    m_writePosition = 0;
    // Frees the whole list, not just the excess; a single 65536-byte allocation is already above
    // kKeptBytes.
    if (m_capacity > kKeptBytes)
        clear();
}

void ChunkBufferList::clear()
{
    for (Chunk* chunk = m_head; chunk;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    m_head = m_tail = nullptr;
    m_capacity = 0;
    m_readPosition = 0;
    m_writePosition = 0;
}

int ChunkBufferList::chunkCount() const
{
    int count = 0;
    for (const Chunk* chunk = m_head; chunk; chunk = chunk->next)
        ++count;
    return count;
}
