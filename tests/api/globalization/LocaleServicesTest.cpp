// The locale services on their own: names parsed into records, components
// read through the buffer convention, keywords, orientations, the status
// merge, scoring and resolution against the platform's locales, the
// registry and its enumeration.
#include "api/globalization/LocaleServices.h"
#include "api/globalization/LocaleTables.h"
#include "api/globalization/platform/PlatformLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

namespace locale_services_test {

using namespace tolvane;

// Hands the record back to closeLocaleRecord, so a record held in a Record is released even when a
// failed ASSERT leaves the test body early.
struct CloseRecord {
    void operator()(LocaleRecord* record) const { closeLocaleRecord(record); }
};
using Record = std::unique_ptr<LocaleRecord, CloseRecord>;

// When the caller passes no status the code goes to a local and is dropped. A test that needs the
// opening status must pass its own variable.
Record open(const char* name, GlobalizationStatus* status = nullptr)
{
    GlobalizationStatus own = 0;
    return Record(openLocaleRecord(name, status ? status : &own));
}

struct Read {
    std::string text;
    GlobalizationStatus status = 0;
};

// Calls one getter through a pointer, as the getters share a signature. The buffer starts
// uninitialised, so the text depends on the getter leaving a terminated string even when it
// reports a warning. 256 units are enough for the longest name a record keeps, 199 characters and
// a terminator.
Read component(const LocaleRecord* record,
               int32_t (*read)(const LocaleRecord*, char*, int32_t, GlobalizationStatus*))
{
    char buffer[256];
    Read result;
    read(record, buffer, sizeof buffer, &result.status);
    result.text = buffer;
    return result;
}

// The current locale's name as the services parse it.
std::string currentLocaleName()
{
    // Parsing brings the platform's spelling into the form that resolved names have, as EN_us
    // becomes en-US, so the two can be compared as strings.
    Record current = open(platformlocale::currentIdentifier().c_str());
    // The returned string copies the characters before the record is closed at the end of the
    // function.
    return current->name;
}

// Each row gives a name and what every getter must read from it. A script or region the name lacks
// is filled in where one is known, and the region can decide the script: mn-CN reads as Mong,
// zh-TW as Hant. It also works the other way, where zh-Hant gets region TW.
TEST(LocaleRecordTest, NamesParseIntoTheirComponents)
{
    struct Case {
        const char* input;
        const char* name;
        const char* language;
        const char* script;
        // 0 when the name spells the script itself; the fallback warning when it was filled in,
        // and also when there is none to give and the text is empty.
        GlobalizationStatus scriptStatus;
        const char* region;
        GlobalizationStatus regionStatus;
        const char* variant;
    };
    // Spelling is normalised by component: language in lower case, script with a leading capital,
    // region and variant in upper case. Keyword names go to lower case but values keep theirs, so
    // DE_de,COLLATION=PhoneBook becomes de-DE;collation=PhoneBook.
    const Case cases[] = {
        {"EN_us", "en-US", "en", "Latn", kStatusUsingFallbackWarning, "US", 0, ""},
        {"zh_hant_tw", "zh-Hant-TW", "zh", "Hant", 0, "TW", 0, ""},
        // A one-character token fits no row: the whole name is the language.
        {"i-default", "i-default", "i-default", "", kStatusUsingFallbackWarning, "", kStatusUsingFallbackWarning, ""},
        {"en-US-x", "en-us-x", "en-us-x", "", kStatusUsingFallbackWarning, "us", 0, ""},
        {"ar", "ar", "ar", "Arab", kStatusUsingFallbackWarning, "SA", kStatusUsingFallbackWarning, ""},
        {"ku-TR", "ku-TR", "ku", "Latn", kStatusUsingFallbackWarning, "TR", 0, ""},
        {"mn-CN", "mn-CN", "mn", "Mong", kStatusUsingFallbackWarning, "CN", 0, ""},
        {"zh-TW", "zh-TW", "zh", "Hant", kStatusUsingFallbackWarning, "TW", 0, ""},
        {"zh-Hant", "zh-Hant", "zh", "Hant", 0, "TW", kStatusUsingFallbackWarning, ""},
        {"sl_rozaj_biske", "sl-ROZAJ-BISKE", "sl", "Latn", kStatusUsingFallbackWarning, "SI",
         kStatusUsingFallbackWarning, "ROZAJ-BISKE"},
        {"es-419", "es-419", "es", "Latn", kStatusUsingFallbackWarning, "419", 0, ""},
        {"my", "my", "my", "Mymr", kStatusUsingFallbackWarning, "MM", kStatusUsingFallbackWarning, ""},
        {"DE_de,COLLATION=PhoneBook", "de-DE;collation=PhoneBook", "de", "Latn", kStatusUsingFallbackWarning, "DE", 0,
         ""},
        {"", "", "", "", kStatusUsingFallbackWarning, "", kStatusUsingFallbackWarning, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        GlobalizationStatus status = 0;
        Record record = open(c.input, &status);
        ASSERT_TRUE(record);
        // Opening reports 0 even for rows whose script or region is later filled in. The fallback
        // warning belongs to the getter that had to derive the component.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(component(record.get(), getLocaleName).text, c.name);
        EXPECT_EQ(component(record.get(), getLocaleLanguage).text, c.language);
        const Read script = component(record.get(), getLocaleScript);
        EXPECT_EQ(script.text, c.script);
        EXPECT_EQ(script.status, c.scriptStatus);
        const Read region = component(record.get(), getLocaleRegion);
        EXPECT_EQ(region.text, c.region);
        EXPECT_EQ(region.status, c.regionStatus);
        EXPECT_EQ(component(record.get(), getLocaleVariant).text, c.variant);
    }
}

// A null name and a name that cannot be kept both still give a record, but only the second one
// reports an error.
TEST(LocaleRecordTest, ANullNameIsTheDefaultAndALongNameIsRefused)
{
    Record fallback = open(nullptr);
    EXPECT_STREQ(fallback->name, "i-default");

    // 199 characters is the longest name kept, and the 200 below are one too many. Moving the
    // limit means changing both numbers.
    const std::string longest(199, 'a');
    GlobalizationStatus status = 0;
    Record kept = open(longest.c_str(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(kept->name), longest);

    const std::string tooLong(200, 'a');
    Record refused = open(tooLong.c_str(), &status);
    ASSERT_TRUE(refused);
    EXPECT_EQ(status, kStatusIllegalArgumentError) << "a name that cannot be kept is not silently emptied";
    EXPECT_STREQ(refused->name, "");
    // The flag separates this record from one opened with an empty name, whose text is just as
    // empty. Resolution reports an error for the first and 0 for the second.
    EXPECT_TRUE(refused->nameRefused);
}

// Copying a record must duplicate its platform locale rather than share the pointer, because the
// original and the copy are closed separately.
TEST(LocaleRecordTest, CopiesCarryTheirOwnPlatformLocale)
{
    Record original = open("de-DE");
    original->platformLocale = platformlocale::create(original->name);
    ASSERT_NE(original->platformLocale, nullptr);
    GlobalizationStatus status = 0;
    Record copy(copyLocaleRecord(original.get(), &status));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->name, "de-DE");
    ASSERT_NE(copy->platformLocale, nullptr);
    // A different pointer with an equal icuId shows that the copy has an object of its own for the
    // same locale.
    EXPECT_NE(copy->platformLocale, original->platformLocale);
    EXPECT_EQ(copy->platformLocale->icuId, original->platformLocale->icuId);
    // Copying null gives a record for the default name, not a null result, so it can be read like
    // any other copy.
    Record ofNull(copyLocaleRecord(nullptr, &status));
    EXPECT_STREQ(ofNull->name, "i-default");
}

// Lengths returned by the getters include the terminator, so de-DE gives 6. A failed call returns
// 0. The calls share one status variable, which also shows that a successful call sets it back to
// 0 after an earlier error.
TEST(LocaleRecordTest, ComponentsFollowTheBufferConvention)
{
    Record record = open("de-DE");
    // The x fill makes an untouched buffer distinguishable from one that was emptied.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    GlobalizationStatus status = 0;

    EXPECT_EQ(getLocaleName(record.get(), buffer, 0, &status), 6) << "capacity 0 measures";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buffer[0], 'x') << "capacity 0 writes nothing";

    // Five units would hold the characters of de-DE but not the terminator. That counts as
    // overflow, and no unterminated text is left behind.
    EXPECT_EQ(getLocaleName(record.get(), buffer, 5, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(buffer[0], 0) << "a buffer too small is left empty";

    EXPECT_EQ(getLocaleName(record.get(), buffer, 6, &status), 6);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(buffer, "de-DE");

    // A null buffer is accepted only with capacity 0; with any room claimed it is an illegal
    // argument.
    EXPECT_EQ(getLocaleName(record.get(), nullptr, 6, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(getLocaleName(record.get(), nullptr, 0, &status), 6) << "a null buffer may measure";
    EXPECT_EQ(status, 0);

    // 7 is not a component number the getter accepts, and a null record is refused with the same
    // code.
    EXPECT_EQ(getLocaleComponent(record.get(), 7, buffer, sizeof buffer, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(getLocaleComponent(nullptr, 0, buffer, sizeof buffer, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(getLocaleName(record.get(), buffer, sizeof buffer, nullptr), 0) << "no status: nothing done";

    // The name spells no script, so Latn is derived from the language. The derived region below is
    // simply DE, since the name already has one.
    EXPECT_EQ(getLocaleComponent(record.get(), kLocaleComponentDerivedScript, buffer, sizeof buffer, &status), 5);
    EXPECT_STREQ(buffer, "Latn");
    EXPECT_EQ(getLocaleDerivedRegion(record.get(), buffer, sizeof buffer, &status), 3);
    EXPECT_STREQ(buffer, "DE");
}

// Keywords are numbered from 0 in the order they appear in the name, so valid indexes run to one
// below the count. The 10 returned for collation is its nine letters and the terminator.
TEST(LocaleRecordTest, KeywordsAreCountedNamedAndRead)
{
    Record record = open("de-DE@collation=phonebook;calendar=gregorian");
    GlobalizationStatus status = 0;
    ASSERT_EQ(getKeywordCount(record.get(), &status), 2);
    char buffer[64];
    EXPECT_EQ(getKeywordName(record.get(), 0, buffer, sizeof buffer, &status), 10);
    EXPECT_STREQ(buffer, "collation");
    getKeywordName(record.get(), 1, buffer, sizeof buffer, &status);
    EXPECT_STREQ(buffer, "calendar");
    EXPECT_EQ(getKeywordName(record.get(), 2, buffer, sizeof buffer, &status), 0);
    EXPECT_EQ(status, kStatusIndexOutOfBoundsError);
    EXPECT_EQ(getKeywordName(record.get(), 0, buffer, 4, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);

    struct Case {
        const char* name;
        const char* key;
        const char* value;
        GlobalizationStatus status;
    };
    // A key is found whatever its case in the name, and its value is returned as written. A key
    // without an equals sign is an unexpected token when another keyword follows it, but counts as
    // absent when it ends the name.
    const Case cases[] = {
        {"de-DE@collation=phonebook;calendar=gregorian", "calendar", "gregorian", 0},
        {"de-DE@collation=phonebook;calendar=gregorian", "currency", "", kStatusIndexOutOfBoundsError},
        {"de@calendar=civil-arabic", "calendar", "civil-arabic", 0},
        {"de@Calendar=Gregorian", "calendar", "Gregorian", 0},
        {"de@calendar;collation=phonebook", "calendar", "", kStatusUnexpectedToken},
        {"de@calendar", "calendar", "", kStatusIndexOutOfBoundsError},
        {"de-DE", "calendar", "", kStatusIndexOutOfBoundsError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.key);
        Record r = open(c.name);
        // The old text shows that a failed lookup empties the buffer, so a caller that ignores the
        // status cannot take an earlier value for the answer.
        char value[64] = "stale";
        GlobalizationStatus s = 0;
        getKeywordValue(r.get(), c.key, value, sizeof value, &s);
        EXPECT_STREQ(value, c.value);
        EXPECT_EQ(s, c.status);
    }
    // The temporary record lives until the end of the full expression, so the pointer is still
    // valid during the call.
    EXPECT_EQ(getKeywordCount(open("de-DE").get(), &status), 0);

    // A value longer than the buffer leaves it empty; a value whose first
    // part fits but whose whole does not is never written past the buffer.
    Record civil = open("de@calendar=civil-arabic");
    // The whole value needs 13 units with its terminator, and its first part, civil, needs 6. So 5
    // is too small for either, while 8 holds the part but not the whole.
    char small[8] = "stale";
    EXPECT_EQ(getKeywordValue(civil.get(), "calendar", small, 5, &status), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(getKeywordValue(civil.get(), "calendar", small, sizeof small, &status), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(getKeywordValue(civil.get(), nullptr, small, sizeof small, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(getKeywordValue(civil.get(), "calendar", nullptr, 8, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

// The region matters through the script it implies: ku alone reads right to left, but ku-TR is
// written in Latn and reads left to right. In the same way mn runs left to right and mn-CN top to
// bottom. The unknown language xx falls back to left to right.
TEST(LocaleRecordTest, OrientationComesFromTheScript)
{
    struct Case {
        const char* name;
        int32_t orientation;
    };
    const Case cases[] = {
        {"ar", kOrientationRightToLeft}, {"he-IL", kOrientationRightToLeft}, {"dv", kOrientationRightToLeft},
        {"ku-TR", kOrientationLeftToRight}, {"ku", kOrientationRightToLeft}, {"mn-CN", kOrientationTopToBottom},
        {"mn", kOrientationLeftToRight}, {"en-US", kOrientationLeftToRight}, {"xx", kOrientationLeftToRight},
    };
    for (const Case& c : cases) {
        // Starting at -1 proves that the service writes the 0 itself. It also shows that the
        // fallback warning for a derived script is not passed on here.
        GlobalizationStatus status = -1;
        EXPECT_EQ(getCharacterOrientation(open(c.name).get(), &status), c.orientation) << c.name;
        EXPECT_EQ(status, 0) << c.name;
    }
}

// Merging does not depend on arrival order. An error beats a warning, the default warning beats
// the fallback warning, and buffer overflow beats illegal argument, whichever came first. Raising
// 0 never clears a code already held.
TEST(GlobalizationStatusTest, RaisingKeepsTheStrongerCode)
{
    struct Case {
        GlobalizationStatus current;
        int32_t raised;
        GlobalizationStatus expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, kStatusUsingFallbackWarning, kStatusUsingFallbackWarning},
        {kStatusUsingFallbackWarning, kStatusUsingDefaultWarning, kStatusUsingDefaultWarning},
        {kStatusUsingDefaultWarning, kStatusUsingFallbackWarning, kStatusUsingDefaultWarning},
        {kStatusUsingDefaultWarning, kStatusIllegalArgumentError, kStatusIllegalArgumentError},
        {kStatusIllegalArgumentError, kStatusUsingDefaultWarning, kStatusIllegalArgumentError},
        {kStatusIllegalArgumentError, kStatusBufferOverflowError, kStatusBufferOverflowError},
        {kStatusBufferOverflowError, kStatusIllegalArgumentError, kStatusBufferOverflowError},
        {kStatusUnsupportedError, 0, kStatusUnsupportedError},
        {kStatusMemoryAllocationError, kStatusMemoryAllocationError, kStatusMemoryAllocationError},
    };
    for (const Case& c : cases) {
        GlobalizationStatus status = c.current;
        raiseStatus(&status, c.raised);
        EXPECT_EQ(status, c.expected) << c.current << " raised by " << c.raised;
    }
    // Raising into a null status does nothing, while asking whether a null status is a failure
    // answers yes, so a caller without a status is stopped by the same check as one with an error.
    raiseStatus(nullptr, kStatusParseError);
    EXPECT_TRUE(isFailureStatus(nullptr));
    // Only errors count as failures; 0 and the warnings let work go on.
    const GlobalizationStatus codes[] = {0, kStatusUsingDefaultWarning, kStatusErrorCodeUnknown, kStatusParseError};
    const bool failures[] = {false, false, true, true};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(isFailureStatus(&codes[i]), failures[i]) << codes[i];
    EXPECT_STREQ(statusName(kStatusUsingFallbackWarning), "usingFallbackWarning");
    EXPECT_STREQ(statusName(kStatusMemoryAllocationError), "memoryAllocationError");
    EXPECT_STREQ(statusName(15), "errorCodeUnknown");
    EXPECT_STREQ(statusName(-1), "errorCodeUnknown");
}

TEST(LocaleTablesTest, TheLikelySubtagTableIsComplete)
{
    // The exact count catches a row lost or added by accident. A deliberate change to the table
    // must change this number as well.
    EXPECT_EQ(localetables::likelySubtagCount(), 240);
    const localetables::LikelySubtags* my = localetables::likelySubtags("my");
    ASSERT_NE(my, nullptr);
    EXPECT_STREQ(my->region, "MM");
    const localetables::LikelySubtags* esperanto = localetables::likelySubtags("eo");
    ASSERT_NE(esperanto, nullptr);
    // A language can have a row and still no likely region. Callers must be ready for an empty
    // string as well as for a null row.
    EXPECT_STREQ(esperanto->region, "");
    EXPECT_EQ(localetables::likelySubtags("EN"), nullptr) << "lookups are case-sensitive";
    EXPECT_STREQ(localetables::calendarAliasTarget("thai-buddhist"), "buddhist");
    EXPECT_TRUE(localetables::isClassicCalendar("hebrew"));
    EXPECT_FALSE(localetables::isClassicCalendar("roc"));
    EXPECT_EQ(localetables::lineOrientation("Mong"), 1);
}

// Expected scores are written as sums so that each part can be traced. A different language gives
// 0. The same language with a different script starts at 0x8100, with the same script at 0xC100.
// 0x2000 is added where the regions are equal, including when both are absent. The order of the
// arguments matters: en-GB against en-US scores 0x800 more than en-US against en-GB.
TEST(LocaleScoreTest, ScoresFollowTheComponentsThatMatch)
{
    struct Case {
        const char* a;
        const char* b;
        const char* keyword;
        int32_t score;
    };
    const Case cases[] = {
        {"fr-CA", "fr-CA", kUserInterfaceKeyword, 0xC100 + 0x2000 + 0x400 + 0x800},
        {"fr-CA", "fr-FR", kUserInterfaceKeyword, 0xC100 + 0x400 + 0x800},
        {"fr-CA", "fr", kUserInterfaceKeyword, 0xC100 + 0x400},
        {"fr-CA", "en-US", kUserInterfaceKeyword, 0},
        {"zh-TW", "zh-CN", kUserInterfaceKeyword, 0x8100 + 0x400 + 0x800},
        {"en-US", "en-US", kCollationService, 0xC100 + 0x2000 + 0x1000 + 0x400 + 0x800},
        {"en", "en", kCollationService, 0xC100 + 0x2000 + 0x400 + 0x800},
        {"en-GB", "en-US", kCollationService, 0xC100 + 0x1000 + 0x400 + 0x800},
        {"en-US", "en-GB", kCollationService, 0xC100 + 0x1000 + 0x400},
        // Keywords: 0x200 for the service's own keyword, then one up or down
        // per key of either side.
        {"de@collation=phonebook", "de@collation=phonebook", kCollationService,
         0xC100 + 0x2000 + 0x400 + 0x800 + 0x200 + 2},
        {"de@collation=phonebook", "de", kCollationService, 0xC100 + 0x2000 + 0x400 + 0x800 - 1},
        {"de@calendar=islamic", "de@collation=phonebook", kCollationService, 0xC100 + 0x2000 + 0x400 + 0x800 - 2},
    };
    for (const Case& c : cases) {
        GlobalizationStatus status = -1;
        EXPECT_EQ(scoreLocaleMatch(open(c.a).get(), open(c.b).get(), c.keyword, &status), c.score)
            << c.a << " against " << c.b << " for " << c.keyword;
        EXPECT_EQ(status, 0);
    }
    GlobalizationStatus status = 0;
    // A null record on one side gives 0, the same number as a different language, so only the
    // status tells the two apart.
    EXPECT_EQ(scoreLocaleMatch(nullptr, open("en").get(), kCollationService, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

class LocaleResolutionTest : public ::testing::Test {
protected:
    // Returns the name of the locale the request resolved to, or a marker when resolution fails.
    // Along the way it checks that the requested name comes through unchanged and that closing the
    // pair clears its pointer.
    static std::string resolve(const char* name, const char* service, GlobalizationStatus* status)
    {
        Record requested = open(name);
        ServiceLocalePair pair;
        if (!resolveServiceLocales(&pair, requested.get(), service, status))
            return "(none)";
        // The name must be copied out first, because closing the pair releases the record that
        // holds it.
        std::string actual = pair.actual->name;
        EXPECT_STREQ(pair.requested->name, requested->name);
        closeServiceLocalePair(&pair);
        EXPECT_EQ(pair.actual, nullptr);
        return actual;
    }
};

// The status says how near the result is: 0 for a match, the fallback warning when only the region
// had to give way, the default warning when no entry has the language. The calendar rows also
// replace alias names, so arabic becomes islamic, and may add a region, so de becomes de-DE, both
// with status 0.
TEST_F(LocaleResolutionTest, RequestsResolveToTheNearestPlatformLocale)
{
    struct Case {
        const char* request;
        const char* service;
        std::string actual;
        GlobalizationStatus status;
    };
    // Computed at run time, because the current locale differs between machines.
    const std::string current = currentLocaleName();
    const Case cases[] = {
        {"de-DE", kCollationService, "de-DE", 0},
        {"EN_us", kCollationService, "en-US", 0},
        {"sv-SE", kCollationService, "sv-SE", 0},
        // Language and script match, the region does not: the nearest entry.
        {"en-ZZ", kCollationService, "en-US", kStatusUsingFallbackWarning},
        // No entry of the language: the current locale.
        {"xq-QQ", kCollationService, current, kStatusUsingDefaultWarning},
        {"i-default", kCollationService, current, 0},
        {"de@calendar=arabic", kCalendarService, "de-DE@calendar=islamic", 0},
        {"th-TH@calendar=thai-buddhist", kCalendarService, "th-TH@calendar=buddhist", 0},
        {"de-DE@calendar=civil-arabic", kCalendarService, "de-DE@calendar=islamic-civil", 0},
        // The platform lists Taiwan's locale with its script.
        {"zh-TW@calendar=roc", kCalendarService, "zh-Hant-TW@calendar=roc", 0},
    };
    for (const Case& c : cases) {
        // 99 is overwritten in every row, so the resolver sets the status afresh and does not
        // merge its result into what the caller had there.
        GlobalizationStatus status = 99;
        EXPECT_EQ(resolve(c.request, c.service, &status), c.actual) << c.request;
        EXPECT_EQ(status, c.status) << c.request;
    }
}

// The helper opens the request without passing a status, so the refusal code from opening is lost.
// The error seen here has to come from the record itself, which remembers that its name was
// refused.
TEST_F(LocaleResolutionTest, AnOverlongRequestResolvesToTheCurrentLocaleAsAnError)
{
    const std::string tooLong(300, 'a');
    GlobalizationStatus status = 0;
    EXPECT_EQ(resolve(tooLong.c_str(), kCollationService, &status), currentLocaleName());
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // An empty name that was given as such still resolves quietly.
    EXPECT_EQ(resolve("", kCollationService, &status), currentLocaleName());
    EXPECT_EQ(status, 0);
}

// Also covers the pair for a null request, which is treated as i-default, and reading its two
// halves by number: 1 is the actual locale, 2 the requested one, and 3 is refused.
TEST_F(LocaleResolutionTest, TheDefaultLocaleKeepsAPlatformLocaleOnlyOutsideCollation)
{
    GlobalizationStatus status = 0;
    Record collation(openDefaultLocale(kCollationService, &status));
    Record numbers(openDefaultLocale(kNumberFormatService, &status));
    ASSERT_TRUE(collation && numbers);
    EXPECT_EQ(collation->platformLocale, nullptr);
    EXPECT_NE(numbers->platformLocale, nullptr);
    EXPECT_EQ(std::string(collation->name), currentLocaleName());

    ServiceLocalePair pair;
    ASSERT_TRUE(resolveServiceLocales(&pair, nullptr, kCollationService, &status));
    EXPECT_STREQ(pair.requested->name, "i-default");
    // The records returned here are closed by their holders after the pair has been closed, so
    // they must be copies that the caller owns.
    Record requested(getServiceLocale(&pair, 2, &status));
    EXPECT_STREQ(requested->name, "i-default");
    Record actual(getServiceLocale(&pair, 1, &status));
    EXPECT_EQ(std::string(actual->name), currentLocaleName());
    EXPECT_EQ(getServiceLocale(&pair, 3, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(getServiceLocale(nullptr, 1, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    closeServiceLocalePair(&pair);
    EXPECT_FALSE(resolveServiceLocales(nullptr, nullptr, kCollationService, &status));
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

class LocaleRegistryTest : public ::testing::Test {
protected:
    // The registry outlives a test and is built from the identifier list only once. Clearing the
    // extra identifiers is therefore not enough; the registry must also be released so that the
    // next use rebuilds it without them.
    void TearDown() override
    {
        platformlocale::setAdditionalIdentifiersForTesting({});
        releaseLocaleRegistry();
    }

    // Walks an enumerator to its end and returns the names in order. The status of the step that
    // stopped the walk goes to end; a normal finish is the index out of bounds code, not 0.
    static std::vector<std::string> enumerate(const char* service, GlobalizationStatus* end)
    {
        GlobalizationStatus status = 0;
        LocaleEnumerator* enumerator = openLocaleEnumerator(service, &status);
        std::vector<std::string> names;
        EXPECT_EQ(copyEnumeratedLocale(enumerator, &status), nullptr) << "nothing is current before the first step";
        EXPECT_EQ(status, kStatusIllegalArgumentError);
        // The status still holds the error from the copy attempted too early, and that does not
        // keep the first step from succeeding.
        while (nextEnumeratedLocale(enumerator, &status)) {
            Record copy(copyEnumeratedLocale(enumerator, &status));
            names.emplace_back(copy->name);
        }
        *end = status;
        closeLocaleEnumerator(enumerator);
        return names;
    }
};

TEST_F(LocaleRegistryTest, TheRegistryHoldsThePlatformLocalesInItsOrder)
{
    releaseLocaleRegistry();
    // The count keeps running for the whole process, so it is compared with its value just before
    // the build and not with 1.
    const int32_t builds = localeRegistryBuildCount();
    ensureLocaleRegistry();
    ensureLocaleRegistry();
    EXPECT_EQ(localeRegistryBuildCount(), builds + 1) << "built once";
    const std::vector<std::string> identifiers = platformlocale::availableIdentifiers();
    ASSERT_EQ(registryCount(), static_cast<int32_t>(identifiers.size()));
    // Guards against a short or empty platform list, with which the loop below would pass while
    // checking little or nothing.
    ASSERT_GT(registryCount(), 100);
    for (int32_t i = 0; i < registryCount(); ++i) {
        const LocaleRecord* entry = registryAt(i);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->platformLocale, nullptr) << entry->name;
        // Each entry is the identifier as parsed (case may change).
        EXPECT_EQ(strcasecmp(entry->name, identifiers[static_cast<size_t>(i)].c_str()), 0);
    }
    EXPECT_EQ(registryAt(registryCount()), nullptr);
    EXPECT_EQ(registryAt(-1), nullptr);
    releaseLocaleRegistry();
    // Asking for the count after a release gives 0 and does not build the registry again.
    EXPECT_EQ(registryCount(), 0);
}

TEST_F(LocaleRegistryTest, EnumerationYieldsTheEntriesThatResolveToThemselves)
{
    GlobalizationStatus end = 0;
    const std::vector<std::string> names = enumerate(kCollationService, &end);
    EXPECT_EQ(end, kStatusIndexOutOfBoundsError);
    ASSERT_FALSE(names.empty());
    // In registry order, and each one resolves to itself.
    int32_t lastIndex = -1;
    for (const std::string& name : names) {
        int32_t index = -1;
        for (int32_t i = 0; i < registryCount(); ++i) {
            if (name == registryAt(i)->name) {
                index = i;
                break;
            }
        }
        // A name missing from the registry leaves index at -1, which is never above lastIndex, so
        // it fails here just like a wrong order. The strict comparison also rules out a name
        // listed twice.
        EXPECT_GT(index, lastIndex) << name;
        lastIndex = index;
        GlobalizationStatus status = 0;
        Record resolved(findBestLocale(open(name.c_str()).get(), kCollationService, &status));
        EXPECT_EQ(resolved->name, name);
    }
    // Common locales that have to be present, so that a filter that drops too much is noticed even
    // though the names it keeps pass the loop above.
    for (const char* expected : {"de-DE", "es-ES", "sv-SE", "tr-TR", "en-US"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // "en" resolves to "en-US" (a closer entry for the service) and is not listed.
    EXPECT_EQ(std::find(names.begin(), names.end(), "en"), names.end());
}

TEST_F(LocaleRegistryTest, ALongPlatformIdentifierIsListedWithTheRest)
{
    const std::string identifier = "de-DE-aaaaaaaa-bbbbbbbb-cccccccc-ddddddd";
    ASSERT_EQ(identifier.size(), 40u);
    platformlocale::setAdditionalIdentifiersForTesting({identifier});
    // An already built registry would not contain the added identifier, so it is dropped and the
    // enumeration builds a new one.
    releaseLocaleRegistry();
    GlobalizationStatus end = 0;
    const std::vector<std::string> names = enumerate(kCollationService, &end);
    EXPECT_EQ(end, kStatusIndexOutOfBoundsError);
    // The parts after the region are read as a variant and so come back in upper case. The
    // expected name is made by raising the whole identifier and then restoring its first five
    // characters, de-DE.
    std::string upper = identifier;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.replace(0, 5, "de-DE");
    EXPECT_NE(std::find(names.begin(), names.end(), upper), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "de-DE"), names.end());
}

}  // namespace locale_services_test
