// Error messages: "Error #" and the number, with the English text when a
// debugger is attached, and the message with its arguments filled in.
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorMessages.h"

#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringUtf8Buffer.h"

namespace tolvane {

namespace {

// The text of an id in a language, or null when the table lacks the id.
const char* findErrorText(int32_t id, int32_t language)
{
    int32_t low = 0;
    int32_t high = kErrorMessageCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const ErrorMessageId& entry = kErrorMessageIds[mid];
        if (entry.id == id)
            return kErrorMessageTexts[language][entry.index];
        if (id < entry.id)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

}  // namespace

String* AvmCore::getErrorMessage(int32_t id)
{
    String* message = concatStringsOrNull(newStringFromConstantCString("Error #"), internIntString(id));
    // Without a debugger the message is only "Error #" and the number.
    if (!debugger)
        return message;
    const int32_t language = languageIndex();
    if (language < 0 || language >= kErrorMessageLanguageCount)
        return message;
    const char* text = findErrorText(id, language);
    if (!text)
        return message;
    String* decoded =
        decodeUtf8ToString(reinterpret_cast<const uint8_t*>(text), -1, String::kAutoWidth, true, false);
    if (!decoded)
        return message;
    return concatStringsOrNull(concatStringsOrNull(message, newStringFromConstantCString(": ")), decoded);
}

String* AvmCore::formatErrorMessage(int32_t id, String* s1, String* s2, String* s3)
{
    String* message = getErrorMessage(id);
    if (!message)
        return kEmptyString;
    StringUtf8Buffer utf8(message);
    StringBuffer out(this);
    out.formatPlaceholders(utf8.c_str(), s1, s2, s3);
    return out.toString();
}

}  // namespace tolvane
