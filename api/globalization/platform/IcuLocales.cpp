// The locale identifiers and per-locale objects of the platform, over ICU.
#include "api/globalization/platform/PlatformLocale.h"

#include "player/foundation/text/PreferredLanguages.h"

#include <unicode/ucal.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include <cstring>
#include <mutex>
#include <new>

namespace tolvane {
namespace platformlocale {

namespace {

// Creates, copies and frees the locale records whose names are given to ICU, and tells which
// identifiers exist, which one the user prefers and whether ICU knows a further calendar. A record
// holds its name in ICU's canonical form, while ICU's own identifiers are listed with dashes. The
// list of additional identifiers is the one state that callers can change, and it is read and
// replaced only with this lock held.
std::mutex& additionalIdentifiersLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared list itself, so a caller must hold the lock for as long as
// it uses the result.
std::vector<std::string>& additionalIdentifiers()
{
    static std::vector<std::string> identifiers;
    return identifiers;
}

}  // namespace

PlatformLocale* create(const char* name)
{
    if (!name)
        return nullptr;
    // "de-DE@collation=phonebook" -> "de_DE@collation=phonebook".
    std::string icuForm(name);
    // Dashes after the '@' belong to keyword values and are kept. Without an '@' the position is
    // npos, and the loop runs to the end of the name.
    const size_t keywords = icuForm.find('@');
    for (size_t i = 0; i < icuForm.size() && i < keywords; ++i) {
        if (icuForm[i] == '-')
            icuForm[i] = '_';
    }
    // The extra 64 leaves room for a canonical form longer than the name: "en-US" gets 69
    // characters.
    std::string canonical(icuForm.size() + 64, '\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = uloc_canonicalize(icuForm.c_str(), canonical.data(), static_cast<int32_t>(canonical.size()),
                                       &error);
    // ICU reports the full length even when the text does not fit, so the second buffer is exact,
    // with one more for the terminator. The status must be reset first, as ICU calls do nothing
    // when entered with a failure.
    if (error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING) {
        canonical.assign(static_cast<size_t>(length) + 1, '\0');
        error = U_ZERO_ERROR;
        length = uloc_canonicalize(icuForm.c_str(), canonical.data(), static_cast<int32_t>(canonical.size()), &error);
    }
    if (U_FAILURE(error) || length < 0)
        return nullptr;
    // Drops the unused NULs, so "en_US" shrinks from 69 characters to 5.
    canonical.resize(static_cast<size_t>(length));
    return new (std::nothrow) PlatformLocale{std::move(canonical)};
}

PlatformLocale* copy(const PlatformLocale* locale)
{
    // The copy has its own string, so the two records are released separately and in either order.
    return locale ? new (std::nothrow) PlatformLocale{locale->icuId} : nullptr;
}

void release(PlatformLocale* locale)
{
    delete locale;
}

const char* icuId(const PlatformLocale* locale)
{
    // The pointer is into the record's string and is valid only until the record is released.
    return locale ? locale->icuId.c_str() : "";
}

std::vector<std::string> availableIdentifiers()
{
    std::vector<std::string> identifiers;
    const int32_t count = uloc_countAvailable();
    identifiers.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        const char* id = uloc_getAvailable(i);
        if (!id)
            continue;
        std::string dashed(id);
        for (char& c : dashed) {
            if (c == '_')
                c = '-';
        }
        identifiers.push_back(std::move(dashed));
    }
    std::lock_guard<std::mutex> hold(additionalIdentifiersLock());
    // These are appended as they were given: underscores stay and duplicates are not removed.
    identifiers.insert(identifiers.end(), additionalIdentifiers().begin(), additionalIdentifiers().end());
    return identifiers;
}

void setAdditionalIdentifiersForTesting(std::vector<std::string> identifiers)
{
    std::lock_guard<std::mutex> hold(additionalIdentifiersLock());
    additionalIdentifiers() = std::move(identifiers);
}

std::string currentIdentifier()
{
    const ZinthString languages = preferredLanguages();
    std::string first(languages.buffer() ? languages.buffer() : "", static_cast<size_t>(languages.length()));
    // The first entry wins: "fr-FR;en-US" gives "fr-FR". An empty first entry gives "en".
    const size_t end = first.find(';');
    if (end != std::string::npos)
        first.resize(end);
    return first.empty() ? std::string("en") : first;
}

bool hasExtendedCalendars()
{
    // Worked out once, on the first call. A failure to list the calendars is remembered as false
    // as well.
    static const bool known = [] {
        UErrorCode error = U_ZERO_ERROR;
        UEnumeration* calendars = ucal_getKeywordValuesForLocale("calendar", "", false, &error);
        if (U_FAILURE(error) || !calendars)
            return false;
        bool found = false;
        const char* value = nullptr;
        int32_t length = 0;
        while (!found && (value = uenum_next(calendars, &length, &error)) != nullptr && U_SUCCESS(error))
            found = std::strcmp(value, "roc") == 0;
        // The values belong to the enumeration, so it is closed only after the last comparison,
        // whether or not one matched.
        uenum_close(calendars);
        return found;
    }();
    return known;
}

}  // namespace platformlocale
}  // namespace tolvane
