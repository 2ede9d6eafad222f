// Locale-sensitive case mapping over ICU (the Turkish dotted and dotless i,
// the German sharp s expanding, the Greek final sigma). A record without a
// platform locale gets the root rules: ICU is given "" rather than its own
// default locale.
#include "api/globalization/platform/PlatformLocale.h"

#include <unicode/ustring.h>

namespace tolvane {
namespace platformcase {

int32_t convert(const PlatformLocale* locale, bool upper, const uint16_t* source, int32_t length, uint16_t* buffer,
                int32_t capacity)
{
    UErrorCode error = U_ZERO_ERROR;
    const char* id = platformlocale::icuId(locale);
    auto* dest = reinterpret_cast<UChar*>(buffer);
    const auto* src = reinterpret_cast<const UChar*>(source);
    const int32_t converted = upper ? u_strToUpper(dest, capacity, src, length, id, &error)
                                    : u_strToLower(dest, capacity, src, length, id, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING)
        return converted;
    if (U_FAILURE(error))
        return -1;
    return converted;
}

}  // namespace platformcase
}  // namespace tolvane
