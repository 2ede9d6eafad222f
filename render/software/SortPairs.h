// Sorting of {key, pointer} pairs by their signed key (glyph runs sort their
// glyph index this way when they are queued).
#pragma once

#include <cstdint>

struct SortPair {
    int32_t key;
    void* value;
};

// Quicksort of items[first..last] (inclusive) by key. The middle item is the
// pivot; equal keys keep no particular order. The smaller part of each
// partition is sorted by recursion and the larger by continuing the loop,
// so the depth stays logarithmic whatever the keys.
void sortPairsByFirst(SortPair* items, int32_t first, int32_t last);

// One partition step: the middle item is swapped to the end as the pivot,
// the scans from both ends swap items until they meet, and the pivot is
// swapped into place; answers its index.
int32_t sortPairsPartition(SortPair* items, int32_t first, int32_t last);
