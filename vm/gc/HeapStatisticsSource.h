// What the page heap's statistics need of each collector registered with it.
// The collector implements it; the heap only reads through it.
#pragma once

#include <cstddef>

namespace Krgc {

class HeapStatisticsSource {
public:
    virtual ~HeapStatisticsSource() noexcept(false) = default;

    // Prints the collector's own statistics block on the trace output.
    virtual void reportMemoryStatistics() = 0;
    // Bytes of live items and large objects.
    virtual size_t usedBytes() const = 0;
    // Pages the collector holds from the page heap.
    virtual size_t ownedPages() const = 0;
};

}  // namespace Krgc
