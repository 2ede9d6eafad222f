// The writes an asynchronous file stream still owes its file: requests in
// order (oldest at the head), one finished request kept for reuse, and two
// byte counts, all appended bytes since the last clear (the bytesTotal of
// "outputProgress") and those not yet written (its bytesPending). The
// stream's lock guards every operation once the stream exists; clear runs
// while it is being built.
//
// Invariants: head and tail are both null or both set; the links lead from
// the head to the tail; bytes pending never exceeds bytes queued.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvane {

struct FileStreamWriteRequest {
    // Set on a request that takes no more appended bytes.
    static constexpr uint32_t kSealed = 0x1;

    // The next request (null for the tail).
    FileStreamWriteRequest* next = nullptr;
    // Where in the file the bytes go.
    uint64_t position = 0;
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
};

struct FileStreamWriteQueue {
    FileStreamWriteRequest* head = nullptr;
    FileStreamWriteRequest* tail = nullptr;
    FileStreamWriteRequest* spare = nullptr;
    uint64_t bytesQueued = 0;
    uint64_t bytesPending = 0;

    // Everything null and both counts zero; linked requests are not freed.
    void clear();
    // The former head (its link untouched), or null; the counts stay.
    FileStreamWriteRequest* popFront();
    // count bytes of the head's written: bytes pending goes down.
    void markWritten(uint32_t count);
};

}  // namespace tolvane
