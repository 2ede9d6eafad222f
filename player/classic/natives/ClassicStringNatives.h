// The methods of the classic String class: native table 251, handed out by
// "ASnative". One handler serves them all; the call's native data is the
// method's index. Several methods follow the rules of SWF 5 and earlier
// content or those of later content, by the current version.
//
// Searches and splits find their matches in time linear in the text and
// the needle, with the results of a scan position by position.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ClassicStringNatives {
public:
    enum Method : uintptr_t {
        kConstructor = 0,
        kToString = 1,
        kValueOf = 2,
        kToUpperCase = 3,
        kToLowerCase = 4,
        kCharAt = 5,
        kCharCodeAt = 6,
        kConcat = 7,
        kIndexOf = 8,
        kLastIndexOf = 9,
        kSlice = 10,
        kSubstring = 11,
        kSplit = 12,
        kSubstr = 13,
        kFromCharCode = 14,
    };
    // Content of this version and earlier follows the legacy rules.
    static constexpr int kLastLegacyVersion = 5;

    static void dispatch(NativeCallInfo* call);
};
