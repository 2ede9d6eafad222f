// The Collator's option accessors, its last operation status and its two
// locale names, over the collation service's handle (CollationService.h):
// the object keeps no option state of its own.
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

// These are the type codes that getCollatorLocale takes, so they have to keep the values given at
// its declaration: 1 for the actual locale, 2 for the requested one.
constexpr int32_t kLocaleActual = 1;
constexpr int32_t kLocaleRequested = 2;

}  // namespace

bool CollatorObject::option(uint32_t bit)
{
    // The service's status is its own: a getter never writes the object's.
    GlobalizationStatus status = 0;
    // Only an attribute value of 1 counts as true here, so a failed read comes back as false and
    // the script sees no error.
    return collatorGetOption(m_handle, bit, &status);
}

// The outcome goes to m_status, where lastOperationStatus reads it. A script can set
// ignoreSymbols, find unsupportedError there and still read the option back as true, because the
// service stores the bit anyway.
void CollatorObject::setOption(uint32_t bit, bool on)
{
    collatorSetOption(m_handle, bit, on, &m_status);
}

bool CollatorObject::get_ignoreCase() { return option(kCollatorIgnoreCase); }
void CollatorObject::set_ignoreCase(bool value) { setOption(kCollatorIgnoreCase, value); }
bool CollatorObject::get_ignoreSymbols() { return option(kCollatorIgnoreSymbols); }
void CollatorObject::set_ignoreSymbols(bool value) { setOption(kCollatorIgnoreSymbols, value); }
bool CollatorObject::get_ignoreKanaType() { return option(kCollatorIgnoreKanaType); }
void CollatorObject::set_ignoreKanaType(bool value) { setOption(kCollatorIgnoreKanaType, value); }
bool CollatorObject::get_ignoreDiacritics() { return option(kCollatorIgnoreDiacritics); }
void CollatorObject::set_ignoreDiacritics(bool value) { setOption(kCollatorIgnoreDiacritics, value); }
bool CollatorObject::get_ignoreCharacterWidth() { return option(kCollatorIgnoreCharacterWidth); }
void CollatorObject::set_ignoreCharacterWidth(bool value) { setOption(kCollatorIgnoreCharacterWidth, value); }
bool CollatorObject::get_numericComparison() { return option(kCollatorNumericComparison); }
void CollatorObject::set_numericComparison(bool value) { setOption(kCollatorNumericComparison, value); }

String* CollatorObject::get_lastOperationStatus()
{
    return statusName(m_status);
}

String* CollatorObject::get_actualLocaleIDName()
{
    return localeName(kLocaleActual);
}

String* CollatorObject::get_requestedLocaleIDName()
{
    return localeName(kLocaleRequested);
}

// The status is local, as in option(), so asking for a locale name leaves the result of the last
// real operation readable.
String* CollatorObject::localeName(int32_t kind)
{
    GlobalizationStatus status = 0;
    LocaleRecord* copy = collatorCopyLocaleID(m_handle, kind, &status);
    // The service hands out a copy that this method owns. The string has to be built before the
    // release below, since the record is gone afterwards.
    String* name = localeIDToString(copy);
    localeIDRelease(copy);
    return name;
}

String* CollatorObject::localeIDToString(const LocaleRecord* identifier)
{
    return localeNameString(this, identifier);
}

String* CollatorObject::statusName(int32_t status)
{
    return statusToString(this, status);
}

}  // namespace tolvane
