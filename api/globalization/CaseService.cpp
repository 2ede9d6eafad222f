/*
 * Opens and closes the locale pair behind StringTools and converts text to upper or lower case
 * with it. Both directions run through one routine that checks the buffer, finds the source
 * length, calls the platform and then adds the terminator. Each status-taking call gives up at
 * once on a null status and otherwise clears it before working.
 */
#include "api/globalization/CaseService.h"

#include "api/globalization/platform/PlatformLocale.h"

#include <new>

namespace tolvane {

StringToolsHandle* openStringTools(const LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    auto* handle = new (std::nothrow) StringToolsHandle();
    if (!handle) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    // On failure the normal close path releases the pair and the handle, so no half-open handle
    // gets out.
    if (!resolveServiceLocales(handle, requested, kCollationService, status)) {
        closeStringTools(handle);
        return nullptr;
    }
    return handle;
}

void closeStringTools(StringToolsHandle* handle)
{
    if (!handle)
        return;
    closeServiceLocalePair(handle);
    delete handle;
}

LocaleRecord* getStringToolsLocale(const StringToolsHandle* handle, int32_t type, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    return getServiceLocale(handle, type, status);
}

int32_t convertCase(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                    int32_t length, bool upper, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    // A null buffer is valid only with capacity 0, the call that asks for the needed size.
    if (!buffer && capacity != 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (buffer && capacity > 0)
        buffer[0] = 0;
    if (!chars || !handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (capacity == -1) {
        raiseStatus(status, kStatusNumberOverflowError);
        return 0;
    }
    if (capacity < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    int32_t sourceLength = 0;
    while (sourceLength < length && chars[sourceLength] != 0)
        ++sourceLength;
    // Empty text needs just the terminator, already written above when there is room. This also
    // covers a negative length, and it succeeds without an actual locale.
    if (sourceLength == 0)
        return 1;
    if (!handle->actual) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    const PlatformLocale* locale = handle->actual->platformLocale;
    // Room for the characters; the terminator is written here.
    const int32_t room = capacity > 0 ? capacity - 1 : 0;
    // Case mapping can change the length, so the platform's count is used, not sourceLength. With
    // no room it gets a null buffer and only measures.
    const int32_t converted =
        platformcase::convert(locale, upper, chars, sourceLength, room > 0 ? buffer : nullptr, room);
    if (converted < 0) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    if (capacity == 0)
        return converted + 1;
    // For a converted length of 3, capacity 4 fits and returns 4; capacity 3 overflows, and the
    // buffer is emptied so that no partial text remains.
    if (capacity < converted + 1) {
        buffer[0] = 0;
        raiseStatus(status, kStatusBufferOverflowError);
        return 0;
    }
    buffer[converted] = 0;
    return converted + 1;
}

int32_t lowerCaseChars(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                       int32_t length, GlobalizationStatus* status)
{
    return convertCase(handle, buffer, capacity, chars, length, false, status);
}

int32_t upperCaseChars(const StringToolsHandle* handle, uint16_t* buffer, int32_t capacity, const uint16_t* chars,
                       int32_t length, GlobalizationStatus* status)
{
    return convertCase(handle, buffer, capacity, chars, length, true, status);
}

LocaleEnumerator* openStringToolsEnumerator(GlobalizationStatus* status)
{
    return openLocaleEnumerator(kCollationService, status);
}

}  // namespace tolvane
