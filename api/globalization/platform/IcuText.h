// Reading a text out of an ICU call that fills a caller's buffer: a first
// try into a small buffer, and when ICU reports that the text is longer, a
// second into one of the reported length.
#pragma once

#include <unicode/utypes.h>

#include <cstdint>
#include <string>

namespace tolvane::icutext {

// read(buffer, capacity, &error) -> length, as ICU's getters answer.
template <typename Read>
bool readUnits(std::u16string* value, Read read)
{
    value->assign(64, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length =
            read(reinterpret_cast<UChar*>(value->data()), static_cast<int32_t>(value->size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
            value->assign(static_cast<size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(error) || length < 0 || static_cast<size_t>(length) > value->size())
            return false;
        value->resize(static_cast<size_t>(length));
        return true;
    }
    return false;
}

// fill(buffer, capacity, &error) -> length, as ICU's formatters answer, into
// a caller's buffer: the length without terminator (it reaches capacity when
// the text did not fit), or -1 when ICU fails.
template <typename Fill>
int32_t fillUnits(char16_t* buffer, int32_t capacity, Fill fill)
{
    if (!buffer && capacity > 0)
        return -1;
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = fill(reinterpret_cast<UChar*>(buffer), capacity, &error);
    // A text that fits without its terminator is a warning, so a success.
    return (U_SUCCESS(error) || error == U_BUFFER_OVERFLOW_ERROR) && length >= 0 ? length : -1;
}

}  // namespace tolvane::icutext
