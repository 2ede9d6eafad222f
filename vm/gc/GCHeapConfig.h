// The page heap's configuration, built once at start and copied whole into the
// heap. The core player may change the two limits later; the heap reads them
// afresh on every check.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstdint>
#include <optional>

namespace Krgc {

class GCHeapConfig {
public:
    // Fills the defaults and reads "KRGC_HEAP_LIMIT" and "KRGC_HEAP_SOFT_LIMIT"
    // from the environment.
    GCHeapConfig();

    // A limit from the environment: a non-empty run of decimal digits that is
    // not zero and fits 64 bits. Anything else is no limit at all, so that a
    // mistyped value keeps the default instead of becoming a limit of 0 that
    // would abort every allocation.
    static std::optional<uint64_t> parsePageLimit(const char* text);

    // Pages the heap commits at start.
    uint64_t initialSize = kDefaultInitialSize;
    // Hard limit in pages; kNoHardLimit means none.
    uint64_t heapLimit = kNoHardLimit;
    // Soft limit in pages; 0 means none.
    uint64_t heapSoftLimit = 0;
    // When not 0, an out-of-memory abort ends the process with this status.
    int OOMExitCode = 0;

    // Pages are reserved and committed separately (always so on this host).
    bool useVirtualMemory = true;
    // Decommitting may give whole regions back to the arena.
    bool releaseWholeRegions = true;
    // A run of free blocks absorbed for one request is committed in one call.
    bool commitAbsorbedRunAtOnce = true;
    // Turns on the heap's messages.
    bool verbose = false;
    // Free memory may be given back to the system.
    bool allowDecommit = true;
    // Read by the collection code: collector statistics ("memstats") and
    // sweeping every pending block at the end of a collection ("sweep").
    bool gcstats = false;
    bool eagerSweeping = false;

    // The collectors' growth table: the load factor that applies up to each
    // heap size (in megabytes).
    static constexpr int kLoadTableSize = 7;
    double loadTable[kLoadTableSize] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.1, 1.05};
    double loadBands[kLoadTableSize];
    // Read by the collection policy.
    double loadCeiling = 1.0;
    double gcTimeShare = 0.25;
};

}  // namespace Krgc
