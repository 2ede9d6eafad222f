// The core player's process-wide settings. For now: the page heap's limits,
// which the player may replace at run time.
#pragma once

#include <cstdint>

class CoreGlobals {
public:
    // Each setter keeps its own copy of the limit (in pages), taking the
    // heap's current value while it has none; a non-zero value replaces the
    // copy. The result goes into the page heap's configuration and is
    // returned.
    uint32_t setHeapSoftLimit(uint32_t pages);
    uint32_t setHeapHardLimit(uint32_t pages);

    uint32_t heapSoftLimit() const { return m_heapSoftLimit; }
    uint32_t heapHardLimit() const { return m_heapHardLimit; }

private:
    uint32_t m_heapSoftLimit = 0;
    uint32_t m_heapHardLimit = 0;
};
