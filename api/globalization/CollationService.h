// The collation service: a CollatorHandle holds six option bits, the locales
// it was asked for and resolved to (service "collation") and the platform
// comparison flags derived from the options; strings are compared in the
// order of the actual locale (the root ordering for the current locale).
#pragma once

#include "api/globalization/LocaleServices.h"
#include "api/globalization/platform/PlatformLocale.h"

#include <cstdint>

namespace tolvane {

inline constexpr uint32_t kCollatorIgnoreCase = 1;
inline constexpr uint32_t kCollatorIgnoreSymbols = 2;
inline constexpr uint32_t kCollatorIgnoreKanaType = 4;
inline constexpr uint32_t kCollatorIgnoreDiacritics = 8;
inline constexpr uint32_t kCollatorIgnoreCharacterWidth = 16;
inline constexpr uint32_t kCollatorNumericComparison = 32;

inline constexpr int32_t kCollatorModeSorting = 0;
inline constexpr int32_t kCollatorModeMatching = 1;

struct CollatorHandle {
    uint32_t options = 0;
    ServiceLocalePair locales;
    // The platform comparison flags, derived again after every change.
    uint32_t* comparisonFlags = nullptr;
    // The platform's collator for the current flags, made on first compare.
    PlatformCollator* platform = nullptr;
    uint32_t platformFlags = 0;
    // platform while it matches the current flags, else null.
    PlatformCollator* ready = nullptr;
};

// A handle with every option off resolved for requested; null (and the
// status) when it cannot be made. The status keeps the resolution's warning.
CollatorHandle* openCollator(const LocaleRecord* requested, GlobalizationStatus* status);
void closeCollator(CollatorHandle* handle);
// Sets or clears one option bit. ignoreSymbols and ignoreKanaType (and
// ignoreDiacritics and ignoreCharacterWidth without the locale-aware
// comparison) report unsupportedError but are stored all the same; any
// other value is illegalArgumentError and changes nothing.
void setCollatorAttribute(CollatorHandle* handle, uint32_t bit, bool on, GlobalizationStatus* status);
// 1 when the bit is set, else 0 (illegalArgumentError for a bad bit).
int32_t getCollatorAttribute(const CollatorHandle* handle, uint32_t bit, GlobalizationStatus* status);
// Mode 0 ("sorting") clears every option; mode 1 ("matching") sets the five
// ignore options and clears numericComparison.
void setCollatorMode(CollatorHandle* handle, int32_t mode, GlobalizationStatus* status);
// -1, 0 or 1. Each string counts up to its length or its first U+0000; an
// empty string is smaller than any other.
int32_t compareUtf16WithCollator(CollatorHandle* handle, const uint16_t* chars1, int32_t length1,
                                 const uint16_t* chars2, int32_t length2, GlobalizationStatus* status);
// compareUtf16WithCollator over texts of either width, as the natives hand
// them over from script strings: 8-bit text is widened by the platform as
// it reads it (on the stack), not copied into a UTF-16 string first.
int32_t compareTextsWithCollator(CollatorHandle* handle, CollationText first, CollationText second,
                                 GlobalizationStatus* status);
// The platform collator made for the handle's current options, or null (no
// compare yet, or an option changed since): with it a caller may compare
// through platformcollation::compareTexts directly.
inline PlatformCollator* readyCollator(const CollatorHandle* handle)
{
    return handle ? handle->ready : nullptr;
}
int32_t collatorCompare(CollatorHandle* handle, const uint16_t* chars1, int32_t length1, const uint16_t* chars2,
                        int32_t length2, GlobalizationStatus* status);
bool collatorEquals(CollatorHandle* handle, const uint16_t* chars1, int32_t length1, const uint16_t* chars2,
                    int32_t length2, GlobalizationStatus* status);
// A copy of the actual (1) or requested (2) locale; the caller closes it.
LocaleRecord* getCollatorLocale(const CollatorHandle* handle, int32_t type, GlobalizationStatus* status);
LocaleEnumerator* openCollatorEnumerator(GlobalizationStatus* status);

// The platform comparison flags of an option set.
uint32_t collatorComparisonFlags(uint32_t options);

// ---- The names the option accessors use.
inline bool collatorGetOption(const CollatorHandle* handle, uint32_t bit, GlobalizationStatus* status)
{
    return getCollatorAttribute(handle, bit, status) == 1;
}
inline void collatorSetOption(CollatorHandle* handle, uint32_t bit, bool on, GlobalizationStatus* status)
{
    setCollatorAttribute(handle, bit, on, status);
}
inline LocaleRecord* collatorCopyLocaleID(const CollatorHandle* handle, int32_t kind, GlobalizationStatus* status)
{
    return getCollatorLocale(handle, kind, status);
}
inline void localeIDRelease(LocaleRecord* identifier)
{
    closeLocaleRecord(identifier);
}

}  // namespace tolvane
