// Two threads each make a thousand collators and locale records through the
// locale services at the same time: the registry of the platform's locales
// is shared by the process and built once, whichever thread asks first.
// Both threads are released together by a gate (never by timing).
#include "api/globalization/CaseService.h"
#include "api/globalization/CollationService.h"
#include "api/globalization/LocaleServices.h"

#include "tests/support/foundation/ThreadGate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace globalization_threads_test {

using namespace tolvane;

constexpr int kObjectsPerThread = 1000;

using Gate = testsupport::ThreadGate;

struct Outcome {
    bool gateTimedOut = false;
    int collators = 0;
    int records = 0;
    int wrong = 0;
};

// A thousand collators (each comparing once) and locale records.
void work(Gate* start, Outcome* outcome, const char* locale, int32_t zAgainstAUmlaut)
{
    if (!start->waitOpen()) {
        outcome->gateTimedOut = true;
        return;
    }
    const uint16_t z[] = {'z'};
    const uint16_t aUmlaut[] = {0xE4};
    for (int i = 0; i < kObjectsPerThread; ++i) {
        GlobalizationStatus status = 0;
        LocaleRecord* requested = openLocaleRecord(locale, &status);
        CollatorHandle* collator = openCollator(requested, &status);
        closeLocaleRecord(requested);
        if (!collator || status != 0) {
            ++outcome->wrong;
            closeCollator(collator);
            continue;
        }
        ++outcome->collators;
        if (collatorCompare(collator, z, 1, aUmlaut, 1, &status) != zAgainstAUmlaut)
            ++outcome->wrong;
        closeCollator(collator);
        LocaleRecord* id = openLocaleRecord("zh_hant_tw", &status);
        ++outcome->records;
        if (!id || std::strcmp(id->name, "zh-Hant-TW") != 0 || std::strcmp(id->derivedRegion, "TW") != 0)
            ++outcome->wrong;
        closeLocaleRecord(id);
    }
}

TEST(GlobalizationThreadsTest, TwoThreadsMakeCollatorsAndLocaleRecordsAtOnce)
{
    releaseLocaleRegistry();
    const int32_t builds = localeRegistryBuildCount();
    Gate start;
    Outcome swedish;
    Outcome german;
    // z sorts before a-umlaut in Swedish and after it in German.
    std::thread a(work, &start, &swedish, "sv-SE", -1);
    std::thread b(work, &start, &german, "de-DE", 1);
    start.open();
    a.join();
    b.join();
    for (const Outcome* outcome : {&swedish, &german}) {
        SCOPED_TRACE(outcome == &swedish ? "Swedish" : "German");
        EXPECT_FALSE(outcome->gateTimedOut);
        EXPECT_EQ(outcome->collators, kObjectsPerThread);
        EXPECT_EQ(outcome->records, kObjectsPerThread);
        EXPECT_EQ(outcome->wrong, 0);
    }
    EXPECT_EQ(localeRegistryBuildCount(), builds + 1) << "the registry is built once for both";
}

}  // namespace globalization_threads_test
