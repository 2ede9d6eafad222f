// One run of Array sort or sortOn: the receiver's elements loaded once into
// a value list, a quicksort over 32-bit positions with a comparator chosen
// from the option flags, then the elements written back in sorted order (or
// the sorted positions answered). Undefined elements and missing indices are
// set aside before the sort and end up after the sorted ones.
//
// The sorter lives in the native's frame; its destructor frees the positions
// and the value lists on every path, a raise from a compare function or a
// NaN in a NUMERIC sort included.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/tables/HeapList.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class ScriptObject;
class String;
class Toplevel;

// One sortOn field: its interned name and its option flags.
struct SortField {
    String* name;
    int32_t options;
};

class ArraySorter {
public:
    // The option flags of sort and sortOn.
    enum : int32_t {
        kCaseInsensitive = 1,
        kDescending = 2,
        kUniqueSort = 4,
        kReturnIndexedArray = 8,
        kNumeric = 16,
    };
    // The compatibility bit that selects numericCompare over its raw form.
    static constexpr uint32_t kNumericSortCompatibilityFlag = 0x20;
    // Receivers this long or longer are returned unsorted (the 2^27-item
    // limit of the lists the run needs).
    static constexpr uint32_t kLongestSorted = 1u << 27;

    // Below 0: position i first; 0: equal; above 0: position j first.
    using Compare = int32_t (*)(ArraySorter* sorter, uint32_t i, uint32_t j);

    // Runs the whole sort and stores its answer in result. fields (fieldCount
    // records, names counted by the caller) serve fieldCompare.
    ArraySorter(Atom& result, Toplevel* toplevel, ScriptObject* object, int32_t flags, Compare compare,
                Compare innerCompare, Atom compareFunction, uint32_t fieldCount, const SortField* fields);
    ~ArraySorter();
    ArraySorter(const ArraySorter&) = delete;
    ArraySorter& operator=(const ArraySorter&) = delete;

    // ---- Comparators over positions i and j
    static int32_t scriptCompare(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t numericCompareRaw(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t numericCompare(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t stringCompare(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t caseInsensitiveStringCompare(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t fieldCompare(ArraySorter* sorter, uint32_t i, uint32_t j);
    static int32_t reverseCompare(ArraySorter* sorter, uint32_t i, uint32_t j);

    // Sorts positions lo to hi inclusive.
    static void quickSort(ArraySorter* sorter, uint32_t lo, uint32_t hi);

    // The comparator sort uses for flags without a compare function (the
    // compatibility bit choosing between the two numeric forms).
    static Compare comparatorForFlags(AvmCore* core, int32_t flags);

    // The number of comparisons of the run so far (tests count the kernel's
    // work).
    uint64_t comparisons() const { return m_comparisons; }

    // For tests of the kernel: a sorter over count values, without a
    // receiver, that quickSort can run on.
    ArraySorter(Toplevel* toplevel, Compare compare, const Atom* values, uint32_t count);
    uint32_t position(uint32_t i) const { return positions[i]; }

private:
    Atom valueAt(uint32_t i) const;
    int32_t compareCounted(uint32_t i, uint32_t j)
    {
        ++m_comparisons;
        return compare(this, i, j);
    }
    void swap(uint32_t i, uint32_t j);
    // Step by step: the loading with its set-aside marks; the write-back.
    void run(Atom& result);
    bool usesNumericComparator() const;
    void allocate(uint32_t count);
    // Frees the positions and empties the lists (the destructor, and a raise
    // out of the constructor).
    void release();

    ScriptObject* object = nullptr;
    AvmCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    int32_t flags = 0;
    Compare compare = nullptr;
    Compare innerCompare = nullptr;
    Atom compareFunction = kUndefinedAtom;
    uint32_t* positions = nullptr;
    HeapList<AtomList>* values = nullptr;
    uint32_t fieldCount = 0;
    const SortField* fields = nullptr;
    HeapList<AtomList>* elements = nullptr;
    uint64_t m_comparisons = 0;
};

}  // namespace tolvane
