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

bool fillLatin1CaseMap(const PlatformLocale* locale, bool upper, Latin1CaseMap* map)
{
    for (int32_t c = 0; c < 256; ++c) {
        const uint16_t source = static_cast<uint16_t>(c);
        uint16_t mapped[Latin1CaseMap::kMaxUnits + 1];
        const int32_t length = convert(locale, upper, &source, 1, mapped, Latin1CaseMap::kMaxUnits + 1);
        if (length < 0 || length > Latin1CaseMap::kMaxUnits)
            return false;
        uint8_t info = static_cast<uint8_t>(length);
        for (int32_t i = 0; i < length; ++i) {
            map->units[c][i] = mapped[i];
            if (mapped[i] > 0xFF)
                info |= Latin1CaseMap::kWide;
            if (mapped[i] > 0x7F)
                info |= Latin1CaseMap::kNonAscii;
        }
        map->info[c] = info;
    }
    return true;
}

}  // namespace platformcase
}  // namespace tolvane
