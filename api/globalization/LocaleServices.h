// The locale services under the zinth.globalization classes: plain functions
// over handles. A locale name is parsed into a LocaleRecord (language, script,
// region, variant and keywords, with the likely script and region derived
// from small tables); a requested locale is resolved against the locales the
// platform offers (the process-wide LocaleRegistry) by scoring every entry;
// and each service keeps the pair of locales it was asked for and got.
//
// Every operation reports through a GlobalizationStatus: it is set to 0 on
// entry (an operation given a null status does nothing), negative codes are
// warnings, positive codes errors.
//
// String-returning operations follow one buffer convention: the caller
// passes a buffer and its capacity in characters; the first character is
// cleared when possible; the result is the length including the terminator;
// capacity 0 only measures; a result that does not fit sets
// bufferOverflowError and returns 0; a null buffer with a non-zero capacity
// sets illegalArgumentError.
//
// The player's own tag reader (player/foundation/text/LocaleId.h) follows
// other rules (it refuses variants and keywords) and is not used here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

struct PlatformLocale;

using GlobalizationStatus = int32_t;

enum GlobalizationStatusCode : int32_t {
    kStatusNoError = 0,
    kStatusUsingFallbackWarning = -127,
    kStatusUsingDefaultWarning = -126,
    kStatusErrorCodeUnknown = 1,
    kStatusUnexpectedToken = 2,
    kStatusPatternSyntaxError = 3,
    kStatusParseError = 4,
    kStatusInvalidAttrValue = 5,
    kStatusIllegalArgumentError = 6,
    kStatusNumberOverflowError = 7,
    kStatusInvalidCharFound = 8,
    kStatusTruncatedCharFound = 9,
    kStatusIndexOutOfBoundsError = 10,
    kStatusPlatformAPIFailed = 11,
    kStatusUnsupportedError = 12,
    kStatusBufferOverflowError = 13,
    kStatusMemoryAllocationError = 14,
};

// Merges code into *status: a zero code changes nothing; otherwise the code
// is stored unless the current code is non-zero and not smaller (any error
// outranks any warning, a larger error a smaller one, -126 outranks -127).
void raiseStatus(GlobalizationStatus* status, int32_t code);
// True for a null status or an error (a code above 0).
bool isFailureStatus(const GlobalizationStatus* status);
// The lastOperationStatus text of a code ("errorCodeUnknown" for a code
// outside the table).
const char* statusName(int32_t code);

// The longest locale name a record holds (the name buffer keeps a NUL).
inline constexpr size_t kLocaleNameCapacity = 200;

struct LocaleComponent {
    int32_t offset = -1;
    int32_t length = 0;
    bool present() const { return offset >= 0; }
};

struct LocaleRecord {
    char name[kLocaleNameCapacity] = {};
    char derivedScript[6] = {};
    char derivedRegion[4] = {};
    LocaleComponent language;
    LocaleComponent script;
    LocaleComponent region;
    LocaleComponent variant;
    // The offset of the first keyword key; the section is read again from there.
    LocaleComponent keywords;
    PlatformLocale* platformLocale = nullptr;
    // The name given was too long and is kept empty: its resolution reports
    // illegalArgumentError rather than passing the current locale off as
    // what was asked for.
    bool nameRefused = false;
};

enum LocaleComponentType : int32_t {
    kLocaleComponentName = 0,
    kLocaleComponentLanguage = 1,
    kLocaleComponentScript = 2,
    kLocaleComponentDerivedScript = 3,
    kLocaleComponentRegion = 4,
    kLocaleComponentDerivedRegion = 5,
    kLocaleComponentVariant = 6,
};

// Character and line orientations.
inline constexpr int32_t kOrientationLeftToRight = 1;
inline constexpr int32_t kOrientationRightToLeft = 2;
inline constexpr int32_t kOrientationTopToBottom = 4;

// Service names.
inline constexpr const char* kCollationService = "collation";
inline constexpr const char* kCalendarService = "calendar";
inline constexpr const char* kNumberFormatService = "numberformat";
// The keyword of a match made for the user interface.
inline constexpr const char* kUserInterfaceKeyword = "userinterface";
inline constexpr const char* kDefaultLocaleName = "i-default";

// ---- Locale records

// Parses record->name in place (delimiters normalised, components' case
// changed) into a record whose components are all absent, then derives the
// likely script and region.
void parseLocaleRecord(LocaleRecord* record);
// A new record parsed from name (null: "i-default"). A name of more than 199
// characters is kept empty and reported as illegalArgumentError (the record
// is still made); memoryAllocationError and null when allocation fails.
LocaleRecord* openLocaleRecord(const char* name, GlobalizationStatus* status);
// A copy of record with a copy of its platform locale; a null record gives a
// new "i-default" record.
LocaleRecord* copyLocaleRecord(const LocaleRecord* record, GlobalizationStatus* status);
void closeLocaleRecord(LocaleRecord* record);

int32_t getLocaleComponent(const LocaleRecord* record, int32_t type, char* buffer, int32_t capacity,
                           GlobalizationStatus* status);
int32_t getLocaleName(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
int32_t getLocaleLanguage(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
// The script, else the derived script with usingFallbackWarning.
int32_t getLocaleScript(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
// The region, else the derived region with usingFallbackWarning.
int32_t getLocaleRegion(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
int32_t getLocaleVariant(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
int32_t getLocaleDerivedRegion(const LocaleRecord* record, char* buffer, int32_t capacity,
                               GlobalizationStatus* status);

int32_t getKeywordCount(const LocaleRecord* record, GlobalizationStatus* status);
int32_t getKeywordName(const LocaleRecord* record, int32_t index, char* buffer, int32_t capacity,
                       GlobalizationStatus* status);
int32_t getKeywordValue(const LocaleRecord* record, const char* key, char* buffer, int32_t capacity,
                        GlobalizationStatus* status);
// 1, 2 or 4 from the script (explicit or derived); 1 for other scripts.
int32_t getCharacterOrientation(const LocaleRecord* record, GlobalizationStatus* status);

// ---- Service locales

struct ServiceLocalePair {
    LocaleRecord* actual = nullptr;
    LocaleRecord* requested = nullptr;
};

bool resolveServiceLocales(ServiceLocalePair* pair, const LocaleRecord* requested, const char* service,
                           GlobalizationStatus* status);
// A copy of the actual locale (types 0 and 1) or of the requested one (2);
// the caller closes it.
LocaleRecord* getServiceLocale(const ServiceLocalePair* pair, int32_t type, GlobalizationStatus* status);
void closeServiceLocalePair(ServiceLocalePair* pair);

// The current locale (the first of the user's preferred languages). For the
// collation service the record keeps no platform locale (comparisons then
// use the root ordering).
LocaleRecord* openDefaultLocale(const char* service, GlobalizationStatus* status);
LocaleRecord* findBestLocale(const LocaleRecord* requested, const char* service, GlobalizationStatus* status);
// How well b serves a request for a (0 when the languages differ).
int32_t scoreLocaleMatch(const LocaleRecord* a, const LocaleRecord* b, const char* keyword,
                         GlobalizationStatus* status);

// ---- Registry of the platform's locales (process-wide, built once)

void ensureLocaleRegistry();
int32_t registryCount();
// Null past the end.
const LocaleRecord* registryAt(int32_t index);
// Closes every entry; the next ensureLocaleRegistry builds it again.
void releaseLocaleRegistry();
// How many times the registry has been built in this process.
int32_t localeRegistryBuildCount();

// ---- Enumeration of the locales that resolve to themselves for a service

struct LocaleEnumerator {
    int32_t index = -1;
    const LocaleRecord* current = nullptr;
    const char* service = nullptr;
};

LocaleEnumerator* openLocaleEnumerator(const char* service, GlobalizationStatus* status);
bool nextEnumeratedLocale(LocaleEnumerator* enumerator, GlobalizationStatus* status);
LocaleRecord* copyEnumeratedLocale(const LocaleEnumerator* enumerator, GlobalizationStatus* status);
void closeLocaleEnumerator(LocaleEnumerator* enumerator);

}  // namespace tolvane
