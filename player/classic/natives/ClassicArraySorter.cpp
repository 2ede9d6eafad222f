/*
 * Sorts a classic array for one native call and sets that call's result. run reads the options,
 * copyValues fills values and an identity permutation in order, and quicksort then moves only the
 * entries of order, so values keeps the array's original sequence. run finally turns the
 * permutation into a duplicate check, an array of indexes or writes back into the array. Script
 * code may run during the compares, so the copies and field names sit in blocks that m_root
 * covers.
 */
#include "player/classic/natives/ClassicArraySorter.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCLayout.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

using Krgc::GC;
using classicnatives::argument;
using classicnatives::integerOf;

namespace {

// Sort options given as numbers are truncated toward zero (no conversion
// of other values).
int32_t optionsOfNumber(ScriptAtom value) {
    return value.typeCode() == ScriptAtom::kTypeInteger ? value.intValue()
                                                        : ClassicPlayer::doubleToInt32(value.numberValue());
}

bool isArrayObject(ScriptAtom value) {
    return value.isObject() && value.objectValue()->kind() == ScriptObject::kKindArray;
}

// Whether a collector block of bytes stays inside the collector's 32-bit
// object size (a larger request would end the process instead of failing).
bool fitsCollectorObject(uint64_t bytes) {
    return bytes + 2 * uint64_t{Krgc::kBlockSize} <= std::numeric_limits<uint32_t>::max();
}

int sign(int64_t n) {
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

}  // namespace

// m_root scans the bytes from fields to the end of values, so these two members must stay adjacent
// and in that order; a member put between them would be scanned too. m_root is declared last, so
// both pointers are already null when it is built.
ClassicArraySorter::ClassicArraySorter(ClassicPlayer* player, ScriptThread* timeline)
    : player(player),
      timeline(timeline),
      m_root(player->gc(), &fields,
             static_cast<size_t>(reinterpret_cast<const char*>(&values + 1) - reinterpret_cast<const char*>(&fields))) {}

ClassicArraySorter::~ClassicArraySorter() {
    release();
}

// The pointers are nulled once freed, so the destructor may repeat this after run has called it.
// Clearing count makes the rest of run see an empty sort.
void ClassicArraySorter::release() {
    GC* gc = player->gc();
    if (values) {
        for (int32_t i = 0; i < count; ++i) {
            values[i].~RCScriptAtom();
        }
        gc->freeObject(values);
        values = nullptr;
    }
    if (fields) {
        gc->freeObject(fields);
        fields = nullptr;
        fieldCount = 0;
    }
    Krgc::systemFreeIfSet(order);
    order = nullptr;
    count = 0;
}

// Takes a function, a function with options, or options alone; a second number replaces the first.
// Without arguments the sort is ascending by text. A first argument that is neither object nor
// number makes run return with array and result untouched.
bool ClassicArraySorter::readSortArguments(const NativeCallInfo* call, bool* descending) {
    int32_t bits = 0;
    if (call->argc > 0) {
        const ScriptAtom first = call->argv[0];
        if (first.isObject()) {
            m_function = first.effective();
            compareFunction = first.objectValue();
        } else if (first.isNumberType()) {
            bits = optionsOfNumber(first);
        } else {
            return false;
        }
        if (call->argc > 1 && call->argv[1].isNumberType()) {
            bits = optionsOfNumber(call->argv[1]);
        }
    }
    *descending = (bits & kDescending) != 0;
    // Options 18 (16 + 2), for example, set *descending and leave 16: the compares run ascending
    // and run reverses the order afterwards.
    options = bits & ~kDescending;
    return true;
}

bool ClassicArraySorter::readSortOnArguments(const NativeCallInfo* call, bool* descending) {
    if (call->argc == 0) {
        return false;
    }
    GC* gc = player->gc();
    const ScriptAtom first = call->argv[0];
    const ScriptAtom second = argument(call, 1);
    int32_t bits = 0;
    // The descending reversal takes bit 2 of the overall options; the fields
    // then compare without it, so that the order is reversed once.
    auto allocateFields = [&](int32_t n) {
        // The block goes straight into the fields member, so it is rooted before atomToNameAtom is
        // called. It starts zeroed because the marker may scan it while names are still being
        // filled in.
        fields = static_cast<Field*>(gc->alloc(sizeof(Field) * static_cast<size_t>(n),
                                               GC::kZero | GC::kContainsPointers | GC::kCanFail));
        if (fields) {
            fieldCount = n;
        }
        return fields != nullptr;
    };
    if (!first.isObject()) {
        bits = second.isNumberType() ? optionsOfNumber(second) : 0;
        if (!allocateFields(1)) {
            return false;
        }
        const ScriptAtom name = player->atomToNameAtom(first);
        GC::writeBarrierInObject(gc, fields, &fields[0].name, reinterpret_cast<const void*>(name.word()));
        fields[0].options = bits & ~kDescending;
    } else if (isArrayObject(first)) {
        ScriptObject* names = first.objectValue();
        // An empty or sparse list of names leaves fieldCount at 0; two objects then tie.
        const int32_t n = names->getLength();
        // One field per element: as many as the array holds records.
        if (n > 0 && static_cast<uint64_t>(n) <= names->recordCount()) {
            if (!allocateFields(n)) {
                return false;
            }
            for (int32_t i = 0; i < n; ++i) {
                ScriptAtom element;
                names->getElement(i, &element);
                const ScriptAtom name = player->atomToNameAtom(element);
                // The block is scanned: the marker must see the new name.
                GC::writeBarrierInObject(gc, fields, &fields[i].name, reinterpret_cast<const void*>(name.word()));
            }
        }
        if (!second.isObject()) {
            bits = integerOf(player, second);
            for (int32_t i = 0; i < fieldCount; ++i) {
                fields[i].options = bits & ~kDescending;
            }
        } else if (isArrayObject(second) && second.objectValue()->getLength() == n && fieldCount == n) {
            ScriptObject* perField = second.objectValue();
            for (int32_t i = 0; i < fieldCount; ++i) {
                ScriptAtom element;
                perField->getElement(i, &element);
                fields[i].options = integerOf(player, element);
            }
            // Options given per field keep their descending bit, which compareValues applies to
            // that field alone. The first field's options also serve as the overall ones, without
            // bit 2: with {2, 16} the first field runs descending by text, the second ascending by
            // number, and bits is 0.
            bits = fieldCount > 0 ? static_cast<int32_t>(fields[0].options) & ~kDescending : 0;
        }
    }
    *descending = (bits & kDescending) != 0;
    options = bits & ~kDescending;
    return true;
}

// Takes the snapshot the sort works on, so a compare function that changes the array does not
// change what is being sorted. On false the caller must call release, since a block may already be
// allocated.
bool ClassicArraySorter::copyValues(ScriptObject* array, int64_t length) {
    if (length < 1 || length > kMaxCount) {
        return false;
    }
    // The result writes up to length elements (or an index array of as many).
    if (static_cast<uint64_t>(length) + 1 > classicnatives::reachableRecords(array->capacity())) {
        return false;
    }
    const uint64_t valueBytes = static_cast<uint64_t>(length) * sizeof(RCScriptAtom);
    const uint64_t orderBytes = static_cast<uint64_t>(length) * sizeof(int32_t);
    if (!fitsCollectorObject(valueBytes)) {
        return false;
    }
    values = static_cast<RCScriptAtom*>(
        player->gc()->alloc(static_cast<size_t>(valueBytes), GC::kZero | GC::kContainsPointers | GC::kCanFail));
    if (!values) {
        return false;
    }
    // Zero words are the integer 0 and hold no count; the block is released
    // up to count, which grows as the copies are made.
    order = static_cast<int32_t*>(Krgc::systemAlloc(static_cast<size_t>(orderBytes), Krgc::kSystemAllocCanFail));
    // count is still 0 here, so release frees values without destroying an entry.
    if (!order) {
        return false;
    }
    const auto n = static_cast<int32_t>(length);
    for (int32_t i = 0; i < n; ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        new (&values[i]) RCScriptAtom();
        count = i + 1;
        writeBarrierScriptAtom(player->gc(), values, &values[i], element.effective());
        order[i] = i;
    }
    return true;
}

void ClassicArraySorter::run(NativeCallInfo* call, ScriptObject* array, bool sortOn) {
    isSortOn = sortOn ? 1 : 0;
    bool descending = false;
    if (!(sortOn ? readSortOnArguments(call, &descending) : readSortArguments(call, &descending))) {
        return;
    }
    const int64_t length = array->getLength();
    if (copyValues(array, length)) {
        quicksort(0, count - 1);
        // The finished order is reversed as a whole, so tied values change places too.
        if (descending) {
            for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
                std::swap(order[i], order[j]);
            }
        }
    } else {
        release();
    }
    // Neighbours in the sorted order are compared by value or fields, without the script function.
    // For ["b", "a", "b"] with option 4, order ends as 1, 0, 2; positions 1 and 2 tie, the result
    // is 0 and the array stays as it was.
    if (options & kUnique) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (compare(valueAt(i), valueAt(i + 1), false) == 0) {
                call->result.setInt(0, player);
                return;
            }
        }
    }
    // The entries are original positions: the same array with option 8 gives [1, 0, 2]. After a
    // failed copy count is 0 and the index array is empty.
    if (options & kReturnIndexedArray) {
        ScriptObject* indexes = player->newArrayObject(count);
        for (int32_t i = 0; i < count; ++i) {
            ScriptAtom entry;
            entry.setInt(order[i], player);
            indexes->appendElement(entry, 0);
        }
        call->result = ScriptAtom::object(indexes);
        return;
    }
    // The values come from the copies, so an element overwritten early is still available for a
    // later position. Positions that kept their value are not written.
    for (int32_t i = 0; i < count; ++i) {
        if (order[i] != i) {
            array->setElement(i, valueAt(i));
        }
    }
    call->result = ScriptAtom::object(array);
}

// Values less than the pivot end up on its left, equal ones on its right. For 3, 1, 2 the pivot is
// 3: i stops at 2, j stays at 2, and exchanging positions 0 and 2 gives 2, 1, 3. The range (0, 1)
// then needs one exchange, and (3, 2) is empty.
void ClassicArraySorter::quicksort(int32_t first, int32_t last) {
    // Ranges wait here, the right one below the left, so that the left range
    // (and all it splits into) is sorted before the right, as a recursion
    // would.
    std::vector<std::pair<int32_t, int32_t>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [lo, hi] = pending.back();
        pending.pop_back();
        if (lo >= hi) {
            continue;
        }
        if (hi - lo == 1) {
            if (compare(valueAt(lo), valueAt(hi), true) > 0) {
                std::swap(order[lo], order[hi]);
            }
            continue;
        }
        const ScriptAtom pivot = valueAt(lo);
        int32_t i = lo + 1;
        int32_t j = hi;
        for (;;) {
            // The index tests bound both scans, so a compare function with contradictory answers
            // cannot drive i or j out of the range.
            while (i < j && compare(pivot, valueAt(i), true) > 0) {
                ++i;
            }
            while (j > lo && !(compare(pivot, valueAt(j), true) > 0)) {
                --j;
            }
            if (i >= j) {
                break;
            }
            std::swap(order[i], order[j]);
        }
        // j now stands on the last value less than the pivot, or on lo when there is none, so this
        // puts the pivot in its final place.
        if (j != lo) {
            std::swap(order[lo], order[j]);
        }
        pending.emplace_back(j + 1, hi);
        pending.emplace_back(lo, j - 1);
    }
}

// The callers test for > 0 or == 0, so a script result of 0.5 counts as greater and NaN does not.
double ClassicArraySorter::compare(ScriptAtom a, ScriptAtom b, bool useFunction) {
    if (useFunction && compareFunction) {
        return callCompareFunction(a, b);
    }
    if (isSortOn) {
        return compareFields(a, b);
    }
    return compareValues(a, b, options);
}

double ClassicArraySorter::callCompareFunction(ScriptAtom a, ScriptAtom b) {
    player->pushArgument(b);
    player->pushArgument(a);
    if (player->callFunctionFromTimeline(timeline, nullptr, player->emptyName(), compareFunction, 2, false)) {
        player->doActions(1);
    }
    const ScriptAtom result = player->popResult();
    return result.isNumberType() ? result.numberValue() : player->atomToNumber(result, false);
}

// The first field that differs decides; when none does the objects tie. If either value is not an
// object, the values themselves are compared with the first field's options.
double ClassicArraySorter::compareFields(ScriptAtom a, ScriptAtom b) {
    if (!a.isObject() || !b.isObject()) {
        return compareValues(a, b, fieldCount > 0 ? static_cast<int32_t>(fields[0].options) : options);
    }
    ScriptObject* left = a.objectValue();
    ScriptObject* right = b.objectValue();
    for (int32_t k = 0; k < fieldCount; ++k) {
        const Field& field = fields[k];
        ScriptVariable* x = left->findVariable(field.name);
        ScriptVariable* y = right->findVariable(field.name);
        // Missing on both sides is a tie; missing on one side compares as undefined.
        if (!x && !y) {
            continue;
        }
        const ScriptAtom xv = x ? x->m_value.atom().effective() : ScriptAtom::undefined();
        const ScriptAtom yv = y ? y->m_value.atom().effective() : ScriptAtom::undefined();
        if (const int result = compareValues(xv, yv, static_cast<int32_t>(field.options))) {
            return result;
        }
    }
    return 0;
}

int ClassicArraySorter::compareValues(ScriptAtom x, ScriptAtom y, int32_t bits) {
    int result = 0;
    // One value that is not a number is enough to compare by text, even with kNumeric. 10 against
    // 9 gives 1 as numbers but -1 as texts, because "1" comes before "9".
    if ((bits & kNumeric) && x.isNumberType() && y.isNumberType()) {
        const double p = x.numberValue();
        const double q = y.numberValue();
        result = p < q ? -1 : (p > q ? 1 : 0);
    } else {
        StringRep16* s = player->atomToStringRep16(x);
        StringRep16* t = player->atomToStringRep16(y);
        if (bits & kCaseInsensitive) {
            s = s ? StringRep16::toUpperCase(s) : nullptr;
            t = t ? StringRep16::toUpperCase(t) : nullptr;
        }
        const uint16_t* su = s ? s->chars() : nullptr;
        const uint16_t* tu = t ? t->chars() : nullptr;
        const int sl = su ? s->length() : 0;
        const int tl = tu ? t->length() : 0;
        const int common = sl < tl ? sl : tl;
        int k = 0;
        while (k < common && su[k] == tu[k]) {
            ++k;
        }
        // At the first difference the UTF-16 units decide; otherwise the shorter text comes first,
        // as "ab" before "abc".
        result = k < common ? sign(int64_t{su[k]} - tu[k]) : sign(int64_t{sl} - tl);
    }
    return (bits & kDescending) ? -result : result;
}
