/*
 * Compares strings under a locale and a set of ignore options. A handle keeps the options, the
 * comparison flags derived from them and a platform collator opened for one particular set of
 * flags. Changing an option updates only the first two; the next comparison notices the mismatch
 * and reopens the collator, so a run of option changes costs one reopening. Handles come from
 * openCollator and are released by closeCollator.
 */
#include "api/globalization/CollationService.h"

#include "api/globalization/platform/PlatformLocale.h"

#include <new>

namespace tolvane {

namespace {

constexpr uint32_t kAllCollatorOptions = kCollatorIgnoreCase | kCollatorIgnoreSymbols | kCollatorIgnoreKanaType |
                                         kCollatorIgnoreDiacritics | kCollatorIgnoreCharacterWidth |
                                         kCollatorNumericComparison;

// Accepts exactly one option: 0 or two options joined together match none of the tests.
bool isCollatorOption(uint32_t bit)
{
    return bit == kCollatorIgnoreCase || bit == kCollatorIgnoreSymbols || bit == kCollatorIgnoreKanaType ||
           bit == kCollatorIgnoreDiacritics || bit == kCollatorIgnoreCharacterWidth ||
           bit == kCollatorNumericComparison;
}

}  // namespace

// The symbol and kana options have no flag here, so they do not affect a comparison. Diacritics
// and width count only where the platform compares by locale; with options 0 the result is
// kCompareLocalized alone.
uint32_t collatorComparisonFlags(uint32_t options)
{
    uint32_t flags = kCompareLocalized;
    if (options & kCollatorIgnoreCase)
        flags |= kCompareCaseInsensitive;
    if (options & kCollatorNumericComparison)
        flags |= kCompareNumerically;
    if (platformcollation::hasLocaleAwareComparison()) {
        if (options & kCollatorIgnoreDiacritics)
            flags |= kCompareDiacriticInsensitive;
        if (options & kCollatorIgnoreCharacterWidth)
            flags |= kCompareWidthInsensitive;
    }
    return flags;
}

CollatorHandle* openCollator(const LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    auto* handle = new (std::nothrow) CollatorHandle();
    if (!handle) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    // Starts with the flags for no options, in step with a fresh handle, before anything is
    // compared.
    handle->comparisonFlags = new (std::nothrow) uint32_t(collatorComparisonFlags(0));
    if (!handle->comparisonFlags) {
        delete handle;
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    // From here on closeCollator does the cleanup, because the handle now owns its flags and may
    // hold locales.
    if (!resolveServiceLocales(&handle->locales, requested, kCollationService, status)) {
        closeCollator(handle);
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    return handle;
}

void closeCollator(CollatorHandle* handle)
{
    if (!handle)
        return;
    closeServiceLocalePair(&handle->locales);
    platformcollation::close(handle->platform);
    delete handle->comparisonFlags;
    delete handle;
}

void setCollatorAttribute(CollatorHandle* handle, uint32_t bit, bool on, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = 0;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    // Raising the status does not end the call: the bit is still stored below, and
    // getCollatorAttribute reads it back as set.
    if (bit == kCollatorIgnoreSymbols || bit == kCollatorIgnoreKanaType)
        raiseStatus(status, kStatusUnsupportedError);
    if ((bit == kCollatorIgnoreDiacritics || bit == kCollatorIgnoreCharacterWidth) &&
        !platformcollation::hasLocaleAwareComparison())
        raiseStatus(status, kStatusUnsupportedError);
    // An unknown bit leaves the options as they were.
    if (!isCollatorOption(bit)) {
        raiseStatus(status, kStatusIllegalArgumentError);
    } else if (on) {
        handle->options |= bit;
    } else {
        handle->options &= ~bit;
    }
    handle->options &= kAllCollatorOptions;
    // Kept in step with the options, since the comparison prefers this stored value to deriving
    // the flags anew.
    if (handle->comparisonFlags)
        *handle->comparisonFlags = collatorComparisonFlags(handle->options);
    // The platform collator was opened with other flags, so it no longer counts as ready. It is
    // not closed here; the next comparison does that.
    if (collatorComparisonFlags(handle->options) != handle->platformFlags)
        handle->ready = nullptr;
}

int32_t getCollatorAttribute(const CollatorHandle* handle, uint32_t bit, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!handle || !isCollatorOption(bit)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return (handle->options & bit) ? 1 : 0;
}

void setCollatorMode(CollatorHandle* handle, int32_t mode, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = 0;
    if (!handle || (mode != kCollatorModeSorting && mode != kCollatorModeMatching)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    const bool matching = mode == kCollatorModeMatching;
    // Matching turns on options that some platforms report as unsupported. Those reports are
    // dropped, so a valid mode change leaves the caller's status clear.
    GlobalizationStatus discarded = 0;
    setCollatorAttribute(handle, kCollatorIgnoreCase, matching, &discarded);
    setCollatorAttribute(handle, kCollatorIgnoreSymbols, matching, &discarded);
    setCollatorAttribute(handle, kCollatorIgnoreKanaType, matching, &discarded);
    setCollatorAttribute(handle, kCollatorIgnoreDiacritics, matching, &discarded);
    setCollatorAttribute(handle, kCollatorIgnoreCharacterWidth, matching, &discarded);
    // Turned off in both modes, so a caller who wants numeric comparison has to set it after the
    // mode.
    setCollatorAttribute(handle, kCollatorNumericComparison, false, &discarded);
}

int32_t compareUtf16WithCollator(CollatorHandle* handle, const uint16_t* chars1, int32_t length1,
                                 const uint16_t* chars2, int32_t length2, GlobalizationStatus* status)
{
    return compareTextsWithCollator(handle, CollationText{chars1, length1, true}, CollationText{chars2, length2, true},
                                    status);
}

// A failure returns 0, the same value as equal texts; only the status tells the two apart.
int32_t compareTextsWithCollator(CollatorHandle* handle, CollationText first, CollationText second,
                                 GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!handle || !first.chars || !second.chars) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // The platform cuts each text at its first U+0000 and orders the empty
    // text first.
    const uint32_t flags = handle->comparisonFlags ? *handle->comparisonFlags : collatorComparisonFlags(handle->options);
    // True on the first comparison and after a change of flags. Turning on kCollatorIgnoreCase,
    // for example, adds kCompareCaseInsensitive, which no longer equals platformFlags, so the
    // collator is replaced.
    if (!handle->platform || handle->platformFlags != flags) {
        handle->ready = nullptr;
        platformcollation::close(handle->platform);
        handle->platform = platformcollation::open(
            handle->locales.actual ? handle->locales.actual->platformLocale : nullptr, flags);
        // Recorded even when opening failed; the null platform then makes the next comparison try
        // again.
        handle->platformFlags = flags;
        if (!handle->platform) {
            raiseStatus(status, kStatusPlatformAPIFailed);
            return 0;
        }
    }
    handle->ready = handle->platform;
    const int32_t result = platformcollation::compareTexts(handle->platform, first, second);
    // The failure value is tested before the result is returned, so it cannot reach a caller as an
    // ordering.
    if (result == platformcollation::kCompareFailed) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return 0;
    }
    return result;
}

int32_t collatorCompare(CollatorHandle* handle, const uint16_t* chars1, int32_t length1, const uint16_t* chars2,
                        int32_t length2, GlobalizationStatus* status)
{
    return compareUtf16WithCollator(handle, chars1, length1, chars2, length2, status);
}

bool collatorEquals(CollatorHandle* handle, const uint16_t* chars1, int32_t length1, const uint16_t* chars2,
                    int32_t length2, GlobalizationStatus* status)
{
    // Equality follows the options in force: in matching mode the comparison ignores case, so
    // texts differing only in case can be equal.
    return compareUtf16WithCollator(handle, chars1, length1, chars2, length2, status) == 0;
}

LocaleRecord* getCollatorLocale(const CollatorHandle* handle, int32_t type, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    return getServiceLocale(&handle->locales, type, status);
}

LocaleEnumerator* openCollatorEnumerator(GlobalizationStatus* status)
{
    // Lists locales for the same service as openStringToolsEnumerator.
    return openLocaleEnumerator(kCollationService, status);
}

}  // namespace tolvane
