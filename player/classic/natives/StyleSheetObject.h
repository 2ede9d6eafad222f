// StyleSheetObject: the classic StyleSheet natives, table 113: the
// constructor (kind 23), re-applying a sheet to the fields that use it
// (100), and the parsers of CSS text (101), CSS font-family lists (102) and
// colours (103).
//
// The parsers are the shared CSS reader's (CssReader), in its classic
// dialect: it walks the text once, left to right, with no recursion, as CSS
// text comes from outside and may be large.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>
#include <string>

class ClassicPlayer;

class StyleSheetObject {
public:
    static constexpr int32_t kTable = 113;
    enum Method : uintptr_t {
        kConstructor = 0,
        kApply = 100,
        kParseCss = 101,
        kParseFontFamily = 102,
        kParseColor = 103,
    };
    // CSS values and font lists are strings of this version.
    static constexpr int kValueVersion = 7;

    static void classicNatives(NativeCallInfo* call);

    // The font-family list as the joined, mapped entries.
    static std::string parseFontFamilies(const char* text);
    // 0xRRGGBB of "#" and exactly six hexadecimal digits, else -1.
    static int32_t parseColor(const char* text);
};
