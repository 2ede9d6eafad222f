/*
 * Moves bytes through a fixed circular buffer that is filled at one position and emptied at the
 * other. Writing advances only writePos, while reading and dropping advance only readPos; the
 * amount held follows from the two. A copy that crosses the end of the buffer is split in two.
 */
#include "player/swf/StreamRing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/gc/SystemAlloc.h"

StreamRing* StreamRing::create(int32_t capacity)
{
    // Below 2, the byte that must stay free would leave no room for data.
    if (capacity < 2)
        return nullptr;
    auto* ring = static_cast<StreamRing*>(Krgc::systemAlloc(sizeof(StreamRing), Krgc::kSystemAllocCanFail));
    if (!ring)
        return nullptr;
    new (ring) StreamRing();
    ring->buffer = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity), Krgc::kSystemAllocCanFail));
    if (!ring->buffer) {
        Krgc::systemFree(ring);
        return nullptr;
    }
    ring->capacity = capacity;
    return ring;
}

void StreamRing::destroy(StreamRing* ring)
{
    if (!ring)
        return;
    Krgc::systemFreeIfSet(ring->buffer);
    Krgc::systemFree(ring);
}

void StreamRing::write(const uint8_t* data, int32_t n)
{
    // With capacity 10, writePos 8 and n 5, two bytes go to 8 and 9, three to 0 through 2, and
    // writePos becomes 3.
    const int32_t first = std::min(n, capacity - writePos);
    std::memcpy(buffer + writePos, data, static_cast<size_t>(first));
    if (n > first)
        std::memcpy(buffer, data + first, static_cast<size_t>(n - first));
    writePos = (writePos + n) % capacity;
}

int32_t StreamRing::drop(int32_t n)
{
    const int32_t dropped = std::clamp(n, 0, held());
    readPos = (readPos + dropped) % capacity;
    return dropped;
}

void StreamRing::peekNewest(uint8_t* destination, int32_t n) const
{
    // Adding capacity keeps the dividend from going negative: writePos 3, n 5 and capacity 10 give
    // 8.
    const int32_t start = (writePos - n + capacity) % capacity;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = buffer[(start + i) % capacity];
}

int32_t readRing(StreamRing* ring, uint8_t* destination, int32_t count, bool advance)
{
    if (!ring || count <= 0)
        return 0;
    // The limit keeps the copy from running past writePos into stale bytes.
    const int32_t n = std::min(count, ring->held());
    const int32_t first = std::min(n, ring->capacity - ring->readPos);
    std::memcpy(destination, ring->buffer + ring->readPos, static_cast<size_t>(first));
    if (n > first)
        std::memcpy(destination + first, ring->buffer, static_cast<size_t>(n - first));
    if (advance)
        ring->readPos = (ring->readPos + n) % ring->capacity;
    return n;
}
