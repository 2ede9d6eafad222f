#pragma once
// A client memory record for tests: counts live blocks and bytes, and can be
// told to fail the nth request from now (alloc or realloc).

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/services/tykMemory.h"

namespace tyk::test {

struct TestMemory : tykMemory {
    TestMemory();
    ~TestMemory();

    std::size_t live = 0;       // blocks not yet freed
    std::size_t requests = 0;   // alloc and realloc calls so far
    std::size_t failAt = 0;     // 1-based request number to fail; 0 never
    std::size_t reallocs = 0;
    std::size_t largest = std::size_t(1) << 30;  // larger requests fail, as on a small device
    std::size_t peak = 0;  // the largest size asked for so far

    // Keeps freed blocks of a megabyte or more for reuse instead of giving
    // them back to the system: timing tests run on memory that is already
    // paged in, since a first touch of fresh pages costs milliseconds per
    // megabyte on a virtual machine and would swamp what they measure.
    bool recycleLargeBlocks = false;
    std::vector<std::pair<void*, std::size_t>> recycled;
    std::unordered_map<void*, std::size_t> sizes;  // sizes of large blocks in use

    // Fails the nth request from now (1 = the next one).
    void failAfter(std::size_t n) { failAt = requests + n; }
    void neverFail() { failAt = 0; }
};

} // namespace tyk::test
