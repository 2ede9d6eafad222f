/*
 * Converts between literal text and the core's strings, fixing the width and the copied or static
 * choice for each kind.
 */
#include "TestStrings.h"

#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

namespace tolvane {

std::u16string textOf(const String* string)
{
    std::u16string result;
    // Reading by code unit treats both widths alike and keeps zero units and unpaired surrogates.
    for (int32_t i = 0; i < string->length(); ++i)
        result.push_back(static_cast<char16_t>(string->charCodeAt(i)));
    return result;
}

String* latin1String(StringCoreBase* core, std::string_view text)
{
    return newStringFromLatin1(core, text.data(), static_cast<int32_t>(text.size()), String::kWidth8, false);
}

String* utf16String(StringCoreBase* core, std::u16string_view text)
{
    return newStringFromUtf16Ex(core, reinterpret_cast<const uint16_t*>(text.data()),
                                static_cast<int32_t>(text.size()), String::kWidth16, false, false);
}

String* constantString(StringCoreBase* core, const char* text)
{
    // The string is static over the caller's characters, so they must outlive it; latin1String
    // passes false here instead.
    return newStringFromLatin1(core, text, -1, String::kWidth8, true);
}

}  // namespace tolvane
