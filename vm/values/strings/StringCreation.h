// Strings made from 8-bit, UTF-16 and UTF-8 text. Text is given as an address
// and a length, -1 for NUL-terminated (zero-unit-terminated) text; a null
// address stands for the empty text. The width option is String::kWidth8,
// String::kWidth16 or String::kAutoWidth (the narrowest width that holds the
// text). isConstant says that the characters outlive every string, so that a
// string may refer to them without copying.
//
// Once the core's caches exist, the empty text and single ASCII characters
// answer the cached strings without allocating.
#pragma once

#include <cstdint>

namespace tolvane {

class String;
class StringCoreBase;

// 8-bit text; width -1 and 0 give an 8-bit string, 1 a 16-bit one. Constant
// 8-bit characters are referred to, everything else copied.
String* newStringFromLatin1(StringCoreBase* core, const char* chars, int32_t length, int32_t width,
                            bool isConstant);

// 16-bit text; width 0 demands 8 bits (null when a character needs more), 1
// keeps 16 bits. strict rejects unpaired high surrogates with null. Constant
// units of a 16-bit result are referred to without copying.
String* newStringFromUtf16Ex(StringCoreBase* core, const uint16_t* units, int32_t length, int32_t width,
                             bool isConstant, bool strict);

// UTF-8 text; strict rejects every byte that starts no well-formed sequence
// with null, otherwise such a byte is a character of its own. An 8-bit result
// is null when the text has characters above 0xFE. Constant pure-ASCII bytes
// are referred to without copying.
String* decodeUtf8ToString(StringCoreBase* core, const uint8_t* bytes, int32_t length, int32_t width,
                           bool isConstant, bool strict);

}  // namespace tolvane
