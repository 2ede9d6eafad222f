// The methods of the classic Array class: native table 252, handed out by
// "ASnative". One handler serves them all; the call's native data is the
// method's index.
//
// Arrays are classic objects of kind 7 whose elements are variables named
// by decimal indexes; everything here goes through the element operations
// of ScriptObject. A script chooses "length" freely, so no method walks a
// range the array does not hold when its result could not be held either:
// a result needing more records than an object can reach, or a text its
// string could not hold, leaves the array (and the call's result) as it was.
// slice, concat and splice copy the elements that exist, found through the
// records when the array is sparse (longer than the records it holds), so a
// missing element stays missing in the arrays they make and refill, and
// their work follows the records, not the length.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ClassicArrayNatives {
public:
    enum Method : uintptr_t {
        kConstructor = 0,
        kPush = 1,
        kPop = 2,
        kConcat = 3,
        kShift = 4,
        kUnshift = 5,
        kSlice = 6,
        kJoin = 7,
        kSplice = 8,
        kToString = 9,
        kSort = 10,
        kReverse = 11,
        kSortOn = 12,
    };

    static void dispatch(NativeCallInfo* call);

    // The longest text join gives: its UTF-16 form must stay below 2^31
    // bytes, half the collector's arena, beside the 8-bit copy it is made
    // from.
    static constexpr int64_t kMaxJoinText = (int64_t{1} << 30) - 1;
};
