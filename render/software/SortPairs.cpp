/*
 * Sorts in place: each partition step puts one pivot at its final index, and the sort then handles
 * the two sides without it.
 */
#include "render/software/SortPairs.h"

#include <utility>

// Keys 3, 1, 2: pivot 1 goes last, giving 3, 2, 1; the scans meet at index 0, the final swap gives
// 1, 2, 3 and 0 is returned.
int32_t sortPairsPartition(SortPair* items, int32_t first, int32_t last)
{
    const int32_t middle = first + (last - first) / 2;
    std::swap(items[middle], items[last]);
    const int32_t pivot = items[last].key;
    int32_t i = first;
    int32_t j = last - 1;
    // Both scans also stop on keys equal to the pivot, so runs of duplicates split evenly.
    for (;;) {
        // The pivot at last stops the left scan; the right scan stops at first.
        while (items[i].key < pivot)
            ++i;
        while (j > first && items[j].key > pivot)
            --j;
        if (i >= j)
            break;
        std::swap(items[i], items[j]);
        ++i;
        --j;
    }
    std::swap(items[i], items[last]);
    return i;
}

void sortPairsByFirst(SortPair* items, int32_t first, int32_t last)
{
    while (first < last) {
        const int32_t pivot = sortPairsPartition(items, first, last);
        if (pivot - first < last - pivot) {
            sortPairsByFirst(items, first, pivot - 1);
            first = pivot + 1;
        } else {
            sortPairsByFirst(items, pivot + 1, last);
            last = pivot - 1;
        }
    }
}
