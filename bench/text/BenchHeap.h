#pragma once
// The text services' client memory record over malloc, for the benchmarks.

#include <cstdlib>

#include "text/services/tykMemory.h"

namespace tyk::bench {

struct Heap : tykMemory {
    Heap()
    {
        alloc = [](tykMemory*, std::size_t size) { return std::malloc(size); };
        realloc = [](tykMemory*, void* block, std::size_t size) { return std::realloc(block, size); };
        free = [](tykMemory*, void* block) { std::free(block); };
    }
};

} // namespace tyk::bench
