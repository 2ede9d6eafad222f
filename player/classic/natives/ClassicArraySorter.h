// ClassicArraySorter: the state of one sort or sortOn of a classic array.
//
// The values are copied first (counted, in a scanned collector block) and a
// permutation of their positions is sorted by a quicksort with the first
// element of each range as pivot, the left range before the right; the
// order of ties and of compare calls is visible to a script compare
// function, so the pivot rule stays although sorted input costs n^2
// compares. The ranges wait on a heap stack, never on the C++ stack.
//
// An array longer than kMaxCount, or whose copies cannot be allocated, is
// left unsorted; no error is raised.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class ScriptThread;

class ClassicArraySorter {
public:
    // Option bits.
    static constexpr int32_t kCaseInsensitive = 1;
    static constexpr int32_t kDescending = 2;
    static constexpr int32_t kUnique = 4;
    static constexpr int32_t kReturnIndexedArray = 8;
    static constexpr int32_t kNumeric = 16;
    // The longest array sorted.
    static constexpr int64_t kMaxCount = 1073725439;

    // One sortOn field: an interned name and its option bits.
    struct Field {
        ScriptAtom name;
        intptr_t options;
    };

    ClassicArraySorter(ClassicPlayer* player, ScriptThread* timeline);
    ~ClassicArraySorter();
    ClassicArraySorter(const ClassicArraySorter&) = delete;
    ClassicArraySorter& operator=(const ClassicArraySorter&) = delete;

    // sort (isSortOn false) or sortOn of array, reading the call's
    // arguments and setting its result.
    void run(NativeCallInfo* call, ScriptObject* array, bool sortOn);

    // The comparison of two values with option bits: numeric when asked
    // and both are numbers (NaN ties), else by their texts.
    int compareValues(ScriptAtom x, ScriptAtom y, int32_t options);

    ClassicPlayer* player;
    ScriptThread* timeline;
    ScriptObject* compareFunction = nullptr;
    int32_t options = 0;
    uint8_t isSortOn = 0;
    int32_t fieldCount = 0;
    Field* fields = nullptr;
    RCScriptAtom* values = nullptr;
    int32_t* order = nullptr;
    int32_t count = 0;

private:
    // Reads the arguments of sort or sortOn; false when the call does
    // nothing. descending receives bit 2 of the options.
    bool readSortArguments(const NativeCallInfo* call, bool* descending);
    bool readSortOnArguments(const NativeCallInfo* call, bool* descending);
    // Copies the L elements; false when the array is too long or a copy
    // cannot be had (nothing then is sorted).
    bool copyValues(ScriptObject* array, int64_t length);
    void quicksort(int32_t lo, int32_t hi);
    // compare (a, b) with the compare function when useFunction is set.
    double compare(ScriptAtom a, ScriptAtom b, bool useFunction);
    double callCompareFunction(ScriptAtom a, ScriptAtom b);
    double compareFields(ScriptAtom a, ScriptAtom b);
    ScriptAtom valueAt(int32_t position) const { return values[order[position]].atom(); }
    void release();

    // The compare function, counted while the sort runs.
    RCScriptAtom m_function;
    // Covers the pointers above (values, fields), which no heap object holds.
    Krgc::GCRoot m_root;
};
