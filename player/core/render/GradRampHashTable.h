// The player's cache of gradient colour ramps: a HashTable in system memory
// whose keys are gradient descriptions (the stops and the mode byte) and
// whose values are reference-counted ramp entries. Shapes that fill with one
// gradient share one ramp; the last release frees it, and the player empties
// the table when it goes.
#pragma once

#include "player/foundation/tables/HashTable.h"
#include "render/software/Gradient.h"

#include <cstdint>

class CorePlayer;

// The key of a ramp: the stops in use and the mode byte (its low two bits,
// the interpolation, decide equality).
struct GradRampKey {
    GradientDefinition definition;
    uint8_t mode;
};

// One shared ramp. The ramp comes first, so the ramp pointer the rasteriser
// holds is also the entry's.
struct GradRampEntry {
    GradientRamp ramp;
    GradRampKey key;
    uint32_t references;
};

class GradRampHashTable final : public HashTable {
public:
    static constexpr int kBuckets = 15;
    GradRampHashTable(CorePlayer* player, int initialSize) : HashTable(initialSize), m_player(player) {}
    ~GradRampHashTable() override { removeAll(); }
    CorePlayer* player() const { return m_player; }

    // The value of a key, or 0.
    uintptr_t get(const GradRampKey& key) const;
    // The ramp hash: ((last colour ^ first colour) & 0x3FFFFFFF) + n * 2^26 +
    // mode * 2^30, in 32 bits.
    static uint32_t hashOf(const GradRampKey& key);
    static bool keysMatch(const GradRampKey& a, const GradRampKey& b);

protected:
    uint32_t hashKey(uintptr_t key) const override;
    bool keysEqual(uintptr_t storedKey, uintptr_t key) const override;
    // The entry owns the key copy: both go with it.
    void releaseEntry(uintptr_t key, uintptr_t value) override;

private:
    CorePlayer* m_player;
};
