// StreamRing: the fixed byte ring a streaming MP3 load passes its data
// through. Blocks are copied in as they arrive and whole MPEG audio frames
// are taken out, so a stream of any length needs only the ring's bytes.
//
// One byte always stays free, so that equal read and write positions mean
// empty: a ring of capacity n holds at most n - 1 bytes.
#pragma once

#include <cstdint>

struct StreamRing {
    // The ring of a streaming MP3 load.
    static constexpr int32_t kStreamCapacity = 10000;

    uint8_t* buffer = nullptr;
    int32_t writePos = 0;
    int32_t readPos = 0;
    int32_t capacity = 0;

    // A new empty ring (plain system memory), null when it cannot be had.
    static StreamRing* create(int32_t capacity);
    static void destroy(StreamRing* ring);

    int32_t held() const { return (writePos - readPos + capacity) % capacity; }
    // The bytes a block may take: a block is stored only when it is
    // smaller than this.
    int32_t freeSpace() const { return capacity - held(); }
    // Copies n bytes in at the write position, wrapping (the caller has
    // checked the room).
    void write(const uint8_t* data, int32_t n);
    // Drops up to n bytes at the read position; the number dropped.
    int32_t drop(int32_t n);
    // Copies the newest n bytes (n at most held()) without moving anything.
    void peekNewest(uint8_t* destination, int32_t n) const;
};

// Copies up to count bytes from the read position (fewer when fewer are
// held), wrapping at the capacity, and moves the read position past them
// only with advance. The number of bytes copied.
int32_t readRing(StreamRing* ring, uint8_t* destination, int32_t count, bool advance);
