// What the number and date formatting services share: the status
// convention's entry step and the buffer convention's delivery of a UTF-16
// text (length with terminator; capacity 0 only measures; a text that does
// not fit sets bufferOverflowError and returns 0).
#pragma once

#include "api/globalization/LocaleServices.h"

#include <cstdint>
#include <string_view>

namespace tolvane::servicetext {

// Clears the status; false for a null status (the operation does nothing).
inline bool beginStatus(GlobalizationStatus* status)
{
    if (!status)
        return false;
    *status = 0;
    return true;
}

inline int32_t deliverUnits(std::u16string_view text, uint16_t* buffer, int32_t capacity,
                            GlobalizationStatus* status)
{
    const int32_t needed = static_cast<int32_t>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (capacity < needed) {
        raiseStatus(status, kStatusBufferOverflowError);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<uint16_t>(text[i]);
    buffer[text.size()] = 0;
    return needed;
}

}  // namespace tolvane::servicetext
