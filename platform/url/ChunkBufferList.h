// ChunkBufferList: a byte queue in chunks, for bytes that arrive in blocks
// and are read in other sizes (a script URL stream's received bytes, a
// socket's bytes to send). Bytes are never moved: appending writes at the
// write position, reading advances the read position across chunk
// boundaries, and chunks read to their end move to the tail for reuse. A
// drained queue keeps at most kKeptBytes of chunks. No lock: each list is
// used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class ChunkBufferList {
public:
    // Chunks are allocations of a multiple of this size.
    static constexpr uint32_t kChunkAllocation = 65536;
    // The smallest growth target, and the chunk bytes a reset keeps.
    static constexpr uint32_t kFloorBytes = 8192;
    static constexpr uint32_t kKeptBytes = 8192;

    struct Chunk {
        Chunk* next;
        uint32_t size;
        // The data follow the header.
        uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    // The data bytes of a chunk of one allocation.
    static constexpr uint32_t kChunkDataBytes = kChunkAllocation - static_cast<uint32_t>(sizeof(Chunk));

    ChunkBufferList() = default;
    ~ChunkBufferList() { clear(); }
    ChunkBufferList(const ChunkBufferList&) = delete;
    ChunkBufferList& operator=(const ChunkBufferList&) = delete;

    uint32_t bytesAvailable() const { return m_writePosition - m_readPosition; }
    uint32_t capacity() const { return m_capacity; }
    // The growth limit (0: none).
    void setLimit(uint32_t limit) { m_limit = limit == 0 ? kNoLimit : static_cast<int64_t>(limit); }
    // Adds n bytes at the write position; false only when the queue cannot
    // grow (allocation failure or more than 4 GiB queued).
    bool append(const void* bytes, uint32_t n);
    bool appendByte(uint8_t value) { return append(&value, 1); }
    // Copies n bytes from the read position (n at most bytesAvailable());
    // unless peeking, they are consumed.
    void readBytes(void* destination, uint32_t n, bool peek);
    // False when fewer than n bytes are available (nothing changes).
    bool consume(uint32_t n);
    // Both positions 0; chunks beyond kKeptBytes of capacity are freed.
    void reset();
    // Frees every chunk (the limit stays).
    void clear();
    // The chunks in the list, for tests.
    int chunkCount() const;

private:
    static constexpr int64_t kNoLimit = -1;
    bool grow(uint32_t n);
    // The chunk that holds the position, with the position's offset in it.
    Chunk* locate(uint32_t position, uint32_t& offset) const;
    // Moves the chunks before the read position to the tail.
    void recycleReadChunks();

    Chunk* m_head = nullptr;
    Chunk* m_tail = nullptr;
    uint32_t m_capacity = 0;
    int64_t m_limit = kNoLimit;
    uint32_t m_readPosition = 0;
    uint32_t m_writePosition = 0;
};
