// The platform side of the locale services, over ICU: the locale identifiers
// the platform offers, the current locale, an opaque per-locale object that
// the collation and case services hand to the platform, and the test for
// the extended calendars. One adapter file per service keeps every ICU call
// in this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// The per-locale object: ICU's canonical id of the locale ("de_DE@collation=
// phonebook"). A record without one stands for the platform's root rules.
struct PlatformLocale {
    std::string icuId;
};

namespace platformlocale {

// The object for a locale name in "-" form, with or without keywords; null
// when it cannot be made.
PlatformLocale* create(const char* name);
PlatformLocale* copy(const PlatformLocale* locale);
void release(PlatformLocale* locale);
// The ICU id to pass to ICU: "" (the root) for none.
const char* icuId(const PlatformLocale* locale);

// The platform's locale identifiers in its own order, in "-" form, followed
// by those a test added.
std::vector<std::string> availableIdentifiers();
// Identifiers appended to the platform's list (tests only); an empty list
// removes them.
void setAdditionalIdentifiersForTesting(std::vector<std::string> identifiers);

// The current locale's identifier: the first of the user's preferred
// languages, so that Capabilities.language and the default locale agree.
std::string currentIdentifier();
// Whether calendars beyond the six classic ones (the Republic of China's
// among them) are known.
bool hasExtendedCalendars();

}  // namespace platformlocale

// ---- Collation (IcuCollation.cpp)

// The comparison flags word of a collator.
inline constexpr uint32_t kCompareCaseInsensitive = 0x1;
inline constexpr uint32_t kCompareLocalized = 0x20;
inline constexpr uint32_t kCompareNumerically = 0x40;
inline constexpr uint32_t kCompareDiacriticInsensitive = 0x80;
inline constexpr uint32_t kCompareWidthInsensitive = 0x100;

struct PlatformCollator;

// Text to compare: 8-bit (Latin-1) characters or UTF-16 units.
struct CollationText {
    const void* chars;
    int32_t length;
    bool wide;
};

namespace platformcollation {

// Whether the locale-aware comparison (diacritic- and width-insensitive
// comparison) is offered.
bool hasLocaleAwareComparison();
// A collator for the locale (null: the root ordering) honouring the flags;
// null when ICU cannot make one.
PlatformCollator* open(const PlatformLocale* locale, uint32_t flags);
void close(PlatformCollator* collator);
// -1, 0 or 1. Width-insensitive collators fold full-width and half-width
// forms before comparing; true in *failed when memory ran out.
int32_t compare(PlatformCollator* collator, const uint16_t* first, int32_t firstLength, const uint16_t* second,
                int32_t secondLength, bool* failed);

// compare over texts of either width, each read up to its length or its
// first U+0000; an empty text is smaller than any other. 8-bit text is
// widened on the stack (the heap beyond a short name) and never folded: no
// Latin-1 character has a width variant. kCompareFailed when memory ran out.
inline constexpr int32_t kCompareFailed = INT32_MIN;
int32_t compareTexts(PlatformCollator* collator, CollationText first, CollationText second);

// The most 8-bit characters a side of compareShortNarrow may hold.
inline constexpr int32_t kShortNarrowUnits = 16;
// compareTexts for two 8-bit texts of at most kShortNarrowUnits characters
// each, the names a sort compares: one block read and widened a side, then
// the collator. An empty text's address is not read. Never fails.
int32_t compareShortNarrow(PlatformCollator* collator, const uint8_t* first, int32_t firstLength,
                           const uint8_t* second, int32_t secondLength);

}  // namespace platformcollation

// ---- Case mapping (IcuCaseMapping.cpp)

namespace platformcase {

// Converts source to upper or lower case by the locale's rules (none: the
// locale-independent rules). Answers the converted length in units (without
// terminator) and writes it into buffer when capacity units suffice
// (capacity 0 only measures); -1 when the platform fails.
int32_t convert(const PlatformLocale* locale, bool upper, const uint16_t* source, int32_t length, uint16_t* buffer,
                int32_t capacity);

// The case mapping of each of the 256 Latin-1 characters for one locale and
// direction, read from the platform one character at a time. Latin-1 text
// holds no combining mark and no character whose mapping depends on its
// neighbours in that text (the contexts of the special casings: a following
// dot or accent above, a preceding soft-dotted letter or capital I, a final
// sigma, a Greek letter), so the mapping of an 8-bit text is the
// concatenation of its characters' mappings.
struct Latin1CaseMap {
    static constexpr int32_t kMaxUnits = 3;
    uint16_t units[256][kMaxUnits];
    // The number of units of each mapping, with kWide when one is above
    // U+00FF and kNonAscii when one is above U+007F.
    uint8_t info[256];
    static constexpr uint8_t kLengthMask = 0x0f;
    static constexpr uint8_t kWide = 0x80;
    static constexpr uint8_t kNonAscii = 0x40;
};
// Fills map; false when the platform fails or a mapping is longer than
// kMaxUnits units (the text is then converted as UTF-16).
bool fillLatin1CaseMap(const PlatformLocale* locale, bool upper, Latin1CaseMap* map);

}  // namespace platformcase

}  // namespace tolvane
