// The player's cache of gradient colour ramps: a HashTable of 15 buckets in
// system memory. Its entries are the ramps the rasteriser shares by
// definition and interpolation mode; the player empties it when it goes.
#pragma once

#include "player/foundation/tables/HashTable.h"

class GradRampHashTable final : public HashTable {
public:
    static constexpr int kBuckets = 15;
    GradRampHashTable() : HashTable(kBuckets) {}
    ~GradRampHashTable() override { removeAll(); }
};
