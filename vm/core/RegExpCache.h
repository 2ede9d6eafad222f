// The core's small cache of compiled regular expressions: four entries and
// the statistics by which it switches itself off when it mostly evicts
// patterns used once. Every counted field is released before each sweep, so
// the cache never keeps a pattern alive across a collection.
#pragma once

#include <cstdint>

namespace Krgc {
class RCObject;
}

namespace tolvane {

class String;

struct RegExpCacheEntry {
    // Counted.
    String* source = nullptr;
    String* options = nullptr;
    Krgc::RCObject* compiled = nullptr;
    uint64_t lastUse = 0;
    uint32_t uses = 0;
    // The option values copied from the regular-expression object.
    int32_t optionWord = 0;
    uint8_t optionBytes[2] = {};

    // Releases the three counted fields.
    void release();
};

struct RegExpCache {
    static constexpr int kEntryCount = 4;
    // The cache may turn itself off once the clock has passed this value.
    static constexpr uint64_t kWarmUpUses = 1000;
    // ... and it evicts more than this many single-use entries per re-use.
    static constexpr uint64_t kSingleUseRatio = 10;

    RegExpCacheEntry entries[kEntryCount];
    // Advanced on every hit and every refill.
    uint64_t clock = 0;
    // Entries replaced after exactly one use.
    uint64_t singleUseEvictions = 0;
    // The uses beyond the first of every replaced entry.
    uint64_t extraUses = 0;
    // The cache neither answers nor is filled.
    bool disabled = false;

    // The entry of a compiled pattern: on a hit (hit set) the entry whose
    // source and options are these strings (pointer equality); on a miss the
    // least recently used entry, emptied, for the caller to fill unless the
    // cache is disabled. A cache that mostly evicts patterns used once turns
    // itself off until the next sweep.
    RegExpCacheEntry* lookup(bool& hit, const String* source, const String* options);

    // Before a sweep: every entry released (its option values stay) and the
    // statistics cleared, which enables the cache again.
    void emptyForSweep();
    // Teardown: the entries released from the last to the first.
    void destroy();
};

}  // namespace tolvane
