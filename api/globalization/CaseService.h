// The case conversion service of StringTools: a handle is the pair of
// locales resolved for the service "collation"; conversions follow the
// actual locale's case rules (the locale-independent rules for the current
// locale, which carries no platform locale for this service).
#pragma once

#include "api/globalization/LocaleServices.h"

#include <cstdint>

namespace tolvane {

using StringToolsHandle = ServiceLocalePair;

StringToolsHandle* openStringTools(const LocaleRecord* requested, GlobalizationStatus* status);
void closeStringTools(StringToolsHandle* handle);
LocaleRecord* getStringToolsLocale(const StringToolsHandle* handle, int32_t type, GlobalizationStatus* status);

// Converts chars (up to length or the first U+0000) into buffer under the
// buffer convention, counted in UTF-16 units: the result length including
// its terminator, or 0 on failure. A capacity of -1 is numberOverflowError.
int32_t convertCase(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                    int32_t length, bool upper, GlobalizationStatus* status);
int32_t lowerCaseChars(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                       int32_t length, GlobalizationStatus* status);
int32_t upperCaseChars(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                       int32_t length, GlobalizationStatus* status);
LocaleEnumerator* openStringToolsEnumerator(GlobalizationStatus* status);

}  // namespace tolvane
