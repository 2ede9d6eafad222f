// Strings for tests: made from literal text, and read back as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

class String;
class StringCoreBase;

// The text of a string as UTF-16, for comparisons.
std::u16string textOf(const String* string);

// A copied 8-bit string, a 16-bit string of the units, a static 8-bit string
// over constant text.
String* latin1String(StringCoreBase* core, std::string_view text);
String* utf16String(StringCoreBase* core, std::u16string_view text);
String* constantString(StringCoreBase* core, const char* text);

}  // namespace tolvane
