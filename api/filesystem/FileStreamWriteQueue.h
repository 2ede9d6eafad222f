// The byte queues of an asynchronous file stream: FileStreamBytes, a chunked
// queue of bytes (read-ahead data, the data of one write request), and the
// write queue, the requests the stream still owes its file in order (oldest
// first), one emptied request kept for reuse, and two byte counts: every
// byte ever queued (the bytesTotal of "outputProgress") and those not yet
// written (its bytesPending). The stream's monitor guards every operation.
//
// FileStreamBytes stands in for the sockets' chunked byte queue
// (ChunkBufferList) until that queue is built; it offers the operations the
// stream uses of it under the same names. Bytes are never moved within the
// queue: reads advance an offset in the first chunk, and chunks of 64 KiB
// are dropped from the front once read.
//
// Invariants: first and last are both null or both set; the links lead from
// the first to the last; pending bytes never exceed the queued ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tolvane {

class FileStreamBytes {
public:
    static constexpr size_t kChunkSize = 65536;

    uint64_t bytesAvailable() const { return m_available; }
    void append(const uint8_t* bytes, size_t count);
    // Copies count bytes (at most those available) to the destination;
    // unless peeking they are consumed.
    void readBytes(uint8_t* destination, size_t count, bool peek);
    // False (nothing changes) when fewer bytes are available.
    bool consume(uint64_t count);
    // Empty again; the chunks go.
    void reset();

private:
    std::deque<std::vector<uint8_t>> m_chunks;
    // Bytes of the first chunk already read.
    size_t m_readOffset = 0;
    uint64_t m_available = 0;
};

struct FileStreamWriteRequest {
    // Cut the file at the end of this request's data once it is written.
    static constexpr uint32_t kTruncateAfter = 0x1;
    // The worker is writing the request: it takes no more bytes.
    static constexpr uint32_t kTaken = 0x2;

    // The next request (null for the last).
    FileStreamWriteRequest* next = nullptr;
    // Where in the file the bytes go (unused when appending).
    uint64_t position = 0;
    FileStreamBytes data;
    uint32_t flags = 0;
};

struct FileStreamWriteQueue {
    FileStreamWriteRequest* first = nullptr;
    FileStreamWriteRequest* last = nullptr;
    FileStreamWriteRequest* spare = nullptr;
    uint64_t totalQueued = 0;
    uint64_t pendingBytes = 0;

    ~FileStreamWriteQueue();

    bool empty() const { return first == nullptr; }
    // The request at the end of the queue.
    void pushBack(FileStreamWriteRequest* request);
    // The former first request (its link untouched), or null; the counts
    // stay.
    FileStreamWriteRequest* popFront();
    // count bytes of the first request written: pending bytes go down.
    void markWritten(uint64_t count);
    // A request for reuse: the spare one (emptied), else a new one.
    FileStreamWriteRequest* newRequest(uint64_t position);
    // A written request is kept as the spare when there is none, else
    // freed.
    void recycle(FileStreamWriteRequest* request);
    // Every request freed, the counts zero.
    void clear();
};

}  // namespace tolvane
